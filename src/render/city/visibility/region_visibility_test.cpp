/*
 * Checks the connected-region walk, the visitors and the region pass against regions whose state
 * lives in a map of fakes. Services installed by the fixtures answer from that map by the region's
 * address, and set_box gives a region the bounds the walks read. The region pass runs over a real
 * region map built in the fixture's own memory, with a pitched camera, so its set-up keeps an
 * order: boxes before the map, matrices before the frustum.
 */
#include "render/city/visibility/region_visibility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/visibility/view_frustum.h"
#include "render/city/view/world_view.h"
#include "physics/collision/static_world/region_lists.h"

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
// Entries of a std::map stay where they are as others are added, so the stamp and leaf pointers
// handed out below stay good until clear().
std::map<const region*, fake_region> fakes;

// The first use of a region creates its entry: loaded, stamp 0, no connections and a zeroed leaf.
fake_region& fake(const region* r) { return fakes[r]; }

region_record_services fake_services() {
  region_record_services s = region_records();
  s.is_loaded = [](const region* r) { return fake(r).loaded; };
  s.visibility_stamp = [](region* r) { return &fake(r).stamp; };
  s.bounds_leaf = [](const region* r) -> const void* { return fake(r).leaf.bytes; };
  s.connection_count = [](const region* r) { return static_cast<uint32_t>(fake(r).connections.size()); };
  s.connected_region = [](const region* r, uint32_t i) { return fake(r).connections[i]; };
  return s;
}

// A 100 x 100 box with its corner at (x, 0, z).
void set_box(region* r, float x, float z) {
  // The leaf takes centre and half sizes: x = 100 gives centre 150 and half 50, so 100 to 200; y
  // runs from 0 to 20.
  aabb_large_leaf_init(fake(r).leaf.bytes, 0, 0, nullptr, vector3d(x + 50, 10, z + 50), vector3d(50, 10, 50));
}

class connected_walk_test : public ::testing::Test {
 protected:
  void SetUp() override { fakes.clear(); }
  scoped_install<region_record_services> regions{region_records, fake_services()};
};

// All boxes coincide and the sphere lies inside, so only the walk's own record ends it. From a it
// goes to b, then to b's first connection c, whose links a and b are both held already.
TEST_F(connected_walk_test, a_ring_of_connections_is_walked_once) {
  test_district a, b, c;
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
  // Made at full size at once, because the connections and fakes hold addresses of its elements.
  std::vector<test_district> chain(40);
  for (size_t i = 0; i < chain.size(); ++i) {
    set_box(&chain[i], 0, 0);
    // Next first, then previous, so the depth-first walk lists 0 to 29 in order. Adding the size
    // before subtracting 1 keeps index 0 from wrapping below zero: (0 + 40 - 1) % 40 = 39.
    fake(&chain[i]).connections = {&chain[(i + 1) % chain.size()], &chain[(i + chain.size() - 1) % chain.size()]};
  }
  connected_region_list list{};
  region_walk_connected(list, &chain[0], vector3d(50, 10, 50), 5.0f, false);
  EXPECT_EQ(list.count, 30u);
  for (uint32_t i = 0; i < list.count; ++i) EXPECT_EQ(list.regions[i], &chain[i]);
}

TEST_F(connected_walk_test, regions_out_of_the_sphere_or_unloaded_are_left_out) {
  test_district start, near, far, unloaded, beyond;
  set_box(&start, 0, 0);
  set_box(&near, 100, 0);
  set_box(&far, 1000, 0);
  set_box(&unloaded, 0, 100);
  // The same box as unloaded, so the sphere touches it too; it is out of reach only because the
  // way there leads through unloaded.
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
  std::vector<test_district> many(25);
  region_visibility_stamp = 41;
  fake(&many[3]).stamp = 41;  // met already in this walk
  fake(&many[4]).loaded = false;
  region_visibility_visitor v;
  for (test_district& r : many) EXPECT_EQ(v.visit(&r), 0u);
  ASSERT_EQ(v.count, 20u);
  EXPECT_EQ(v.regions[0], &many[0]);
  // Regions 3 and 4 are skipped, so place k from 3 on holds region k + 2: place 19 holds region
  // 21.
  EXPECT_EQ(v.regions[3], &many[5]);
  EXPECT_EQ(v.regions[19], &many[21]);
  // Stamped as taken, and a second visit in the same walk skips it.
  EXPECT_EQ(fake(&many[0]).stamp, 41u);
  EXPECT_EQ(fake(&many[4]).stamp, 0u);
  v.visit(&many[0]);
  EXPECT_EQ(v.count, 20u);

  // This visitor looks at neither stamp nor loading, so regions 3 and 4 count and place 14 holds
  // region 14; the second round adds nothing.
  region_intersect_visitor u;
  for (int round = 0; round < 2; ++round)
    for (test_district& r : many) u.visit(&r);
  ASSERT_EQ(u.count, 15u);
  EXPECT_EQ(u.regions[14], &many[14]);
}

