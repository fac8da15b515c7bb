#include "world/effects/particles/draw/efx_draw_trails.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/draw/efx_draw_test_support.h"

namespace {

// A flat ribbon: two section vertices across x, one edge pair.
const FxTrailVertex ribbon_vertices[2] = {{-1.0f, 0.0f, {}, 0.0f}, {1.0f, 0.0f, {}, 1.0f}};
const uint16_t ribbon_edges[2] = {0, 1};

class efx_trail_test : public efx_draw_shape_test {
 protected:
  void SetUp() override {
    efx_draw_shape_test::SetUp();
    FxElement& e = element();
    e.type = 4;
    e.flags = 0;  // the point's counter and birth pick its random index
    definition = FxTrailDefinition{0, 100, 100, 2, ribbon_vertices, 2, ribbon_edges};
    const FxTrailDefinition* pointer = &definition;
    std::memcpy(reinterpret_cast<uint8_t*>(&e) + fx_element_field::trail_definition, &pointer, sizeof pointer);
    trail = &state->trails[0];
    std::memset(trail, 0, sizeof *trail);
    trail->next = efx_no_link;
    trail->first_point = trail->last_point = efx_no_link;
    instance.trail_list = efx_trail_link(state, trail);
  }

  // Appends a point at x along the path, its axes the world's x and y.
  FxTrailPoint* point(float x, int32_t birth_ms, uint8_t counter) {
    FxTrailPoint* p = &state->trail_points[placed++];
    std::memset(p, 0, sizeof *p);
    p->position[0] = x;
    p->path_length = x;
    p->birth_ms = birth_ms;
    p->next = efx_no_link;
    const int8_t axes[6] = {127, 0, 0, 0, 127, 0};
    std::memcpy(p->axes, axes, sizeof axes);
    p->counter = counter;
    const uint16_t link = efx_trail_point_link(state, p);
    if (FxTrailPoint* last = efx_trail_point_at(state, trail->last_point)) last->next = link;
    else trail->first_point = link;
    trail->last_point = link;
    return p;
  }
  void draw_at(int32_t now) {
    state->time_ms = now;
    efx_draw_trails(&instance, state, &draw);
  }

  FxTrailDefinition definition{};
  FxTrail* trail = nullptr;
  int placed = 0;
};

TEST_F(efx_trail_test, a_ribbon_of_five_sections_has_four_segments_of_six_indices) {
  for (int i = 0; i < 5; ++i) point(static_cast<float>(i), 10 * i, static_cast<uint8_t>(i + 1));
  draw_at(100);
  EXPECT_EQ(vertices_used(), 10u);
  EXPECT_EQ(indices_used(), 24u);
  const FxDrawBatch& batch = state->draw_batch;
  EXPECT_EQ(batch.index_count, 24u);
  EXPECT_EQ(batch.material, 0x5EED0u);
  // Segment s joins section s to s + 1: (a, c, a'), (c', a', c).
  for (uint16_t s = 0; s < 4; ++s) {
    const uint16_t b = static_cast<uint16_t>(2 * s);
    const uint16_t expected[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                  static_cast<uint16_t>(b + 3), static_cast<uint16_t>(b + 2),
                                  static_cast<uint16_t>(b + 1)};
    EXPECT_EQ(std::memcmp(&indices[6 * s], expected, sizeof expected), 0) << s;
  }
  // Each section spans its point's width across axis A (x) at its position.
  EXPECT_FLOAT_EQ(vertices[4].position[0], 2.0f - 1.0f);
  EXPECT_FLOAT_EQ(vertices[5].position[0], 2.0f + 1.0f);
  EXPECT_EQ(vertices[4].v, 0.0f);
  EXPECT_EQ(vertices[5].v, 1.0f);
  // u runs one per texture length (1 unit) of path.
  EXPECT_FLOAT_EQ(vertices[4].u, 2.0f);
  EXPECT_EQ(vertices[4].colour, 0xFFFF0000u);
  // Trail geometry leaves the batch's box empty.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(batch.bounds_min[k], 100000.0f);
    EXPECT_EQ(batch.bounds_max[k], -100000.0f);
  }
}

