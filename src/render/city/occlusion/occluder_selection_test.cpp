#include "render/city/occlusion/occluder_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/occlusion/occlusion_state.h"
#include "render/city/occlusion/occlusion_test_support.h"
#include "render/city/render_data/render_data_descriptor.h"

namespace {

using namespace occlusion_test;

class occluder_selection_test : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_state();
    descriptor = plain_descriptor();
  }
  void TearDown() override { clear_state(); }

  // Runs the whole occluder build over the boxes.
  void build(std::vector<occluder_box_record>& boxes) {
    descriptor.occluder_boxes.data = boxes.data();
    descriptor.occluder_boxes.count = static_cast<uint32_t>(boxes.size());
    build_render_data_occluders(descriptor);
  }

  // Only the view set-up, for offering quads by hand.
  void set_up_view() {
    occlusion_context_reset();
    const vector4* p = descriptor.view_planes;
    occlusion_view_setup(descriptor.camera, p[0], p[1], p[2], p[3], p[4]);
    occlusion_frame_reset();
  }

  render_data_descriptor descriptor;
};

occluder_box_record box(float cx, float cy, float cz, float ha, float hb, float hc) {
  occluder_box_record b;
  b.centre = vector4(cx, cy, cz, 0.0f);
  b.axis_a = vector4(ha, 0, 0, 0);
  b.axis_b = vector4(0, hb, 0, 0);
  b.axis_c = vector4(0, 0, hc, 0);
  return b;
}

// The order a stable sort by the keys' upper three bytes gives.
std::vector<uint16_t> reference_order(const std::vector<float>& keys) {
  auto value = [](float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return ((bits & 0x80000000u) ? ~bits : (bits | 0x80000000u)) >> 8;
  };
  std::vector<uint16_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) { return value(keys[a]) < value(keys[b]); });
  return order;
}

float from_bits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

TEST(sort_floats, orders_keys_as_a_stable_sort_of_their_upper_bytes) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> spread(-1000.0f, 1000.0f);
  std::vector<float> many(300);
  for (float& k : many) k = spread(random);
  struct sort_case {
    const char* what;
    std::vector<float> keys;
  };
  const std::vector<sort_case> cases = {
      {"one key", {5.0f}},
      {"already ascending", {-3.0f, -1.0f, 0.0f, 2.0f, 8.0f}},
      {"descending", {8.0f, 2.0f, 0.5f, -1.0f, -30.0f}},
      // Only the lowest byte differs: the input order stays.
      {"lowest byte only", {from_bits(0x3F8000FFu), from_bits(0x3F800001u), from_bits(0x3F800080u)}},
      // The middle byte is in order in the input but not once the first pass
      // has reordered the keys by their lower byte.
      {"middle byte in input order only", {from_bits(0x3F800500u), from_bits(0x3F810300u)}},
      {"negated scores", {-0.25f, -0.75f, -0.5f, -4.0f, -0.0101f, -0.02f}},
      {"three hundred", many},
  };
  for (const sort_case& c : cases) {
    const uint16_t* order = sort_floats(c.keys.data(), static_cast<uint32_t>(c.keys.size()));
    const std::vector<uint16_t> got(order, order + c.keys.size());
    EXPECT_EQ(got, reference_order(c.keys)) << c.what;
  }
}

TEST_F(occluder_selection_test, a_box_ahead_offers_the_one_face_turned_to_the_eye_scored_by_its_apparent_size) {
  std::vector<occluder_box_record> boxes = {box(0, 0, 20, 5, 5, 5)};
  set_up_view();
  descriptor.occluder_boxes.data = boxes.data();
  descriptor.occluder_boxes.count = 1;
  build_render_data_occluders(descriptor);
  EXPECT_EQ(g_occluder_quads.added, 1u);
  EXPECT_EQ(g_occluder_quads.pending, 0u);  // the tree took them
  // Corners 0, 2, 3, 1 of the box: its face towards -z.
  const vector4(&q)[4] = g_occluder_quads.quads[0];
  const float expected[4][3] = {{-5, -5, 15}, {-5, 5, 15}, {5, 5, 15}, {5, -5, 15}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q[i].x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(q[i].y, expected[i][1]) << i;
    EXPECT_FLOAT_EQ(q[i].z, expected[i][2]) << i;
    EXPECT_EQ(q[i].w, 1.0f);
  }
  // Area 100 seen from 15 units: 100 * 15 / 15^3.
  EXPECT_NEAR(g_occluder_quads.keys[0], -100.0f / 225.0f, 1e-6f);
}

