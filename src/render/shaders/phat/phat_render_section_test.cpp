#include "render/shaders/phat/phat_render_section.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "render/city/passes/shadows.h"
#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context.h"
#include "render/ngl/device/ngl_state_cache_test_support.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/shaders/qn_material_words.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/constant_coverage_test_support.h"

namespace {

namespace w = qn_words::phat;
constexpr uint32_t dxt5 = 0x35545844u;

// The variant the lighting flags select, worked out from the keys' blocks
// of three shadow counts: without horizon 2 lights (0) or 4 (6), +3 with a
// gobo; with horizon no lights (12) or 4 (15), +3 with a gobo; and 0 for the
// codes no variant covers.
int expected_variant(int h, int n, int b, int s) {
  if (n > 4 || s > 2) return 0;
  if (h == 0) return (n <= 2 ? 0 : 6) + 3 * b + s;
  if (n == 0) return b ? 0 : 12 + s;
  return 15 + 3 * b + s;
}

TEST(phat_variant_index, every_code_selects_the_smallest_variant_that_holds_its_lights) {
  phat_build_variant_index();
  EXPECT_EQ(phat_variant_index_built, 1);
  for (int code = 0; code < phat_variant_index_size; ++code) {
    const int h = code & 1, n = (code >> 1) & 7, b = (code >> 4) & 1, s = (code >> 5) & 3;
    EXPECT_EQ(phat_variant_index[code], expected_variant(h, n, b, s)) << h << n << b << s;
  }
  // Pinned: light capacity without horizon is 2 up to two lights, 4 for
  // three or four, so the 2-light gobo variants 3-5 are reachable.
  const struct {
    phat_variant_flags flags;
    int variant;
  } pinned[] = {
      {{0, 1, 0, 0}, 0}, {{0, 2, 1, 1}, 4}, {{0, 3, 0, 0}, 6},  {{0, 4, 1, 2}, 11}, {{1, 0, 0, 2}, 14},
      {{1, 1, 0, 0}, 15}, {{1, 0, 1, 0}, 0}, {{0, 6, 0, 0}, 0}, {{0, 2, 0, 3}, 0},
  };
  for (const auto& p : pinned)
    EXPECT_EQ(phat_variant_index[phat_variant_code(p.flags)], p.variant)
        << int(p.flags.horizon) << int(p.flags.light_count) << int(p.flags.gobo) << int(p.flags.shadow_maps);
}

// One draw's inputs: the lighting, context and material words, with real
// device textures behind the channel textures.
struct phat_draw_test : ngl_state_cache_device_test {
  object_lighting lighting;
  material_animation_context context{};
  uint32_t words[w::count] = {};
  matrix4x4 local_to_world;
  phat_draw_params params{};
  IDirect3DTexture9* device_textures[10] = {};
  nglTexture textures[10] = {};  // horizon, gobo, diffuse, then the seven channel maps
  nglMeshSection section{};

  void SetUp() override {
    ngl_state_cache_device_test::SetUp();
    std::memset(static_cast<void*>(&lighting), 0, sizeof lighting);
    lighting.gobo_light = -1;
    context = material_animation_context{};
    std::memset(words, 0, sizeof words);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) local_to_world.m[r][c] = float(10 * r + c + 1);
    for (int i = 0; i < 10; ++i) {
      textures[i] = nglTexture{};
      device_textures[i] = texture(4, 4, 0, D3DPOOL_MANAGED);
      textures[i].d3d_texture = device_textures[i];
      textures[i].width = textures[i].height = 16;
      textures[i].format = dxt5;
    }
    params = {&local_to_world, nullptr, words, 1.5f, 1.0f, 0};
    section.primitive_type = D3DPT_TRIANGLELIST;
    section.vertex_count = 3;
    section.vertex_buffer = d3d_buffers[0];
    section.vertex_format = &formats[0];
    phat_create_pixel_shaders();
    g_shadow_cascades[0].far_distance = 20.0f;
    g_shadow_cascades[1].far_distance = 114.8f;
  }
  void TearDown() override {
    ngl_release_start_up_device_objects();
    g_shadow_cascades[0].far_distance = g_shadow_cascades[1].far_distance = 0.0f;
    ngl_default_texture = nullptr;
    for (IDirect3DTexture9* t : device_textures) t->Release();
    ngl_state_cache_device_test::TearDown();
  }
  void set_word(int word, nglTexture* t) { words[word] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t)); }
  // Opacity, specularity, specular exponent, reflectivity, emissiveness,
  // normal, environment.
  nglTexture* channel(int i) { return &textures[3 + i]; }
  uint32_t select() {
    uint32_t group = 0;
    phat_select_group(&group, params, lighting, context);
    return group;
  }
};

