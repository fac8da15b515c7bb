#include "render/lights/view_culling.h"

namespace {

vector4 planes_in_force[view_plane_count] = {};

}  // namespace

const vector4* current_view_planes() { return planes_in_force; }

void set_current_view_planes(const vector4 (&planes)[view_plane_count]) {
  for (int i = 0; i < view_plane_count; ++i) planes_in_force[i] = planes[i];
}

// TODO(render): the render data's occluders.
bool is_sphere_culled(const vector3d&, float, uint32_t) { return false; }
