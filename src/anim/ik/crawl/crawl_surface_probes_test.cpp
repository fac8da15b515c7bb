/*
 * Runs the probes against a plane_world, whose planes answer the collision queries while it lives,
 * so distances and depths can be worked out by hand. The world tests add planes around the origin
 * and probe from there; the carrying test needs no world and runs a table of cases.
 */
#include "anim/ik/crawl/crawl_surface_probes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "anim/ik/crawl/crawl_ik_test_support.h"
#include "anim/ik/crawl/crawl_world_test_support.h"

namespace {

using namespace crawl_ik_test;

const vector3d X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
vector3d neg(const vector3d& v) { return v3_scale(v, -1.0f); }

// The slope of normal y 0.71 is a floor: only a probe that allows floors
// takes it; 0.69 is a wall to both; a surface the point lies behind counts
// for neither; the nearest of those taken wins.
TEST(crawl_nearest_surface, takes_the_nearest_surface_the_point_lies_in_front_of) {
  struct probe_case {
    const char* what;
    float normal_y;
    bool floors_allowed;
    bool found;
  };
  const probe_case cases[] = {
      {"0.71 without floors", 0.71f, false, false},
      {"0.71 with floors", 0.71f, true, true},
      {"0.69 without floors", 0.69f, false, true},
      {"0.69 with floors", 0.69f, true, true},
  };
  // Only compared as an address, never dereferenced.
  entity_base* const owner = reinterpret_cast<entity_base*>(0x4000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plane_world world;
    const vector3d n(0, c.normal_y, -std::sqrt(1 - c.normal_y * c.normal_y));
    // The origin is about 0.70 from the 0.71 slope and 0.72 from the 0.69 one, so either beats the
    // wall at 3. The owner is set at once because a later add may move the planes.
    world.add(n, {0, 0, 1}).owner = owner;
    // At 0.5 this is the nearest plane, so it would win if only distance counted.
    world.add(Z, {0, 0, 0.5f});  // behind the point: never taken
    world.add(neg(X), {3, 0, 0});  // farther
    vector3d point, normal;
    entity_base* hit = nullptr;
    bool crawlable = false;
    const vector3d p(0, 0, 0);
    // True in every case: when the slope is refused, the wall at 3 still lies within the radius of
    // 4.
    ASSERT_EQ(crawl_find_surface(p, 4.0f, &point, &normal, nullptr, c.floors_allowed, &hit, &crawlable), true);
    EXPECT_EQ(world.live_lists, 0) << "the probe frees its gather";
    EXPECT_TRUE(crawlable);
    if (c.found) {
      expect_near(normal, unit(n), 1e-5f);
      // The nearest point is the foot of the perpendicular, not (0, 0, 1), so the check is that it
      // lies in the slope's plane.
      EXPECT_NEAR(vector3d_dot(v3_sub(point, vector3d(0, 0, 1)), normal), 0.0f, 1e-5f);
      EXPECT_EQ(hit, owner);
    } else {
      expect_near(normal, neg(X), 1e-6f);
      expect_near(point, {3, 0, 0}, 1e-6f);
      EXPECT_EQ(hit, nullptr);
    }
  }
}

TEST(crawl_find_surface, reports_a_surface_that_cannot_be_crawled_on) {
  plane_world world;
  world.add(neg(X), {1, 0, 0}, true);
  vector3d point, normal;
  entity_base* hit = nullptr;
  // Starts as the opposite of the expected answer, so the check fails if the probe leaves it
  // unwritten.
  bool crawlable = true;
  EXPECT_TRUE(crawl_find_surface({0, 0, 0}, 2.0f, &point, &normal, nullptr, false, &hit, &crawlable));
  EXPECT_FALSE(crawlable);
  world.planes.clear();
  crawlable = true;
  EXPECT_FALSE(crawl_find_surface({0, 0, 0}, 2.0f, &point, &normal, nullptr, false, &hit, &crawlable));
  EXPECT_FALSE(crawlable);
}

TEST(crawl_deepest_penetration, the_deepest_contact_with_what_cannot_be_crawled_on_not_hidden_in_other_geometry) {
  plane_world world;
  world.add(neg(X), {1, 0, 0}, true);     // 1 away: depth 0.45
  world.add(neg(Y), {0, 0.5f, 0}, true);  // 0.5 away: depth 0.95
  // Its depth would be 1.45 - 0.2 = 1.25, the greatest, if crawlable planes counted.
  world.add(Z, {0, 0, -0.2f});            // nearest, but crawlable
  const vector3d p(0, 0, 0);
  const auto probe = [&](vector3d* push, float* depth) {
    // Gathers anew on each call, so planes added in between are seen.
    collision_object_list* list = crawl_query_build(p, 1.5f, nullptr);
    const bool found = crawl_deepest_penetration(list, p, push, depth);
    als_game_source().list_free(&list);
    return found;
  };
  vector3d push;
  float depth = 0;
  ASSERT_TRUE(probe(&push, &depth));
  expect_near(push, neg(Y));
  EXPECT_NEAR(depth, 0.95f, 1e-6f);
  // A solid on the side x < 0.5 swallows the ceiling's contact point (not the
  // wall's): the wall's counts then.
  world.add(X, {0.5f, 0, 0});
  ASSERT_TRUE(probe(&push, &depth));
  expect_near(push, neg(X));
  EXPECT_NEAR(depth, 0.45f, 1e-6f);
  // Out of reach of both.
  world.planes.clear();
  // The gather of radius 1.5 still takes this plane, but the sphere of 1.45 does not reach it.
  world.add(neg(X), {1.5f, 0, 0}, true);
  EXPECT_FALSE(probe(&push, &depth));
}

TEST(carry_onto_surface, carries_the_part_across_the_turn_and_keeps_the_part_along_its_axis) {
  struct carry_case {
    const char* what;
    vector3d a, b, v, carried;
  };
  // Makes the diagonal a unit heading: its x part lies along the turn's axis and stays, its z part
  // becomes y.
  const float c = std::sqrt(0.5f);
  const carry_case cases[] = {
      {"the same surface", Y, Y, Z, Z},
      {"opposite ups: nothing to turn about", Y, neg(Y), X, X},
      {"floor to a wall ahead: forward goes up it", Y, neg(Z), Z, Y},
      {"along the turn's axis: unchanged", Y, neg(Z), X, X},
      {"floor to a wall to the side", Y, X, Z, Z},
      {"a diagonal heading", Y, neg(Z), {c, 0, c}, {c, c, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    expect_near(carry_onto_surface(k.a, k.b, k.v), k.carried, 1e-6f);
  }
}

}  // namespace
