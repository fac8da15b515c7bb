/*
 * Checks icon placement against points worked out by hand, then the occlusion check and the static
 * line check. Most projection tests pass in an identity view and a simple projection, so an
 * expected screen point follows from the world point by short arithmetic. Others go through the
 * shared world view and the shared occluded flag, which they save or reset and restore, because
 * later tests read the same globals. The line check is compared with a direct collision query over
 * a generated city.
 */
#include "ui/radar/poi_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/query_test_support.h"
#include "render/city/occlusion/occlusion_queries.h"
#include "render/city/view/world_view.h"

namespace {

// A projection whose screen point is easy to follow: x = 320 + 320 vx / vz,
// y = 240 - 700 vy / vz (down the screen), depth vz / vz, w = vz; the view
// is the identity, so the world point is the view point.
matrix4x4 simple_projection() {
  matrix4x4 p;
  std::memset(&p, 0, sizeof p);
  // Rows are the input axes and columns the outputs. What vz adds in row 2 becomes a constant
  // after the divide by w, which centres the picture on (320, 240). For (10, 5, 50), x is (3200 +
  // 16000) / 50 = 384 and y is (-3500 + 12000) / 50 = 170.
  p.m[0][0] = 320.0f;
  p.m[2][0] = 320.0f;
  p.m[1][1] = -700.0f;
  p.m[2][1] = 240.0f;
  p.m[2][2] = 1.0f;
  p.m[2][3] = 1.0f;
  return p;
}

matrix4x4 identity() {
  matrix4x4 m;
  m.set_identity();
  return m;
}

// Half of it is 34.5 degrees, with a tangent near 0.687 across; the vertical test takes 9/16 of
// that angle, a tangent near 0.352. At depth 100 a point is in view up to about 68.7 to the side,
// which is why a row below uses 68.
constexpr float fov = 69.0f;

TEST(poi_placement, safe_rectangle_and_arc_ends) {
  const poi_safe_rect r = poi_safe_rectangle();
  // 640 * 0.103 / 2 + 24 = 56.96, and for ymin 480 * 0.103 / 2 + 16 = 40.72.
  EXPECT_NEAR(r.xmin, 56.96f, 1e-4f);
  EXPECT_NEAR(r.xmax, 583.04f, 1e-4f);
  EXPECT_NEAR(r.ymin, 40.72f, 1e-4f);
  EXPECT_NEAR(r.ymax, 439.28f, 1e-4f);
  EXPECT_NEAR(r.xmid, 320.0f, 1e-4f);
  EXPECT_NEAR(r.ymid, 240.0f, 1e-4f);
  EXPECT_NEAR(poi_arc_y(r, 320.0f), 160.0f, 1e-4f);
  // Not quite 240: the arc's end angle is 1.57075, a little short of a quarter turn, and 80 times
  // its cosine leaves about 0.0037.
  EXPECT_NEAR(poi_arc_y(r, r.xmin), 239.9963f, 1e-4f);
  EXPECT_NEAR(poi_arc_y(r, r.xmax), 239.9963f, 1e-4f);
}

TEST(poi_placement, view_points_land_on_screen_points_with_their_flags) {
  struct row {
    const char* what;
    vector3d at;
    bool occluded;
    float x, y;
    poi_edge_flags flags;
  };
  // The flags read left, right, above, below. Behind the viewer the divide by a negative w mirrors
  // the point, so the sign is turned back before a side is picked: (20, 0, -10) projects to x =
  // -320, which becomes 320 and goes right. At depth 0 the projected point is (0, 0), and a zero
  // counts as right and as below.
  const row rows[] = {
      {"in front, near", {10.0f, 5.0f, 50.0f}, false, 384.0f, 170.0f, {}},
      {"depth 99 near the top is clamped", {0.0f, 30.0f, 99.0f}, false, 320.0f, 40.72f, {}},
      {"depth 100 rides the arc", {0.0f, 30.3f, 100.0f}, false, 320.0f, 160.0f, {}},
      {"occluded rides the arc though near", {0.0f, 0.0f, 20.0f}, true, 320.0f, 160.0f, {}},
      {"far right edge of the view", {68.0f, 0.0f, 100.0f}, false, 537.6f, poi_arc_y(poi_safe_rectangle(), 537.6f), {}},
      {"straight behind", {0.0f, 0.0f, -10.0f}, false, 56.96f, 240.0f, {1, 0, 0, 0}},
      {"behind and to the left", {-5.0f, 0.0f, -10.0f}, false, 56.96f, 240.0f, {1, 0, 0, 0}},
      {"behind and far right", {20.0f, 0.0f, -10.0f}, false, 583.04f, 240.0f, {0, 1, 0, 0}},
      {"right of the view", {100.0f, 0.0f, 10.0f}, false, 583.04f, 240.0f, {0, 1, 0, 0}},
      {"left of the view", {-100.0f, 0.0f, 10.0f}, false, 56.96f, 240.0f, {1, 0, 0, 0}},
      {"above the view", {0.0f, 50.0f, 10.0f}, false, 320.0f, 40.72f, {0, 0, 1, 0}},
      {"below the view", {0.0f, -50.0f, 10.0f}, false, 320.0f, 439.28f, {0, 0, 0, 1}},
      {"depth 0 is outside the horizontal view", {0.0f, 0.0f, 0.0f}, false, 583.04f, 240.0f, {0, 1, 0, 0}},
      {"depth 0 to the side", {3.0f, 0.0f, 0.0f}, false, 583.04f, 240.0f, {0, 1, 0, 0}},
      {"depth 0 above", {0.0f, 3.0f, 0.0f}, false, 583.04f, 240.0f, {0, 1, 0, 1}},
  };
  for (const row& c : rows) {
    // A fresh set for each row, because the projection only sets flags and would carry them over
    // from the row before.
    poi_edge_flags flags;
    const vector3d s = hud_project_point_with(c.at, identity(), simple_projection(), fov, c.occluded, flags);
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y)) << c.what;
    EXPECT_NEAR(s.x, c.x, 1e-3f) << c.what;
    EXPECT_NEAR(s.y, c.y, 1e-3f) << c.what;
    EXPECT_EQ(flags.off_left, c.flags.off_left) << c.what;
    EXPECT_EQ(flags.off_right, c.flags.off_right) << c.what;
    EXPECT_EQ(flags.above, c.flags.above) << c.what;
    EXPECT_EQ(flags.below, c.flags.below) << c.what;
  }
}

