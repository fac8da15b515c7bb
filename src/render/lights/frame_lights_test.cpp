#include "render/lights/frame_lights.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "render/lights/light_manager.h"
#include "render/render_game_services.h"

namespace {

// One light's eight values: position, radius, four more.
struct light_values {
  float v[8];
};

light_values at(float x, float y, float z, float radius) { return {{x, y, z, radius, 1, 1, 1, 1}}; }

// A registered group with its own lights; unregistered when it goes.
struct test_group {
  light_group group;
  std::deque<light_node> nodes;
  std::deque<light_values> values;

  test_group() {
    light_group_init(&group);
    light_group_register(&group);
  }
  ~test_group() { light_group_unregister(&group); }
  light_node& add(const light_values& l, uint32_t disabled = 0) {
    values.push_back(l);
    nodes.push_back(light_node{});
    light_node& n = nodes.back();
    n.disabled = disabled;
    n.light = values.back().v;
    light_group_add(&group, &n);
    return n;
  }
};

struct frame_lights_test : ::testing::Test {
  void SetUp() override {
    // The world's default group is always in the process's list; it stays
    // empty here.
    light_group_world_default();
    light_manager_destroy();
  }
  void TearDown() override {
    light_grids_release(nullptr);
    light_manager_destroy();
  }
};

// The chosen light indices as a vector.
std::vector<uint32_t> chosen(const lit_instance& i) {
  return std::vector<uint32_t>(i.chosen, i.chosen + i.chosen_count);
}

TEST_F(frame_lights_test, the_table_takes_the_lights_that_are_on_and_the_grid_truncates_their_boxes) {
  test_group g;
  g.add(at(1.7f, 0.0f, -1.7f, 0.4f));
  g.add(at(50.0f, 0.0f, 0.0f, 1.0f), 1);  // switched off
  frame_light_rebuild(nullptr);
  ASSERT_EQ(g_frame_light_table.count, 1u);
  EXPECT_FLOAT_EQ(g_frame_light_table.entries[0].x, 1.7f);
  ASSERT_NE(g.group.grid, nullptr);
  subdivision_box box;
  ASSERT_TRUE(subdivision_tree_item_box(g.group.grid, 0, box));
  EXPECT_EQ(box.min[0], 1);  // 1.3
  EXPECT_EQ(box.max[0], 2);  // 2.1
  EXPECT_EQ(box.min[2], -2);  // -2.1 toward zero
  EXPECT_EQ(box.max[2], -1);  // -1.3 toward zero
}

TEST_F(frame_lights_test, rebuild_then_release_leaves_no_grid) {
  test_group a;
  test_group b;
  a.add(at(0, 0, 0, 1));
  frame_light_rebuild(nullptr);
  EXPECT_NE(a.group.grid, nullptr);
  EXPECT_NE(b.group.grid, nullptr);  // an empty group gets a grid too
  light_grids_release(nullptr);
  EXPECT_EQ(a.group.grid, nullptr);
  EXPECT_EQ(b.group.grid, nullptr);
  EXPECT_EQ(light_group_world_default()->grid, nullptr);
  // A second rebuild without a release in between replaces the grid.
  frame_light_rebuild(nullptr);
  frame_light_rebuild(nullptr);
  EXPECT_EQ(g_frame_light_table.count, 1u);
}

TEST_F(frame_lights_test, a_grid_spans_the_world_or_a_box_of_a_thousand_without_regions) {
  subdivision_tree* grid = light_grid_create();
  vector3d lo, hi;
  subdivision_tree_get_bounds(grid, lo, hi);
  EXPECT_FLOAT_EQ(lo.x, -1000.0f);
  EXPECT_FLOAT_EQ(hi.z, 1000.0f);
  subdivision_tree_release(grid);
  delete grid;

  scoped_install<render_game_services> world{
      render_game, {nullptr, [](vector3d& a, vector3d& b) {
                      a = vector3d(-5, -6, -7);
                      b = vector3d(5, 6, 7);
                      return true;
                    }}};
  grid = light_grid_create();
  subdivision_tree_get_bounds(grid, lo, hi);
  EXPECT_FLOAT_EQ(lo.y, -6.0f);
  EXPECT_FLOAT_EQ(hi.z, 7.0f);
  subdivision_tree_release(grid);
  delete grid;
}

TEST_F(frame_lights_test, the_table_holds_255_lights_and_earlier_groups_come_first) {
  test_group first;
  test_group second;
  for (int i = 0; i < 200; ++i) first.add(at(static_cast<float>(i), 0, 0, 1));
  for (int i = 0; i < 100; ++i) second.add(at(static_cast<float>(1000 + i), 0, 0, 1));
  frame_light_rebuild(nullptr);
  ASSERT_EQ(g_frame_light_table.count, 255u);
  EXPECT_FLOAT_EQ(g_frame_light_table.entries[254].x, 1054.0f);
  EXPECT_EQ(first.group.grid->item_count, 200u);
  EXPECT_EQ(second.group.grid->item_count, 55u);  // the last 45 are left out
}

TEST_F(frame_lights_test, the_global_chain_is_added_to_every_group) {
  light_manager_create();
  point_light_list chain{};
  chain.append(light_manager::make_point_light(vector3d(3, 0, 0), 2.0f, vector4(1, 0, 0, 1)));
  g_light_manager->take_point_lights(chain);
  test_group g;
  g.add(at(9, 0, 0, 1));
  frame_light_rebuild(nullptr);
  // The default group (empty) and g each take the chain's one light.
  EXPECT_EQ(g_frame_light_table.count, 3u);
  EXPECT_EQ(light_group_world_default()->grid->item_count, 1u);
  EXPECT_EQ(g.group.grid->item_count, 2u);
  EXPECT_FLOAT_EQ(g_frame_light_table.entries[2].x, 3.0f);  // after g's own
  EXPECT_FLOAT_EQ(g_frame_light_table.entries[2].radius, 2.0f);
}

// Selection: lights along x at the given distances from the origin, an
// instance at the origin of radius 100.
struct selection_case {
  const char* name;
  std::vector<float> distances;
  std::vector<uint32_t> expected;
};

TEST_F(frame_lights_test, an_instance_gets_the_nearest_eight_lights_nearest_first) {
  const selection_case cases[] = {
      {"one", {5}, {0}},
      {"sorted", {30, 10, 20}, {1, 2, 0}},
      {"exactly eight", {8, 7, 6, 5, 4, 3, 2, 1}, {7, 6, 5, 4, 3, 2, 1, 0}},
      {"nine drop the farthest", {9, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8, 0}},
      {"out of reach", {5, 500}, {0}},
      {"many", {50, 45, 40, 35, 30, 25, 20, 15, 10, 5, 60, 70}, {9, 8, 7, 6, 5, 4, 3, 2}},
  };
  light_manager_create();
  for (const selection_case& c : cases) {
    test_group g;
    for (float d : c.distances) g.add(at(d, 0, 0, 1));
    frame_light_rebuild(nullptr);
    light_instance_description description{0x00ABCDEFu, 100.0f};
    lit_instance instance{&description, &g.group, nullptr, {}, 0};
    uint32_t count = 99;
    EXPECT_EQ(instance_light_setup(&count, &instance, 0, vector3d(0, 0, 0), 1.0f, 1.0f), c.expected.size() > 8 ? 8u : c.expected.size()) << c.name;
    std::vector<uint32_t> want = c.expected;
    if (want.size() > 8) want.resize(8);
    EXPECT_EQ(chosen(instance), want) << c.name;
    EXPECT_EQ(description.flags, 0x01ABCDEFu) << c.name;  // the light-group byte reads 1
    light_grids_release(nullptr);
  }
}

TEST_F(frame_lights_test, the_group_and_the_offset_property_choose_where_to_look) {
  light_manager_create();
  test_group near_group;
  test_group far_group;
  near_group.add(at(1, 0, 0, 1));
  far_group.add(at(0, 0, 50, 1));
  far_group.add(at(0, 0, 40.5f, 1));
  frame_light_rebuild(nullptr);
  light_instance_description description{0, 2.0f};

  // Without a group property the world's default group (empty) is current:
  // nothing is selected and the instance keeps what it had.
  lit_instance plain{&description, nullptr, nullptr, {7}, 1};
  uint32_t count = 5;
  EXPECT_EQ(instance_light_setup(&count, &plain, 0, vector3d(0, 0, 0), 1.0f, 1.0f), 5u);
  EXPECT_EQ(light_group_current(), light_group_world_default());
  EXPECT_EQ(chosen(plain), std::vector<uint32_t>{7});

  // The near group around the origin.
  lit_instance in_near{&description, &near_group.group, nullptr, {}, 0};
  EXPECT_EQ(instance_light_setup(&count, &in_near, 0, vector3d(0, 0, 0), 1.0f, 1.0f), 1u);
  EXPECT_EQ(chosen(in_near), std::vector<uint32_t>{0});

  // The far group, looked for 45 units along z by the offset property, with
  // its radius 3 (the given sphere's radius does not count).
  const float offset[4] = {0, 0, 45, 3};
  lit_instance in_far{&description, &far_group.group, offset, {}, 0};
  EXPECT_EQ(instance_light_setup(&count, &in_far, 0, vector3d(0, 0, 0), 1000.0f, 2.0f), 2u);
  EXPECT_EQ(light_group_current(), &far_group.group);
  EXPECT_EQ(chosen(in_far), (std::vector<uint32_t>{2, 1}));  // 4.5 and 5 away

  // With scale 1 the offset radius 3 reaches neither: a selection of none.
  lit_instance too_small{&description, &far_group.group, offset, {3}, 1};
  EXPECT_EQ(instance_light_setup(&count, &too_small, 0, vector3d(0, 0, 0), 1000.0f, 1.0f), 0u);
  EXPECT_EQ(too_small.chosen_count, 0u);
}

TEST_F(frame_lights_test, the_light_group_byte_names_the_list_to_select_from) {
  light_manager_create();
  test_group g;
  g.add(at(1, 0, 0, 1));
  frame_light_rebuild(nullptr);
  light_instance_description description{0, 10.0f};
  lit_instance instance{&description, &g.group, nullptr, {}, 0};
  uint32_t count = 0;
  instance_light_setup(&count, &instance, 0, vector3d(0, 0, 0), 1.0f, 1.0f);  // makes g current
  ASSERT_EQ(count, 1u);
  struct byte_case {
    uint32_t byte;
    bool selects;
  };
  // 0: no group; 1: the list's forward link; 2: its backward link; any
  // other byte names no link of the list head and selects nothing.
  const byte_case cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {0xFF, false}};
  for (const byte_case& c : cases) {
    description.flags = c.byte << 24;
    lit_instance probe{&description, &g.group, nullptr, {9}, 1};
    uint32_t n = 77;
    instance_light_select(&probe, vector3d(0, 0, 0), 10.0f, &n);
    EXPECT_EQ(n, c.selects ? 1u : 77u) << c.byte;
    EXPECT_EQ(chosen(probe), c.selects ? std::vector<uint32_t>{0} : std::vector<uint32_t>{9}) << c.byte;
  }
}

