/*
 * Checks the region map on small made-up worlds: cell arithmetic, visiting each region once, the
 * two region visitors, the preferred and nearest lookups, a block that runs out, and polygon and
 * sphere walks. The fixture installs services that read a region pointer as a fake_region; its
 * tests add regions and, where they need a grid, call build and query it. The order of the add
 * calls fixes the region indices, and many expected results rest on that order. The fixture's
 * boxes reach from y 0 to 10, so query points at y 5 leave x and z to decide.
 */
#include "physics/collision/static_world/region_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "fixtures/support/debug_capture.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/static_collision_world.h"
#include "physics/collision/subdivision/subdivision_walk.h"

namespace {

struct fake_region {
  uint32_t flags = 0;
  bool loaded = false;
  alignas(16) uint8_t box[box_leaf_max_bytes] = {};
};

region_record_services fakes() {
  // Starts from the services in place, so those not replaced here keep their answers.
  region_record_services s = region_records();
  s.flags = [](const void* r) { return static_cast<const fake_region*>(r)->flags; };
  s.loaded = [](const void* r) { return static_cast<const fake_region*>(r)->loaded; };
  s.bounding_leaf = [](const void* r) -> const void* {
    const fake_region* f = static_cast<const fake_region*>(r);
    // A box starts zeroed, so a zero first byte stands for a region without a leaf.
    return f->box[0] != 0 ? f->box : nullptr;
  };
  return s;
}

// Regions over x-z boxes, with the block and grid a test builds from them.
class region_map : public ::testing::Test {
 protected:
  region_map() : install_(region_records, fakes()) {
    block_.capacity = 32768;
    // The memory is aligned to 16 and carvings are rounded to 8, which keeps the pointers in the
    // carved records aligned.
    block_.alignment = 8;
    block_.base = memory_;
    block_.cursor = memory_;
  }

  fake_region* add(float x0, float z0, float x1, float z1, uint32_t flags = 0) {
    regions_.emplace_back(new fake_region);
    fake_region* r = regions_.back().get();
    r->flags = flags;
    // Takes a centre and half extents: add(60, 60, 100, 100) gives centre 80 and half extent 20 on
    // x and z.
    aabb_large_leaf_init(r->box, 0, 0, nullptr, vector3d((x0 + x1) / 2, 5, (z0 + z1) / 2),
                         vector3d((x1 - x0) / 2, 5, (z1 - z0) / 2));
    return r;
  }
  // An oriented region whose bounds are the square but whose box is the
  // diamond inside it.
  fake_region* add_diamond(float cx, float cz, float reach) {
    regions_.emplace_back(new fake_region);
    fake_region* r = regions_.back().get();
    // The half axes (a, 0, a) and (-a, 0, a) add up to tips 2a from the centre along x and z, so a
    // reach of 20 around 50 gives bounds of 30 to 70.
    const float a = reach / 2;
    obb_large_leaf_init(r->box, 0, 0, nullptr, vector3d(cx, 5, cz), vector3d(a, 0, a), vector3d(0, 5, 0),
                        vector3d(-a, 0, a));
    return r;
  }

  region_grid* build(uint32_t n = 16) {
    // The previous build replaced the items' region words with indices, so they are filled afresh.
    // The block's cursor is not rewound, and a second grid is carved after the first.
    items_.clear();
    for (auto& r : regions_) {
      region_bounds_record item;
      item.region = r.get();
      leaf_node_get_world_aabb(r->box, item.min, item.max);
      items_.push_back(item);
    }
    return region_grid_build(&block_, items_.data(), static_cast<uint32_t>(items_.size()), n);
  }

  // Goes straight to the grid, without region_lock or the lookup count, and so must pair the
  // acquire and release itself.
  std::vector<void*> at(const region_grid* g, const vector3d& p) {
    simple_region_visitor v(p, true);
    region_visitor_stack_acquire(&v);
    region_grid_visit_point(g, p, &v);
    region_visitor_stack_release(&v);
    return std::vector<void*>(v.regions, v.regions + v.count);
  }

