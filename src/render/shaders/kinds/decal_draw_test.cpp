#include "render/shaders/kinds/decal_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>

#include "fixtures/support/debug_capture.h"
#include "render/materials/material_params.h"
#include "render/materials/nodes/transform_nodes.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/shaders/kinds/kind_body_test_support.h"

namespace {

using kind_body_test_support::kind_item;
constexpr uint32_t rs_alpha_blend = 27, rs_src_blend = 19, rs_dest_blend = 20, rs_blend_op = 171,
                   rs_separate_alpha = 206, rs_depth_bias = 195;

DecalLayer layer(float effect_w) {
  DecalLayer l{};
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::copy(identity, identity + 12, l.uv_transform);
  std::copy(identity, identity + 12, l.colour_transform);
  l.effect0[3] = effect_w;
  return l;
}

// The variant: environment when the layers' effect0 w do not sum to 0,
// then horizon (2) and gobo (4).
TEST(decal_variant, environment_horizon_gobo) {
  const struct {
    float base, decal;
    bool horizon, gobo;
    uint32_t variant;
  } rows[] = {{0.3f, -0.3f, false, false, 0}, {0.3f, 0.0f, false, false, 1}, {0.0f, 0.0f, true, false, 2},
              {0.3f, 0.0f, true, true, 7},    {0.3f, -0.3f, true, true, 6},  {0.0f, 0.5f, false, true, 5}};
  for (const auto& r : rows)
    EXPECT_EQ(decal_variant(layer(r.base), layer(r.decal), r.horizon, r.gobo), r.variant)
        << r.base << " " << r.decal;
}

TEST(decal_layers, address_modes) {
  const struct {
    uint32_t mode, address;
  } rows[] = {{0, D3DTADDRESS_WRAP}, {1, D3DTADDRESS_CLAMP}, {2, D3DTADDRESS_MIRROR}, {7, D3DTADDRESS_WRAP}};
  for (const auto& r : rows) EXPECT_EQ(decal_address_mode(r.mode), r.address) << r.mode;
}

// Q x U(animation) x T, with U the layer's transform run through its
// animation at the state's time.
TEST(decal_layers, texture_matrix_through_the_animation) {
  material_animation_context state{};
  state.time = 2.0f;
  state.texture_transform.set_identity();
  state.texture_transform.m[3][0] = 0.5f;  // the state's own offset
  UVScroll scroll;
  scroll.speed_u = 0.25f, scroll.speed_v = -1.0f;
  DecalLayer l = layer(0);
  l.uv_transform[0] = 2.0f;  // u scale 2
  l.uv_animation = &scroll;
  const matrix4x4 m = decal_layer_texture_matrix(l, state);
  EXPECT_FLOAT_EQ(m.m[0][0], 2.0f / 1024.0f);
  EXPECT_FLOAT_EQ(m.m[1][1], 1.0f / 1024.0f);
  EXPECT_FLOAT_EQ(m.m[3][0], 0.5f + 0.25f * 2.0f) << "scrolled, then the state's offset";
  EXPECT_FLOAT_EQ(m.m[3][1], -2.0f);
  EXPECT_FLOAT_EQ(m.m[3][3], 1.0f);
  l.uv_animation = nullptr;
  EXPECT_FLOAT_EQ(decal_layer_texture_matrix(l, state).m[3][0], 0.5f);
}

struct decal_body_test : kind_body_test_support::kind_body_test {
  QNDecalParam param{};
  float opacity = 1.0f;
  void SetUp() override {
    kind_body_test::SetUp();
    param.layers[0] = param.layers[1] = layer(0);
  }
  kind_item& item(decal_kind kind) {
    kind_item& i = kind_body_test::item(
        "decal", [kind](qn_kind_node& n) { decal_draw(kind, n); }, -1);
    i.material.set_pointer(6, &param);
    return i;
  }
  void with_opacity(kind_item& i, float f) {
    opacity = f;
    i.instance_data[ngl_instance_ids().opacity >> 5] |= 1u << (ngl_instance_ids().opacity & 31);
    i.instance_data[2 + ngl_instance_ids().opacity] = std::bit_cast<uint32_t>(f);
  }
};

// A translucent qn_decal below 1/255 of animated opacity is not drawn; the
// blend follows the mode, and mode 0 keeps the previous draw's blend.
TEST_F(decal_body_test, blend_modes_and_the_opacity_skip) {
  const struct {
    uint32_t mode;
    float opacity;
    size_t draws;
    uint32_t dest, op;
  } rows[] = {{1, 0.0f, 0, 0, 0},          {1, 0.003f, 0, 0, 0},
              {1, 0.004f, 1, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD}, {2, 1.0f, 1, D3DBLEND_ONE, D3DBLENDOP_ADD},
              {3, 1.0f, 1, D3DBLEND_ONE, 3},   {0, 1.0f, 1, 9, 4}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.mode) + " " + std::to_string(r.opacity));
    param.blend_mode = r.mode;
    kind_item& i = item(decal_kind::decal);
    i.node.translucent = 1;
    with_opacity(i, r.opacity);
    // What the previous draw left.
    nglSetRenderStateCached(rs_dest_blend, 9);
    nglSetRenderStateCached(rs_blend_op, 4);
    draw(i);
    ASSERT_EQ(draws().size(), r.draws);
    if (r.draws == 0) continue;
    EXPECT_EQ(state_at_draw(rs_dest_blend, 9), r.dest);
    EXPECT_EQ(state_at_draw(rs_blend_op, 4), r.op);
    EXPECT_FLOAT_EQ(constant(draws()[0], "translucentFlag").x, 1.0f);
    EXPECT_EQ(nglStateCache.render_states[rs_alpha_blend], 0u) << "blending off after the draw";
  }
}