TEST_F(occluder_selection_test, the_most_vertical_axis_becomes_the_middle_one) {
  // A box given with its vertical axis first still offers its front face as
  // a quad whose second corner lies above the first.
  occluder_box_record b = box(0, 0, 20, 5, 5, 5);
  b.axis_a = vector4(0, 6, 0, 0);
  b.axis_b = vector4(5, 0, 0, 0);
  std::vector<occluder_box_record> boxes = {b};
  build(boxes);
  ASSERT_EQ(g_occluder_quads.added, 1u);
  EXPECT_FLOAT_EQ(g_occluder_quads.quads[0][0].y, -6.0f);
  EXPECT_FLOAT_EQ(g_occluder_quads.quads[0][1].y, 6.0f);
  EXPECT_FLOAT_EQ(g_occluder_quads.quads[0][0].x, -5.0f);
}

TEST_F(occluder_selection_test, faces_covering_a_hundredth_or_less_of_the_view_are_not_offered) {
  // A unit face at 10 units scores just under 0.01 (the distance term is
  // padded); a little nearer it passes.
  struct threshold_case {
    float depth_of_face;
    uint32_t offered;
  };
  for (const threshold_case& c : {threshold_case{10.0f, 0u}, threshold_case{9.99f, 1u}}) {
    clear_state();
    std::vector<occluder_box_record> boxes = {box(0, 0, c.depth_of_face + 0.5f, 0.5f, 0.5f, 0.5f)};
    build(boxes);
    EXPECT_EQ(g_occluder_quads.added, c.offered) << c.depth_of_face;
  }
}

TEST_F(occluder_selection_test, boxes_outside_the_view_offer_nothing) {
  std::vector<occluder_box_record> boxes = {box(0, 0, -40, 5, 5, 5), box(200, 0, 20, 5, 5, 5)};
  build(boxes);
  EXPECT_EQ(g_occluder_quads.added, 0u);
}

TEST_F(occluder_selection_test, the_store_keeps_the_first_300_quads_that_pass_not_the_best) {
  set_up_view();
  for (int i = 0; i < 300; ++i)
    add_occluder_quad(vector3d(-1, -1, 10), vector3d(1, -1, 10), vector3d(1, 1, 10), vector3d(-1, 1, 10),
                      -0.5f - 0.001f * static_cast<float>(i));
  // Outside the view: not stored, and no slot is taken.
  EXPECT_EQ(g_occluder_quads.pending, 300u);
  add_occluder_quad(vector3d(-1, -1, -10), vector3d(1, -1, -10), vector3d(1, 1, -10), vector3d(-1, 1, -10), -1.0f);
  add_occluder_quad(vector3d(-2, -2, 5), vector3d(2, -2, 5), vector3d(2, 2, 5), vector3d(-2, 2, 5), -100.0f);
  EXPECT_EQ(g_occluder_quads.pending, 300u);
  EXPECT_EQ(g_occluder_quads.added, 300u);
  for (uint32_t i = 0; i < 300; ++i) EXPECT_GT(g_occluder_quads.keys[i], -1.0f);
}

TEST_F(occluder_selection_test, a_quad_passes_the_clip_when_three_vertices_stay_within_the_tolerance) {
  // The eye 10 units back with the near plane through the origin: a
  // vertex's near-plane value is its z. One between -1e-10 and 0 is kept,
  // one further out is not.
  const float eye[3] = {0, 0, -10};
  set_view(descriptor, eye, straight_ahead(), 1.0f, 1.0f, 10.0f);
  set_up_view();
  struct clip_case {
    float just_outside;
    int near_vertices;
    bool passes;
  };
  const clip_case cases[] = {
      {-5e-11f, 3, true},   // three kept vertices make a polygon
      {-5e-11f, 2, false},  // two do not
      {-2e-10f, 3, false},  // beyond the tolerance
      {0.0f, 3, true},
  };
  for (const clip_case& c : cases) {
    vector4 q[4];
    for (int i = 0; i < 4; ++i) {
      const float x = (i == 1 || i == 2) ? 1.0f : -1.0f, y = (i >= 2) ? 1.0f : -1.0f;
      q[i] = vector4(x, y, i < c.near_vertices ? c.just_outside : -5.0f, 1.0f);
    }
    EXPECT_EQ(clip_occluder_quad(q), c.passes) << c.just_outside << " " << c.near_vertices;
  }
}

TEST_F(occluder_selection_test, an_empty_box_list_still_builds_the_tree_and_the_grid_and_marks_each_step) {
  for (float& cell : g_occlusion_grid.cells) cell = 3.0f;
  g_occluder_tree.plane_count = 40;
  platform::call_log_clear();
  std::vector<occluder_box_record> none;
  build(none);
  for (float cell : g_occlusion_grid.cells) ASSERT_EQ(cell, occlusion_nothing_hidden);
  EXPECT_EQ(g_occluder_tree.plane_count, 2u);
  EXPECT_EQ(g_occluder_tree.root, -1);
  std::vector<std::string> opened;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.call == "D3DPERF_BeginEvent") opened.push_back(r.args.substr(11, r.args.find(" -> ") - 11));
  EXPECT_EQ(opened, (std::vector<std::string>{"build_render_data_occluders", "_build_tree", "analyze_tree", "build_grid"}));
}

}  // namespace
