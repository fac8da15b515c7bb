#include "render/shaders/kinds/palette_draw.h"

#include <gtest/gtest.h>

#include "fixtures/support/debug_capture.h"
#include "render/materials/material_params.h"
#include "render/materials/nodes/cowbell_node.h"
#include "render/materials/nodes/cowbell_steering.h"
#include "render/shaders/kinds/kind_body_test_support.h"

namespace {

using kind_body_test_support::kind_item;

// The digit a selector names and the row it gives: a variation whose
// digits are, from the lowest, 8, 7, 6, 5, 4, 3, 2, 1.
TEST(palette_rows, digits_and_rows) {
  const struct {
    uint32_t variation, selector, width;
    uint32_t digit;
    int32_t row;
  } rows[] = {
      {0x12345678u, 2, 16, 6, 6},  // eight palette rows
      {0x12345678u, 2, 8, 6, 2},   // four
      {0x12345678u, 7, 16, 1, 1},
      {0x12345678u, 8, 16, 8, 0},  // selector 8 is selector 0
      {0x12345678u, 0, 1, 8, 8},   // a palette narrower than 2 leaves the digit
      {0x80000000u, 7, 16, 8, 0},  // the arithmetic shift keeps the digit
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.selector);
    EXPECT_EQ(palette_digit(r.variation, r.selector), r.digit);
    EXPECT_EQ(palette_row(r.digit, r.width), r.row);
  }
  // The remainder is signed: an animation's -3 stays -3.
  EXPECT_EQ(palette_row(static_cast<uint32_t>(-3), 16), -3);
  EXPECT_EQ(palette_row(13, 16), 5);
}

struct palette_body_test : kind_body_test_support::kind_body_test {
  nglTexture* index_texture = nullptr;
  nglTexture* palette_texture = nullptr;
  PhatPalette palette{};

  void SetUp() override {
    kind_body_test::SetUp();
    if (HasFatalFailure()) return;
    index_texture = nglCreateTexture(0, D3DFMT_A8R8G8B8, 4, 4, 1, 1);
    palette_texture = nglCreateTexture(0, D3DFMT_A8R8G8B8, 16, 256, 1, 1);
    ASSERT_NE(index_texture, nullptr);
    ASSERT_NE(palette_texture, nullptr);
    palette.index.texture = index_texture;
    palette.palette.texture = palette_texture;
    palette.palette.size_class = texture_size_class(16, 256);
  }
  void TearDown() override {
    if (index_texture != nullptr) nglDestroyTexture(index_texture);
    if (palette_texture != nullptr) nglDestroyTexture(palette_texture);
    kind_body_test::TearDown();
  }
  kind_item& item(palette_kind kind) {
    const bool b = kind == palette_kind::palette_normal;
    kind_item& i = kind_body_test::item(
        "palette", [kind](qn_kind_node& n) { palette_draw(kind, n); }, b ? 29 : 30);
    i.material.set_pointer(10, &palette);
    return i;
  }
};

// A CowbellVariation of the material's animation that sets the copy to 5
// makes the row 5 whatever the instance's variation.
TEST_F(palette_body_test, the_animation_chooses_the_row) {
  CowbellVariation choose;
  choose.target = cowbell_target_variation_copy;
  choose.value = 5;
  CowbellFile file{0, &choose, 0};
  for (uint32_t variation : {0u, 3u}) {
    SCOPED_TRACE(variation);
    kind_item& i = item(palette_kind::palette);
    i.material.set_pointer(5, &file);
    set_param(i, cowbell_instance_params().variation, reinterpret_cast<const void*>(uintptr_t{variation}));
    draw(i);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_FLOAT_EQ(constant(draws()[0], "palette_u0").x, 10.5f / 16.0f);
  }
}

// VertTrans: thousandths below radius 32, hundredths from 32.
TEST_F(palette_body_test, vert_trans_steps_by_radius) {
  for (float radius : {20.0f, 32.0f}) {
    SCOPED_TRACE(radius);
    kind_item& i = item(palette_kind::palette_normal);
    i.mesh.sphere.w = radius;
    draw(i);
    ASSERT_EQ(draws().size(), 1u);
    expect_vector(constant(draws()[0], "VertTrans", false), vector4(1, 2, 3, radius < 32.0f ? 0.001f : 0.01f),
                  "VertTrans");
  }
}

// A translucent section below 1/255 of opacity is not drawn, whatever its
// palette holds; at 0.004 it blends.
TEST_F(palette_body_test, translucent_cut_off) {
  for (float offset : {0.002f, 0.003f}) {
    SCOPED_TRACE(offset);
    kind_item& i = item(palette_kind::palettechar);
    i.material.set_float(32, 0.001f);
    i.material.set_float(33, offset);
    i.node.translucent = 1;
    draw(i);
    ASSERT_EQ(draws().size(), offset > 0.0025f ? 1u : 0u);
    if (!draws().empty()) {
      EXPECT_FLOAT_EQ(constant(draws()[0], "translucentFlag").x, 1.0f);
    }
  }
}

// The static kinds copy the ambient ramps as gathered; the skinned kinds
// pass them through the environment's sky colour matrix.
TEST_F(palette_body_test, static_and_skinned_colour_paths) {
  for (vector4& c : own_env.ambient_lo) c = {0.4f, 0.6f, 0.8f, 0};
  for (vector4& c : own_env.ambient_hi) c = {0.4f, 0.6f, 0.8f, 0};
  own_env.ambient_colour_matrix.m[0][0] = own_env.ambient_colour_matrix.m[1][1] =
      own_env.ambient_colour_matrix.m[2][2] = 0.5f;
  kind_item& flat = item(palette_kind::palette);
  draw(flat);
  ASSERT_EQ(draws().size(), 1u);
  const vector4 copied = constant(draws()[0], "ambient_color_lo", false);
  kind_item& skinned = item(palette_kind::palettecharnormal);
  draw(skinned);
  ASSERT_EQ(draws().size(), 1u);
  const vector4 graded = constant(draws()[0], "ambient_color_lo", false);
  EXPECT_GT(copied.x, 0.0f);
  EXPECT_FLOAT_EQ(graded.x, copied.x * 0.5f);
  EXPECT_FLOAT_EQ(graded.z, copied.z * 0.5f);
}

// Bad inputs: no palette is reported and not drawn; an index texture of
// width 0 gives texel_size 0 there, reported once for the material.
TEST_F(palette_body_test, bad_palettes_are_reported) {
  kind_item& i = item(palette_kind::palette);
  index_texture->width = 0;
  debug_capture log;
  draw(i);
  draw(i);
  ASSERT_EQ(draws().size(), 1u);
  expect_vector(constant(draws()[0], "texel_size"), vector4(0, 0.25f, 0, 0), "texel_size");
  EXPECT_EQ(log.messages(), 1u) << log.text();
  index_texture->width = 4;
  i.material.set_pointer(10, nullptr);
  draw(i);
  EXPECT_TRUE(draws().empty());
  EXPECT_TRUE(log.contains("without its palette")) << log.text();
}

}  // namespace