// The features a material shows, and the group that covers them most
// tightly (ties keep the lower group).
TEST_F(phat_draw_test, group_selection_follows_the_channels_a_material_really_has) {
  struct row {
    const char* name;
    void (*setup)(phat_draw_test&);
    uint32_t group;
  } rows[] = {
      {"nothing usable", [](phat_draw_test&) {}, 9},
      {"reflectivity factor alone: environment level 1",
       [](phat_draw_test& t) { t.lighting.special_effects_matrix[2].z = 0.5f; }, 16},
      {"specularity alone: group 3 before 16",
       [](phat_draw_test& t) {
         t.set_word(w::specularity_texture, t.channel(1));
         t.lighting.special_effects_matrix[2].y = 1.0f;
       },
       3},
      {"a NaN factor counts as set",
       [](phat_draw_test& t) {
         t.set_word(w::specularity_texture, t.channel(1));
         t.lighting.special_effects_matrix[2].y = std::numeric_limits<float>::quiet_NaN();
       },
       3},
      {"a 15 x 17 map is not usable",
       [](phat_draw_test& t) {
         t.channel(1)->width = 15;
         t.channel(1)->height = 17;
         t.set_word(w::specularity_texture, t.channel(1));
         t.lighting.special_effects_matrix[2].y = 1.0f;
       },
       9},
      {"the default texture is not usable",
       [](phat_draw_test& t) {
         ngl_default_texture = t.channel(1);
         t.set_word(w::specularity_texture, t.channel(1));
         t.lighting.special_effects_matrix[2].y = 1.0f;
       },
       9},
      {"diffuse needs a tint",
       [](phat_draw_test& t) { t.context.diffuse_texture = &t.textures[2]; }, 9},
      {"diffuse with a DXT5 normal map",
       [](phat_draw_test& t) {
         t.context.diffuse_texture = &t.textures[2];
         t.context.diffuse_colour_matrix.m[1][2] = 1.0f;
         t.set_word(w::normal_texture, t.channel(5));
         t.context.normal_decode = {2, 2, -1, -1};
       },
       10},
      {"a normal map in another format does not count",
       [](phat_draw_test& t) {
         t.context.diffuse_texture = &t.textures[2];
         t.context.diffuse_colour_matrix.m[1][2] = 1.0f;
         t.channel(5)->format = D3DFMT_A8R8G8B8;
         t.set_word(w::normal_texture, t.channel(5));
         t.context.normal_decode = {2, 2, -1, -1};
       },
       5},
      {"diffuse, specularity, reflectivity map",
       [](phat_draw_test& t) {
         t.context.diffuse_texture = &t.textures[2];
         t.context.diffuse_colour_matrix.m[0][0] = 1.0f;
         t.set_word(w::specularity_texture, t.channel(1));
         t.set_word(w::reflectivity_texture, t.channel(3));
         t.lighting.special_effects_matrix[2].y = 1.0f;
         t.lighting.special_effects_matrix[2].z = 1.0f;
       },
       12},
      {"opacity only group 17 has",
       [](phat_draw_test& t) {
         t.set_word(w::opacity_texture, t.channel(0));
         t.lighting.special_effects_matrix[2].x = 1.0f;
       },
       17},
      {"emissiveness with diffuse",
       [](phat_draw_test& t) {
         t.context.diffuse_texture = &t.textures[2];
         t.context.diffuse_colour_matrix.m[2][1] = -1.0f;
         t.set_word(w::emissiveness_texture, t.channel(4));
         t.lighting.special_effects_matrix[0].y = 1.0f;
       },
       11},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    r.setup(*this);
    EXPECT_EQ(select(), r.group);
  }
}

