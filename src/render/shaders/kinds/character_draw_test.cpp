#include "render/shaders/kinds/character_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/shaders/kinds/kind_body_test_support.h"

namespace {

using kind_body_test_support::kind_item;
constexpr uint32_t rs_alpha_blend = 27;
constexpr const char* kind_names[] = {"qn_phatquellan", "qn_phatchar", "qn_phatcharnormal"};
constexpr int channel_words[] = {16, 17, 16};

struct character_body_test : kind_body_test_support::kind_body_test {
  kind_item& item(character_kind kind) {
    return kind_body_test::item(
        kind_names[static_cast<int>(kind)], [kind](qn_kind_node& n) { character_draw(kind, n); },
        channel_words[static_cast<int>(kind)]);
  }
};

// One upload of each block, at the kind's row counts, then the bone palette
// (at most 64 bones), then the draw. More than 64 bones is reported.
TEST_F(character_body_test, blocks_then_bones_then_draw) {
  const struct {
    character_kind kind;
    uint32_t bones;
    const char* ps;
    const char* vs;
    const char* palette;
  } rows[] = {
      {character_kind::quellan, 3, "ps 0, 57", "vs 0, 235", "vs 0, 9"},
      {character_kind::phatchar, 64, "ps 0, 60", "vs 0, 233", "vs 0, 192"},
      {character_kind::phatcharnormal, 65, "ps 0, 56", "vs 0, 233", "vs 0, 192"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(kind_names[static_cast<int>(r.kind)]);
    with_bones(r.bones);
    kind_item& i = item(r.kind);
    debug_capture log;
    draw(i);
    const std::vector<std::string> calls = upload_calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], r.ps);
    EXPECT_EQ(calls[1], r.vs);
    EXPECT_EQ(calls[2], r.palette);
    EXPECT_EQ(calls[3], "draw");
    EXPECT_EQ(log.contains("65 bones"), r.bones > 64) << log.text();
  }
}

// A translucent section below 1/255 of opacity is not drawn; at 0.004 it
// blends with translucentFlag 1; opaque, it draws unblended.
TEST_F(character_body_test, translucent_cut_off) {
  const struct {
    float offset;
    uint8_t translucent;
    size_t draws;
    uint32_t blend;
  } rows[] = {{0.002f, 1, 0, 0}, {0.003f, 1, 1, 1}, {0.002f, 0, 1, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.offset);
    kind_item& i = item(character_kind::quellan);
    i.material.set_float(18, 0.001f);  // opacity scale
    i.material.set_float(19, r.offset);
    i.node.translucent = r.translucent;
    nglStateCache.render_states[rs_alpha_blend] = 1;
    draw(i);
    ASSERT_EQ(draws().size(), r.draws);
    if (r.draws == 0) continue;
    EXPECT_EQ(nglStateCache.render_states[rs_alpha_blend], r.blend);
    const d3d9_draw_snapshot& d = draws()[0];
    EXPECT_EQ(row(*d.ps_constants, register_of(d.pixel_shader.get(), "translucentFlag")).x, float(r.translucent));
  }
}

// The flip book steps in whole frames of scene time: 1.3 s and 1.37 s fall
// in the same frame.
TEST_F(character_body_test, flip_book_steps_with_scene_time) {
  for (float t : {1.3f, 1.37f}) {
    SCOPED_TRACE(t);
    scene.scene_time = t;
    kind_item& i = item(character_kind::phatcharnormal);
    i.material.set_float(34, 1.0f), i.material.set_float(35, 1.0f);
    i.material.set_float(38, 2.0f), i.material.set_float(40, 4.0f);
    draw(i);
    ASSERT_EQ(draws().size(), 1u);
    const d3d9_draw_snapshot& d = draws()[0];
    expect_vector(row(*d.vs_constants, 225), vector4(0.25f, 1.0f, 2.5f, 0.0f), "UVScaleOffset");
  }
}

