/*
 * Runs the segment test of line_info against small worlds of boxes, planes and capsules and checks
 * the hit point, normal and entity. A test hands its geometry to box_world::set_world, builds a
 * line and calls check, which passes the default filters. The fixture takes the world away after
 * each test, because check_collision reads whichever one is set.
 */
#include "physics/collision/line_check.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void expect_near(const vector3d& got, const vector3d& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

bool check(line_info& line, const entity_base* ignore = nullptr) {
  return line.check_collision(line_entity_filter_default, static_colgeom_filter_LINE_SEGMENT_TEST, ignore, 0);
}

class line_check : public ::testing::Test {
 protected:
  void TearDown() override { box_world::set_world(nullptr); }
};

// A hit point is from + t * (to - from). In "the nearer of two" the far box is entered at t = 5/10
// = 0.5, the plane at 3 / (3 + 7) = 0.3 and the near box at 2/10 = 0.2, so the smallest wins
// although it is last in the list. From on a face outward, the box spans t = -0.5 to 0, and an
// entry below 0 is no hit.
TEST_F(line_check, TheNearestEntryOfEachKindWithItsNormal) {
  struct {
    const char* name;
    std::vector<colgeom::geometry> world;
    vector3d from, to;
    bool hits;
    vector3d point, normal;
  } cases[] = {
      {"into a box's face", {colgeom::box({-1, -1, 2}, {1, 1, 3})}, {0, 0, 0}, {0, 0, 4}, true, {0, 0, 2}, {0, 0, -1}},
      {"into a box from above", {colgeom::box({-1, -1, -1}, {1, 0, 1})}, {0, 2, 0}, {0, -2, 0}, true, {0, 0, 0},
       {0, 1, 0}},
      {"short of a box", {colgeom::box({-1, -1, 2}, {1, 1, 3})}, {0, 0, 0}, {0, 0, 1.5f}, false, {}, {}},
      {"from on its face, inward", {colgeom::box({-1, -1, 2}, {1, 1, 3})}, {0, 0, 2}, {0, 0, 4}, true, {0, 0, 2},
       {0, 0, -1}},
      {"from on its face, outward", {colgeom::box({-1, -1, 2}, {1, 1, 3})}, {0, 0, 2}, {0, 0, 0}, false, {}, {}},
      {"from inside", {colgeom::box({-1, -1, -1}, {1, 1, 1})}, {0, 0, 0}, {0, 0, 4}, false, {}, {}},
      {"along a floor's top", {colgeom::box({-20, -1, -20}, {20, 0, 20})}, {0, 0, 0}, {5, 0, 5}, false, {}, {}},
      {"past a box", {colgeom::box({-1, -1, 2}, {1, 1, 3})}, {2, 0, 0}, {2, 0, 4}, false, {}, {}},
      {"through a plane's front", {colgeom::plane({0, 0, -1}, -2)}, {0, 0, 0}, {0, 0, 4}, true, {0, 0, 2},
       {0, 0, -1}},
      {"out of a plane from behind", {colgeom::plane({0, 0, 1}, 2)}, {0, 0, 0}, {0, 0, 4}, false, {}, {}},
      {"a capsule is left out", {colgeom::capsule({0, -1, 2}, {0, 1, 2}, 0.5f)}, {0, 0, 0}, {0, 0, 4}, false, {},
       {}},
      {"the nearer of two",
       {colgeom::box({-1, -1, 5}, {1, 1, 6}), colgeom::plane({0, 0, -1}, -3), colgeom::box({-1, -1, 2}, {1, 1, 3})},
       {0, 0, 0}, {0, 0, 10}, true, {0, 0, 2}, {0, 0, -1}},
  };
  for (auto& c : cases) {
    box_world::set_world(&c.world);
    line_info line(c.from, c.to);
    ASSERT_EQ(check(line), c.hits) << c.name;
    EXPECT_EQ(line.collided(), c.hits) << c.name;
    if (!c.hits) {
      // A miss returns before the results are written, so the normal is still the default set by
      // clear_collision.
      expect_near(line.hit_normal, {0, 0, 1}, c.name);
      continue;
    }
    expect_near(line.hit_position, c.point, c.name);
    expect_near(line.hit_normal, c.normal, c.name);
    EXPECT_EQ(line.hit_entity, 0u) << c.name << ": the static world";
  }
}

TEST_F(line_check, TheIgnoredEntitysGeometryIsPassedOverAndAClearGoesBackToNoHit) {
  // The bytes only lend an address: check_collision compares it with a geometry's owner and skips
  // the match without reading through it.
  alignas(8) static unsigned char owner_bytes[512] = {};
  const auto* owner = reinterpret_cast<const entity_base*>(owner_bytes);
  std::vector<colgeom::geometry> world = {colgeom::box({-1, -1, 1}, {1, 1, 2}), colgeom::box({-1, -1, 4}, {1, 1, 5})};
  world[0].owner = const_cast<entity_base*>(owner);
  box_world::set_world(&world);
  line_info line({0, 0, 0}, {0, 0, 10});
  // The ignored box would be entered at t = 0.1; with it skipped, the second gives t = 0.4, which
  // is z = 4.
  ASSERT_TRUE(check(line, owner));
  expect_near(line.hit_position, {0, 0, 4}, "behind the ignored one");
  line.clear_collision();
  EXPECT_FALSE(line.collided());
  expect_near(line.hit_normal, {0, 0, 1}, "cleared");
  box_world::set_world(nullptr);
  EXPECT_FALSE(check(line)) << "no world, no hit";
}

}  // namespace