// The registers of the bound shader's constant at the last draw.
std::vector<float> drawn(const char* name) {
  const auto& draws = d3d9_control_current_frame().draws;
  if (draws.empty()) return {};
  return d3d9_snapshot_constant(draws.back(), true, name);
}

// A word of 0 or past the last group is chosen on the draw; a chosen group
// stays when the material's channels change later.
TEST_F(phat_draw_test, a_word_naming_no_group_is_chosen_and_a_chosen_one_is_kept) {
  for (uint32_t stale : {0u, 18u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(stale);
    uint32_t group = stale;
    phat_variant_flags flags{0, 2, 0, 0};
    phat_render_section(&group, params, lighting, context, flags, &section);
    EXPECT_EQ(group, 9u);
    ASSERT_FALSE(d3d9_control_current_frame().draws.empty());
    EXPECT_EQ(d3d9_control_current_frame().draws.back().pixel_shader_id,
              d3d9_control_shader_program(phat_pixel_shaders[phat_pair_index(9, 0)]));
  }
  uint32_t group = 0;
  phat_variant_flags flags{0, 0, 0, 0};
  phat_render_section(&group, params, lighting, context, flags, &section);
  set_word(w::opacity_texture, channel(0));
  lighting.special_effects_matrix[2].x = 1.0f;
  phat_render_section(&group, params, lighting, context, flags, &section);
  EXPECT_EQ(group, 9u);
}

// A material whose group is already set still draws the variant of its
// flags when no selection has built the index yet.
TEST_F(phat_draw_test, a_preset_group_draws_its_variant_before_any_selection) {
  std::memset(phat_variant_index, 0, sizeof phat_variant_index);
  phat_variant_index_built = 0;
  uint32_t group = 17;
  phat_variant_flags flags{1, 4, 1, 2};
  lighting.gobo_light = 0;
  phat_render_section(&group, params, lighting, context, flags, &section);
  EXPECT_EQ(d3d9_control_current_frame().draws.back().pixel_shader_id,
            d3d9_control_shader_program(phat_pixel_shaders[phat_pair_index(17, 20)]));
  EXPECT_EQ(phat_variant_index_built, 1);
}

// The gobo flag falls when no light carries the gobo.
TEST_F(phat_draw_test, a_gobo_without_its_light_draws_a_variant_without_gobo) {
  uint32_t group = 5;
  phat_variant_flags flags{0, 2, 1, 0};
  lighting.gobo_light = -1;
  phat_render_section(&group, params, lighting, context, flags, &section);
  EXPECT_EQ(flags.gobo, 0);
  EXPECT_EQ(d3d9_control_current_frame().draws.back().pixel_shader_id,
            d3d9_control_shader_program(phat_pixel_shaders[phat_pair_index(5, 0)]));
  lighting.gobo_light = 1;
  flags.gobo = 1;
  phat_render_section(&group, params, lighting, context, flags, &section);
  EXPECT_EQ(d3d9_control_current_frame().draws.back().pixel_shader_id,
            d3d9_control_shader_program(phat_pixel_shaders[phat_pair_index(5, 3)]));
}

// One light fills the two entries of a 2-light variant; three lights the
// four of a 4-light one. Entries are uploaded one register each.
TEST_F(phat_draw_test, lights_fill_the_entries_of_their_variant) {
  for (int i = 0; i < 4; ++i) {
    lighting.light_position[i] = {float(i), 1, 2, 9};
    lighting.light_color[i] = {float(i), 0.5f, 0.25f, 9};
    lighting.light_direction[i] = {0, 0, 1, float(i)};
    lighting.light_falloff[i] = {-1, 1, float(i), 0};
  }
  for (uint8_t n : {1, 3}) {
    SCOPED_TRACE(int(n));
    d3d9_control_clear_log();
    uint32_t group = 9;
    phat_variant_flags flags{0, n, 0, 0};
    phat_render_section(&group, params, lighting, context, flags, &section);
    const int entries = n == 1 ? 2 : 4;
    std::vector<float> position, color, direction, falloff;
    for (int i = 0; i < entries; ++i) {
      position.insert(position.end(), {float(i), 1, 2, 0});
      color.insert(color.end(), {float(i), 0.5f, 0.25f, 0});
      direction.insert(direction.end(), {0, 0, 1, float(i)});
      falloff.insert(falloff.end(), {-1, 1, float(i), 0});
    }
    EXPECT_EQ(drawn("light_position"), position);
    EXPECT_EQ(drawn("light_color"), color);
    EXPECT_EQ(drawn("light_direction"), direction);
    EXPECT_EQ(drawn("light_falloff"), falloff);
    // After the ambient direction and the nine irradiance rows, light by
    // light: position, direction, colour, falloff, one register each.
    const std::vector<std::string> uploads = calls_named("SetPixelShaderConstantF");
    const int arrays[4] = {24, 24 + entries, 24 + 2 * entries, 24 + 3 * entries};
    ASSERT_GE(uploads.size(), size_t(10 + 4 * entries + 1));
    for (int i = 0; i < entries; ++i)
      for (int a = 0; a < 4; ++a)
        EXPECT_EQ(uploads[10 + 4 * i + a], "SetPixelShaderConstantF(" + std::to_string(arrays[a] + i) + ", 1)");
    EXPECT_EQ(uploads[10 + 4 * entries], "SetPixelShaderConstantF(" + std::to_string(24 + 4 * entries) + ", 1)");
  }
}

// Every constant of the fullest pair receives its value.
TEST_F(phat_draw_test, every_constant_receives_its_value) {
  vector4* e = lighting.special_effects_matrix;
  for (int r = 0; r < 4; ++r) e[r] = {float(r * 4 + 1), float(r * 4 + 2), float(r * 4 + 3), float(r * 4 + 4)};
  lighting.ambient_direction = {1, 2, 3, 4};
  lighting.eye_position = {5, 6, 7, 8};
  lighting.fog_color = {0.1f, 0.2f, 0.3f, 0.4f};
  lighting.depthfog_color = {0.5f, 0.6f, 0.7f, 0.8f};
  lighting.depthfog_control = {0.01f, -1, 2, 3};
  lighting.sun_color = {1, 0.9f, 0.8f, 7};
  lighting.sun_angles = {0.1f, 0.2f, 0.3f, 0.4f};
  lighting.sun_direction = {0, 1, 0, 5};
  lighting.sky_color = {0.2f, 0.3f, 0.9f, 7};
  lighting.sky_direction = {0, 0, 1, 7};
  lighting.bounce_direction = {1, 0, 0, 7};
  lighting.bounce_angles = {0.5f, 0.6f, 0.7f, 0.8f};
  lighting.bounce_ratio = {0.25f, 9, 9, 9};
  lighting.night_color = {0.05f, 0.06f, 0.07f, 7};
  for (int i = 0; i < 9; ++i) lighting.diffuse_irradiance[i] = {float(i), float(i) / 2, float(i) / 4, 7};
  lighting.gobo_light = 0;
  lighting.gobo_texture = &textures[1];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) context.diffuse_colour_matrix.m[r][c] = float(r + c) + 0.5f;
  context.fresnel = {0.3f, 0, 0.7f, 0};
  context.rim_lighting = {0.1f, 0.2f, 0.3f, 4};
  context.normal_decode = {2, 2, -1, -1};
  set_word(w::normal_texture, channel(5));
  set_word(w::environment_texture, channel(6));
  params.opacity_scale = 0.75f;
  uint32_t group = 17;
  phat_variant_flags flags{1, 4, 1, 2};
  phat_render_section(&group, params, lighting, context, flags, &section);
  const struct {
    const char* name;
    std::vector<float> value;
  } rows[] = {
      {"ambient_direction", {1, 2, 3, 0}},
      {"rim_lighting", {0.1f, 0.2f, 0.3f, 4}},
      {"normal_mad", {2, 2, -1, -1}},
      {"local_to_world_x", {1, 2, 3, 0}},
      {"local_to_world_y", {11, 12, 13, 0}},
      {"local_to_world_z", {21, 22, 23, 0}},
      {"diffuse_matrix", {0.5f, 1.5f, 2.5f, 0, 1.5f, 2.5f, 3.5f, 0, 2.5f, 3.5f, 4.5f, 0, 3.5f, 4.5f, 5.5f, 1}},
      {"eye", {5, 6, 7, 0}},
      {"effects_mul", {10, 4, 11, 2}},
      {"effects_add", {14, 8, 15, 6}},
      {"opacity_mad", {9, 13, 0.75f, 0}},
      {"fresnel", {0.3f, 0, 0.7f, 0}},
      {"forcecolor", {0, 0, 0, 1}},
      {"fog_color", {0.1f, 0.2f, 0.3f, 0.4f}},
      {"depthfog_color", {0.5f, 0.6f, 0.7f, 0.8f}},
      {"depthfog_control", {0.01f, -1, 2, 3}},
      {"exposure", {1.5f, 1.5f, 1.5f, 1.5f}},
      {"horizon_sun_color", {1, 0.9f, 0.8f, 0}},
      {"horizon_sun_angles", {0.1f, 0.2f, 0.3f, 0.4f}},
      {"horizon_sun_direction", {0, 1, 0, 5}},
      {"horizon_sky_color", {0.2f, 0.3f, 0.9f, 0}},
      {"horizon_sky_direction", {0, 0, 1, 0}},
      {"horizon_bounce_direction", {1, 0, 0, 0}},
      {"horizon_bounce_angles", {0.5f, 0.6f, 0.7f, 0.8f}},
      {"horizon_bounce_ratio", {0.25f, 0.25f, 0.25f, 0.25f}},
      {"horizon_night_color", {0.05f, 0.06f, 0.07f, 0}},
      // 0.75 of cascade 0's far distance, then cascade 1's: y beyond x, so
      // the shadow fades between them.
      {"shadow_distance", {15, 114.8f, 0, 0}},
  };
  for (const auto& r : rows) EXPECT_EQ(drawn(r.name), r.value) << r.name;
  std::vector<float> irradiance;
  for (int i = 0; i < 9; ++i) irradiance.insert(irradiance.end(), {float(i), float(i) / 2, float(i) / 4, 0});
  EXPECT_EQ(drawn("diffuseIrradiance"), irradiance);
  // A normal map that is not DXT5 gets a zero decode.
  channel(5)->format = D3DFMT_A8R8G8B8;
  phat_render_section(&group, params, lighting, context, flags, &section);
  EXPECT_EQ(drawn("normal_mad"), (std::vector<float>{0, 0, 0, 0}));
}

