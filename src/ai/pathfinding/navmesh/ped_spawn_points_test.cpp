// The ped spawn point list: which points a region graph registers as it
// loads, how they go when it releases them, and the pathfinder's forget
// step waited for once per release.

#include "ai/pathfinding/navmesh/ped_spawn_points.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/navmesh/region_points.h"
#include "fixtures/physics_data/qp_writer.h"
#include "resources/classes/register_mash_classes.h"

namespace {

class PedSpawnPoints : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bind_region_point_mash_classes();
    register_mash_classes();
  }
  void SetUp() override {
    ASSERT_TRUE(ped_spawn_point_list().empty());
    pf_forget_record() = {};
  }
  void TearDown() override {
    // Nothing a test registered may outlive it.
    EXPECT_TRUE(ped_spawn_point_list().empty());
  }
};

// A point made here (not loaded) with its kind word as given.
struct point : region_road_point {
  explicit point(uint32_t flags) { kind = flags; }
};

using list = std::vector<base_region_point*>;

TEST_F(PedSpawnPoints, OnlyPointsWithBitFourAreListed) {
  point plain(0x0F), spawn(0x10), spawn_wall(0x12), high(0x10000);
  for (base_region_point* p : list{&plain, &spawn, &spawn_wall, &high}) pf_region_point_register(p);
  // Bit 16 lies outside the 16-bit flags word.
  EXPECT_EQ(ped_spawn_point_list(), (list{&spawn, &spawn_wall}));
  // Never registered, or not a spawn point: the list stays as it is, but
  // the pathfinder still forgets it.
  point stranger(0x10);
  pf_region_point_unregister(&stranger);
  pf_region_point_unregister(&plain);
  EXPECT_EQ(ped_spawn_point_list(), (list{&spawn, &spawn_wall}));
  EXPECT_EQ(pf_forget_record().forgotten, (std::vector<const base_region_point*>{&stranger, &plain}));
  pf_region_point_unregister(&spawn);
  pf_region_point_unregister(&spawn_wall);
}

TEST_F(PedSpawnPoints, OneUnregisterRemovesEveryOccurrenceKeepingTheOrder) {
  point a(0x10), b(0x10), c(0x11);
  for (base_region_point* p : list{&a, &b, &a, &c, &a}) pf_region_point_register(p);
  const list copy = ped_spawn_point_list_copy();
  pf_region_point_unregister(&a);
  EXPECT_EQ(ped_spawn_point_list(), (list{&b, &c}));
  EXPECT_EQ(copy.size(), 5u);  // a copy is the caller's own
  EXPECT_EQ(pf_forget_record().waits, 1u);
  pf_region_point_unregister(&b);
  pf_region_point_unregister(&c);
}

// A graph registers its flagged points as it loads; its release waits once
// for the pending path jobs, then forgets every point from the last to the
// first and takes the spawn points out of the list.
TEST_F(PedSpawnPoints, RegionGraphRegistersOnLoadAndWaitsOncePerRelease) {
  region_kit kit;
  region_kit other;  // a second graph's points stay listed while the first goes
  qp_graph g;
  const uint32_t stored[] = {0x10, 0x00, 0xFFFF, 0xEEEEEEEEu};
  const char* classes[] = {"region_road_point", "region_road_point", "region_wall_point",
                           "hand_selected_region_roof_point"};
  for (int i = 0; i < 4; ++i) {
    qp_region_point p;
    p.class_name = classes[i];
    p.position = {float(i), 0, 0};
    p.kind = stored[i];
    g.points.push_back(p);
  }
  ai_pf_region_graph* graph = kit.load(g, 1);
  ASSERT_NE(graph, nullptr);
  ai_pf_region_graph* graph2 = other.load(qp_ped_spawn_point_list({{5, 0, 5}}, {{6, 0, 6}}), 2);
  ASSERT_NE(graph2, nullptr);

  base_region_point** pts = graph->region_points.data;
  // The kind codes are the classes' own; only the spawn bit is kept.
  EXPECT_EQ(pts[0]->kind, 0x10u);
  EXPECT_EQ(pts[1]->kind, 0x00u);
  EXPECT_EQ(pts[2]->kind, 0x12u);
  EXPECT_EQ(pts[3]->kind, 0x04u);
  EXPECT_EQ(ped_spawn_point_list(), (list{pts[0], pts[2], graph2->region_points.data[0]}));

  const list kept = list{pts[0], pts[1], pts[2], pts[3]};
  kit.unload_last();
  EXPECT_EQ(pf_forget_record().waits, 1u);
  EXPECT_EQ(pf_forget_record().forgotten,
            (std::vector<const base_region_point*>{kept[3], kept[2], kept[1], kept[0]}));
  EXPECT_EQ(ped_spawn_point_list(), (list{graph2->region_points.data[0]}));
  other.unload_last();
  EXPECT_EQ(pf_forget_record().waits, 2u);
  EXPECT_EQ(pf_forget_record().forgets, 6u);
}

}  // namespace
