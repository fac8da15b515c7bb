#include "ai/pathfinding/navmesh/far_away_point.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "fixtures/support/debug_capture.h"

namespace {

// Two quads of 10 x 10, four cells; seen from (20, 0, 0) their centroids lie
// about 13.7, 17.9, 4.7 and 9.4 away, in cell order.
qp_navmesh four_cells() { return qp_grid_floor(2, 1, 10.0f); }

TEST(FarAwayPoint, FirstCentreBeyondTheDistanceElseTheFarthest) {
  region_kit_world w({four_cells()});
  ASSERT_NE(w.graph, nullptr);
  const vector3d from(20.0f, 0.0f, 0.0f);
  const struct {
    float distance;
    float x, z;  // the centroid expected
  } cases[] = {
      {10.0f, 6.6666f, 3.3333f},   // cell 0: the first beyond, not the nearest beyond nor the farthest
      {15.0f, 3.3333f, 6.6666f},   // cell 1
      {-1.0f, 3.3333f, 6.6666f},   // as far as possible
      {0.0f, 3.3333f, 6.6666f},
      {100.0f, 3.3333f, 6.6666f},  // none that far: the farthest
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.distance);
    vector3d out(-9, -9, -9);
    float found = -1.0f;
    ASSERT_TRUE(find_far_away_point(out, from, k.distance, &found));
    EXPECT_NEAR(out.x, k.x, 1e-3f);
    EXPECT_NEAR(out.z, k.z, 1e-3f);
    EXPECT_NEAR(found, vector3d_distance(out, from), 1e-4f);
  }
}

TEST(FarAwayPoint, NavmeshesOfASpecialKindAreNotSearched) {
  // A far navmesh whose first cell is of kind 2 comes first; only the
  // floor of kind 0 answers, however much farther the other lies.
  qp_navmesh special = qp_grid_floor(1, 1, 10.0f, {200, 0, 0});
  special.cells[0].kind = 2;
  special.navmesh_id = 1;
  region_kit_world w({special, four_cells()});
  ASSERT_NE(w.graph, nullptr);
  vector3d out(-9, -9, -9);
  ASSERT_TRUE(find_far_away_point(out, vector3d(20, 0, 0), -1.0f, nullptr));
  EXPECT_NEAR(out.x, 3.3333f, 1e-3f);
  EXPECT_NEAR(out.z, 6.6666f, 1e-3f);
}

TEST(FarAwayPoint, NothingWithoutARegionOrUsableCells) {
  vector3d out(-9, -9, -9);
  {
    region_kit kit;  // no region at all
    EXPECT_FALSE(find_far_away_point(out, vector3d(0, 0, 0), -1.0f, nullptr));
  }
  {
    // The region is there but its pack slot is not loaded.
    region_kit_world w({four_cells()});
    region_kit::set_loaded(w.r, false);
    EXPECT_FALSE(find_far_away_point(out, vector3d(0, 0, 0), -1.0f, nullptr));
  }
  {
    // A cell naming a vertex past the array is marked unusable at load and
    // never read; the good cell still answers.
    qp_navmesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
    qp_cell bad;
    bad.vertex[0] = 0;
    bad.vertex[1] = 1;
    bad.vertex[2] = 999;
    qp_cell good;
    good.vertex[0] = 0;
    good.vertex[1] = 1;
    good.vertex[2] = 2;
    m.cells = {bad, good};
    debug_capture capture;
    {
      region_kit_world w({m});
      ASSERT_NE(w.graph, nullptr);
      ASSERT_TRUE(find_far_away_point(out, vector3d(50, 0, 50), -1.0f, nullptr));
      EXPECT_NEAR(out.x, 0.6666f, 1e-3f);
    }
    m.cells = {bad};
    region_kit_world w({m});
    ASSERT_NE(w.graph, nullptr);
    vector3d untouched(-9, -9, -9);
    EXPECT_FALSE(find_far_away_point(untouched, vector3d(50, 0, 50), -1.0f, nullptr));
    EXPECT_EQ(untouched.x, -9.0f);
  }
}

}  // namespace