TEST(poi_placement, a_zero_w_projects_to_zero_before_the_clamp) {
  matrix4x4 p = simple_projection();
  // The reciprocal of w is then taken as 0, so the point becomes (0, 0, 0). View depth 10 is still
  // near and inside the angles, so x and y are clamped to the rectangle's top left corner.
  p.m[2][3] = 0.0f;  // w is 0 for every point
  poi_edge_flags flags;
  const vector3d s = hud_project_point_with(vector3d(1.0f, 1.0f, 10.0f), identity(), p, fov, false, flags);
  EXPECT_EQ(s.x, poi_safe_rectangle().xmin);
  EXPECT_EQ(s.y, poi_safe_rectangle().ymin);
  EXPECT_EQ(s.z, 0.0f);
}

TEST(poi_placement, the_current_view_is_the_renderers) {
  // The checks here are EXPECT, which goes on after a failure, so the restore at the end is still
  // reached.
  world_view saved = g_world_view;
  g_world_view.view = identity();
  // Row 3 is the translation, so 40 is added to each point's depth.
  g_world_view.view.m[3][2] = 40.0f;  // the eye 40 behind the world origin
  g_world_view.projection_to_screen = simple_projection();
  g_poi_occluded = 0;
  poi_edge_flags flags;
  vector3d s = hud_project_point(vector3d(0.0f, 0.0f, 100.0f), flags);
  EXPECT_NEAR(s.y, 160.0f, 1e-3f) << "view depth 140: far";
  s = hud_project_point(vector3d(0.0f, 0.0f, 50.0f), flags);
  EXPECT_NEAR(s.y, 240.0f, 1e-3f) << "view depth 90: near";
  g_poi_occluded = 1;
  s = hud_project_point(vector3d(0.0f, 0.0f, 50.0f), flags);
  EXPECT_NEAR(s.y, 160.0f, 1e-3f) << "the shared occluded flag sends it to the arc";
  g_poi_occluded = 0;
  g_world_view = saved;
}

