#include "world/peds/spawn_tables/placement/no_spawn_zones.h"

#include <gtest/gtest.h>

#include <vector>

#include "world/peds/spawn_tables/spawn_record_test_support.h"

namespace {

TEST(NoSpawnPoint, ContainsStrictlyInsideTheSphere) {
  no_spawn_point zone(vector3d(1, 2, 3), 10.0f);
  const struct {
    vector3d p;
    bool inside;
  } cases[] = {
      {{1, 2, 3}, true},       {{11, 2, 3}, false},    {{1, 12, 3}, false},  // on the sphere: outside
      {{7, 10, 3}, false},     {{1, 2, 12.99f}, true}, {{1, 11.5f, 3}, true},
      {{1, 2 + 10.01f, 3}, false},  // height counts: a sphere, not a column
  };
  for (const auto& c : cases) EXPECT_EQ(zone.contains(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
}

// The radius is taken as given: a negative one squares to the same sphere,
// and a zero one contains nothing, not even its centre.
TEST(NoSpawnPoint, TheRadiusIsUnchecked) {
  const struct {
    float radius;
    vector3d p;
    bool inside;
  } cases[] = {
      {-5.0f, {0, 0, 0}, true},  {-5.0f, {0, 4.9f, 0}, true}, {-5.0f, {0, 0, 5}, false},
      {0.0f, {0, 0, 0}, false},  {1e-3f, {0, 0, 0}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(no_spawn_point(vector3d(0, 0, 0), c.radius).contains(c.p), c.inside) << c.radius << " " << c.p.y;
}

no_spawn_quad* quad_of(no_spawn_quad& q, const std::vector<vector3d>& points) {
  for (const vector3d& p : points) q.outline.push_back(p);
  return &q;
}

TEST(NoSpawnQuad, GroundPlaneCrossingTest) {
  no_spawn_quad square;
  quad_of(square, {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}});
  const struct {
    vector3d p;
    bool inside;
  } cases[] = {
      {{5, 0, 5}, true},       {{5, 1e6f, 5}, true}, {{5, -300, 5}, true},  // height is ignored
      {{10.5f, 0, 5}, false},  {{5, 0, -0.5f}, false}, {{-1, 0, 5}, false},
      {{0, 0, 5}, false},      // on the left edge: p.x equal to the crossing is not past it
      {{10, 0, 5}, true},      // on the right edge: past the left one only
      {{5, 0, 0}, false},      // level with the lower side: neither upright edge counts
      {{5, 0, 10}, true},      // level with the upper side: both upright edges' upper ends count
  };
  for (const auto& c : cases) EXPECT_EQ(square.contains(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;

  // A peak level with the point counts twice and cancels; a trough not at all.
  no_spawn_quad diamond;
  quad_of(diamond, {{5, 0, 0}, {10, 0, 5}, {5, 0, 10}, {0, 0, 5}});
  EXPECT_TRUE(diamond.contains(vector3d(5, 0, 5)));
  EXPECT_FALSE(diamond.contains(vector3d(12, 0, 10)));
  EXPECT_FALSE(diamond.contains(vector3d(12, 0, 0)));

  // A vertex level with the point between a lower and a higher neighbour
  // counts once: only its edge to the lower end crosses.
  no_spawn_quad arrow;
  quad_of(arrow, {{0, 0, 0}, {10, 0, 5}, {0, 0, 10}});
  const struct {
    vector3d p;
    bool inside;
  } level_with_vertex[] = {
      {{5, 0, 5}, true},     // between the far edge and the vertex
      {{12, 0, 5}, false},   // past the vertex: two crossings
      {{10, 0, 5}, true},    // on the vertex: not past its own crossing, past the left edge's
      {{-1, 0, 5}, false},   // before the left edge
      {{0, 0, 5}, false},    // on the left edge
  };
  for (const auto& c : level_with_vertex) EXPECT_EQ(arrow.contains(c.p), c.inside) << c.p.x;

  no_spawn_quad empty, pair;
  quad_of(pair, {{0, 0, 0}, {10, 0, 10}});
  EXPECT_FALSE(empty.contains(vector3d(0, 0, 0)));
  EXPECT_FALSE(pair.contains(vector3d(9, 0, 5)));
}

// Both shapes load in place from their stored images and give back what
// they counted when released.
TEST(NoSpawnZones, LoadFromTheirImages) {
  spawn_record_classes_ready();
  const uint32_t live = mString::live_count();
  {
    spawn_record_desc quad{"no_spawn_quad", "yard"};
    quad.points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    spawn_record_desc point{"no_spawn_point", "fountain"};
    point.vector = {4, 0, 4};
    point.number = 2.0f;
    loaded_spawn_records loaded({quad, point});
    ASSERT_NE(loaded.list, nullptr);
    no_spawn_quad* q = loaded.at<no_spawn_quad>(0);
    no_spawn_point* p = loaded.at<no_spawn_point>(1);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mString::live_count(), live + 2);
    EXPECT_STREQ(q->name.c_str(), "yard");
    ASSERT_EQ(q->outline.count, 4u);
    EXPECT_EQ(q->outline[2].x, 10.0f);
    const no_spawn_base* zone = q;
    EXPECT_TRUE(zone->contains(vector3d(5, 50, 5)));
    EXPECT_FALSE(zone->contains(vector3d(15, 0, 5)));
    EXPECT_STREQ(p->name.c_str(), "fountain");
    zone = p;
    EXPECT_TRUE(zone->contains(vector3d(5, 0, 4)));
    EXPECT_FALSE(zone->contains(vector3d(6, 0, 4)));
  }
  EXPECT_EQ(mString::live_count(), live);
}

}  // namespace
