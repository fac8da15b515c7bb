// Anchor markers over a small world: the pool of parked markers made with
// the world and made again at a reset, markers standing at their anchors
// with the placed flag and filed in their region, given back on destroy,
// and a dry or missing pool leaving the anchor without a marker.

#include "entity/model/services/game_state.h"
#include "world/support/anchor_markers.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/base/service_table.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/kinds/marker.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "world/missions/parked_entity_pool.h"
#include "world/objects/city_shape/anchor_collection.h"

namespace {

world_entity_list* g_list = nullptr;

uint32_t anchor_markers_listed(const world_entity_list& list) {
  uint32_t n = 0;
  for (entity_base* e : list.entities) n += e != nullptr && e->is_anchor_marker() ? 1u : 0u;
  return n;
}

class AnchorMarkers : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_list = &list;
    scene_entity_world_services w{};
    world.emplace(scene_entity_world, w);
    world_record_.emplace(game_state_record{.world_entities = g_list});
    points = {vector3d(1, 2, 3), vector3d(-40, 8, 12.5f), vector3d(0, 0, 0)};
    collection.name = 0xA11C0u;
    collection.anchors.count = static_cast<uint32_t>(points.size());
    collection.anchors.data = points.data();
  }
  void TearDown() override {
    anchor_pool_destroy();
    while (!list.entities.empty()) world_destroy_entity(&list, list.entities.back());
    world_record_.reset();
    world.reset();
    g_list = nullptr;
    collection.anchors.count = 0;
    collection.anchors.data = nullptr;
    world_fixture::TearDown();
  }

  world_entity_list list;
  std::optional<scoped_install<scene_entity_world_services>> world;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
  std::vector<vector3d> points;
  anchor_collection collection{};
  test_district district;
};

TEST_F(AnchorMarkers, ThePoolIsMadeWithTheWorldAndMadeAgainAroundAReset) {
  EXPECT_EQ(anchor_pool(), nullptr);
  anchor_pool_create();
  parked_entity_pool* first = anchor_pool();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->total, 512);
  EXPECT_EQ(first->grow_count, 32);
  EXPECT_EQ(anchor_markers_listed(list), 512u);
  // The reset: the old pool's markers go before the new pool makes its own.
  anchor_pool_destroy();
  EXPECT_EQ(anchor_pool(), nullptr);
  EXPECT_EQ(anchor_markers_listed(list), 0u);
  anchor_pool_create();
  ASSERT_NE(anchor_pool(), nullptr);
  EXPECT_EQ(anchor_markers_listed(list), 512u);
  anchor_pool_create();  // made twice: still one pool's markers
  EXPECT_EQ(anchor_markers_listed(list), 512u);
  anchor_pool_destroy();
  anchor_pool_destroy();  // a second destroy has nothing to do
  EXPECT_EQ(anchor_markers_listed(list), 0u);
}

TEST_F(AnchorMarkers, TheFactoryMakesAUniquelyNamedMarkerInTheWorldList) {
  anchor_marker* a = anchor_pool_factory();
  anchor_marker* b = anchor_pool_factory();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a->id, b->id);
  EXPECT_EQ(anchor_markers_listed(list), 2u);
}

TEST_F(AnchorMarkers, AMarkerStandsAtItsAnchorFlaggedAndFiledAndGoesBackOnDestroy) {
  anchor_pool_create();
  parked_entity_pool* pool = anchor_pool();
  anchor_marker_create(&collection, 1, &district);
  anchor_marker_create(&collection, 0, nullptr);
  anchor_marker* m = anchor_marker_of(&collection, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(pool->free_count, 510);
  ASSERT_NE(m->world_po, nullptr);
  const matrix4x4& po = *m->world_po;
  const float expected[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-40, 8, 12.5f}};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col) EXPECT_EQ(po.m[row][col], expected[row][col]) << row << "," << col;
  EXPECT_NE(m->flags & anchor_marker_placed_flag, 0u);
  ASSERT_EQ(district.members.size(), 1u);
  EXPECT_EQ(district.members[0], m);
  EXPECT_EQ(anchor_marker_count(&collection), 2u);
  // A second create for the same anchor keeps its marker.
  anchor_marker_create(&collection, 1, &district);
  EXPECT_EQ(anchor_marker_of(&collection, 1), m);
  EXPECT_EQ(pool->free_count, 510);

  anchor_marker_destroy(&collection, 1);
  EXPECT_EQ(anchor_marker_of(&collection, 1), nullptr);
  EXPECT_TRUE(district.members.empty());
  EXPECT_EQ(m->region_count, 0u);
  EXPECT_EQ(pool->free_count, 511);
  vector3d at(0, 0, 0);
  m->get_abs_position(at);
  EXPECT_EQ(at.x, -999.0f);  // parked again
  anchor_marker_destroy(&collection, 1);  // an anchor without a marker: nothing
  anchor_marker_destroy(&collection, 2);
  EXPECT_EQ(pool->free_count, 511);
  // The marker given back is the next one handed out, for any anchor.
  anchor_marker_create(&collection, 2, nullptr);
  EXPECT_EQ(anchor_marker_of(&collection, 2), m);
  vector3d origin(1, 1, 1);
  m->get_abs_position(origin);
  EXPECT_EQ(origin.x, 0.0f);
  EXPECT_EQ(origin.z, 0.0f);
}

TEST_F(AnchorMarkers, WithoutAMarkerToTakeTheAnchorStaysEmptyAndItIsReportedOnce) {
  debug_capture capture;
  anchor_marker_create(&collection, 0, &district);  // no pool at all
  EXPECT_EQ(anchor_marker_of(&collection, 0), nullptr);
  EXPECT_TRUE(district.members.empty());
  EXPECT_TRUE(capture.contains("no anchor pool"));

  anchor_pool_create();
  parked_entity_pool* pool = anchor_pool();
  pool->grow_count = 0;  // a pool that cannot grow
  std::vector<vector3d> many(pool->free_count + 2, vector3d(5, 6, 7));
  anchor_collection big{};
  big.anchors.count = static_cast<uint32_t>(many.size());
  big.anchors.data = many.data();
  const size_t before = capture.count();
  for (uint32_t i = 0; i < big.anchors.count; ++i) anchor_marker_create(&big, i, nullptr);
  EXPECT_EQ(anchor_marker_count(&big), 512u);
  EXPECT_EQ(anchor_marker_of(&big, 512), nullptr);
  EXPECT_EQ(anchor_marker_of(&big, 513), nullptr);
  EXPECT_EQ(capture.count(), before + 1);
  EXPECT_TRUE(capture.contains("the anchor pool is dry"));
  // A marker given back serves the anchor that had none.
  anchor_marker_destroy(&big, 3);
  anchor_marker_create(&big, 513, nullptr);
  EXPECT_NE(anchor_marker_of(&big, 513), nullptr);
  for (uint32_t i = 0; i < big.anchors.count; ++i) anchor_marker_destroy(&big, i);
  EXPECT_EQ(pool->free_count, 512);
  big.anchors.count = 0;
  big.anchors.data = nullptr;
}

TEST_F(AnchorMarkers, AnAnchorPastTheCollectionsEndGetsNothing) {
  anchor_pool_create();
  anchor_marker_create(&collection, 3, &district);
  anchor_marker_create(nullptr, 0, &district);
  EXPECT_EQ(anchor_marker_count(&collection), 0u);
  EXPECT_EQ(anchor_pool()->free_count, 512);
  EXPECT_TRUE(district.members.empty());
}

}  // namespace
