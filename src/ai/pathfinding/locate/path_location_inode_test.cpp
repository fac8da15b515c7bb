#include "ai/pathfinding/locate/path_location_inode.h"

#include <gtest/gtest.h>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/pathfinding/locate/locate_cell.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/ai_path.h"

namespace {

// A 4 x 1 strip of quads (eight cells, spacing 2) in one loaded region.
struct strip {
  region_kit kit;
  region* r = kit.add("strip");
  ai_pf_region_graph* graph = kit.load_and_bind(qp_graph{{qp_grid_floor(4, 1, 2.0f)}, {}}, r);
  navmesh_cell* cell(uint32_t i) const { return graph->get_navmesh(0)->cells[i]; }
  // The centroid of a cell, lifted a little.
  vector3d over(uint32_t i) const {
    const navmesh* m = graph->get_navmesh(0);
    vector3d c(0, 0, 0);
    for (uint32_t k = 0; k < 3; ++k) {
      const vector3d& v = m->cell_vertex(cell(i), k);
      c = vector3d(c.x + v.x / 3, c.y + v.y / 3, c.z + v.z / 3);
    }
    return vector3d(c.x, 0.5f, c.z);
  }
};

TEST(PathLocationInode, ConstructionAndBindingLeaveAnEmptyCacheAndMakeItTheCoresPathLocation) {
  path_location_inode m;
  EXPECT_EQ(m.spare_word, 1u);
  for (uint32_t s = 0; s < 3; ++s) {
    EXPECT_EQ(m.cells[s], nullptr);
    EXPECT_EQ(m.distances[s], -1.0f);
    EXPECT_EQ(m.off_cell[s], 0);
  }
  ai_test::ai_actor a("walker");
  a.core->path_location = nullptr;
  m.current_slot = 2;
  m.relocate_countdown = 4.0f;
  m.set_owner(a.core);
  EXPECT_EQ(a.core->path_location, &m);
  EXPECT_EQ(m.current_slot, 0u);
  EXPECT_EQ(m.relocate_countdown, 0.0f);
  EXPECT_TRUE(m.derives_from(mash_name_hash("info_node")));
  EXPECT_EQ(m.get_size(), 96u);
  a.core->path_location = nullptr;
}

TEST(PathLocationInode, RecordingChoosesItsSlot) {
  strip s;
  ASSERT_NE(s.graph, nullptr);
  // The same cell twice keeps one slot and refreshes its distance.
  {
    path_location_inode m;
    m.record_cell(s.over(0), s.cell(0), 0.5f, false);
    m.record_cell(s.over(0), s.cell(0), 0.25f, false);
    EXPECT_EQ(m.cells[1], s.cell(0));
    EXPECT_EQ(m.cells[0], nullptr);
    EXPECT_EQ(m.cells[2], nullptr);
    EXPECT_EQ(m.distances[1], 0.25f);
  }
  // A neighbour of the same surface replaces the cell it borders; unrelated
  // cells take the empty slots after the current one.
  {
    path_location_inode m;
    m.record_cell(s.over(0), s.cell(0), 0.5f, false);  // slot 1
    m.record_cell(s.over(1), s.cell(1), 0.5f, false);  // cell 1 borders cell 0
    EXPECT_EQ(m.cells[1], s.cell(1));
    m.record_cell(s.over(6), s.cell(6), 0.5f, false);  // slot 2
    EXPECT_EQ(m.cells[2], s.cell(6));
    EXPECT_EQ(m.current_slot, 2u);
  }
}

TEST(PathLocationInode, AFullCacheKeepsTheSlotStoodOnAndTheNearerOther) {
  strip s;
  path_location_inode m;
  // Three unrelated cells on which the actor stood over none: slot 0
  // survives, and the farther of slots 1 and 2 goes.
  m.cells[0] = s.cell(0);
  m.cells[1] = s.cell(3);
  m.cells[2] = s.cell(6);
  m.distances[0] = 9.0f;
  m.distances[1] = 4.0f;
  m.distances[2] = 7.0f;
  m.off_cell[0] = m.off_cell[1] = m.off_cell[2] = 1;
  m.record_cell(s.over(5), s.cell(5), 0.5f, false);
  EXPECT_EQ(m.cells[0], s.cell(0));
  EXPECT_EQ(m.cells[1], s.cell(3));
  EXPECT_EQ(m.cells[2], s.cell(5));
  // Stood on slot 1: it stays, with the nearer of 0 and 2.
  m.cells[0] = s.cell(0);
  m.cells[1] = s.cell(3);
  m.cells[2] = s.cell(6);
  m.distances[0] = 2.0f;
  m.distances[1] = 8.0f;
  m.distances[2] = 3.0f;
  m.off_cell[0] = 1;
  m.off_cell[1] = 0;
  m.off_cell[2] = 1;
  m.record_cell(s.over(5), s.cell(5), 0.5f, false);
  EXPECT_EQ(m.cells[0], s.cell(0));
  EXPECT_EQ(m.cells[1], s.cell(3));
  EXPECT_EQ(m.cells[2], s.cell(5));
}

TEST(PathLocationInode, AnOlderCellNowNearerThanTheNewOneBecomesCurrent) {
  strip s;
  path_location_inode m;
  m.record_cell(s.over(0), s.cell(0), 0.5f, false);  // slot 1
  m.record_cell(s.over(6), s.cell(6), 0.5f, false);  // slot 2
  // Recorded at distance 5 while the point stands on cell 0 (0.5 over it):
  // cell 0 is measured again and becomes current.
  m.record_cell(s.over(0), s.cell(4), 5.0f, false);
  EXPECT_EQ(m.current_cell(), s.cell(0));
  EXPECT_FLOAT_EQ(m.distances[1], 0.5f);
  EXPECT_EQ(m.off_cell[1], 0);
  EXPECT_EQ(m.off_cell[2], 1);  // the point is not over cell 6
}

TEST(PathLocationInode, UnloadedCellsArePurgedByTheNextRecordOrByTheirRegionsUnload) {
  strip s;
  region* other = s.kit.add("other");
  ai_pf_region_graph* g2 = s.kit.load_and_bind(qp_graph{{qp_grid_floor(1, 1, 2.0f, {20, 0, 0})}, {}}, other);
  ASSERT_NE(g2, nullptr);
  path_location_inode m;
  m.record_cell(s.over(0), s.cell(0), 0.5f, false);
  m.record_cell(s.over(0), g2->get_navmesh(0)->cells[0], 3.0f, true);
  // Recording with no cell only purges: nothing is unloaded yet.
  m.record_cell(s.over(0), nullptr, 0.0f, false);
  EXPECT_EQ(m.cells[1], s.cell(0));
  EXPECT_EQ(m.cells[2], g2->get_navmesh(0)->cells[0]);
  // The other region's unload keeps this region's cell.
  m.forget_region(other);
  EXPECT_EQ(m.cells[1], s.cell(0));
  EXPECT_EQ(m.cells[2], nullptr);
  EXPECT_EQ(m.distances[2], -1.0f);
  // A region that stops being loaded loses its cells at the next record.
  region_kit::set_loaded(s.r, false);
  m.record_cell(s.over(0), nullptr, 0.0f, false);
  EXPECT_EQ(m.cells[1], nullptr);
}

TEST(PathLocationInode, APathAndItsModuleForgetEachOtherWhicheverGoesFirst) {
  path_location_inode m;
  {
    ai_path p;
    p.path_location = &m;
    path_location_set_owner_path(&m, &p);
    EXPECT_EQ(m.owner_path, &p);
  }
  EXPECT_EQ(m.owner_path, nullptr);
  // And the other way round: a module that goes first is forgotten by its
  // paths.
  ai_path p;
  {
    path_location_inode gone;
    p.path_location = &gone;
    path_location_set_owner_path(&gone, &p);
  }
  EXPECT_EQ(p.path_location, nullptr);
}

}  // namespace
