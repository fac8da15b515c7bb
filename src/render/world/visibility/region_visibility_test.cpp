/*
 * Tests the walk over connected regions, the two visitors that gather regions, and the visitor
 * that turns box leaves into occluder boxes. The regions themselves stay empty: what the code
 * under test asks about them goes through world_region_services, which the fixture points at the
 * fakes map, keyed by region address. The occluder test needs no regions and works on leaves built
 * in local buffers.
 */
#include "render/world/visibility/region_visibility.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "physics/collision/box_leaf.h"
#include "physics/collision/subdivision_walk.h"
#include "render/world/frame_render_data.h"
#include "render/world/world_region_services.h"

namespace {

struct alignas(16) leaf_bytes {
  uint8_t bytes[box_leaf_max_bytes];
};

struct fake_region {
  bool loaded = true;
  uint32_t stamp = 0;
  leaf_bytes leaf{};
  std::vector<region*> connections;
};
std::map<const region*, fake_region> fakes;

// The first use of a region creates its entry, loaded and with stamp 0, so a test sets only what
// differs. Map entries do not move when others are added, which keeps the stamp and leaf pointers
// handed out by the services valid.
fake_region& fake(const region* r) { return fakes[r]; }

world_region_services fake_services() {
  world_region_services s = {};
  s.is_loaded = [](const region* r) { return fake(r).loaded; };
  s.visibility_stamp = [](region* r) { return &fake(r).stamp; };
  s.bounds_leaf = [](const region* r) -> const void* { return fake(r).leaf.bytes; };
  s.connection_count = [](const region* r) { return static_cast<uint32_t>(fake(r).connections.size()); };
  s.connected_region = [](const region* r, uint32_t i) { return fake(r).connections[i]; };
  return s;
}

// A 100 x 100 box with its corner at (x, 0, z).
void set_box(region* r, float x, float z) {
  // The leaf takes a centre and half extents: x = 100 gives centre 150 and half 50, so 100 to 200.
  // Height runs from 0 to 20.
  aabb_large_leaf_init(fake(r).leaf.bytes, 0, 0, nullptr, vector3d(x + 50, 10, z + 50), vector3d(50, 10, 50));
}

class connected_walk_test : public ::testing::Test {
 protected:
  // Keys are addresses of the tests' local regions, which a later test may reuse, so old entries
  // must go.
  void SetUp() override { fakes.clear(); }
  scoped_install<world_region_services> regions{world_regions, fake_services()};
};

TEST_F(connected_walk_test, a_ring_of_connections_is_walked_once) {
  region a, b, c;
  // All the boxes coincide, so the sphere leaves none out and only the connections decide the
  // result.
  for (region* r : {&a, &b, &c}) set_box(r, 0, 0);
  fake(&a).connections = {&b};
  fake(&b).connections = {&c, &a};
  fake(&c).connections = {&a, &b};
  connected_region_list list{};
  region_walk_connected(list, &a, vector3d(50, 10, 50), 5.0f, false);
  ASSERT_EQ(list.count, 3u);
  EXPECT_EQ(list.regions[0], &a);
  EXPECT_EQ(list.regions[1], &b);
  EXPECT_EQ(list.regions[2], &c);
}

TEST_F(connected_walk_test, the_list_stops_at_thirty_even_around_a_ring) {
  std::vector<region> chain(40);
  for (size_t i = 0; i < chain.size(); ++i) {
    set_box(&chain[i], 0, 0);
    // The next region comes first and the previous one second, so the expected order 0, 1, 2 up to
    // 29 needs a depth-first walk; breadth first would begin 0, 1, 39.
    fake(&chain[i]).connections = {&chain[(i + 1) % chain.size()], &chain[(i + chain.size() - 1) % chain.size()]};
  }
  connected_region_list list{};
  region_walk_connected(list, &chain[0], vector3d(50, 10, 50), 5.0f, false);
  EXPECT_EQ(list.count, 30u);
  for (uint32_t i = 0; i < list.count; ++i) EXPECT_EQ(list.regions[i], &chain[i]);
}

TEST_F(connected_walk_test, regions_out_of_the_sphere_or_unloaded_are_left_out) {
  region start, near, far, unloaded, beyond;
  set_box(&start, 0, 0);
  set_box(&near, 100, 0);
  set_box(&far, 1000, 0);
  set_box(&unloaded, 0, 100);
  // Same box as the unloaded region, so the sphere reaches it too; its only way in is through that
  // region.
  set_box(&beyond, 0, 100);
  fake(&unloaded).loaded = false;
  fake(&unloaded).connections = {&beyond};
  fake(&start).loaded = false;
  fake(&start).connections = {&near, &far, &unloaded};
  connected_region_list list{};
  // The sphere reaches over the edges at x = 100 and z = 100.
  region_walk_connected(list, &start, vector3d(95, 10, 95), 10.0f, true);
  // The unloaded start is walked through but not listed; its unloaded
  // neighbour is not walked at all.
  ASSERT_EQ(list.count, 1u);
  EXPECT_EQ(list.regions[0], &near);

  // Without the loaded-only flag the unloaded regions are listed and walked through, which brings
  // in the one beyond. The far region still fails the sphere test.
  connected_region_list all{};
  region_walk_connected(all, &start, vector3d(95, 10, 95), 10.0f, false);
  ASSERT_EQ(all.count, 4u);
  EXPECT_EQ(all.regions[0], &start);
  EXPECT_EQ(all.regions[1], &near);
  EXPECT_EQ(all.regions[2], &unloaded);
  EXPECT_EQ(all.regions[3], &beyond);

  connected_region_list none{};
  region_walk_connected(none, nullptr, vector3d(0, 0, 0), 1.0f, false);
  EXPECT_EQ(none.count, 0u);
}

TEST_F(connected_walk_test, the_region_visitor_keeps_twenty_unstamped_loaded_regions) {
  std::vector<region> many(25);
  region_visibility_stamp = 41;
  fake(&many[3]).stamp = 41;  // met already in this walk
  fake(&many[4]).loaded = false;
  region_visibility_visitor v;
  // The return is 0 whether the region is taken, skipped or past the limit.
  for (region& r : many) EXPECT_EQ(v.visit(&r), 0u);
  ASSERT_EQ(v.count, 20u);
  EXPECT_EQ(v.regions[0], &many[0]);
  // Regions 3 and 4 are skipped, so from slot 3 on the index runs two ahead: slot 3 holds region 5
  // and slot 19 region 21.
  EXPECT_EQ(v.regions[3], &many[5]);
  EXPECT_EQ(v.regions[19], &many[21]);
  // Stamped as taken, and a second visit in the same walk skips it.
  EXPECT_EQ(fake(&many[0]).stamp, 41u);
  // An unloaded region is passed over without being stamped.
  EXPECT_EQ(fake(&many[4]).stamp, 0u);
  v.visit(&many[0]);
  EXPECT_EQ(v.count, 20u);

  region_intersect_visitor u;
  for (int round = 0; round < 2; ++round)
    for (region& r : many) u.visit(&r);
  // This visitor stops at 15, and the second round adds nothing. Slot 14 holding region 14 shows
  // that neither the stamps of 41 nor the unloaded region 4 made it skip one.
  ASSERT_EQ(u.count, 15u);
  EXPECT_EQ(u.regions[14], &many[14]);
}

TEST(occlusion_visitor_test, box_leaves_that_may_occlude_become_occluder_boxes_once_per_walk) {
  frame_render_data data;
  frame_render_data* saved = g_frame_render_data;
  // The visitor's boxes land in the global frame data, so the test puts its own there and restores
  // the saved pointer after the checks.
  g_frame_render_data = &data;
  leaf_bytes aabb{}, obb{}, see_through{}, not_solid{}, other{};
  aabb_large_leaf_init(aabb.bytes, 0, 0, nullptr, vector3d(1, 2, 3), vector3d(4, 5, 6));
  // The axes are given out of order and one is negative, so the checks below can tell that they
  // are copied as they are, not sorted or made positive.
  obb_large_leaf_init(obb.bytes, 0, 0, nullptr, vector3d(10, 0, 0), vector3d(0, 0, 2), vector3d(0, 3, 0),
                      vector3d(-4, 0, 0));
  aabb_large_leaf_init(see_through.bytes, 0, 0x01, nullptr, vector3d(0, 0, 0), vector3d(1, 1, 1));
  aabb_large_leaf_init(not_solid.bytes, 0, 0x08, nullptr, vector3d(0, 0, 0), vector3d(1, 1, 1));
  other.bytes[0] = 2;

  // The slot stands for one walk and is handed to the visitor; the repeated aabb at the end of the
  // list is dropped within it.
  const uint32_t slot = subdivision_visit_begin(true);
  occlusion_visitor v(slot);
  for (leaf_bytes* leaf : {&aabb, &obb, &see_through, &not_solid, &other, &aabb})
    EXPECT_EQ(v.visit(leaf->bytes), 0u);
  subdivision_visit_end(slot, true);

  // Six visits leave two boxes: the two flagged leaves, the one of another kind and the repeat add
  // none.
  ASSERT_EQ(data.occluder_boxes.count, 2u);
  const occluder_box_record& a = data.occluder_boxes[0];
  EXPECT_FLOAT_EQ(a.centre.x, 1);
  EXPECT_FLOAT_EQ(a.centre.z, 3);
  EXPECT_FLOAT_EQ(a.centre.w, 0);
  // The half extents (4, 5, 6) become three axes along x, y and z.
  EXPECT_FLOAT_EQ(a.axis_a.x, 4);
  EXPECT_FLOAT_EQ(a.axis_b.y, 5);
  EXPECT_FLOAT_EQ(a.axis_c.z, 6);
  const occluder_box_record& b = data.occluder_boxes[1];
  EXPECT_FLOAT_EQ(b.centre.x, 10);
  EXPECT_FLOAT_EQ(b.axis_a.z, 2);
  EXPECT_FLOAT_EQ(b.axis_b.y, 3);
  EXPECT_FLOAT_EQ(b.axis_c.x, -4);

  // A new walk meets the leaves afresh.
  const uint32_t again = subdivision_visit_begin(true);
  occlusion_visitor w(again);
  w.visit(aabb.bytes);
  subdivision_visit_end(again, true);
  // The two earlier boxes stay and the aabb is added again, as repeats are dropped only within one
  // walk.
  EXPECT_EQ(data.occluder_boxes.count, 3u);
  g_frame_render_data = saved;
}

}  // namespace