TEST_F(frame_lights_test, without_the_light_manager_nothing_is_selected) {
  test_group g;
  g.add(at(1, 0, 0, 1));
  frame_light_rebuild(nullptr);
  light_instance_description description{0, 10.0f};
  lit_instance instance{&description, &g.group, nullptr, {}, 0};
  uint32_t count = 0;
  EXPECT_EQ(instance_light_setup(&count, &instance, 0, vector3d(0, 0, 0), 1.0f, 1.0f), 0u);
  EXPECT_EQ(instance.chosen_count, 0u);
}

TEST(lighting_visitor, keys_are_the_truncated_squared_distance) {
  g_frame_light_table.count = 2;
  g_frame_light_table.entries[0] = {3.0f, 4.0f, 0.0f, 1.0f, {}};
  g_frame_light_table.entries[1] = {1e19f, 1e19f, 0.0f, 1.0f, {}};  // too far: 2e38 is above 2^64
  lighting_visitor v(vector3d(0.5f, 0, 0));
  v.visit(0);
  v.visit(1);
  v.visit(7);  // not in the table
  ASSERT_EQ(v.count, 1u);
  EXPECT_EQ(v.candidates[0].index, 0u);
  EXPECT_FLOAT_EQ(v.candidates[0].distance_squared, 22.25f);
  EXPECT_EQ(v.candidates[0].key, 22u);
  g_frame_light_table.count = 0;
}

}  // namespace