TEST_F(efx_trail_test, the_first_point_placed_starts_transparent) {
  point(0.0f, 0, 0);
  point(1.0f, 10, 1);
  draw_at(100);
  ASSERT_EQ(indices_used(), 6u);
  EXPECT_EQ(vertices[0].colour, 0x00FF0000u);
  EXPECT_EQ(vertices[1].colour, 0x00FF0000u);
  EXPECT_EQ(vertices[2].colour, 0xFFFF0000u);
}

TEST_F(efx_trail_test, a_dead_end_is_closed_where_the_last_dead_point_died) {
  // Life 1000: at 1200 the points born at 0 and 100 are dead (ages 1.2 and
  // 1.1 of the life), the one born at 900 is alive (0.3).
  colours(0xFF0000FFu, 0x00FF00FFu);  // red, to green at the end of the life
  point(0.0f, 0, 1);
  point(1.0f, 100, 2);
  point(9.0f, 900, 3);
  point(10.0f, 5000, 4);  // not born yet: neither counted nor drawn
  draw_at(1200);
  // Room for the three born points stays taken; two sections are written.
  EXPECT_EQ(vertices_used(), 6u);
  EXPECT_EQ(indices_used(), 6u);
  // f = (1 - 1.1) / (0.3 - 1.1) = 0.125 of the way from 1 to 9.
  const float end_x = 1.0f + 0.125f * 8.0f;
  EXPECT_NEAR((vertices[0].position[0] + vertices[1].position[0]) / 2.0f, end_x, 1e-4f);
  EXPECT_NEAR(vertices[0].u, end_x, 1e-4f);
  // The end keeps the dead point's look at the end of its life: the last
  // sample's colour.
  EXPECT_EQ(vertices[0].colour, 0xFF00FF00u);
  // Then the living point at x = 9.
  EXPECT_NEAR((vertices[2].position[0] + vertices[3].position[0]) / 2.0f, 9.0f, 1e-5f);
  EXPECT_NE(vertices[2].colour, vertices[0].colour);
}

TEST_F(efx_trail_test, fewer_than_two_sections_draw_nothing) {
  point(0.0f, 0, 1);
  point(1.0f, 5000, 2);
  draw_at(100);
  EXPECT_EQ(vertices_used(), 2u);  // its room stays taken
  EXPECT_EQ(indices_used(), 0u);
  EXPECT_EQ(state->draw_batch.index_count, 0u);
}

TEST_F(efx_trail_test, the_scroll_moves_u_by_the_time_within_its_period) {
  struct row {
    int32_t period;
    int32_t time_ms;
    float offset;
  };
  const row rows[] = {
      {0, 250, 0.0f},       {1000, 0, 0.0f},      {1000, 250, -0.25f}, {1000, 500, -0.5f},
      {1000, 1250, -0.25f}, {-1000, 250, 0.25f},  {-1000, 500, 0.5f},  {-1000, 0, 0.0f},
  };
  for (const row& r : rows) {
    definition.scroll_period_ms = r.period;
    EXPECT_NEAR(efx_trail_u_offset(definition, 0.0f, r.time_ms), r.offset, 1e-6f) << r.period << " " << r.time_ms;
  }
  // The first point's distance shifts u by whole repeats only, so a trail
  // whose start has moved on scrolls the same.
  definition.texture_length = 200;
  definition.scroll_period_ms = 1000;
  EXPECT_NEAR(efx_trail_u_offset(definition, 7.0f, 250), -0.25f, 1e-6f);
  definition.scroll_period_ms = 0;
  EXPECT_EQ(efx_trail_u_offset(definition, 7.0f, 250), 0.0f);

  definition.texture_length = 100;
  definition.scroll_period_ms = 1000;
  point(0.0f, 0, 1);
  point(1.0f, 10, 2);
  draw_at(250);
  EXPECT_NEAR(vertices[0].u, -0.25f, 1e-6f);
  EXPECT_NEAR(vertices[2].u, 0.75f, 1e-6f);
}

TEST_F(efx_trail_test, a_texture_length_of_zero_or_less_gives_u_zero) {
  definition.scroll_period_ms = 1000;
  point(0.5f, 0, 1);
  point(3.0f, 10, 2);
  for (int32_t length : {0, -100}) {
    definition.texture_length = length;
    efx_render_data().vertices_used = 0;
    efx_render_data().indices_used = 0;
    efx_batch_reset(&state->draw_batch);
    draw_at(250);
    ASSERT_EQ(vertices_used(), 4u) << length;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(vertices[k].u, 0.0f) << length << " " << k;
  }
}

