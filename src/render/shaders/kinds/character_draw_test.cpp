#include "render/shaders/kinds/character_draw.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "fixtures/support/debug_capture.h"
#include "render/city/passes/shadows.h"
#include "render/city/render_data/render_data.h"
#include "render/city/view/world_view.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/shaders/qn_material_words_test_support.h"
#include "render/ngl/textures/ngl_overlay_test_support.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/scene_nodes/scene_node_test_support.h"
#include "render/shaders/fillers/constant_fillers.h"

namespace {

constexpr uint32_t rs_alpha_blend = 27;
constexpr const char* kind_names[] = {"qn_phatquellan", "qn_phatchar", "qn_phatcharnormal"};

// Where each kind's material keeps what the tests set.
struct material_layout {
  int channels, flip_book, relief, height, blend;
};
constexpr material_layout layouts[] = {{16, 34, -1, -1, 7}, {17, 36, 44, 33, 8}, {16, 34, -1, -1, 7}};

// One character instance, its material and node, drawn by the body alone.
struct character_item {
  character_kind kind = character_kind::quellan;
  material_words<64> material;
  uint32_t instance_data[2 + 64] = {};
  alignas(64) nglMeshInstance instance{};
  nglMesh mesh{};
  qn_kind_node node;
  vector4 tint;
};

struct character_body_test : ngl_overlay_test::renderer_test {
  nglScene scene{};
  nglScene cascade_scenes[2] = {};
  nglScene* previous = nullptr;
  nglLightContext light_context{};
  scene_param_block params;
  environment_state scene_env{};
  environment_state own_env{};
  nglMeshSection* section = nullptr;
  std::vector<uint16_t> bones;
  std::vector<character_item*> items;

  void SetUp() override {
    renderer_test::SetUp();
    if (HasFatalFailure()) return;
    cowbell_frame_begin();
    if (environment_scene_param == ~0u) environment_scene_param = ngl_register_scene_param();
    mesh_params_register();
    scene.view.set_identity();
    for (vector4& plane : scene.frustum) plane = {0.0f, 0.0f, 0.0f, -1000.0f};
    const float vp[4][4] = {{0.5f, 0.1f, 0.0f, 0.0f}, {0.0f, 0.25f, 0.3f, 0.0f}, {0.2f, 0.0f, 0.125f, 1.0f},
                            {3.0f, -2.0f, 0.5f, 4.0f}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) scene.world_to_target.m[r][c] = vp[r][c];
    scene.params = reinterpret_cast<ngl_scene_params*>(&params);
    scene.param_slots = 64;
    scene.camera_position = vector4(0, 50, 0, 1);
    scene.scene_time = 1.3f;
    light_context.lights = ngl_light_list_end(&light_context);
    scene.light_context = &light_context;
    params.values[environment_scene_param] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&scene_env));
    params.present = uint64_t{1} << environment_scene_param;
    previous = nglSetCurrentScene(&scene);
    scene_env.exposure = 0.5f;
    own_env.exposure = 1.75f;
    for (environment_state* e : {&scene_env, &own_env}) {
      e->surface_colour_matrix.set_identity();
      e->ambient_colour_matrix.set_identity();
      e->light_colour_matrix.set_identity();
    }
    own_env.surface_colour_matrix.m[0][0] = 0.5f;
    own_env.surface_colour_matrix.m[3][1] = 0.25f;
    section = nglCreateMeshSection(D3DPT_TRIANGLELIST, 3, 3, &pcuv_vertex_format);
    ASSERT_NE(section, nullptr);
    section->sphere = {1.0f, 0.0f, 0.0f, 2.0f};
    with_bones(3);
    g_world_view.shadows_enabled = true;
    g_shadow_cascades[0].far_distance = 20.0f;
    g_shadow_cascades[1].far_distance = 114.8f;
  }
  void TearDown() override {
    for (character_item* i : items) delete i;
    for (int c = 0; c < 2; ++c) g_shadow_cascades[c] = {};
    g_world_view.shadows_enabled = false;
    if (section != nullptr) section->bones = nullptr, section->bone_count = 0;
    nglSetCurrentScene(previous);
    ngl_release_frame_arena();
    cowbell_frame_reset();
    renderer_test::TearDown();
  }
  void with_bones(uint32_t n) {
    bones.assign(n, 0);
    for (uint32_t b = 0; b < n; ++b) bones[b] = uint16_t(b);
    section->bones = bones.data();
    section->bone_count = n;
  }

  // An opaque item at (4, 0, -6) with its own environment; every channel
  // scale 1 and offset 0.
  character_item& item(character_kind kind) {
    character_item* i = new character_item;
    items.push_back(i);
    i->kind = kind;
    i->mesh.sphere = {1.0f, 2.0f, 3.0f, 10.0f};
    i->mesh.extents = {1.0f, 1.0f, 1.0f, 0.0f};
    i->instance.local_to_world.set_identity();
    i->instance.local_to_world.m[3][0] = 4.0f;
    i->instance.local_to_world.m[3][2] = -6.0f;
    i->instance.mesh = &i->mesh;
    i->instance.instance_data = i->instance_data;
    put_instance_environment(i->instance_data, &own_env);
    const material_layout& l = layouts[static_cast<int>(kind)];
    for (int c = 0; c < 14; c += 2) i->material.set_float(l.channels + c, 1.0f);
    i->node.instance = &i->instance;
    i->node.section = section;
    i->node.material = i->material.material();
    return *i;
  }
  void set_tint(character_item& i, vector4 t) {
    i.tint = t;
    i.instance_data[mesh_param.tint >> 5] |= 1u << (mesh_param.tint & 31);
    i.instance_data[2 + mesh_param.tint] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&i.tint));
  }
  void draw(character_item& i) {
    d3d9_control_clear_log();
    character_draw(i.kind, i.node);
  }
  static const std::vector<d3d9_draw_snapshot>& draws() { return d3d9_control_current_frame().draws; }
  static std::vector<std::string> upload_calls() {
    std::vector<std::string> out;
    for (const d3d9_call& c : d3d9_control_current_frame().calls) {
      if (c.name == "SetPixelShaderConstantF") out.push_back("ps " + c.args);
      if (c.name == "SetVertexShaderConstantF") out.push_back("vs " + c.args);
      if (c.name.rfind("Draw", 0) == 0) out.push_back("draw");
    }
    return out;
  }
  // The register of a constant of the program the draw had bound, -1 when
  // the program has no such constant.
  static int register_of(const d3d9_shader_info* program, const std::string& name) {
    const d3d9_blob::constant* c = program != nullptr ? program->find(name) : nullptr;
    return c != nullptr ? c->register_index : -1;
  }
  static vector4 row(const d3d9_constant_image& image, int r) {
    return {image[r * 4], image[r * 4 + 1], image[r * 4 + 2], image[r * 4 + 3]};
  }
  static matrix4x4 placement() {
    matrix4x4 l;
    l.set_identity();
    l.m[3][0] = 4.0f, l.m[3][2] = -6.0f;
    return l;
  }
};

