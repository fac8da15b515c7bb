#include "physics/collision/subdivision/cached_gather.h"

#include <gtest/gtest.h>

#include <vector>

#include "physics/collision/queries/query_test_support.h"

namespace {

using namespace query_test;

const accept_entities g_entities;
const accept_statics g_statics;

size_t length(const local_collision_primitive* p) {
  size_t n = 0;
  for (; p != nullptr; p = p->next) ++n;
  return n;
}

class CachedGather : public query_fixture {};

TEST_F(CachedGather, AFillKeepsTheSphereCappedTheFiltersAndTheList) {
  cached_gather g;
  EXPECT_EQ(g.head, nullptr);
  EXPECT_EQ(g.entity_filter, nullptr);
  EXPECT_EQ(g.static_filter, nullptr);
  const vector3d c = stand_ins::street_spot(*city, 0, 0);
  local_collision_primitive* head = g.fill(c, 100, &g_entities, &g_statics);
  EXPECT_EQ(head, g.head);
  EXPECT_EQ(g.radius, 28.867514f);  // 100 / sqrt(12)
  EXPECT_EQ(g.centre.x, c.x);
  EXPECT_EQ(g.entity_filter, &g_entities);
  EXPECT_EQ(g.static_filter, &g_statics);
  // The same candidates as a fresh gather with the capped radius.
  primitive_list_t pool;
  local_collision_primitive* fresh = local_collision_query_sphere(pool, c, 28.867514f, &g_entities, &g_statics,
                                                                  fresh_query());
  EXPECT_EQ(length(head), length(fresh));
  EXPECT_GT(length(head), 0u);
  local_collision_release(pool, &fresh);

  g.fill(c, 5, &g_entities, &g_statics);
  EXPECT_EQ(g.radius, 5.0f);
}

TEST_F(CachedGather, ARefillReleasesTheListBefore) {
  const vector3d c = stand_ins::street_spot(*city, 0, 0);
  for (int i = 0; i < 300; ++i)
    entity_grid_update(ents->actor_at(vector3d(c.x + (i % 20) * 1.0f - 10, 150, c.z + (i / 20) * 1.0f - 7),
                                      ents->capsule_geometry(0.4f)));
  cached_gather g;
  g.fill(vector3d(c.x, 150, c.z), 20, &g_entities, nullptr);
  EXPECT_EQ(length(g.head), 300u);
  EXPECT_EQ(g.pool.block_count(), 1u);
  g.fill(vector3d(c.x, 500, c.z), 1, &g_entities, nullptr);  // empty space
  EXPECT_EQ(g.head, nullptr);
  EXPECT_EQ(g.pool.block_count(), 0u);
  EXPECT_EQ(g.pool.inline_used(), 0u);
}

TEST_F(CachedGather, TheSharedSegmentStaticFilterGathersAsTheSphereOne) {
  // A sphere on building 0's roof: the segment filter would read a segment
  // the sphere query never sets; the fill asks the sphere form instead.
  const size_t r = city->centre_region();
  const city_building& b = city->building(r, 0);
  const vector3d on_roof(b.centre[0], b.centre[1] + b.half_extents[1] + 0.5f, b.centre[2]);
  const auto* segment_filter =
      local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test);
  cached_gather g;
  local_collision_primitive* head = g.fill(on_roof, 1, local_collision::entfilter_reject_all(), segment_filter);
  EXPECT_EQ(g.static_filter, segment_filter);  // stored as given
  ASSERT_EQ(length(head), 1u);
  EXPECT_EQ(head->object, city->leaf(r, 0));
  // Above the roof by more than the radius: the sphere filter refuses it.
  head = g.fill(vector3d(on_roof.x, on_roof.y + 5, on_roof.z), 1, local_collision::entfilter_reject_all(),
                segment_filter);
  EXPECT_EQ(head, nullptr);
}

}  // namespace
