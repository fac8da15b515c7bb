#include "render/shaders/effect_node_parameter_setters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/shaders/ngl_fx_test_support.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "common/call_log.h"
#include "core/base/service_table.h"
#include "core/base/stub_log.h"
#include "core/debug/platform_hooks.h"
#include "render/city/passes/shadows.h"
#include "render/render_game_services.h"
#include "render/lights/object_lighting_test_support.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_init.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/shaders/instance_light_selection.h"
#include "render/shaders/kinds/render_body_functions.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/scene_nodes/building_lod_param.h"
#include "fixtures/city/city_writer.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

struct fx_setters : ::testing::Test {
  std::unique_ptr<fx_memory> memory = std::make_unique<fx_memory>();
  std::vector<nglFXEffect*> loaded;
  std::unique_ptr<nglScene> scene = std::make_unique<nglScene>();
  nglScene* previous = nullptr;
  alignas(64) nglMeshInstance instance = {};
  mesh_instance_record params = {};
  nglMesh mesh = {};
  nglMeshSection section = {};

  void SetUp() override {
    previous = nglSetCurrentScene(scene.get());
    // A view 5 along z from the world's origin, a clip matrix that doubles.
    scene->view.set_identity();
    scene->view.m[3][2] = 5.0f;
    scene->world_to_target.set_identity();
    for (int i = 0; i < 3; ++i) scene->world_to_target.m[i][i] = 2.0f;
    // The instance: scaled by 2 along x, moved to (1, 2, 3).
    instance.local_to_world.set_identity();
    instance.local_to_world.m[0][0] = 2.0f;
    instance.local_to_world.m[3][0] = 1.0f;
    instance.local_to_world.m[3][1] = 2.0f;
    instance.local_to_world.m[3][2] = 3.0f;
    params.flags = ngl_instance_scaled;
    params.scale[0] = 2.0f, params.scale[1] = 1.0f, params.scale[2] = 1.0f;
    instance.params = reinterpret_cast<uint32_t*>(&params);
    instance.mesh = &mesh;
    instance.scale = 2.0f;
    mesh.sphere = {7, 8, 9, 1};
    mesh.extents = {0.5f, 0.25f, 0.125f, 0};
    section.sphere = {0, 0, 4, 1};
  }
  void TearDown() override {
    nglSetCurrentScene(previous);
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) ngl_fx_unload_effect(*it);
  }
  nglFXEffect* load(const std::vector<fx_param_desc>& types, uint32_t flags = 0) {
    nglFXEffect* e = fx_build(*memory, "setters", {"t"}, 1, types);
    EXPECT_TRUE(fx_load(*memory, e));
    e->effect_flags |= flags;
    loaded.push_back(e);
    // Every value starts out as a marker the fillers overwrite or leave.
    for (uint32_t i = 0; i < e->parameter_count; ++i) {
      float* v = values(e, i);
      for (uint32_t k = 0; k < e->parameters[i].value_size / 4; ++k) v[k] = -99.0f;
    }
    return e;
  }
  // Every effect unloaded and the memory given back, for a test that loads
  // more than one memory holds.
  void unload_all() {
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) ngl_fx_unload_effect(*it);
    loaded.clear();
    memory = std::make_unique<fx_memory>();
  }
  static void mark(nglFXEffect* e) {
    for (uint32_t i = 0; i < e->parameter_count; ++i) {
      float* v = values(e, i);
      for (uint32_t k = 0; k < e->parameters[i].value_size / 4; ++k) v[k] = -99.0f;
    }
  }
  static float* values(nglFXEffect* e, uint32_t param) { return static_cast<float*>(e->parameters[param].value); }
  static std::vector<float> read(nglFXEffect* e, uint32_t param, int floats = 16) {
    const float* v = values(e, param);
    return std::vector<float>(v, v + floats);
  }
};