// The first node of a run on a fresh cache sends every fixed stage state,
// in order; textures go to their stages, the absent ones left alone.
TEST_F(phat_draw_test, the_first_node_of_a_run_sends_the_fixed_stage_states_in_order) {
  context.mip_filter = D3DTEXF_LINEAR;
  context.diffuse_texture = &textures[2];
  for (int i = 0; i < 5; ++i) set_word(w::opacity_texture + i, channel(i));
  g_shadow_targets.depth[0] = &textures[0];
  g_shadow_targets.depth[1] = &textures[1];
  uint32_t group = 17;
  phat_variant_flags flags{0, 2, 0, 0};
  phat_render_section(&group, params, lighting, context, flags, &section);
  g_shadow_targets.depth[0] = g_shadow_targets.depth[1] = nullptr;
  std::vector<std::string> want;
  auto state = [&](int stage, int type, uint32_t value) {
    want.push_back("SetSamplerState(" + std::to_string(stage) + ", " + std::to_string(type) + ", " +
                   std::to_string(value) + ")");
  };
  auto filter = [&](int stage, int min_mag, int mip) {
    state(stage, 6, min_mag);
    state(stage, 5, min_mag);
    state(stage, 7, mip);
    state(stage, 10, 1);
  };
  for (int s = 3; s <= 10; ++s) filter(s, 2, 2);
  for (int s = 4; s <= 10; ++s) state(s, 1, 1), state(s, 2, 1);
  state(0, 1, 1), state(0, 2, 1), filter(0, 2, 1);
  state(3, 1, 4), state(3, 2, 4);
  filter(11, 2, 1);
  for (int s = 1; s <= 2; ++s) state(s, 4, 0xFFFFFFFFu), state(s, 1, 4), state(s, 2, 4), filter(s, 2, 2);
  EXPECT_EQ(calls_named("SetSamplerState"), want);
  // Shadow maps on 1 and 2, then diffuse and the channels 4, 5, 6, 7, 9, 8.
  const IDirect3DBaseTexture9* by_stage[16] = {};
  const auto& draw = d3d9_control_current_frame().draws.back();
  for (int s = 0; s < 16; ++s) by_stage[s] = draw.textures[s];
  EXPECT_EQ(by_stage[1], device_textures[0]);
  EXPECT_EQ(by_stage[2], device_textures[1]);
  EXPECT_EQ(by_stage[4], device_textures[2]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(by_stage[5 + i], device_textures[3 + i]) << i;
  EXPECT_EQ(by_stage[0], nullptr);
  EXPECT_EQ(by_stage[3], nullptr);
  EXPECT_EQ(by_stage[11], nullptr);
  std::vector<std::string> order;
  for (const d3d9_call& c : d3d9_control_current_frame().calls)
    if (c.name == "SetTexture") order.push_back(c.args.substr(0, c.args.find(',')));
  EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "4", "5", "6", "7", "9", "8"}));
}

