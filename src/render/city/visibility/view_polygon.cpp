/*
 * Turns the eye and the view pyramid into a convex outline on the ground. Both public builders
 * pass their eye, forward row and pyramid to build, one from g_world_view and the other from a
 * caller's copy. There each ray gives its ground hit if that lies ahead and within reach, or else
 * a point at the reach along its horizontal direction. The outline is finalised once all the
 * points are in.
 */
#include "render/city/visibility/view_polygon.h"

#include <cmath>

#include "render/city/view/world_view.h"

namespace {

// The polygon starts a little behind the eye so that what stands just
// beside or behind the camera (its shadow, its near legos) is still covered.
constexpr float behind_eye = 20.0f;
// A camera at or below the ground looks at a plane a little below itself.
constexpr float ground_margin = 0.1f;
constexpr float below_eye = 5.0f;
// A ray whose horizontal direction is shorter than this looks straight down.
constexpr float vertical_ray = 0.01f;

void build(ground_polygon& polygon, const vector4& eye, const vector3d& forward, const vector4* pyramid,
           uint32_t pyramid_count, float g, float reach) {
  const vector3d p(eye.x, eye.y, eye.z);
  ground_polygon_add(polygon, p.x - behind_eye * forward.x, p.z - behind_eye * forward.z);
  // With the eye at 10 and the ground at 9.95, 10.05 exceeds 10, so the plane drops to 5. The rays
  // then still have some height to fall through.
  if (g + ground_margin > p.y) g = p.y - below_eye;
  const vector4 ground(0.0f, 1.0f, 0.0f, -g);

  // Rays 1 to 4 are the corners and 5 is their mean. A short pyramid ends the loop early: a count
  // of 3 uses corners 1 and 2 and no central ray.
  for (uint32_t i = 1; i <= 5; ++i) {
    vector3d t;
    if (i < 5) {
      if (i >= pyramid_count) break;
      t = vector3d(pyramid[i].x, pyramid[i].y, pyramid[i].z);
    } else {
      if (pyramid_count < 5) break;
      t = vector3d((pyramid[1].x + pyramid[2].x + pyramid[3].x + pyramid[4].x) * 0.25f,
                   (pyramid[1].y + pyramid[2].y + pyramid[3].y + pyramid[4].y) * 0.25f,
                   (pyramid[1].z + pyramid[2].z + pyramid[3].z + pyramid[4].z) * 0.25f);
    }
    vector3d hit;
    if (segment_plane_intersect(p, t, ground, hit)) {
      // The sign tells whether the hit is ahead of the eye; a rising ray meets the ground plane
      // behind it, giving a negative value.
      const float along = (hit.x - p.x) * (t.x - p.x) + (hit.y - p.y) * (t.y - p.y) + (hit.z - p.z) * (t.z - p.z);
      const float hx = hit.x - p.x;
      const float hz = hit.z - p.z;
      if (along >= 0.0f && std::sqrt(hx * hx + hz * hz) < reach) {
        ground_polygon_add(polygon, hit.x, hit.z);
        continue;
      }
    }
    const float dx = t.x - p.x;
    const float dz = t.z - p.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    // Dividing by the length makes the direction horizontal and one unit long. A ray along (-1, 1,
    // 1) with reach 100 ends about 70.7 to the side and 70.7 ahead.
    if (length > vertical_ray) ground_polygon_add(polygon, p.x + dx / length * reach, p.z + dz / length * reach);
  }
  convex_polygon_finalize(polygon);
}

}  // namespace

view_polygon_view view_polygon_view_from_world() {
  view_polygon_view v;
  const world_view& w = g_world_view;
  // Without a pyramid the eye comes from the camera's position row.
  v.eye = w.pyramid_count > 0 ? w.pyramid[0] : vector4(w.camera.m[3][0], w.camera.m[3][1], w.camera.m[3][2], 1.0f);
  v.forward = vector4(w.camera.m[2][0], w.camera.m[2][1], w.camera.m[2][2], 0.0f);
  for (int i = 0; i < 5; ++i) v.pyramid[i] = w.pyramid[i];
  v.pyramid_count = w.pyramid_count;
  v.ground_height = w.ground_height;
  return v;
}

void view_polygon_build(ground_polygon& polygon, const vector4& forward, float ground_height, float reach) {
  const world_view& w = g_world_view;
  const vector4 eye =
      w.pyramid_count > 0 ? w.pyramid[0] : vector4(w.camera.m[3][0], w.camera.m[3][1], w.camera.m[3][2], 1.0f);
  build(polygon, eye, vector3d(forward.x, forward.y, forward.z), w.pyramid, w.pyramid_count, ground_height, reach);
}

void view_polygon_build_for_view(const view_polygon_view& view, ground_polygon& polygon, float reach) {
  build(polygon, view.eye, vector3d(view.forward.x, view.forward.y, view.forward.z), view.pyramid, view.pyramid_count,
        view.ground_height, reach);
}
