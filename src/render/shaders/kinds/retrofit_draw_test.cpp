// qn_retrofit's body: the environment map by the time of day, the colour
// record through the draw's colour matrix, the four maps (the default for a
// missing one), the first cascade with no test, the cross-fade and depth
// bias of the flags word; and its parameter resource loaded in place.
#include "render/shaders/kinds/retrofit_draw.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/render_data/materials/cowbell_writer.h"
#include "fixtures/render_data/materials/material_param_writer.h"
#include "fixtures/support/debug_capture.h"
#include "render/render_game_services.h"
#include "render/materials/animation_resources.h"
#include "render/materials/cowbell_phat.h"
#include "render/materials/nodes/cowbell_colour_nodes.h"
#include "render/ngl/shaders/qn_material_words.h"
#include "render/shaders/fillers/texture_binders.h"
#include "render/shaders/kinds/kind_body_test_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/packs/pack_test_support.h"

namespace {

using kind_body_test_support::kind_item;
constexpr uint32_t rs_alpha_blend = 27, rs_separate_alpha = 206, rs_depth_bias = 195, rs_slope_bias = 175;

// 21600 s is a quarter of a day exactly: still night; the day runs strictly
// between a quarter and three quarters, whatever the whole days before.
TEST(retrofit_environment_slot, the_day_lies_strictly_between_a_quarter_and_three_quarters) {
  const struct {
    float time;
    int slot;
  } rows[] = {{0.0f, 1},      {21600.0f, 1},  {21601.0f, 0},  {43200.0f, 0}, {64799.0f, 0},
              {64800.0f, 1},  {108000.0f, 1}, {108001.0f, 0}, {86399.0f, 1}, {-43200.0f, 0}};
  for (const auto& r : rows) EXPECT_EQ(retrofit_environment_slot(r.time), r.slot) << r.time;
}

float game_time_now = 0.0f;

struct retrofit_draw_test : kind_body_test_support::kind_body_test {
  std::vector<nglTexture*> maps;  // diffuse, shininess, normal, grunge; then the day and night cubes
  nglTexture* shadow_depth = nullptr;
  nglTexture* saved_depth = nullptr;
  material_animation_context state;
  // Red doubled, then the offset (0.1, 0.2, 0.3).
  float record[12] = {2, 0, 0, 0, 1, 0, 0, 0, 1, 0.1f, 0.2f, 0.3f};
  scoped_install<render_game_services> clock{render_game, {[] { return game_time_now; }, nullptr}};

  void SetUp() override {
    kind_body_test::SetUp();
    if (HasFatalFailure()) return;
    for (int m = 0; m < 6; ++m) {
      maps.push_back(nglCreateTexture(0, D3DFMT_A8R8G8B8, 16, 16, 1, 1));
      ASSERT_NE(maps.back(), nullptr);
    }
    saved_depth = g_shadow_targets.depth[0];
    shadow_depth = nglCreateTexture(0, D3DFMT_A8R8G8B8, 32, 32, 1, 1);
    g_shadow_targets.depth[0] = shadow_depth;
    shadow_matrices[0].set_identity();
    shadow_matrices[0].m[3][0] = 7.0f;
    game_time_now = 0.0f;
  }
  void TearDown() override {
    retrofit_environment_maps[0] = retrofit_environment_maps[1] = nullptr;
    g_shadow_targets.depth[0] = saved_depth;
    shadow_matrices[0].set_identity();
    if (shadow_depth != nullptr) nglDestroyTexture(shadow_depth);
    for (nglTexture* t : maps)
      if (t != nullptr) nglDestroyTexture(t);
    kind_body_test::TearDown();
  }
  // A node as the kind's creation leaves it: the pass-through state and the
  // colour record.
  kind_item& retrofit() {
    kind_item& i = item("qn_retrofit", [](qn_kind_node& n) { retrofit_draw(n); }, -1);
    for (int m = 0; m < 4; ++m) i.material.set_pointer(retrofit_words::diffuse + m, maps[m]);
    state.init(&i.instance, section);
    state.texture_vectors[0] = state.texture_vectors[2] = {1, 1, 1, 1};
    state.texture_vectors[1] = state.texture_vectors[3] = {0, 0, 0, 0};
    i.node.context = &state;
    i.node.palette_entry = record;
    return i;
  }
  static IDirect3DBaseTexture9* d3d(const nglTexture* t) { return t != nullptr ? t->d3d_texture : nullptr; }
};

// Nothing fills the slots, so every time of day binds the default texture;
// once filled, the time picks the day's or the night's.
TEST_F(retrofit_draw_test, the_environment_map_follows_the_time_of_day) {
  kind_item& i = retrofit();
  ASSERT_NE(ngl_default_texture, nullptr);
  for (float t : {21600.0f, 21601.0f}) {
    game_time_now = t;
    draw(i);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].textures[3], d3d(ngl_default_texture)) << t;
  }
  retrofit_environment_maps[0] = maps[4];
  retrofit_environment_maps[1] = maps[5];
  const struct {
    float time;
    nglTexture* map;
  } rows[] = {{21600.0f, maps[5]}, {21601.0f, maps[4]}, {64800.0f, maps[5]}, {108000.0f, maps[5]},
              {108001.0f, maps[4]}};
  for (const auto& r : rows) {
    game_time_now = r.time;
    draw(i);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].textures[3], d3d(r.map)) << r.time;
    EXPECT_EQ(nglStateCache.sampler_states[3][D3DSAMP_ADDRESSU], uint32_t{D3DTADDRESS_CLAMP});
  }
}

