#include "render/lights/view_culling.h"

#include "render/city/occlusion/occlusion_queries.h"

namespace {

vector4 planes_in_force[view_plane_count] = {};

}  // namespace

const vector4* current_view_planes() { return planes_in_force; }

void set_current_view_planes(const vector4 (&planes)[view_plane_count]) {
  for (int i = 0; i < view_plane_count; ++i) planes_in_force[i] = planes[i];
}

// Callers' flag asks for the full test, view and occluders, which is the one
// test there is.
bool is_sphere_culled(const vector3d& centre, float radius, uint32_t) { return is_sphere_culled(centre, radius); }