TEST(occlusion_visitor_test, box_leaves_that_may_occlude_become_occluder_boxes_once_per_walk) {
  frame_render_data data;
  frame_render_data* saved = g_frame_render_data;
  // The visitor pushes into the global frame's list, so that is pointed at the local data for the
  // test.
  g_frame_render_data = &data;
  leaf_bytes aabb{}, obb{}, see_through{}, not_solid{}, other{};
  aabb_large_leaf_init(aabb.bytes, 0, 0, nullptr, vector3d(1, 2, 3), vector3d(4, 5, 6));
  // Axes out of the usual order and one negative, to show that they reach the occluder box as they
  // are.
  obb_large_leaf_init(obb.bytes, 0, 0, nullptr, vector3d(10, 0, 0), vector3d(0, 0, 2), vector3d(0, 3, 0),
                      vector3d(-4, 0, 0));
  aabb_large_leaf_init(see_through.bytes, 0, 0x01, nullptr, vector3d(0, 0, 0), vector3d(1, 1, 1));
  aabb_large_leaf_init(not_solid.bytes, 0, 0x08, nullptr, vector3d(0, 0, 0), vector3d(1, 1, 1));
  other.bytes[0] = 2;

  const uint32_t slot = subdivision_visit_begin(true);
  occlusion_visitor v(slot);
  // Six visits give two boxes: two leaves are flagged, one is of another kind and aabb comes a
  // second time.
  for (leaf_bytes* leaf : {&aabb, &obb, &see_through, &not_solid, &other, &aabb})
    EXPECT_EQ(v.visit(leaf->bytes), 0u);
  subdivision_visit_end(slot, true);

  ASSERT_EQ(data.occluder_boxes.count, 2u);
  const occluder_box_record& a = data.occluder_boxes[0];
  EXPECT_FLOAT_EQ(a.centre.x, 1);
  EXPECT_FLOAT_EQ(a.centre.z, 3);
  EXPECT_FLOAT_EQ(a.centre.w, 0);
  // An axis-aligned leaf gets one axis each along x, y and z, as long as its half sizes 4, 5 and
  // 6.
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
  // The list is not emptied between walks, so the same leaf adds a third box.
  EXPECT_EQ(data.occluder_boxes.count, 3u);
  g_frame_render_data = saved;
}