TEST(poi_occlusion, only_a_point_in_range_touches_the_shared_flag) {
  world_view saved = g_world_view;
  g_world_view.frustum.count = 0;  // contains everything
  // Starting at 1 makes an untouched flag differ from one that was cleared.
  g_poi_occluded = 1;
  EXPECT_TRUE(poi_occlusion_check(10.0f, vector3d(20, 0, 0), vector3d(0, 0, 0)));
  EXPECT_EQ(g_poi_occluded, 1) << "out of range leaves it";
  EXPECT_TRUE(poi_occlusion_check(10.0f, vector3d(10, 0, 0), vector3d(0, 0, 0)));
  EXPECT_EQ(g_poi_occluded, 1) << "exactly at range is out of range";
  // In range and inside the frustum, the answer depends on the occluders present, so it is
  // compared with a direct query and not with a fixed value.
  const bool seen = poi_occlusion_check(30.0f, vector3d(20, 0, 0), vector3d(0, 0, 0));
  EXPECT_EQ(seen, !is_sphere_culled(vector3d(20, 0, 0), 3.0f));
  EXPECT_EQ(g_poi_occluded, seen ? 0 : 1);

  // A frustum that leaves the point out: the flag is cleared and the point counts as seen.
  g_world_view.frustum.count = 1;
  g_world_view.frustum.planes[0] = vector4(-1.0f, 0.0f, 0.0f, 0.0f);  // inside for x <= 0
  g_poi_occluded = 1;
  EXPECT_TRUE(poi_occlusion_check(30.0f, vector3d(20, 0, 0), vector3d(0, 0, 0)));
  EXPECT_EQ(g_poi_occluded, 0);
  g_world_view = saved;
}

// The query city with its ground slabs, so that some segments hit.
class poi_line_city : public query_test::ground_slab_fixture {};

TEST_F(poi_line_city, agrees_with_the_static_line_check_on_1000_segments) {
  const city_region_layout& r = city->layout.regions[city->centre_region()];
  const float cx = r.centre[0], cz = r.centre[2];
  uint32_t seed = 160;
  // A fixed seed gives the same sequence on each run, with unsigned wraparound as part of the
  // generator. The top 24 bits fit a float exactly and are scaled to [-1, 1), so a height drawn
  // around 20 with half width 30 lies between -10 and 50.
  auto around = [&seed](float c, float half) {
    seed = seed * 1664525u + 1013904223u;
    return c + (static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f) * half;
  };
  int hits = 0;
  ASSERT_TRUE(poi_line_check(vector3d(cx + 7, 30, cz + 3), vector3d(cx + 7, -10, cz + 3))) << "down onto the ground";
  for (int i = 0; i < 1000; ++i) {
    const vector3d a(around(cx, 120.0f), around(20.0f, 30.0f), around(cz, 120.0f));
    const vector3d b(around(cx, 120.0f), around(20.0f, 30.0f), around(cz, 120.0f));
    // Repeats the query that poi_line_check makes, so a change of filters there has to be made
    // here too.
    line_info line(a, b);
    const bool expected = line.check_collision(
        local_collision::entfilter_reject_all(),
        local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
    ASSERT_EQ(poi_line_check(a, b), expected) << i;

    hits += expected ? 1 : 0;
  }
  // Both outcomes must occur, or a check with a constant answer could pass.
  EXPECT_GT(hits, 0);
  EXPECT_LT(hits, 1000);
}

}  // namespace