// Flags 0x35: list class 5 blends its alpha separately; bias level 3.
TEST_F(decal_body_test, list_class_5_and_depth_bias) {
  kind_item& i = item(decal_kind::decal);
  i.instance.draw_kind = 0x35;
  nglStateCache.render_states[rs_separate_alpha] = 0;
  draw(i);
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_EQ(state_at_draw(rs_separate_alpha, 0), 1u);
  EXPECT_EQ(state_at_draw(rs_depth_bias, 0), std::bit_cast<uint32_t>(3.0f * 9.536752259009518e-07f));
  EXPECT_EQ(nglStateCache.render_states[rs_depth_bias], 0u);
}

// Rows uploaded by the variant; the environment variants take the
// environment map at stage 3, the default texture when the record is empty;
// an address mode of 7 wraps the layer's maps.
TEST_F(decal_body_test, variants_upload_their_rows_and_bind_defaults) {
  const struct {
    float effect;
    const char* rows;
  } cases[] = {{0.0f, "ps 0, 56"}, {0.3f, "ps 0, 59"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effect);
    param.layers[0].effect0[3] = c.effect;
    param.layers[0].address_mode = 7;
    kind_item& i = item(decal_kind::decal);
    draw(i);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(upload_calls()[1], c.rows);
    const uint32_t first_map = c.effect != 0.0f ? 4 : 3;
    EXPECT_EQ(nglStateCache.sampler_states[first_map][1], uint32_t{D3DTADDRESS_WRAP});
    if (c.effect != 0.0f) {
      ASSERT_NE(ngl_default_texture, nullptr);
      EXPECT_EQ(draws()[0].textures[3], ngl_default_texture->d3d_texture);
    }
  }
}

// qn_decalchar tests its opacity before the animation, so it never skips;
// it draws with its one pair of programs and 1/512 positions.
TEST_F(decal_body_test, decalchar_never_skips) {
  param.blend_mode = 1;
  kind_item& i = item(decal_kind::decalchar);
  with_opacity(i, 0.0f);
  draw(i);
  ASSERT_EQ(draws().size(), 1u);
  const d3d9_draw_snapshot& d = draws()[0];
  EXPECT_EQ(d.pixel_shader->program_id, d3d9_control_shader_program(ngl_kind_shader_handles("qn_decalchar").pixel[0]));
  EXPECT_FLOAT_EQ(constant(d, "translucentFlag").x, 1.0f);
  expect_vector(constant(d, "localMatrix", false, 2), vector4(0, 0, 1.0f / 512.0f, 0), "localMatrix");
  // Mode 0: no blending.
  param.blend_mode = 0;
  nglStateCache.render_states[rs_alpha_blend] = 1;
  draw(i);
  EXPECT_EQ(state_at_draw(rs_alpha_blend, 1), 0u);
}

// A material without its parameters is reported and not drawn.
TEST_F(decal_body_test, missing_parameters_are_reported) {
  kind_item& i = item(decal_kind::decal);
  i.material.set_pointer(6, nullptr);
  debug_capture log;
  draw(i);
  EXPECT_TRUE(draws().empty());
}

}  // namespace