// Every constant a draw fills, found by name in the program the draw bound
// and read from the uploaded registers: the same value wherever each
// kind's program keeps it.
TEST_F(character_body_test, each_constant_reaches_its_register_in_every_kind) {
  struct expected {
    const char* constant;
    bool pixel;
    int row;  // of a matrix constant
    std::function<vector4(character_kind)> value;
  };
  const matrix4x4 clip = multiply_rounded(placement(), scene.world_to_target);
  const std::vector<expected> table = {
      {"exposure", true, 0, [](character_kind) { return vector4(1.75f, 0, 0, 0); }},
      {"colorMatrix", true, 0, [](character_kind) { return vector4(0.5f, 0, 0, 0); }},
      {"colorMatrix", true, 3, [](character_kind) { return vector4(0, 0.25f, 0, 1); }},
      {"forcecolor", true, 0, [](character_kind) { return vector4(0, 0, 0, 0); }},
      {"fresnel", true, 0, [](character_kind) { return vector4(-0.25f, -0.25f, 0.5f, 0.5f); }},
      {"translucentFlag", true, 0, [](character_kind) { return vector4(0, 0, 0, 0); }},
      {"rim_lighting", true, 0, [](character_kind) { return vector4(0, 0, 0, 3); }},
      {"shadow_distance", true, 0, [](character_kind) { return vector4(15.0f, 114.8f, 0, 0); }},
      {"local_to_world", true, 2, [](character_kind) { return vector4(0, 0, 1, 0); }},
      // Scales of opacity, specularity, reflectivity; the offsets of the
      // first four slots (fresnel b sits past them).
      {"special_effects_matrix", true, 2, [](character_kind) { return vector4(1, 1, 1, 0); }},
      {"special_effects_matrix", true, 1, [](character_kind) { return vector4(0, 0, 0, 0); }},
      {"UVScaleOffset", true, 0, [](character_kind) { return vector4(0.25f, 1.0f, 2.5f, 0.0f); }},
      {"UVScaleOffset", false, 0, [](character_kind) { return vector4(0.25f, 1.0f, 2.5f, 0.0f); }},
      {"worldViewProj", false, 3,
       [&](character_kind) { return vector4(clip.m[3][0], clip.m[3][1], clip.m[3][2], clip.m[3][3]); }},
      {"nr_atten_start", false, 0, [](character_kind) { return vector4(0.75f, 0, 0, 0); }},
      {"nr_atten_end", false, 0, [](character_kind) { return vector4(2.5f, 0, 0, 0); }},
  };
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(kind_names[k]);
    character_item& i = item(static_cast<character_kind>(k));
    const material_layout& l = layouts[k];
    i.material.set_float(l.channels + 14, 0.25f);  // fresnel a
    i.material.set_float(l.channels + 15, 0.5f);   // fresnel b
    i.material.set_float(l.flip_book, 1.0f);
    i.material.set_float(l.flip_book + 1, 1.0f);
    i.material.set_float(l.flip_book + 4, 2.0f);
    i.material.set_float(l.flip_book + 6, 4.0f);
    draw(i);
    ASSERT_EQ(draws().size(), 1u);
    const d3d9_draw_snapshot& d = draws()[0];
    ASSERT_NE(d.pixel_shader, nullptr);
    ASSERT_NE(d.vertex_shader, nullptr);
    EXPECT_EQ(d.pixel_shader->program_id,
              d3d9_control_shader_program(ngl_kind_shader_handles(kind_names[k]).pixel[2]))
        << "the two-cascade program";
    int found = 0;
    for (const expected& e : table) {
      const int r = register_of((e.pixel ? d.pixel_shader : d.vertex_shader).get(), e.constant);
      if (r < 0) continue;
      ++found;
      const vector4 got = row(*(e.pixel ? d.ps_constants : d.vs_constants), r + e.row);
      expect_vector(got, e.value(static_cast<character_kind>(k)), e.constant);
    }
    EXPECT_GE(found, 13) << "the programs carry their constant tables";
  }
}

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
    character_item& i = item(r.kind);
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
    character_item& i = item(character_kind::quellan);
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
    character_item& i = item(character_kind::phatcharnormal);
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
    character_item& i = item(character_kind::quellan);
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
  character_item& i = item(character_kind::phatchar);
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
  character_item& i = item(character_kind::quellan);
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
  character_item& i = item(character_kind::phatchar);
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