  // The first member is destroyed last, after the regions and the block.
  scoped_install<region_record_services> install_;
  alignas(16) uint8_t memory_[32768];
  region_list_block block_;
  // Held by pointer, so the addresses that add returns stay valid while the vector grows.
  std::vector<std::unique_ptr<fake_region>> regions_;
  std::vector<region_bounds_record> items_;
};

TEST(RegionGrid, SizeRuleAndCellClamping) {
  // The pairs sit on both sides of each step: 63 has root 7 and gives 4, 64 gives 8, 256 gives 16,
  // and 10000 meets the cap.
  const uint32_t sizes[][2] = {{0, 4}, {15, 4}, {63, 4}, {64, 8}, {255, 8}, {256, 16}, {10000, 16}};
  for (const auto& s : sizes) EXPECT_EQ(region_grid_size_for(s[0]), s[1]) << s[0];

  // Sixteen cells of 10, with the limit half a cell short of 160: everything from 155 up scales to
  // 15.5 and lands in cell 15.
  region_grid_axis axis{0, 160, 160, 10, 1.0f / 160, 155};
  const float coordinate_cell[][2] = {{-50, 0}, {0, 0}, {9.99f, 0}, {10, 1}, {155, 15}, {160, 15}, {1e30f, 15}};
  for (const auto& c : coordinate_cell)
    EXPECT_EQ(region_grid_cell(axis, 16, c[0]), static_cast<uint32_t>(c[1])) << c[0];
  // Bounds from bad data: an extent too small to invert, or none at all.
  const float inf = std::numeric_limits<float>::infinity();
  region_grid_axis tiny{0, 1e-40f, 1e-40f, 1e-40f / 16, inf, 1e-40f - 1e-40f / 32};
  // The offset is cut to the tiny limit, and its product with infinity is infinite, hence the last
  // cell. Offset 0 times infinity is NaN, hence cell 0 in the next check.
  EXPECT_EQ(region_grid_cell(tiny, 16, 1.0f), 15u);
  EXPECT_EQ(region_grid_cell(tiny, 16, 0.0f), 0u);
  region_grid_axis endless{-inf, inf, inf, inf, 0, inf};
  // An infinite offset times the zero inverse extent is NaN, which goes to cell 0.
  EXPECT_EQ(region_grid_cell(endless, 16, inf), 0u);
  EXPECT_EQ(region_grid_cell(endless, 16, std::numeric_limits<float>::quiet_NaN()), 0u);
}

TEST_F(region_map, ARegionInSeveralCellsIsVisitedOncePerLookup) {
  struct counting : region_list_visitor {
    int calls = 0;
    uint32_t visit(void*) override {
      ++calls;
      return visit_go_on;
    }
  };
  fake_region* wide = add(0, 0, 100, 100);
  add(90, 90, 160, 160);
  region_grid* g = build();
  ASSERT_NE(g, nullptr);
  // The wide region lies in many cells; visiting two of its cells' lists in
  // one lookup hands it over once.
  counting v;
  region_visitor_stack_acquire(&v);
  region_grid_visit_point(g, vector3d(5, 5, 5), &v);
  region_grid_visit_point(g, vector3d(50, 5, 50), &v);
  region_visitor_stack_release(&v);
  // The first point set the bit for index 0, so the second point's list skips the region.
  EXPECT_EQ(v.calls, 1);
  EXPECT_EQ(at(g, vector3d(95, 5, 95)).size(), 2u);
  EXPECT_EQ(at(g, vector3d(100, 5, 100)).size(), 2u);  // on both faces
  // Just past the first region's x face, and short of the second region's z range, which starts at
  // 90.
  EXPECT_EQ(at(g, vector3d(100.01f, 5, 50)).size(), 0u);
  EXPECT_EQ(at(g, vector3d(50, 10.01f, 50)).size(), 0u);  // above the bounds
  EXPECT_EQ(at(g, vector3d(50, 5, 50)).front(), wide);
  EXPECT_EQ(region_scratchpads_in_use(), 0u);
}

TEST_F(region_map, TheSimpleVisitorKeepsTenRegionsAndReportsTheEleventh) {
  // All twelve share the corner at 0, so each holds (1, 5, 1). The eleventh is reported and the
  // twelfth is dropped silently.
  for (int i = 0; i < 12; ++i) add(0, 0, 10 + i, 10 + i);
  region_grid* g = build(4);
  ASSERT_NE(g, nullptr);
  debug_capture capture;
  std::vector<void*> found = at(g, vector3d(1, 5, 1));
  EXPECT_EQ(found.size(), 10u);
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_TRUE(capture.contains("more than 10 districts"));
  // Without collect-all it stops at the first.
  simple_region_visitor first(vector3d(1, 5, 1), false);
  region_visitor_stack_acquire(&first);
  // The visitor answers visit_stop, which the list turns into visit_found.
  EXPECT_EQ(region_grid_visit_point(g, first.point, &first), visit_found);
  region_visitor_stack_release(&first);
  EXPECT_EQ(first.count, 1);
}

TEST_F(region_map, TheRegionVisitorTestsTheBoxAndTheLoadedState) {
  fake_region* diamond = add_diamond(50, 50, 20);  // bounds 30..70, box a diamond
  fake_region* square = add(0, 0, 100, 100);
  square->loaded = true;
  region_grid* g = build();
  // The point (32, 32) is 18 from the centre on both axes: within the bounds, but 18 + 18 = 36
  // exceeds the diamond's reach of 20. In the last row the diamond wins because it was added
  // first; mode 0 does not ask whether it is loaded.
  struct mode_case {
    vector3d p;
    uint32_t mode;
    std::vector<void*> expected;
  } cases[] = {
      {{50, 5, 50}, region_visit_collect_all, {diamond, square}},
      {{32, 5, 32}, region_visit_collect_all, {square}},  // in the diamond's bounds, outside its box
      {{32, 5, 32}, region_visit_collect_all | region_visit_no_box_test, {diamond, square}},
      {{50, 5, 50}, region_visit_collect_all | region_visit_loaded_only, {square}},
      {{50, 5, 50}, 0, {diamond}},
  };
  for (const mode_case& c : cases) {
    region_visitor v(c.p, c.mode);
    region_visitor_stack_acquire(&v);
    uint32_t result = region_grid_visit_point(g, c.p, &v);
    region_visitor_stack_release(&v);
    EXPECT_EQ(std::vector<void*>(v.regions, v.regions + v.count), c.expected) << c.mode;
    EXPECT_EQ(result, c.mode & region_visit_collect_all ? visit_go_on : visit_found);
  }
}

TEST_F(region_map, PreferredRegionSkipsLockableInnerOnesWhenThereAreSeveral) {
  fake_region* a = add(0, 0, 100, 100, 0x80);
  fake_region* b = add(0, 0, 50, 50, 0);
  fake_region* c = add(60, 60, 100, 100, 0x80);
  region_grid* g = build();
  // Both a and b hold this point and a is listed first, but its 0x80 passes the choice on to b.
  EXPECT_EQ(find_preferred_region_at_point(g, vector3d(10, 5, 10)), b);
  // Flags are read at lookup time, so the change counts without a new build.
  b->flags = 0x80;
  EXPECT_EQ(find_preferred_region_at_point(g, vector3d(10, 5, 10)), a);
  EXPECT_EQ(find_preferred_region_at_point(g, vector3d(61, 5, 61)), a);  // both 0x80: the first
  // A point off the grid is clamped into an edge cell, where the bounds test turns it away.
  EXPECT_EQ(find_preferred_region_at_point(g, vector3d(-1, 5, -1)), nullptr);
  (void)c;
}

TEST_F(region_map, NearestByCornerSkipsRegionsWithoutABox) {
  fake_region* a = add(0, 0, 10, 10);
  fake_region* b = add(20, 0, 30, 10);
  fake_region none;
  void* list[] = {&none, a, b};
  // From x 19 the nearest corner of b is 1 away and that of a is 9; from x 11 it is the other way
  // round. No grid is needed, since the boxes come through the services.
  EXPECT_EQ(region_list_nearest_by_corner({list, 3}, 19, 0, 0), b);
  EXPECT_EQ(region_list_nearest_by_corner({list, 3}, 11, 0, 0), a);
  EXPECT_EQ(region_list_nearest_by_corner({list, 1}, 11, 0, 0), nullptr);
}

TEST_F(region_map, AFullBlockLeavesCellsEmptyWithAReportNeverAnOverrun) {
  for (int i = 0; i < 40; ++i) add(i * 4.0f, 0, i * 4.0f + 50, 160);
  // The 1024 bytes are 16 * 16 cells of 4 bytes. The grid and the bounds table fit, and the 64
  // bytes to spare run out within the first list nodes.
  block_.capacity = 1024 + sizeof(region_grid) + 40 * sizeof(region_bounds_record) + 64;
  debug_capture capture;
  region_grid* g = build();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(capture.contains("is full"));
  EXPECT_LE(static_cast<uint32_t>(block_.cursor - block_.base), block_.capacity);
  at(g, vector3d(150, 5, 150));  // a lookup still runs
  block_.capacity = 16;
  // Rewound along with the smaller capacity, because the carve subtracts the bytes used from it.
  block_.cursor = block_.base;
  EXPECT_EQ(build(), nullptr);
}

TEST(RegionList, FixUpSwapsTheIndicesInModesZeroAndTwo) {
  // Two indices stored as 01 02 and 03 04; mode 1 leaves them alone, and mode 0 makes them 02 01
  // and 04 03.
  uint8_t node[6] = {region_list_kind, 2, 0x01, 0x02, 0x03, 0x04};
  static_region_list_fix_up(node, 1);
  EXPECT_EQ(node[2], 0x01);
  static_region_list_fix_up(node, 0);
  EXPECT_EQ(node[2], 0x02);
  EXPECT_EQ(node[5], 0x03);
}

TEST_F(region_map, PolygonWalkHandsOnTheRegionsOfTheCoveredCellsOnce) {
  struct collecting : region_list_visitor {
    std::vector<void*> seen;
    uint32_t visit(void* region) override {
      seen.push_back(region);
      return visit_stop;  // the walk visits every covered cell all the same
    }
  };
  fake_region* west = add(0, 0, 40, 160);
  fake_region* middle = add(60, 60, 100, 100);
  add(120, 0, 160, 40);  // off the polygon
  fake_region* wide = add(0, 140, 160, 160);
  region_grid* g = build(16);
  ground_polygon p{};
  // The polygon spans x 30 to 90 and z 50 to 150, so it meets three regions and stays clear of the
  // one that starts at x 120.
  for (auto [x, z] : {std::pair{30.f, 50.f}, {90.f, 50.f}, {90.f, 150.f}, {30.f, 150.f}}) ground_polygon_add(p, x, z);
  ASSERT_TRUE(convex_polygon_finalize(p));
  collecting v;
  region_visitor_stack_acquire(&v);
  subdivision_visit_polygon(g, p, v);
  region_visitor_stack_release(&v);
  EXPECT_EQ(v.seen, (std::vector<void*>{west, middle, wide}));
  // A visitor without a visited-region set gets nothing.
  struct plain : subdivision_visitor {
    // Keeps the base class's null as_region_visitor, so the lists have no region visitor to hand
    // anything to.
    int calls = 0;
    uint32_t visit(void*) override { return ++calls, visit_go_on; }
  } other;
  subdivision_visit_polygon(g, p, other);
  EXPECT_EQ(other.calls, 0);
  EXPECT_EQ(region_scratchpads_in_use(), 0u);
}

TEST_F(region_map, SpherePreselectionListsTheLoadedDistrictsItTouches) {
  fake_region* a = add(0, 0, 100, 100);
  fake_region* b = add(100, 0, 200, 100);
  add(0, 200, 100, 300);  // loaded but far
  // Built for its side effect: it sets region_bounds_table, which the loop below reads.
  ASSERT_NE(build(), nullptr);
  // The table outlives a test, so it is emptied both before and after use.
  active_region_table_reset();
  for (uint16_t i : {2, 1, 0}) {
    const region_bounds_record& r = region_bounds_table[i];
    ASSERT_TRUE(active_region_take(i, r.min, r.max));
  }
  region_hit_list hits{};
  // The sphere reaches down to x 100 exactly, so it meets a only at its face; touching counts.
  subdivision_visit_sphere(vector3d(105, 5, 50), 5, hits);
  // In table order: b was reserved before a.
  ASSERT_EQ(hits.count, 2);
  EXPECT_EQ(hits.regions[0], b);
  EXPECT_EQ(hits.regions[1], a);
  hits.count = 0;
  subdivision_visit_sphere(vector3d(150, 5, 150), 45, hits);  // short of b and the far one by 5
  EXPECT_EQ(hits.count, 0);
  // The corner of a at (100, 100) is about 70.7 away, more than the radius. It still counts,
  // because the bounds are grown by the radius on each axis and not rounded at the corners.
  subdivision_visit_sphere(vector3d(150, 5, 150), 50, hits);  // b by a face, the others by a corner
  EXPECT_EQ(hits.count, 3);
  // Takes out index 1, which is b, and leaves a as the only hit.
  active_region_release(1);
  hits.count = 0;
  subdivision_visit_sphere(vector3d(105, 5, 50), 5, hits);
  EXPECT_EQ(hits.count, 1);
  active_region_table_reset();
}

}  // namespace