// Within a run the fixed states are taken as still in place: the second
// node sends none of them even where the cache was changed behind it, the
// mip filters go out again only when the filter changes, and the
// environment map's addressing follows its clamp flag.
TEST_F(phat_draw_test, the_second_node_of_a_run_sends_only_what_changed) {
  context.mip_filter = D3DTEXF_LINEAR;
  textures[9].flags = 2;  // clamp
  set_word(w::environment_texture, &textures[9]);
  uint32_t group = 4;
  phat_variant_flags flags{0, 2, 0, 1};
  phat_render_section(&group, params, lighting, context, flags, &section);
  EXPECT_EQ(nglStateCache.sampler_states[11][1], uint32_t{D3DTADDRESS_CLAMP});
  nglStateCache.sampler_states[1][1] = D3DTADDRESS_WRAP;
  d3d9_control_clear_log();
  params.same_kind = 1;
  phat_render_section(&group, params, lighting, context, flags, &section);
  EXPECT_EQ(calls_named("SetSamplerState"), std::vector<std::string>{});
  EXPECT_EQ(calls_named("SetTexture").size(), 0u);

  d3d9_control_clear_log();
  context.mip_filter = D3DTEXF_POINT;
  textures[7].flags = 0;
  set_word(w::environment_texture, &textures[7]);
  phat_render_section(&group, params, lighting, context, flags, &section);
  std::vector<std::string> want;
  for (int s = 3; s <= 10; ++s) want.push_back("SetSamplerState(" + std::to_string(s) + ", 7, 1)");
  want.push_back("SetSamplerState(11, 1, 1)");
  want.push_back("SetSamplerState(11, 2, 1)");
  EXPECT_EQ(calls_named("SetSamplerState"), want);
  EXPECT_EQ(phat_last_mip_filter, uint32_t{D3DTEXF_POINT});
  EXPECT_EQ(phat_last_environment_clamp, 0);
}