// colorMatrix = the record x (the state's colour matrix x the
// environment's): red halved by the environment after the record doubles
// it, the offset row through the environment's, which adds 0.25 to green.
// The maps bind at 4-7 in the order diffuse, shininess, grunge, normal;
// the first cascade at stage 1, with its matrix though the section lies in
// neither cascade.
TEST_F(retrofit_draw_test, the_record_maps_and_cascade_reach_their_registers) {
  kind_item& i = retrofit();
  draw(i);
  ASSERT_EQ(draws().size(), 1u);
  const d3d9_draw_snapshot& d = draws()[0];
  EXPECT_EQ(d.pixel_shader->program_id, d3d9_control_shader_program(ngl_kind_shader_handles("qn_retrofit").pixel[0]));
  EXPECT_EQ(upload_calls(), (std::vector<std::string>{"vs 0, 34", "ps 0, 38", "draw"}));
  expect_vector(constant(d, "colorMatrix", true, 0), {1, 0, 0, 0}, "red");
  expect_vector(constant(d, "colorMatrix", true, 3), {0.05f, 0.45f, 0.3f, 1}, "offset");
  expect_vector(constant(d, "translucentFlag"), {0, 0, 0, 0}, "translucentFlag");
  expect_vector(constant(d, "fresnel"), {-1, -1, 1, 1}, "fresnel");
  expect_vector(constant(d, "exposure"), {1.75f, 0, 0, 0}, "exposure");
  expect_vector(constant(d, "shadow_distance"), {15.0f, 114.8f, 0, 0}, "shadow_distance");
  expect_vector(constant(d, "VertTrans", false), {1, 2, 3, 0.001f}, "VertTrans");
  const int stage_of[4] = {4, 5, 7, 6};  // diffuse, shininess, normal, grunge
  for (int m = 0; m < 4; ++m) EXPECT_EQ(d.textures[stage_of[m]], d3d(maps[m])) << m;
  EXPECT_EQ(d.textures[1], d3d(shadow_depth));
  kind_images::qn_retrofit_vs want{};
  shadow_put_cascade0_matrix_vs16(want, placement());
  for (int r = 0; r < 4; ++r)
    expect_vector(constant(d, "lightWorldViewProj", false, r), want.slot[16 + r], "lightWorldViewProj");
}

// A missing map binds the default texture, not what the stage held.
TEST_F(retrofit_draw_test, a_missing_map_binds_the_default_texture) {
  for (int missing = 0; missing < 4; ++missing) {
    SCOPED_TRACE(missing);
    kind_item& i = retrofit();
    i.material.set_pointer(retrofit_words::diffuse + missing, nullptr);
    const uint32_t stage = missing == 2 ? 7 : missing == 3 ? 6 : 4 + missing;
    nglSetTexture(stage, maps[5]);
    debug_capture log;
    draw(i);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].textures[stage], d3d(ngl_default_texture));
  }
}

