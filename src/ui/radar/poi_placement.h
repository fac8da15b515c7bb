#pragma once
// Where the HUD lays a point-of-interest icon over the game view: the world
// point projected onto the 640 x 480 virtual screen through the renderer's
// current view and projection, kept inside the safe rectangle, far or
// hidden points riding an arc above the middle line, and points outside the
// view pinned to the left or right edge with the arrow flag to show. The
// tracker table's update runs the occlusion check first for the tracker
// kinds that fade behind buildings; the check leaves its answer in the
// shared occluded flag that the projection reads.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "render/city/occlusion/occlusion_queries.h"
#include "render/city/view/world_view.h"
#include "render/city/visibility/view_frustum.h"

// Set only (the caller clears them).
struct poi_edge_flags {
  uint8_t off_left = 0;
  uint8_t off_right = 0;
  uint8_t above = 0;
  uint8_t below = 0;
};

// The safe rectangle of the virtual screen (10.3% title margin plus the
// icon's own half size) and its middle.
struct poi_safe_rect {
  float xmin, xmax, ymin, ymax, xmid, ymid;
};
poi_safe_rect poi_safe_rectangle();

// Far (depth 100 or more) and hidden icons ride this arc: 80 above the
// middle line at the centre, meeting it at the edges of the safe rectangle.
float poi_arc_y(const poi_safe_rect& r, float x);

// The shared occluded flag: written by poi_occlusion_check, read by the
// projection.
extern uint8_t g_poi_occluded;

// What every placement of a frame shares: the view and projection, the two
// tangents of the field of view's angle tests and the safe rectangle. The
// tracker update takes it once a frame rather than once an icon; it points
// at the matrices, which must outlive it.
struct poi_view {
  const matrix4x4* view;
  const matrix4x4* projection;
  float tan_vertical, tan_horizontal;
  poi_safe_rect rect;
};
// With the matrices and the field of view (degrees) given.
poi_view poi_view_with(const matrix4x4& view, const matrix4x4& projection, float fov_degrees);
// The renderer's current view, projection and camera field of view.
poi_view poi_current_view();

// The projection through the frame's view terms: returns (x, y, projected
// depth) and sets the flags.
inline vector3d hud_project_point(const poi_view& frame, const vector3d& world, bool occluded,
                                  poi_edge_flags& flags);

// The projection with the matrices and the field of view (degrees) given.
vector3d hud_project_point_with(const vector3d& world, const matrix4x4& view, const matrix4x4& projection,
                                float fov_degrees, bool occluded, poi_edge_flags& flags);
// The same through the renderer's current view, projection and camera
// field of view, with the shared occluded flag.
vector3d hud_project_point(const vector3d& world, poi_edge_flags& flags);

// False only when the point, within range of the viewer and inside the view
// frustum, hides behind the occluders (then the shared flag is set). A
// point in range clears the flag first; one out of range leaves it.
// Inline beside the projection, which reads the flag straight after.
[[gnu::always_inline]] inline bool poi_occlusion_check(float range, const vector3d& point,
                                                       const vector3d& viewer) {
  const float dx = point.x - viewer.x, dy = point.y - viewer.y, dz = point.z - viewer.z;
  if (!(dx * dx + dy * dy + dz * dz < range * range)) return true;
  g_poi_occluded = 0;
  if (!frustum_contains_sphere(g_world_view.frustum, vector4(point.x, point.y, point.z, 1.0f))) return true;
  g_poi_occluded = is_sphere_culled(point, 3.0f) ? 1 : 0;
  return g_poi_occluded == 0;
}

// True when static world collision blocks the segment from start to end.
bool poi_line_check(const vector3d& start, const vector3d& end);

namespace poi_placement_detail {

inline constexpr float half_pi_approx = 1.57075f;
inline constexpr float far_depth = 100.0f;
inline constexpr float arc_height = 80.0f;

// cos on [0, pi/2] by its series to the x^12 term (error below 1e-8 there):
// the arc's angle never leaves that range, and the library cosine costs as
// much as the rest of a placement.
inline float cos_quarter_turn(float a) {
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

}  // namespace poi_placement_detail

// Inline so that the tracker update's loop keeps the frame's terms at hand
// rather than calling out for every icon.
[[gnu::always_inline]] inline vector3d hud_project_point(const poi_view& frame, const vector3d& world, bool occluded,
                                  poi_edge_flags& flags) {
  using namespace poi_placement_detail;
  const vector4 v = vector4_transform(vector4(world.x, world.y, world.z, 1.0f), *frame.view);
  const vector4 p = vector4_transform(vector4(v.x, v.y, v.z, 1.0f), *frame.projection);
  const float inv_w = p.w != 0.0f ? 1.0f / p.w : 0.0f;
  const float sx = p.x * inv_w, sy = p.y * inv_w, depth = p.z * inv_w;
  const poi_safe_rect& r = frame.rect;

  // The angle tests are written as products so that a depth of 0 compares
  // no infinity or NaN: at depth 0 a point is outside the horizontal view.
  if (std::fabs(v.y) > frame.tan_vertical * std::fabs(v.z)) {
    if ((v.z < 0.0f ? -sy : sy) >= 0.0f)
      flags.below = 1;
    else
      flags.above = 1;
  }

  float x, y;
  // One test for both halves: the depth's sign alone guesses badly.
  const bool in_view = (v.z > 0.0f) & (std::fabs(v.x) <= frame.tan_horizontal * v.z);
  if (in_view) {
    x = std::clamp(sx, r.xmin, r.xmax);
    y = v.z < far_depth && !occluded ? std::clamp(sy, r.ymin, r.ymax) : arc_y(r, x);
  } else {
    // Off the view the side is picked, not branched on: it is a coin toss
    // for icons all round the camera.
    const uint8_t right = (v.z < 0.0f ? -sx : sx) >= 0.0f ? 1 : 0;
    flags.off_right |= right;
    flags.off_left |= right ^ 1;
    x = right != 0 ? r.xmax : r.xmin;
    y = r.ymid;
  }
  return vector3d(x, y, depth);
}