// A 6 x 6 city of 100-unit regions over [-300, 300] in x and z, in a real
// region map; the camera 30 above the centre looking along +z and down.
class region_pass_test : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes.clear();
    saved_view = g_world_view;
    block.capacity = sizeof memory;
    block.alignment = 8;
    block.base = memory;
    block.cursor = memory;
    regions.resize(36);
    std::vector<region_bounds_record> items;
    for (int i = 0; i < 36; ++i) {
      region* r = &regions[i];
      // Column i % 6 runs along x and row i / 6 along z: i = 27 is column 3, row 4, the square
      // from (0, 100) to (100, 200).
      set_box(r, -300.0f + 100.0f * (i % 6), -300.0f + 100.0f * (i / 6));
      region_bounds_record item;
      item.region = r;
      leaf_node_get_world_aabb(fake(r).leaf.bytes, item.min, item.max);
      items.push_back(item);
    }
    map = region_grid_build(&block, items.data(), static_cast<uint32_t>(items.size()), 8);
    ASSERT_NE(map, nullptr);
    the_map = map;

    world_view& v = g_world_view;
    v.camera.set_identity();
    // Pitched down by 0.3 radians about x.
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    v.camera.m[1][1] = c; v.camera.m[1][2] = s;
    // The forward row becomes (0, -sin 0.3, cos 0.3), about (0, -0.296, 0.955): ahead and down.
    v.camera.m[2][1] = -s; v.camera.m[2][2] = c;
    v.camera.m[3][1] = 30.0f;
    matrix4x4& w = v.view;
    w.set_identity();
    // The inverse of a rigid matrix: the rotation is transposed, and the translation is the
    // negated camera position along each camera axis, here about (0, -28.7, 8.9).
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) w.m[r][k] = v.camera.m[k][r];
    for (int k = 0; k < 3; ++k)
      w.m[3][k] = -(v.camera.m[3][0] * v.camera.m[k][0] + v.camera.m[3][1] * v.camera.m[k][1] +
                    v.camera.m[3][2] * v.camera.m[k][2]);
    v.field_of_view = 1.5707964f;
    v.aspect = 0.75f;
    v.near_plane = 0.5f;
    v.far_plane = 5000.0f;
    view_frustum_update();
  }
  void TearDown() override {
    g_world_view = saved_view;
    the_map = nullptr;
  }
  region* at(int column, int row) { return &regions[row * 6 + column]; }
  bool listed(const frame_render_data& data, const region* r) {
    for (const visible_region_record& v : data.visible_regions)
      if (v.reg == r) return true;
    return false;
  }

  static region_record_services services() {
    region_record_services s = fake_services();
    s.region_map = []() -> const void* { return the_map; };
    // Answers the region's own address, so the test can tell that each record pairs a region with
    // its own data.
    s.render_data = [](const region* r) -> const void* { return r; };
    return s;
  }
  // Adds to the table that services() has already put in place, so answers has to be declared
  // before record_answers: members are initialised in that order.
  static region_record_services records() {
    region_record_services s = region_records();
    s.loaded = [](const void* r) { return fake(static_cast<const region*>(r)).loaded; };
    s.bounding_leaf = [](const void* r) -> const void* { return fake(static_cast<const region*>(r)).leaf.bytes; };
    return s;
  }
  static inline const void* the_map = nullptr;

  scoped_install<region_record_services> answers{region_records, services()};
  scoped_install<region_record_services> record_answers{region_records, records()};
  alignas(16) uint8_t memory[32768];
  region_list_block block;
  std::vector<test_district> regions;
  region_grid* map = nullptr;
  world_view saved_view;
};

TEST_F(region_pass_test, the_regions_under_the_view_are_listed_once_with_their_render_data) {
  // Column 3, row 4 lies straight ahead, so only its not being loaded can keep it out.
  fake(at(3, 4)).loaded = false;
  frame_render_data data;
  region_visibility_update(data);
  ASSERT_GT(data.visible_regions.count, 0u);
  EXPECT_LE(data.visible_regions.count, 20u);
  // Ahead of the camera (columns 2 and 3 hold x = 0), near and far.
  EXPECT_TRUE(listed(data, at(3, 3)));
  EXPECT_TRUE(listed(data, at(2, 5)));
  // The camera's own region: the polygon starts 20 behind the eye.
  EXPECT_TRUE(listed(data, at(2, 2)));
  // Well behind the camera, and the unloaded region ahead.
  EXPECT_FALSE(listed(data, at(3, 0)));
  EXPECT_FALSE(listed(data, at(3, 4)));
  for (uint32_t i = 0; i < data.visible_regions.count; ++i) {
    EXPECT_EQ(data.visible_regions[i].render_data, data.visible_regions[i].reg);
    for (uint32_t j = 0; j < i; ++j) EXPECT_NE(data.visible_regions[i].reg, data.visible_regions[j].reg);
  }
  // The next pass stamps afresh and finds the same regions.
  const uint32_t first = data.visible_regions.count;
  data.clear();
  region_visibility_update(data);
  EXPECT_EQ(data.visible_regions.count, first);
}

}  // namespace
