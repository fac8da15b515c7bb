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

// The constants of the angle tests and the arc, kept as the HUD tuned them.
constexpr float pi_approx = 3.1415f;
constexpr float half_pi_approx = 1.57075f;
constexpr float vertical_share = 0.5625f;  // 9 / 16
constexpr float title_margin = 0.103f;
constexpr float far_depth = 100.0f;
constexpr float arc_height = 80.0f;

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

// cos on [0, pi/2] by its series to the x^12 term (error below 1e-8 there):
// the arc's angle never leaves that range, and the library cosine costs as
// much as the rest of a placement.
float cos_quarter_turn(float a) {
  const float x2 = a * a;
  return 1.0f +
         x2 * (-1.0f / 2 +
               x2 * (1.0f / 24 +
                     x2 * (-1.0f / 720 + x2 * (1.0f / 40320 + x2 * (-1.0f / 3628800 + x2 * (1.0f / 479001600))))));
}

inline float arc_y(const poi_safe_rect& r, float x) {
  const float a = std::min(half_pi_approx * std::fabs(r.xmid - x) / (r.xmid - r.xmin), half_pi_approx);
  return r.ymid - arc_height * cos_quarter_turn(a);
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

float poi_arc_y(const poi_safe_rect& r, float x) { return arc_y(r, x); }

vector3d hud_project_point_with(const vector3d& world, const matrix4x4& view, const matrix4x4& projection,
                                float fov_degrees, bool occluded, poi_edge_flags& flags) {
  const vector4 v = vector4_transform(vector4(world.x, world.y, world.z, 1.0f), view);
  const vector4 p = vector4_transform(vector4(v.x, v.y, v.z, 1.0f), projection);
  const float inv_w = p.w != 0.0f ? 1.0f / p.w : 0.0f;
  const float sx = p.x * inv_w, sy = p.y * inv_w, depth = p.z * inv_w;
  const poi_safe_rect r = poi_safe_rectangle();

  // The angle tests are written as products so that a depth of 0 compares
  // no infinity or NaN: at depth 0 a point is outside the horizontal view.
  const view_tangents& t = tangents_for(fov_degrees);
  if (std::fabs(v.y) > t.vertical * std::fabs(v.z)) {
    if ((v.z < 0.0f ? -sy : sy) >= 0.0f)
      flags.below = 1;
    else
      flags.above = 1;
  }

  float x, y;
  if (v.z > 0.0f && std::fabs(v.x) <= t.horizontal * v.z) {
    x = std::clamp(sx, r.xmin, r.xmax);
    y = v.z < far_depth && !occluded ? std::clamp(sy, r.ymin, r.ymax) : arc_y(r, x);
  } else if ((v.z < 0.0f ? -sx : sx) >= 0.0f) {
    flags.off_right = 1;
    x = r.xmax;
    y = r.ymid;
  } else {
    flags.off_left = 1;
    x = r.xmin;
    y = r.ymid;
  }
  return vector3d(x, y, depth);
}

vector3d hud_project_point(const vector3d& world, poi_edge_flags& flags) {
  return hud_project_point_with(world, render_view_matrix(), render_projection_matrix(), camera_fov_degrees(),
                                g_poi_occluded != 0, flags);
}

bool poi_occlusion_check(float range, const vector3d& point, const vector3d& viewer) {
  const float dx = point.x - viewer.x, dy = point.y - viewer.y, dz = point.z - viewer.z;
  if (!(dx * dx + dy * dy + dz * dz < range * range)) return true;
  g_poi_occluded = 0;
  if (!frustum_contains_sphere(g_world_view.frustum, vector4(point.x, point.y, point.z, 1.0f))) return true;
  g_poi_occluded = is_sphere_culled(point, 3.0f) ? 1 : 0;
  return g_poi_occluded == 0;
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