TEST_F(fx_setters, WorldMatricesInTheirForms) {
  nglFXEffect* e = load({{31, "w_t34", 64}, {32, "inv_t34", 64}, {33, "w_f", 64}, {34, "inv_f", 64},
                         {43, "wv_t34", 64}, {45, "wv_f", 64}, {51, "wvp_t", 64}, {53, "wvp", 64}});
  set_fx_parameters(e, &instance, &section);
  // W as three rows of its columns, then (0, 0, 0, 1).
  EXPECT_EQ(read(e, 0), (std::vector<float>{2, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}));
  // The unscaled matrix's inverse: identity axes at (-1, -2, -3).
  EXPECT_EQ(read(e, 1), (std::vector<float>{1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3, 0, 0, 0, 1}));
  EXPECT_EQ(read(e, 2), (std::vector<float>{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
  EXPECT_EQ(read(e, 3), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}));
  // W × V moves the position 5 further along z.
  EXPECT_EQ(read(e, 4), (std::vector<float>{2, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 8, 0, 0, 0, 1}));
  EXPECT_EQ(read(e, 5), (std::vector<float>{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 8, 1}));
  // W × VP, transposed and as it is.
  EXPECT_EQ(read(e, 6), (std::vector<float>{4, 0, 0, 2, 0, 2, 0, 4, 0, 0, 2, 6, 0, 0, 0, 1}));
  EXPECT_EQ(read(e, 7), (std::vector<float>{4, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}));
}

// The general filler writes the skinning weight count and the identities;
// the subset and depth-only fillers leave them.
TEST_F(fx_setters, WhatEachFillerWrites) {
  nglFXEffect* e = load({{17, "weights", 16}, {52, "identity", 64}, {31, "world", 64}});
  section.bone_count = 0;
  set_fx_parameters_subset(e, &instance, &section);
  EXPECT_EQ(values(e, 0)[0], -99.0f);
  EXPECT_EQ(values(e, 1)[0], -99.0f);
  EXPECT_EQ(values(e, 2)[0], 2.0f);
  set_fx_parameters_depth_only(e, &instance, &section);
  EXPECT_EQ(values(e, 0)[0], -99.0f);
  set_fx_parameters(e, &instance, &section);
  EXPECT_EQ(read(e, 0, 4), (std::vector<float>{1, -99, -99, -99}));
  EXPECT_EQ(read(e, 1), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  static const uint16_t bones[] = {0};
  section.bones = bones;
  section.bone_count = 1;
  set_fx_parameters(e, &instance, &section);
  EXPECT_EQ(values(e, 0)[0], 4.0f);
}

// The bone palette goes to the renderer's bone-array storage, never into
// the parameter's own value.
TEST_F(fx_setters, TheBonePaletteGoesToTheBoneStorage) {
  nglFXEffect* e = load({{16, "bones", 48}});
  ngl_fx_bone_count = 0;
  set_fx_parameters_depth_only(e, &instance, &section);
  EXPECT_EQ(ngl_fx_bone_count, 2u);  // a section without bones: the instance transform twice
  EXPECT_EQ(ngl_fx_bone_array[0], 2.0f);
  EXPECT_EQ(ngl_fx_bone_array[3], 1.0f);
  EXPECT_EQ(values(e, 0)[0], -99.0f);
}

// Effects with compressed positions get the mesh's position scale and
// offset; others keep what those parameters hold.
TEST_F(fx_setters, DecompressionValuesOfCompressedEffects) {
  nglFXEffect* e = load({{122, "scale", 16}, {123, "offset", 16}}, ngl_fx_param_subset | ngl_fx_compressed);
  set_fx_parameters_subset(e, &instance, &section);
  EXPECT_EQ(read(e, 0, 4), (std::vector<float>{0.5f, 0.25f, 0.125f, 0}));
  EXPECT_EQ(read(e, 1, 4), (std::vector<float>{7, 8, 9, 1}));
  nglFXEffect* plain = load({{122, "scale", 16}, {123, "offset", 16}});
  set_fx_parameters(plain, &instance, &section);
  EXPECT_EQ(values(plain, 0)[0], -99.0f);
  EXPECT_EQ(values(plain, 1)[0], -99.0f);
}

// The state every semantic reads, set to known values and put back after:
// the game clock, the shadow cascades, the day tints, the wetness, three
// point lights, and an instance data record that carries nothing until a
// test adds to it.
struct fx_semantics : fx_setters {
  static inline float game_time = 0.0f;
  static inline std::vector<std::string> messages;
  scoped_install<render_game_services> clock{render_game, {[] { return game_time; }, nullptr, nullptr}};
  uint32_t instance_data[2 + 64] = {};
  shadow_fade_values saved_fade = g_shadow_fade;
  matrix4x4 saved_shadow[2] = {shadow_matrices[0], shadow_matrices[1]};
  vector4 saved_tints[2] = {building_lod_day_tints[0], building_lod_day_tints[1]};
  void (*saved_output)(const char*) = platform_hooks.message_output;

  void SetUp() override {
    fx_setters::SetUp();
    game_time = 0.0f;
    messages.clear();
    platform_hooks.message_output = [](const char* text) { messages.emplace_back(text); };
    instance.instance_data = instance_data;
    g_shadow_fade.factors = vector4(1, 2, 3, 4);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 16; ++i) shadow_matrices[c].m[i / 4][i % 4] = static_cast<float>(c * 100 + i);
    building_lod_day_tints[0] = vector4(0.125f, 0.25f, 0.5f, 1.0f);
    set_fx_wetness(0.75f);
    ngl_point_lights[5] = {vector4(1, 2, 3, 4), vector4(0.5f, 0.25f, 0.125f, 9)};
    ngl_point_lights[9] = {vector4(-1, -2, -3, 0.5f), vector4(1, 1, 1, 9)};
    ngl_point_lights[2] = {vector4(10, 20, 30, 8), vector4(0, 0.5f, 1, 9)};
    instance.point_light_count = 3;
    instance.point_light_index[0] = 5, instance.point_light_index[1] = 9, instance.point_light_index[2] = 2;
  }
  void TearDown() override {
    platform_hooks.message_output = saved_output;
    g_shadow_fade = saved_fade;
    shadow_matrices[0] = saved_shadow[0], shadow_matrices[1] = saved_shadow[1];
    building_lod_day_tints[0] = saved_tints[0], building_lod_day_tints[1] = saved_tints[1];
    set_fx_wetness(0.0f);
    fx_setters::TearDown();
  }
  void carry(uint32_t id, const void* value) {
    instance_data[id >> 5] |= 1u << (id & 31);
    instance_data[2 + id] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
  }
  using filler_fn = void (*)(nglFXEffect*, nglMeshInstance*, nglMeshSection*);
};

constexpr float m = -99.0f;  // the marker a value holds until a filler writes it

// Every semantic, in the three fillers: which write it, from which vector of
// the block, and what. An instance with no instance parameters, an empty
// lighting record, three point lights, the night hour 0.
TEST_F(fx_semantics, TheSemanticTable) {
  const float k = 1.0f / 1024.0f;
  const std::vector<float> zero4(4, 0.0f);
  struct row {
    uint32_t semantic;
    const char* in;  // A general, B subset, C depth-only
    uint32_t size;   // bytes of the value block
    uint32_t first;  // the first vector written
    std::vector<float> value;
  };
  const std::vector<float> w_t34 = {2, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
  const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<float> shadow0_t(16), shadow1_t(16);
  for (int i = 0; i < 16; ++i) shadow0_t[i] = static_cast<float>((i % 4) * 4 + i / 4);
  for (int i = 0; i < 16; ++i) shadow1_t[i] = 100.0f + shadow0_t[i];
  std::vector<float> fog(40, 0.0f);
  for (int i = 24; i < 28; ++i) fog[i] = -2.0f;  // no environment: the fog block scalar -2
  const std::vector<row> rows = {
      {17, "A", 16, 0, {1}},
      {19, "", 16, 0, {}},
      {31, "ABC", 64, 0, w_t34},
      {43, "ABC", 64, 0, {2, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 8, 0, 0, 0, 1}},
      {51, "ABC", 64, 0, {4, 0, 0, 2, 0, 2, 0, 4, 0, 0, 2, 6, 0, 0, 0, 1}},
      {52, "A", 64, 0, identity},
      {53, "ABC", 64, 0, {4, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}},
      {54, "A", 64, 0, identity},
      {55, "AB", 16, 0, zero4},
      {56, "AB", 16, 0, zero4},
      {57, "AB", 16, 0, {0.6f, 0.5f, 0.4f, 1}},
      {58, "AB", 16, 0, {1.3f, 1.2f, 0.8f, 1}},
      {59, "AB", 16, 0, zero4},
      {60, "AB", 16, 0, zero4},
      {61, "A", 27 * 16, 0, std::vector<float>(27 * 4, 0.0f)},
      {62, "A", 11 * 16, 0, std::vector<float>(11 * 4, 0.0f)},
      {64, "A", 16 * 16, 0, std::vector<float>(16 * 4, 0.0f)},
      {65, "AB", 16, 0, {1, 2, 3, 4}},
      {66, "AB", 16, 0, {1024, 1024, k, k}},
      {67, "AB", 16, 0, {1024, 1024, k, k}},
      {68, "AB", 16, 0, {1024, 1024, k, k}},
      {69, "AB", 64, 0, shadow0_t},
      {70, "AB", 64, 0, shadow0_t},
      {71, "AB", 64, 0, shadow1_t},
      {75, "A", 10 * 16, 0, fog},
      {77, "AB", 16, 0, {0.25f, 0.5f, 1, 2}},
      {78, "AB", 16, 0, zero4},
      {79, "AB", 16, 0, {0.75f, 0.75f, 0.75f, 0.75f}},
      {80, "AB", 16, 0, {1, 1, 0, 0}},
      {81, "ABC", 16, 0, {50, 0.02f, 0, 0}},
      {82, "AB", 16, 0, {0}},
      {83, "", 32, 0, {}},  // no direct light: nothing written
      {84, "", 32, 0, {}},
      {85, "AB", 16, 0, {3}},
      {86, "AB", 9 * 16, 1, {1, 2, 3, 0.25f, -1, -2, -3, 2, 10, 20, 30, 0.125f}},
      {87, "AB", 9 * 16, 1, {0.5f, 0.25f, 0.125f, 0, 1, 1, 1, 0, 0, 0.5f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {92, "AB", 16, 0, zero4},
      {93, "AB", 16, 0, {1, 1, 1, 0}},
      {100, "", 16, 0, {}},  // without fx vectors
      {108, "AB", 64, 0, identity},
      {111, "ABC", 16, 0, zero4},
      {112, "AB", 16, 0, {1, 1, 1, 1}},
      {115, "AB", 48, 1, {1, 0, 0, 0, 0, 1, 0, 0}},
      {124, "", 16, 0, {}},  // without a conglomerate vector
  };
  const struct {
    char name;
    filler_fn fill;
  } fillers[] = {{'A', set_fx_parameters}, {'B', set_fx_parameters_subset}, {'C', set_fx_parameters_depth_only}};
  for (const row& r : rows) {
    unload_all();
    nglFXEffect* e = load({{r.semantic, "p", r.size}}, ngl_fx_param_subset);
    for (const auto& f : fillers) {
      mark(e);
      f.fill(e, &instance, &section);
      std::vector<float> expected(r.size / 4, m);
      if (std::strchr(r.in, f.name) != nullptr) std::copy(r.value.begin(), r.value.end(), expected.begin() + r.first * 4);
      EXPECT_EQ(read(e, 0, static_cast<int>(r.size / 4)), expected) << "semantic " << r.semantic << " filler " << f.name;
    }
  }
  // The unlit draw is reported once a run, by whichever draw comes first:
  // this table's when it runs alone.
  std::erase_if(messages, [](const std::string& t) { return t.find("carries a lighting environment") != t.npos; });
  EXPECT_TRUE(messages.empty()) << messages.front();
}

// The night factor of the hour, strictly below 3.0 or above 23.9.
TEST_F(fx_semantics, NightFactorAtTheHourBoundaries) {
  const struct {
    float seconds;
    float n;
  } cases[] = {{10799.0f, 1.0f}, {10800.0f, 0.0f}, {86040.0f, 0.0f}, {86041.0f, 1.0f}, {43200.0f, 0.0f}};
  nglFXEffect* e = load({{57, "night_colour", 16}, {58, "night", 16}});
  for (const auto& c : cases) {
    game_time = c.seconds;
    set_fx_parameters(e, &instance, &section);
    EXPECT_EQ(read(e, 0, 4), (std::vector<float>{0.6f * c.n, 0.5f * c.n, 0.4f * c.n, 1.0f})) << c.seconds;
    EXPECT_EQ(read(e, 1, 4), (std::vector<float>{1.3f, 1.2f, 0.8f, c.n})) << c.seconds;
  }
}

// Without point lights the count is 0, the positions keep what they held
// and all eight colours are cleared.
TEST_F(fx_semantics, NoPointLights) {
  nglFXEffect* e = load({{85, "count", 16}, {86, "positions", 9 * 16}, {87, "colours", 9 * 16}});
  instance.point_light_count = 0;
  set_fx_parameters_subset(e, &instance, &section);
  EXPECT_EQ(values(e, 0)[0], 0.0f);
  EXPECT_EQ(read(e, 1, 36), std::vector<float>(36, m));
  std::vector<float> cleared(36, 0.0f);
  std::fill(cleared.begin(), cleared.begin() + 4, m);
  EXPECT_EQ(read(e, 2, 36), cleared);
}

// The instance parameters replace the defaults: the tint squared (its alpha
// as it is), the effect matrix transposed, the row pair, the vectors.
TEST_F(fx_semantics, InstanceParametersAndTheirDefaults) {
  nglFXEffect* e = load({{107, "tint", 16}, {108, "matrix", 64}, {115, "rows", 48}, {93, "entity", 16},
                         {111, "ui", 16}, {112, "colour", 16}, {124, "conglomerate", 16}});
  set_fx_parameters(e, &instance, &section);
  // (10/255, 10/255, 20/255) squared.
  EXPECT_NEAR(values(e, 0)[0], 0.0015379f, 1e-7f);
  EXPECT_NEAR(values(e, 0)[1], 0.0015379f, 1e-7f);
  EXPECT_NEAR(values(e, 0)[2], 0.0061515f, 1e-7f);
  EXPECT_EQ(values(e, 0)[3], 1.0f);

  const vector4 tint(0.5f, 2.0f, 3.0f, 0.25f), rows[2] = {vector4(1, 2, 3, 4), vector4(5, 6, 7, 8)};
  const vector4 entity(9, 8, 7, 6), ui(1, 0, 1, 0), colour(0.5f, 0.5f, 0.5f, 0.5f), conglomerate(4, 3, 2, 1);
  matrix4x4 effect_matrix;
  for (int i = 0; i < 16; ++i) effect_matrix.m[i / 4][i % 4] = static_cast<float>(i);
  carry(fx_instance_params().tint_colour, &tint);
  carry(fx_instance_params().effect_matrix, &effect_matrix);
  carry(fx_instance_params().effect_row_pair, rows);
  carry(fx_instance_params().entity_vector, &entity);
  carry(fx_instance_params().ui_vector, &ui);
  carry(fx_instance_params().colour, &colour);
  carry(fx_instance_params().conglomerate_vector, &conglomerate);
  set_fx_parameters_depth_only(e, &instance, &section);
  EXPECT_EQ(read(e, 6, 4), (std::vector<float>{m, m, m, m}));  // 124 is not the depth-only filler's
  EXPECT_EQ(read(e, 4, 4), (std::vector<float>{1, 0, 1, 0}));
  set_fx_parameters_subset(e, &instance, &section);
  EXPECT_EQ(read(e, 0, 4), (std::vector<float>{0.25f, 4, 9, 0.25f}));
  EXPECT_EQ(read(e, 1), (std::vector<float>{0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}));
  EXPECT_EQ(read(e, 2, 12), (std::vector<float>{m, m, m, m, 1, 2, 3, 4, 5, 6, 7, 8}));  // vector 0 never
  EXPECT_EQ(read(e, 3, 4), (std::vector<float>{9, 8, 7, 6}));
  EXPECT_EQ(read(e, 5, 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(read(e, 6, 4), (std::vector<float>{4, 3, 2, 1}));
}

// The fx vectors go to their semantics' first vectors; vectors 3 and 15 are
// no one's. Without the block the values keep what they held.
TEST_F(fx_semantics, FxVectorsByTheirTable) {
  const uint32_t semantic_of_vector[20] = {94, 95, 96, 0, 97, 98, 99, 103, 100, 101,
                                           102, 116, 113, 114, 121, 0, 117, 118, 119, 120};
  std::vector<fx_param_desc> params;
  for (uint32_t v = 0; v < 20; ++v)
    if (semantic_of_vector[v] != 0) params.push_back({semantic_of_vector[v], "v", 32});
  nglFXEffect* e = load(params);
  set_fx_parameters(e, &instance, &section);
  for (uint32_t i = 0; i < params.size(); ++i) EXPECT_EQ(values(e, i)[0], m);
  vector4 block[20];
  for (int v = 0; v < 20; ++v) block[v] = vector4(static_cast<float>(v), 0.5f, 0.25f, static_cast<float>(-v));
  carry(fx_instance_params().fx_vectors, block);
  set_fx_parameters_depth_only(e, &instance, &section);
  uint32_t i = 0;
  for (uint32_t v = 0; v < 20; ++v) {
    if (semantic_of_vector[v] == 0) continue;
    const float fv = static_cast<float>(v);
    EXPECT_EQ(read(e, i++, 8), (std::vector<float>{fv, 0.5f, 0.25f, -fv, m, m, m, m})) << "vector " << v;
  }
}

// A parameter with the same semantic as another gets the value too.
TEST_F(fx_semantics, EveryParameterOfASemanticIsWritten) {
  nglFXEffect* e = load({{81, "a", 16}, {19, "b", 16}, {81, "c", 16}});
  set_fx_parameters_depth_only(e, &instance, &section);
  EXPECT_EQ(read(e, 0, 4), (std::vector<float>{50, 0.02f, 0, 0}));
  EXPECT_EQ(read(e, 1, 4), (std::vector<float>{m, m, m, m}));
  EXPECT_EQ(read(e, 2, 4), (std::vector<float>{50, 0.02f, 0, 0}));
}

// A "ParamSubset" effect drawn in the Z pre pass gets its transforms and
// the few constants; in an ordinary scene afterwards its whole subset.
TEST_F(fx_semantics, ASubsetEffectInTheZPrePassThenAnOrdinaryScene) {
  nglFXEffect* e = load({{31, "world", 64}, {81, "const", 16}, {57, "night", 16}, {85, "lights", 16},
                         {61, "ambient", 27 * 16}},
                        ngl_fx_param_subset);
  scene->prepass = 1;
  set_fx_parameters_depth_only(e, &instance, &section);
  EXPECT_EQ(values(e, 0)[0], 2.0f);
  EXPECT_EQ(values(e, 1)[0], 50.0f);
  EXPECT_EQ(values(e, 2)[0], m);
  EXPECT_EQ(values(e, 3)[0], m);
  scene->prepass = 0;
  set_fx_parameters_subset(e, &instance, &section);
  EXPECT_EQ(values(e, 2)[0], 0.6f);
  EXPECT_EQ(values(e, 3)[0], 3.0f);
  EXPECT_EQ(values(e, 4)[0], m);  // the ambient block is the general filler's alone
}

// With an identity view semantic 45 is W with its fourth column taken as
// (0, 0, 0, 1), whatever the instance matrix holds there.
TEST_F(fx_semantics, WorldViewWithAnIdentityView) {
  scene->view.set_identity();
  instance.local_to_world.m[0][3] = 7.0f, instance.local_to_world.m[1][3] = -3.0f;
  instance.local_to_world.m[2][3] = 0.5f, instance.local_to_world.m[3][3] = 9.0f;
  nglFXEffect* e = load({{45, "wv", 64}});
  set_fx_parameters(e, &instance, &section);
  EXPECT_EQ(read(e, 0), (std::vector<float>{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
}

// A block shorter than its value gets only the whole vectors that fit, and
// the effect's next value is never reached; the fault is said once.
TEST_F(fx_semantics, AShortBlockGetsTheVectorsThatFit) {
  nglFXEffect* e = load({{87, "colours", 48}, {31, "world", 40}, {81, "after", 16}});
  set_fx_parameters(e, &instance, &section);
  // Elements 0 and 1 from the second vector; element 2 has no room.
  EXPECT_EQ(read(e, 0, 12), (std::vector<float>{m, m, m, m, 0.5f, 0.25f, 0.125f, 0, 1, 1, 1, 0}));
  // Two of the matrix's four rows; the bytes past them keep the marker.
  EXPECT_EQ(read(e, 1, 10), (std::vector<float>{2, 0, 0, 1, 0, 1, 0, 2, m, m}));
  EXPECT_EQ(read(e, 2, 4), (std::vector<float>{50, 0.02f, 0, 0}));
  set_fx_parameters(e, &instance, &section);
  // The unlit-draw notice is said once per process, so whether it lands here
  // depends on which tests ran first.
  std::erase_if(messages, [](const std::string& t) { return t.find("carries a lighting environment") != t.npos; });
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("\"colours\" (semantic 87) holds 48 bytes of the 144"), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("semantic 31"), std::string::npos) << messages[1];
}

// The lighting options: the table entry of the instance's record, one
// parameter for the facades' instance record and the retrofits' light band;
// 0 and 4 without it.
TEST_F(fx_semantics, LightingOptionsFromTheInstance) {
  const fx_light_band_record facade{7, 2}, retrofit{-1, -1};
  const struct {
    const fx_light_band_record* record;
    int32_t base;
    uint32_t offset;
  } cases[] = {{nullptr, 0, 4}, {&facade, 7, 2}, {&retrofit, -1, 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    instance_data[0] = instance_data[1] = 0;
    if (c.record != nullptr) carry(fx_instance_params().light_band, c.record);
    const lighting_options o = fx_lighting_options(&instance);
    EXPECT_EQ(o.map, nullptr);
    EXPECT_EQ(o.force_horizon, 0);
    EXPECT_EQ(o.night_fade, 1);
    EXPECT_EQ(o.band, c.base);
    EXPECT_EQ(o.layer_offset, c.offset);
  }
  EXPECT_NE(fx_instance_params().light_band, fx_instance_params().building_lod);
}

// The region's layer table, made into a horizon map once at load, is the
// map the gathers get; the instance's record picks the layer (base + offset)
// and semantics 55 and 56 carry its two rows. Without the region's
// parameters, or for a layer the table lacks, the rows are zero.
TEST_F(fx_semantics, TheRegionsLayerTableIsTheHorizonMap) {
  mesh_params_register();
  building_lod_param_desc pd;
  pd.layers.resize(3);
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 2; ++r)
      for (int i = 0; i < 4; ++i) pd.layers[k].rows[r][i] = static_cast<float>(100 * k + 10 * r + i) + 0.5f;
  std::vector<uint8_t> bytes = building_lod_param_writer(pd);
  building_lod_horizon horizon;
  building_lod_horizon_build(horizon, building_lod_param_check(bytes.data(), bytes.size(), "r"));
  ASSERT_EQ(horizon.map.layer_count, 3u);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(horizon.map.layers) % 16, 0u);
  const environment_state environment{};
  const fx_light_band_record first{0, 0}, last{1, 1}, past{2, 1};
  nglFXEffect* e = load({{55, "u", 16}, {56, "v", 16}});
  const struct {
    const building_lod_horizon* horizon;
    const fx_light_band_record* record;
    int layer;  // -1: zero rows
  } cases[] = {{&horizon, &first, 0}, {&horizon, &last, 2}, {&horizon, &past, -1}, {nullptr, &first, -1}};
  for (const auto& c : cases) {
    std::memset(instance_data, 0, sizeof(instance_data));
    carry(mesh_param.lights, &environment);
    carry(fx_instance_params().light_band, c.record);
    if (c.horizon != nullptr) carry(fx_instance_params().building_lod, c.horizon);
    EXPECT_EQ(fx_lighting_options(&instance).map, c.horizon != nullptr ? &horizon.map : nullptr);
    mark(e);
    set_fx_parameters_subset(e, &instance, &section);
    for (int r = 0; r < 2; ++r) {
      std::vector<float> want(4, 0.0f);
      if (c.layer >= 0)
        for (int i = 0; i < 4; ++i) want[i] = pd.layers[c.layer].rows[r][i];
      EXPECT_EQ(read(e, r, 4), want) << "layer " << c.layer << " row " << r;
    }
  }
  // The region unloading clears the map it handed out.
  building_lod_horizon_build(horizon, nullptr);
  EXPECT_EQ(building_lod_horizon_map(&horizon), nullptr);
  EXPECT_EQ(horizon.map.layers, nullptr);
}

std::vector<float> flat(const std::vector<vector4>& v) {
  std::vector<float> out;
  for (const vector4& x : v) out.insert(out.end(), {x.x, x.y, x.z, x.w});
  return out;
}
vector4 xyz0(const vector4& v) { return vector4(v.x, v.y, v.z, 0.0f); }

// The lighting blocks of the general filler and the direct light of the
// environment gather, laid out from a record with a value of its own in
// every member.
TEST_F(fx_semantics, TheLightingBlocksInTheirLayouts) {
  object_lighting l = distinct_object_lighting(1.0f);
  l.direct_light_count = 1;
  const environment_state environment = distinct_environment_state(500.0f);
  nglFXEffect* e = load({{61, "ambient", 27 * 16}, {62, "horizon", 11 * 16}, {64, "lights", 16 * 16},
                         {75, "fog", 10 * 16}, {82, "count", 16}, {83, "directions", 32}, {84, "colours", 32},
                         {75, "fog_env", 10 * 16}});
  fx_write_node_parameters(fx_filler::general, e, &instance, &section, l);
  std::vector<vector4> ambient = {l.local_to_ambient, xyz0(l.ambient_direction)};
  for (const vector4& v : l.ambient_color_hi) ambient.push_back(v);
  for (const vector4& v : l.ambient_color_lo) ambient.push_back(v);
  for (const vector4& v : l.diffuse_irradiance) ambient.push_back(xyz0(v));
  EXPECT_EQ(read(e, 0, 27 * 4), flat(ambient));
  const float r = l.bounce_ratio.x;
  EXPECT_EQ(read(e, 1, 11 * 4),
            flat({l.horizon_map_matrix_u, l.horizon_map_matrix_v, xyz0(l.light_color[0]), l.light_direction[0],
                  l.sun_angles, xyz0(l.sky_color), xyz0(l.bounce_direction), l.bounce_angles, vector4(r, r, r, r),
                  xyz0(l.night_color), xyz0(l.sky_direction)}));
  std::vector<vector4> lights;
  for (const vector4& v : l.light_position) lights.push_back(xyz0(v));
  for (const vector4& v : l.light_direction) lights.push_back(v);
  for (const vector4& v : l.light_color) lights.push_back(xyz0(v));
  for (const vector4& v : l.light_falloff) lights.push_back(v);
  EXPECT_EQ(read(e, 2, 16 * 4), flat(lights));
  const vector4 planes(vector4_dot3(l.fog_normal, l.fog_position0), vector4_dot3(l.fog_normal, l.fog_position1), 0, 0);
  std::vector<vector4> fog = {l.fog_normal, planes, l.fogs_per_meter, l.fog_color, l.depthfog_color,
                              l.depthfog_control, vector4(-2, -2, -2, -2), l.fog_eye_to_local, l.fog_position0,
                              l.fog_position1};
  EXPECT_EQ(read(e, 3, 10 * 4), flat(fog));
  EXPECT_EQ(read(e, 4, 4), (std::vector<float>{1, m, m, m}));
  EXPECT_EQ(read(e, 5, 8), flat({vector4(m, m, m, m), xyz0(l.direct_lights[0].direction)}));
  EXPECT_EQ(read(e, 6, 8), flat({vector4(m, m, m, m), xyz0(l.direct_lights[0].colour)}));
  // The instance's environment gives the fog block its scalar.
  carry(fx_instance_params().environment, &environment);
  fx_write_node_parameters(fx_filler::subset, e, &instance, &section, l);
  EXPECT_EQ(values(e, 7)[24], -2.0f);  // the fog block is the general filler's alone
  fx_write_node_parameters(fx_filler::general, e, &instance, &section, l);
  const float s = environment.fog_block_scalar;
  EXPECT_EQ(read(e, 7, 28), flat({l.fog_normal, planes, l.fogs_per_meter, l.fog_color, l.depthfog_color,
                                  l.depthfog_control, vector4(s, s, s, s)}));
}

// The gathers each filler asks for: the whole lighting, skipped in a
// depth-only scene; the environment alone for the subset; none for the
// depth-only filler.
TEST_F(fx_semantics, TheGatherOfEachFiller) {
  nglFXEffect* e = load({{81, "const", 16}});
  const struct {
    filler_fn fill;
    uint8_t prepass;
    std::vector<std::string> calls;
  } cases[] = {{set_fx_parameters, 0, {"object_lighting::gather_world"}},
               {set_fx_parameters, 1, {}},
               {set_fx_parameters_subset, 0, {"object_lighting::gather_environment"}},
               {set_fx_parameters_depth_only, 1, {}}};
  frame_trace_scope trace;
  for (const auto& c : cases) {
    scene->prepass = c.prepass;
    platform::call_log_clear();
    c.fill(e, &instance, &section);
    std::vector<std::string> calls;
    for (const auto& r : platform::call_log_snapshot())
      if (r.channel == "engine") calls.push_back(r.call);
    EXPECT_EQ(calls, c.calls) << "scene byte " << int(c.prepass);
    EXPECT_EQ(values(e, 0)[0], 50.0f);
  }
}

// The view-space and screen forms: W' x CW, and W' x V' x P x S, each
// product rounded before the next, transposed.
TEST_F(fx_semantics, ClipSpaceFormsOfTheViewport) {
  for (int i = 0; i < 16; ++i) scene->target_to_world.m[i / 4][i % 4] = static_cast<float>(i % 5);
  scene->view.m[0][3] = 5.0f;  // the view's w column is taken as (0, 0, 0, 1)
  scene->projection.set_identity();
  scene->projection.m[2][3] = 1.0f, scene->projection.m[3][3] = 0.0f;
  scene->viewport_matrix.set_identity();
  scene->viewport_matrix.m[0][0] = 320.0f, scene->viewport_matrix.m[3][0] = 320.0f;
  nglFXEffect* e = load({{109, "clip_to_local", 64}, {110, "local_to_screen", 64}});
  set_fx_parameters(e, &instance, &section);
  // W' x CW: W scales x by 2 and moves to (1, 2, 3).
  std::vector<float> cw(16);
  const matrix4x4& C = scene->target_to_world;
  const float wrow[4][4] = {{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += wrow[r][k] * C.m[k][c];
      cw[c * 4 + r] = sum;
    }
  EXPECT_EQ(read(e, 0), cw);
  // W' x V' x P x S: the view moves z by 5, P copies z into w, S takes
  // x to 320 (x + w).
  EXPECT_EQ(read(e, 1), (std::vector<float>{640, 0, 320, 320 + 320 * 8,  //
                                            0, 1, 0, 2,                        //
                                            0, 0, 1, 8,                        //
                                            0, 0, 1, 8}));
}

// The textures the fillers bind, on a started renderer that has the frame
// buffers.
struct fx_textures : fx_semantics {
  static inline nglTexture* act = nullptr;
  nglTexture* saved_maps[2] = {};
  void SetUp() override {
    if (!nglSetWindowAndInit(nullptr)) GTEST_SKIP() << "no device";
    fx_semantics::SetUp();
    saved_maps[0] = shadow_map_textures[0], saved_maps[1] = shadow_map_textures[1];
    shadow_map_textures[0] = ngl_builtin_texture(1);
    shadow_map_textures[1] = ngl_builtin_texture(2);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    shadow_map_textures[0] = saved_maps[0], shadow_map_textures[1] = saved_maps[1];
    fx_semantics::TearDown();
    nglShutdown();
  }
  static nglTexture* bound(nglFXEffect* e, uint32_t param) {
    return static_cast<nglFXTextureValue*>(e->parameters[param].value)->texture;
  }
};

TEST_F(fx_textures, SceneShadowAndActTextures) {
  ASSERT_NE(ngl_back_buffer_hdr2(), nullptr);
  ASSERT_NE(nglGetBackBuffer(), nullptr);
  ASSERT_NE(ngl_back_buffer_hdr2(), nglGetBackBuffer());
  nglFXEffect* e = load({{104, "refract", 16}, {63, "horizon", 16}, {76, "depth", 16}, {72, "shadow0", 16},
                         {74, "shadow1", 16}, {105, "act", 16}});
  nglTexture* const depth = nglGetMainDepthBuffer() != nullptr ? nglGetMainDepthBuffer() : ngl_default_texture;
  // No act texture while an act loads: black.
  set_fx_parameters(e, &instance, &section);
  EXPECT_EQ(bound(e, 0), ngl_back_buffer_hdr2());
  EXPECT_EQ(bound(e, 1), ngl_builtin_texture(0));  // no horizon map: white
  EXPECT_EQ(bound(e, 2), depth);
  EXPECT_EQ(bound(e, 3), ngl_builtin_texture(1));
  EXPECT_EQ(bound(e, 4), ngl_builtin_texture(2));
  EXPECT_EQ(bound(e, 5), ngl_builtin_texture(1));
  act = ngl_builtin_texture(2);
  scoped_install<render_game_services> mission{render_game, {nullptr, nullptr, nullptr, [] { return act; }}};
  set_fx_parameters(e, &instance, &section);
  EXPECT_EQ(bound(e, 5), act);
  // The subset filler refracts the back buffer and leaves the act texture.
  mark(e);
  set_fx_parameters_subset(e, &instance, &section);
  EXPECT_EQ(bound(e, 0), nglGetBackBuffer());
  EXPECT_EQ(bound(e, 2), depth);
  EXPECT_EQ(values(e, 5)[0], m);
}

}  // namespace