// A tint of 100 is not above 100: the colour matrix stands (the instance's
// tint has scaled the state's columns, then the environment's matrix
// follows). Above, the tint is an absolute scale whatever the state's and
// environment's matrices.
TEST_F(character_body_test, tint_above_100_is_an_absolute_scale) {
  const struct {
    vector4 tint;
    vector4 rows[4];
  } cases[] = {
      {{100, 80, 50, 0}, {{50, 0, 0, 0}, {0, 80, 0, 0}, {0, 0, 50, 0}, {0, 0.25f, 0, 1}}},
      {{500, 250, 1000, 0}, {{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tint.x);
    kind_item& i = item(character_kind::quellan);
    set_tint(i, c.tint);
    draw(i);
    ASSERT_EQ(draws().size(), 1u);
    for (int r = 0; r < 4; ++r) expect_vector(row(*draws()[0].ps_constants, 29 + r), c.rows[r], "colorMatrix");
  }
}

// qn_phatchar's relief rows from its height texture; a missing record takes
// the default texture's size, an empty side gives 0 and is reported once.
TEST_F(character_body_test, relief_rows_from_the_height_texture) {
  nglTexture* height = nglCreateTexture(0, D3DFMT_A8R8G8B8, 256, 128, 1, 1);
  ASSERT_NE(height, nullptr);
  kind_item& i = item(character_kind::phatchar);
  i.material.set_float(44, 0.5f);  // height scale
  i.material.set_float(45, 4.0f);  // micro tiling
  i.material.set_float(47, 2.0f);  // normal factor
  i.material.set_pointer(33, height);
  draw(i);
  ASSERT_EQ(draws().size(), 1u);
  const d3d9_constant_image& p = *draws()[0].ps_constants;
  expect_vector(row(p, 56), vector4(4.0f, 0, 0, 0), "micro");
  expect_vector(row(p, 57), vector4(0.25f, 0, 0, 0), "invmicro");
  expect_vector(row(p, 58), vector4(0.00390625f, 0.0078125f, 0, 0), "heightSamplerInvSize");
  expect_vector(row(p, 59), vector4(512, 256, 1, 0), "normaladjuster");

  height->width = 0;
  debug_capture log;
  draw(i);
  draw(i);
  expect_vector(row(*draws()[0].ps_constants, 58), vector4(0, 0.0078125f, 0, 0), "empty width");
  EXPECT_EQ(log.messages(), 1u) << log.text();
  height->width = 256;

  i.material.set_pointer(33, nullptr);
  i.material.set_float(45, 0.0f);
  draw(i);
  const nglTexture* fallback = ngl_default_texture;
  ASSERT_NE(fallback, nullptr);
  const d3d9_constant_image& q = *draws()[0].ps_constants;
  expect_vector(row(q, 58), vector4(1.0f / fallback->width, 1.0f / fallback->height, 0, 0), "default size");
  expect_vector(row(q, 57), vector4(0, 0, 0, 0), "no tiling, no micro");
  nglDestroyTexture(height);
}

// Stage 0 carries "nglblack" without a horizon map; an instance without its
// environment is lit by the scene's, and says so.
TEST_F(character_body_test, defaults_for_a_missing_horizon_map_and_environment) {
  kind_item& i = item(character_kind::quellan);
  draw(i);
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_EQ(draws()[0].textures[0], ngl_builtin_texture(1)->d3d_texture);
  put_instance_environment(i.instance_data, nullptr);
  debug_capture log;
  draw(i);
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_FLOAT_EQ(row(*draws()[0].ps_constants, 47).x, 0.5f) << "the scene's exposure";
}

// The dispatch: a node made by the kind's shader draws through the body.
TEST_F(character_body_test, the_kinds_nodes_draw_through_the_body) {
  kind_item& i = item(character_kind::phatchar);
  nglShader* s = nglFindShader(ngl_shader_registry, named_hash("qn_phatchar"));
  ASSERT_NE(s, nullptr);
  s->create_node(&i.instance, section, i.material.material());
  nglRenderNode* made = scene.opaque.head;
  ASSERT_NE(made, nullptr);
  d3d9_control_clear_log();
  ngliRenderList(made, "character test");
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_EQ(upload_calls()[0], "ps 0, 60");
}

}  // namespace