TEST_F(efx_trail_test, refused_room_draws_nothing) {
  for (int i = 0; i < 3; ++i) point(static_cast<float>(i), 10 * i, static_cast<uint8_t>(i + 1));
  efx_render_data().vertex_limit = 5;
  draw_at(100);
  EXPECT_EQ(vertices_used(), 0u);
  EXPECT_EQ(indices_used(), 0u);

  // Indices refused: the sections stay written, nothing refers to them.
  efx_render_data().vertex_limit = 100;
  efx_render_data().index_limit = 11;
  draw_at(100);
  EXPECT_EQ(vertices_used(), 6u);
  EXPECT_EQ(indices_used(), 0u);
  EXPECT_EQ(state->draw_batch.index_count, 0u);
}

TEST_F(efx_trail_test, the_sprite_pass_draws_the_trail_a_moving_instance_left) {
  element().life_min = 100000;
  FxInstance* moving = spawn(effect);
  ASSERT_NE(moving, nullptr);
  efx_instance_set_target_transform(moving, efx_test_at(3.5f, 0, 0));
  frame(100);
  FxTrail* left = efx_trail_at(state, moving->trail_list);
  ASSERT_NE(left, nullptr);
  const size_t placed_points = points(left).size();
  ASSERT_GE(placed_points, 3u);

  efx_draw_sprite_pass(state);
  EXPECT_EQ(vertices_used(), 2 * placed_points);
  EXPECT_EQ(indices_used(), 6 * (placed_points - 1));
  // The first point placed is transparent, the others opaque; the newest
  // section is at the instance.
  EXPECT_EQ(vertices[0].colour >> 24, 0u);
  EXPECT_EQ(vertices[2].colour >> 24, 0xFFu);
  const efx_vertex* newest = &vertices[2 * (placed_points - 1)];
  EXPECT_FLOAT_EQ((newest[0].position[0] + newest[1].position[0]) / 2.0f, 3.5f);
  // The instance's batch is closed before the next instance.
  EXPECT_EQ(state->draw_batch.index_count, 0u);
  efx_instance_release(moving);
}

TEST(efx_trail_section, the_cross_section_is_turned_by_the_rotation_and_scaled_by_the_sizes) {
  vector4 a, b;
  const int8_t packed[6] = {127, 0, -127, 0, 64, 0};
  efx_unpack_axes(packed, a, b);
  EXPECT_FLOAT_EQ(a.x, 1.0f);
  EXPECT_FLOAT_EQ(a.z, -1.0f);
  EXPECT_FLOAT_EQ(b.y, 64.0f / 127.0f);
  EXPECT_EQ(a.w, 0.0f);

  const FxTrailVertex shape[2] = {{1.0f, 0.0f, {}, 0.25f}, {0.0f, 1.0f, {}, 0.75f}};
  const FxTrailDefinition definition{0, 100, 100, 2, shape, 0, nullptr};
  FxTrailSection s{};
  s.definition = &definition;
  s.position = vector4(10.0f, 0.0f, 0.0f, 0.0f);
  s.axis_a = vector4(1.0f, 0.0f, 0.0f, 0.0f);
  s.axis_b = vector4(0.0f, 1.0f, 0.0f, 0.0f);
  s.rotation = 1.5707964f;  // a quarter turn: P along B, Q along A
  s.width = 2.0f;
  s.height = 3.0f;
  s.u = 0.5f;
  s.v_offset = 1.0f;
  s.v_scale = 2.0f;
  s.colour = 0x11223344u;
  efx_vertex out[2];
  efx_trail_section(s, out);
  // Vertex 0: position + 1 x P = + (0, 2, 0); vertex 1: position - 1 x Q = - (3, 0, 0).
  EXPECT_NEAR(out[0].position[0], 10.0f, 1e-5f);
  EXPECT_NEAR(out[0].position[1], 2.0f, 1e-5f);
  EXPECT_NEAR(out[1].position[0], 7.0f, 1e-5f);
  EXPECT_NEAR(out[1].position[1], 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(out[0].v, 1.5f);
  EXPECT_FLOAT_EQ(out[1].v, 2.5f);
  EXPECT_EQ(out[1].u, 0.5f);
  EXPECT_EQ(out[1].colour, 0x11223344u);
}

}  // namespace