// Every pair of the set, reached through the flags of its group's draws,
// uploads every constant its pixel program declares. The material has every
// channel map, as the fullest group's material does: a group never draws a
// channel the material lacks unless the map went after the group was chosen
// (then normal_mad holds what the last normal-mapped draw left).
TEST_F(phat_draw_test, every_pair_writes_every_constant_its_program_declares) {
  lighting.gobo_light = 0;
  lighting.gobo_texture = &textures[1];
  const int maps[] = {w::opacity_texture,      w::specularity_texture, w::specular_exponent_texture,
                      w::reflectivity_texture, w::emissiveness_texture, w::normal_texture,
                      w::environment_texture};
  for (int i = 0; i < 7; ++i) set_word(maps[i], channel(i));
  for (uint32_t g = 1; g <= 17; ++g) {
    for (uint32_t code = 0; code < 60; ++code) {
      phat_variant_flags flags{uint8_t(code & 1), uint8_t(code / 2 % 5), uint8_t(code / 10 % 2), uint8_t(code / 20)};
      SCOPED_TRACE("group " + std::to_string(g) + " horizon " + std::to_string(flags.horizon) + " lights " +
                   std::to_string(flags.light_count) + " gobo " + std::to_string(flags.gobo) + " maps " +
                   std::to_string(flags.shadow_maps));
      d3d9_control_clear_log();
      uint32_t group = g;
      phat_render_section(&group, params, lighting, context, flags, &section);
      for (const std::string& missing : unwritten_constants(false)) ADD_FAILURE() << missing;
    }
  }
}

}  // namespace
