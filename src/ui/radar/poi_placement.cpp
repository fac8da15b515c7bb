#include "ui/radar/poi_placement.h"

#include <algorithm>
#include <cmath>

#include "core/math/vector4.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "render/city/occlusion/occlusion_queries.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/view/world_view.h"
#include "render/city/visibility/view_frustum.h"
#include "render/ngl/textures/ngl_quad.h"

uint8_t g_poi_occluded = 0;

namespace {

// The constants of the angle tests and the margins, kept as the HUD tuned
// them.
constexpr float pi_approx = 3.1415f;
constexpr float vertical_share = 0.5625f;  // 9 / 16
constexpr float title_margin = 0.103f;

// The two tangents of the angle tests for a field of view; the camera's
// field of view seldom changes, so they are kept for the last one asked.
struct view_tangents {
  float fov = -1.0f;
  float vertical = 0.0f, horizontal = 0.0f;
};

// Placement runs on the main thread only (the tracker update).
view_tangents g_tangents;

const view_tangents& tangents_for(float fov_degrees) {
  view_tangents& t = g_tangents;
  if (t.fov != fov_degrees) {
    t.fov = fov_degrees;
    t.vertical = std::tan(fov_degrees * pi_approx / 360.0f * vertical_share);
    t.horizontal = std::tan(fov_degrees * pi_approx / 360.0f);
  }
  return t;
}

}  // namespace

poi_safe_rect poi_safe_rectangle() {
  const float w = static_cast<float>(virtual_screen_width());
  const float h = static_cast<float>(virtual_screen_height());
  poi_safe_rect r;
  r.xmin = w * title_margin * 0.5f + 24.0f;
  r.xmax = w - w * title_margin * 0.5f - 24.0f;
  r.ymin = h * title_margin * 0.5f + 16.0f;
  r.ymax = h - h * title_margin * 0.5f - 16.0f;
  r.xmid = r.xmin + (r.xmax - r.xmin) * 0.5f;
  r.ymid = r.ymin + (r.ymax - r.ymin) * 0.5f;
  return r;
}

float poi_arc_y(const poi_safe_rect& r, float x) { return poi_placement_detail::arc_y(r, x); }

poi_view poi_view_with(const matrix4x4& view, const matrix4x4& projection, float fov_degrees) {
  const view_tangents& t = tangents_for(fov_degrees);
  return poi_view{&view, &projection, t.vertical, t.horizontal, poi_safe_rectangle()};
}

poi_view poi_current_view() {
  return poi_view_with(render_view_matrix(), render_projection_matrix(), camera_fov_degrees());
}

vector3d hud_project_point_with(const vector3d& world, const matrix4x4& view, const matrix4x4& projection,
                                float fov_degrees, bool occluded, poi_edge_flags& flags) {
  return hud_project_point(poi_view_with(view, projection, fov_degrees), world, occluded, flags);
}

vector3d hud_project_point(const vector3d& world, poi_edge_flags& flags) {
  return hud_project_point(poi_current_view(), world, g_poi_occluded != 0, flags);
}

bool poi_line_check(const vector3d& start, const vector3d& end) {
  // Static geometry only: the collision line check with every entity
  // refused and the static leaves' own segment test.
  line_info line(start, end);
  const bool hit = line.check_collision(
      local_collision::entfilter_reject_all(),
      local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
  return hit;
}