// 0x815: list class 5, bias level 1, cross-fade level 8; 0x20: bias level
// 2, no fade. The bias and the blend are undone after the draw.
TEST_F(retrofit_draw_test, the_flags_word_sets_cross_fade_blend_and_bias) {
  const struct {
    uint32_t flags;
    float fade;
    uint32_t separate;
    float bias;
  } rows[] = {{0x815, 0.03125f, 1, 9.536752259009518e-07f}, {0x20, 1.0f, 0, 2.0f * 9.536752259009518e-07f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.flags);
    kind_item& i = retrofit();
    i.instance.draw_kind = r.flags;
    nglStateCache.render_states[rs_separate_alpha] = 0;
    draw(i);
    ASSERT_EQ(draws().size(), 1u);
    expect_vector(constant(draws()[0], "lodcrossfade_control", false), {0, r.fade, 0, 0}, "lodcrossfade_control");
    EXPECT_EQ(state_at_draw(rs_separate_alpha, 0), r.separate);
    EXPECT_EQ(state_at_draw(rs_alpha_blend, 0), r.separate);
    EXPECT_EQ(state_at_draw(rs_depth_bias, 0), std::bit_cast<uint32_t>(r.bias));
    EXPECT_EQ(state_at_draw(rs_slope_bias, 0), 0u);
    EXPECT_EQ(nglStateCache.render_states[rs_depth_bias], 0u);
    EXPECT_EQ(nglStateCache.render_states[rs_alpha_blend], 0u);
  }
}

TEST_F(retrofit_draw_test, a_node_without_its_record_is_not_drawn) {
  kind_item& i = retrofit();
  i.node.palette_entry = nullptr;
  debug_capture log;
  draw(i);
  EXPECT_TRUE(draws().empty());
}

uint32_t h(const char* name) { return compute_string_hash(name); }

// The writer against the record written by hand.
TEST(QNRetrofitParamImage, MatchesTheHandWrittenRecord) {
  const std::vector<uint8_t> image = qnretrofitparam_writer(h("grades"));
  ASSERT_GE(image.size(), 32u);
  uint32_t words[4];
  std::memcpy(words, image.data() + 16, 16);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], h("grades"));
  EXPECT_EQ(words[3], 0u);
}

cowbell_colour_matrix scaled(float k) { return cowbell_colour_matrix{{{k, 0, 0}, {0, k, 0}, {0, 0, k}, {0, 0, 0}}}; }

class RetrofitParamResource : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    bind_material_animation_mash_classes();
    register_mash_classes();
    install_material_animation_resource_handlers();
    install_retrofit_param_resource_handler();
  }
};

// Loaded after its colour table, the parameter record holds the table
// where the node creation reads it: the table (word 3), whose count is its
// word 5 and whose records its word 6 points to. A table that is not loaded
// leaves the reference empty.
TEST_F(RetrofitParamResource, ResolvesItsColourTableWhereTheNodeCreationReadsIt) {
  pack_writer w;
  w.add("grades", 45, adjustment_library_writer({scaled(2.0f), scaled(0.5f), scaled(3.0f)}));
  w.add("facade", 52, qnretrofitparam_writer(h("grades")));
  w.add("orphan", 52, qnretrofitparam_writer(h("missing")));
  stream_in_pack(w);
  auto* grades = find_loaded<AdjustmentLayersLibrary>("grades", 45);
  auto* facade = find_loaded<QNRetrofitParam>("facade", 52);
  auto* orphan = find_loaded<QNRetrofitParam>("orphan", 52);
  ASSERT_TRUE(grades && facade && orphan) << capture_.text();
  EXPECT_EQ(facade->first, h("facade"));
  const auto* param = reinterpret_cast<const uint32_t*>(facade);
  const auto* table = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(param[qn_words::retrofit::param_palette]));
  ASSERT_EQ(static_cast<const void*>(table), static_cast<const void*>(grades));
  EXPECT_EQ(table[qn_words::retrofit::table_count], 3u);
  const auto* records = reinterpret_cast<const float*>(static_cast<uintptr_t>(table[qn_words::retrofit::table_data]));
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records[12 * 1 + 4], 0.5f) << "record 1's green";
  EXPECT_EQ(orphan->library.target, nullptr);
  stream_out_packs();
}

}  // namespace
