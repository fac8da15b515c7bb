#include "render/shaders/kinds/phat_draw.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "fixtures/render_data/materials/phat_material_set.h"
#include "fixtures/support/debug_capture.h"
#include "render/city/passes/shadows.h"
#include "render/city/render_data/render_data.h"
#include "render/city/view/world_view.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/environment_daylight.h"
#include "render/lights/light_record.h"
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
#include "render/shaders/phat/phat_render_section.h"
#include "render/shaders/programs/phat_shading.h"

namespace {

constexpr uint32_t dxt5 = 0x35545844u;
constexpr uint32_t rs_cull = 22, rs_alpha_test = 15, rs_alpha_blend = 27, rs_depth_bias = 195,
                   rs_slope_bias = 175, rs_separate_alpha = 206, rs_src_alpha = 207, rs_dest_alpha = 208;

const char* kind_name(phat_kind k) {
  constexpr const char* names[] = {"qn_phat", "qn_phatnormal", "qn_babyphat", "qn_babyphatnormal"};
  return names[static_cast<int>(k)];
}

// One instance of a phat-family kind and its material, placed at
// (4, 0, -6) in a scene of the test's own.
struct phat_item {
  phat_kind kind = phat_kind::phat;
  material_words<40> material;
  uint32_t instance_data[2 + 64] = {};
  alignas(64) nglMeshInstance instance{};
  nglMesh mesh{};
};

struct phat_body_test : ngl_overlay_test::renderer_test {
  nglScene scene{};
  nglScene cascade_scenes[2] = {};
  nglScene* previous = nullptr;
  nglLightContext light_context{};
  scene_param_block params;
  environment_state scene_env{};
  environment_state own_env{};
  matrix4x4 world_to_clip;
  nglMeshSection* section = nullptr;
  nglTexture* normal_map = nullptr;  // 16 x 16 DXT5
  nglTexture* horizon_texture = nullptr;
  horizon_map horizon{};
  vector4 horizon_layers[20] = {};
  environment_daylight sun{};
  light_render_record lights[2] = {};
  const light_render_record* light_list[2] = {&lights[0], &lights[1]};
  std::vector<phat_item*> items;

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
      for (int c = 0; c < 4; ++c) scene.world_to_target.m[r][c] = world_to_clip.m[r][c] = vp[r][c];
    scene.params = reinterpret_cast<ngl_scene_params*>(&params);
    scene.param_slots = 64;
    scene.camera_position = vector4(0, 50, 0, 1);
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
    normal_map = nglCreateTexture(0, D3DFMT_A8R8G8B8, 16, 16, 1, 1);
    horizon_texture = nglCreateTexture(0, D3DFMT_A8R8G8B8, 16, 16, 1, 1);
    ASSERT_NE(normal_map, nullptr);
    ASSERT_NE(horizon_texture, nullptr);
    normal_map->format = dxt5;
    for (int i = 0; i < 20; ++i) horizon_layers[i] = vector4(float(i), 1.0f, 0.0f, 0.5f);
    horizon.texture = horizon_texture;
    horizon.layer_count = 10;
    horizon.layers = horizon_layers;

    // The sun (the gather's first light), and two white lights beside the
    // section, in reach of it.
    sun.act_colour = vector4(0.8f, 0.6f, 0.4f, 0.0f);
    sun.act_direction = vector4(0.0f, 1.0f, 0.0f, 0.0f);
    sun.sun_size = 0.1f;
    scene_env.daylight = own_env.daylight = &sun;
    for (light_render_record& light : lights) {
      light.world.set_identity();
      light.world.m[3][0] = 5.0f, light.world.m[3][2] = -6.0f;
      light.projection.set_identity();
      light.colour[0] = light.colour[1] = light.colour[2] = 1.0f;
      light.intensity = 1.0f;
      light.range[0] = 0.0f, light.range[1] = 20.0f;
      const float spot[2] = {1.0f, 0.5f};
      std::memcpy(&light.params[4], spot, sizeof spot);
    }

    for (int c = 0; c < 2; ++c) {
      for (vector4& plane : cascade_scenes[c].frustum) plane = {0.0f, 0.0f, 0.0f, -1000.0f};
      shadow_matrices[c].set_identity();
      shadow_matrices[c].m[3][0] = float(c + 1);
      shadow_matrices[c].m[0][1] = 0.5f * float(c + 1);
      shadow_bias_matrices[c].set_identity();
      shadow_bias_matrices[c].m[3][1] = 0.25f;
    }
    g_world_view.shadows_enabled = true;
    g_shadow_cascades[0].far_distance = 20.0f;
    g_shadow_cascades[1].far_distance = 114.8f;
  }
  void TearDown() override {
    for (phat_item* i : items) delete i;
    for (int c = 0; c < 2; ++c) {
      g_shadow_cascades[c] = {};
      shadow_matrices[c] = shadow_bias_matrices[c] = matrix4x4{};
    }
    g_world_view.shadows_enabled = false;
    if (normal_map != nullptr) nglDestroyTexture(normal_map);
    if (horizon_texture != nullptr) nglDestroyTexture(horizon_texture);
    nglSetCurrentScene(previous);
    ngl_release_frame_arena();
    cowbell_frame_reset();
    renderer_test::TearDown();
  }

  // A drawable item: its own environment, the normal map, flags word
  // `flags` (list class, bias level, alpha steps).
  phat_item& item(phat_kind kind, uint32_t flags = 256u << 8) {
    phat_item* i = new phat_item;
    items.push_back(i);
    i->kind = kind;
    i->mesh.sphere = {1.0f, 2.0f, 3.0f, 10.0f};
    i->mesh.extents = {1.0f, 1.0f, 1.0f, 0.0f};
    i->instance.local_to_world.set_identity();
    i->instance.local_to_world.m[3][0] = 4.0f;
    i->instance.local_to_world.m[3][2] = -6.0f;
    i->instance.local_to_world.m[0][3] = 9.0f;  // not part of the transform
    i->instance.mesh = &i->mesh;
    i->instance.instance_data = i->instance_data;
    i->instance.draw_kind = flags;
    put_instance_environment(i->instance_data, &own_env);
    const bool baby = kind == phat_kind::babyphat || kind == phat_kind::babyphatnormal;
    i->material.set_pointer(baby ? 28 : 30, normal_map);
    // The channels' scales at 1 so a diffuse map would count.
    for (int c = 0; c < 12; c += 2) i->material.set_float((baby ? 14 : 16) + c, 1.0f);
    return *i;
  }
  void set_param(phat_item& i, uint32_t number, const void* value) {
    i.instance_data[number >> 5] |= 1u << (number & 31);
    i.instance_data[2 + number] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
  }
  void clear_environment(phat_item& i) { put_instance_environment(i.instance_data, nullptr); }
  void with_horizon(phat_item& i) { set_param(i, mesh_param.horizon_map, &horizon); }
  void with_lights(uint32_t count) {
    for (environment_state* e : {&scene_env, &own_env}) {
      e->local_lights[0] = light_list;
      e->local_counts[0] = count;
    }
  }
  // Cascade reach: bit 0 cascade 0, bit 1 cascade 1.
  void cascades(uint32_t bits) {
    for (int c = 0; c < 2; ++c) {
      g_shadow_cascades[c].scene = &cascade_scenes[c];
      cascade_scenes[c].frustum[0] = {0.0f, 0.0f, 0.0f, (bits >> c & 1u) ? -1000.0f : 1000.0f};
    }
  }

  // Each item's node made by its kind, then the nodes drawn in one list in
  // the given order, as the list walk draws them.
  std::vector<qn_kind_node*> draw(const std::vector<phat_item*>& order) {
    std::vector<qn_kind_node*> nodes;
    for (phat_item* i : order) {
      scene.opaque = scene.transparent = scene.late_opaque = scene.late_transparent = {};
      nglShader* s = nglFindShader(ngl_shader_registry, named_hash(kind_name(i->kind)));
      EXPECT_NE(s, nullptr);
      if (s == nullptr) return nodes;
      s->create_node(&i->instance, section, i->material.material());
      nglRenderNode* made = nullptr;
      for (ngl_node_list* l : {&scene.opaque, &scene.transparent, &scene.late_opaque, &scene.late_transparent})
        if (l->head != nullptr) made = l->head;
      EXPECT_NE(made, nullptr);
      if (made == nullptr) return nodes;
      nodes.push_back(static_cast<qn_kind_node*>(made));
    }
    for (size_t n = 0; n + 1 < nodes.size(); ++n) nodes[n]->next = nodes[n + 1];
    nodes.back()->next = nullptr;
    d3d9_control_clear_log();
    ngliRenderList(nodes.front(), "phat test");
    return nodes;
  }
  void draw_one(phat_item& i) { draw({&i}); }

  static const std::vector<d3d9_draw_snapshot>& draws() { return d3d9_control_current_frame().draws; }
  static vector4 vs_row(const d3d9_draw_snapshot& d, int r) {
    const std::vector<float>& f = *d.vs_constants;
    return {f[r * 4], f[r * 4 + 1], f[r * 4 + 2], f[r * 4 + 3]};
  }
  static void expect_rows(const d3d9_draw_snapshot& d, int first, const matrix4x4& m, const char* what) {
    for (int r = 0; r < 4; ++r)
      expect_vector(vs_row(d, first + r), vector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]), what);
  }
  static std::vector<std::string> calls_named(const std::string& name) {
    std::vector<std::string> out;
    for (const d3d9_call& c : d3d9_control_current_frame().calls)
      if (c.name == name) out.push_back(c.args);
    return out;
  }
  // The render state's value at the n-th draw of the log, replayed from the
  // calls before it (`before` when none set it).
  static uint32_t state_at_draw(uint32_t state, uint32_t before, int n = 0) {
    for (const d3d9_call& c : d3d9_control_current_frame().calls) {
      if (c.name.rfind("Draw", 0) == 0 && n-- == 0) return before;
      unsigned s = 0, value = 0;
      if (c.name == "SetRenderState" && std::sscanf(c.args.c_str(), "%u, %u", &s, &value) == 2 && s == state)
        before = value;
    }
    return before;
  }
  static uint32_t device_state(uint32_t state) { return nglStateCache.render_states[state]; }
  static uint32_t pair_program(int set, int variant) {
    return d3d9_control_shader_program(phat_pixel_shaders[phat_pair_index(set, variant)]);
  }
  // The instance's placement as every body takes it: w column (0, 0, 0, 1).
  static matrix4x4 placement() {
    matrix4x4 l;
    l.set_identity();
    l.m[3][0] = 4.0f, l.m[3][2] = -6.0f;
    return l;
  }
  // The horizon rows the gather makes for the item with the horizon map.
  object_lighting gathered(phat_item& i) {
    const matrix4x4 l = placement();
    matrix4x4 li;
    matrix4x4_fast_inverse(li, l);
    const lighting_options options = {&horizon, 0, 1, {0, 0}, 0, 4};
    object_lighting c;
    c.gather(&i.instance, section, l, li, 0, options, true, 1);
    return c;
  }
  static matrix4x4 decompression(const nglMesh& mesh, float s) {
    matrix4x4 p;
    p.set_identity();
    p.m[0][0] = p.m[1][1] = p.m[2][2] = s;
    p.m[3][0] = mesh.sphere.x, p.m[3][1] = mesh.sphere.y, p.m[3][2] = mesh.sphere.z;
    return p;
  }
};

// The calls of one qn_phat node, in order: culling first, the main vertex
// program and its 48 rows in one upload before the variant's pixel program,
// the draw, then the bias and blending put back.
TEST_F(phat_body_test, one_qn_phat_node_makes_its_calls_in_order) {
  phat_item& i = item(phat_kind::phat, 3u << 4 | 256u << 8);
  nglStateCache.render_states[rs_cull] = D3DCULL_NONE;
  nglStateCache.render_states[rs_alpha_blend] = nglStateCache.render_states[rs_alpha_test] = 1;
  draw_one(i);
  ASSERT_EQ(draws().size(), 1u);
  std::vector<std::string> order;
  for (const d3d9_call& c : d3d9_control_current_frame().calls) {
    if (c.name == "SetRenderState" && c.args.rfind("22,", 0) == 0) order.push_back("cull " + c.args);
    if (c.name == "SetVertexShader" || c.name == "SetPixelShader" || c.name.rfind("Draw", 0) == 0)
      order.push_back(c.name);
    if (c.name == "SetVertexShaderConstantF") order.push_back("vs constants " + c.args);
  }
  ASSERT_GE(order.size(), 5u);
  EXPECT_EQ(order[0], "cull 22, 2");
  EXPECT_EQ(order[1], "SetVertexShader");
  EXPECT_EQ(order[2], "vs constants 0, 48");
  EXPECT_EQ(order[3], "SetPixelShader");
  EXPECT_EQ(order[4].rfind("Draw", 0), 0u) << order[4];
  EXPECT_EQ(calls_named("SetVertexShaderConstantF").size(), 1u);
  EXPECT_EQ(draws()[0].vertex_shader_id,
            d3d9_control_shader_program(ngl_kind_shader_handles("qn_phat").vertex[0]));
  // Opaque, list class 0: no blending, no alpha test; the bias of level 3
  // during the draw and 0 after it.
  EXPECT_EQ(state_at_draw(rs_alpha_blend, 1), 0u);
  EXPECT_EQ(state_at_draw(rs_alpha_test, 1), 0u);
  EXPECT_EQ(state_at_draw(rs_depth_bias, 0), std::bit_cast<uint32_t>(3.0f * 9.536752259009518e-07f));
  EXPECT_EQ(device_state(rs_depth_bias), 0u);
  EXPECT_EQ(device_state(rs_slope_bias), 0u);
  EXPECT_EQ(device_state(rs_cull), uint32_t{D3DCULL_CW});
  // Nothing of the set's choice is left to a later draw: the word is kept.
  EXPECT_GE(i.material.words[6], 1u);
  EXPECT_LE(i.material.words[6], 17u);
}

// The 48 rows: decompression, its products with the placement and the
// scene's clip matrix, the texture matrix, and nothing else in the shadow
// rows without cascades. The radius decides the decompression step.
TEST_F(phat_body_test, the_48_rows_decompress_by_the_mesh_radius) {
  for (float radius : {31.9f, 32.0f}) {
    SCOPED_TRACE(radius);
    phat_item& i = item(phat_kind::phat);
    i.mesh.sphere.w = radius;
    i.material.set_float(qn_words::phat::uv_scale, 2.0f);
    i.material.set_float(qn_words::phat::uv_scale + 1, 4.0f);
    i.material.set_float(qn_words::phat::uv_offset, 0.25f);
    draw_one(i);
    ASSERT_EQ(draws().size(), 1u);
    const d3d9_draw_snapshot& d = draws()[0];
    const float s = radius < 32.0f ? 0.001f : 0.01f;
    const matrix4x4 p = decompression(i.mesh, s);
    expect_rows(d, 36, p, "compressed_to_local");
    expect_rows(d, 32, multiply_rounded(multiply_rounded(p, placement()), world_to_clip), "compressed_to_screen");
    EXPECT_FLOAT_EQ(vs_row(d, 28).x, 2.0f / 1024.0f);
    EXPECT_FLOAT_EQ(vs_row(d, 29).y, 4.0f / 1024.0f);
    expect_vector(vs_row(d, 31), vector4(0.25f, 0.0f, 0.0f, 1.0f), "uv offset row, w forced to 1");
    for (int r = 20; r < 28; ++r) expect_vector(vs_row(d, r), vector4(0, 0, 0, 0), "shadow rows unwritten");
  }
}

// A scaled instance: its record's scales come back through the material
// state's object matrix, so the draw's matrix is the instance's placement
// with its scale, in the screen rows and in the cascade rows alike.
TEST_F(phat_body_test, a_scaled_instance_draws_with_its_scale) {
  for (phat_kind k : {phat_kind::phat, phat_kind::babyphatnormal}) {
    SCOPED_TRACE(kind_name(k));
    cascades(1);
    phat_item& i = item(k);
    mesh_instance_record record{};
    record.flags = ngl_instance_scaled;
    record.scale[0] = 2.0f, record.scale[1] = 3.0f, record.scale[2] = 0.5f;
    i.instance.params = reinterpret_cast<uint32_t*>(&record);
    i.instance.local_to_world.m[0][0] = 2.0f;
    i.instance.local_to_world.m[1][1] = 3.0f;
    i.instance.local_to_world.m[2][2] = 0.5f;
    draw_one(i);
    ASSERT_EQ(draws().size(), 1u);
    matrix4x4 l = placement();
    l.m[0][0] = 2.0f, l.m[1][1] = 3.0f, l.m[2][2] = 0.5f;
    const matrix4x4 p = decompression(i.mesh, 0.001f);
    expect_rows(draws()[0], 32, multiply_rounded(multiply_rounded(p, l), world_to_clip), "compressed_to_screen");
    expect_rows(draws()[0], 20, shadow_texture_matrix(l, 0), "lightWorldViewProj");
  }
}

// Blending: the translucent node blends by its alpha; list class 5 adds the
// separate alpha blend whether translucent or not (qn_phat), or only when
// the overlay is not wholly opaque (the other three kinds).
TEST_F(phat_body_test, blending_follows_translucency_and_list_class_5) {
  const struct {
    phat_kind kind;
    uint32_t blend_word;  // 1: translucent
    uint32_t list_class;
    uint32_t alpha_steps;
    uint32_t blend, separate;
  } rows[] = {
      {phat_kind::phat, 0, 0, 256, 0, 0},         {phat_kind::phat, 1, 0, 256, 1, 0},
      {phat_kind::phat, 0, 5, 256, 1, 1},         {phat_kind::phat, 1, 5, 256, 1, 1},
      {phat_kind::phatnormal, 0, 5, 256, 0, 0},   {phat_kind::phatnormal, 0, 5, 255, 1, 1},
      {phat_kind::phatnormal, 1, 5, 256, 1, 1},   {phat_kind::babyphat, 0, 5, 256, 0, 0},
      {phat_kind::babyphat, 0, 5, 255, 1, 1},     {phat_kind::babyphatnormal, 0, 5, 256, 0, 0},
      {phat_kind::babyphatnormal, 1, 5, 256, 1, 1}, {phat_kind::babyphatnormal, 1, 0, 256, 1, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(kind_name(r.kind)) + " blend " + std::to_string(r.blend_word) + " class " +
                 std::to_string(r.list_class) + " alpha " + std::to_string(r.alpha_steps));
    for (uint32_t state : {rs_separate_alpha, rs_src_alpha, rs_dest_alpha}) nglStateCache.render_states[state] = 0;
    phat_item& i = item(r.kind, r.list_class | r.alpha_steps << 8);
    const bool baby = r.kind == phat_kind::babyphat || r.kind == phat_kind::babyphatnormal;
    i.material.words[baby ? 6 : 8] = r.blend_word;
    draw_one(i);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(state_at_draw(rs_alpha_blend, 0), r.blend);
    EXPECT_EQ(state_at_draw(rs_separate_alpha, 0), r.separate);
    if (r.separate != 0) {
      EXPECT_EQ(state_at_draw(rs_src_alpha, 0), uint32_t{D3DBLEND_ZERO});
      EXPECT_EQ(state_at_draw(rs_dest_alpha, 0), 7u);  // the destination's alpha
    }
    EXPECT_EQ(device_state(rs_alpha_blend), 0u) << "blending is off after the draw";
  }
}

// Overlays (list class 5) are placed in the late lists, opaque or blended:
// the blending above is theirs when those lists are drawn.
TEST_F(phat_body_test, overlay_nodes_go_to_the_late_lists) {
  for (uint32_t blend : {0u, 1u}) {
    SCOPED_TRACE(blend);
    phat_item& i = item(phat_kind::phat, 5u | 255u << 8);
    i.material.words[8] = blend;
    scene.opaque = scene.transparent = scene.late_opaque = scene.late_transparent = {};
    nglShader* s = nglFindShader(ngl_shader_registry, named_hash("qn_phat"));
    ASSERT_NE(s, nullptr);
    s->create_node(&i.instance, section, i.material.material());
    EXPECT_EQ(scene.opaque.head, nullptr);
    EXPECT_EQ(scene.transparent.head, nullptr);
    EXPECT_NE(blend == 1 ? scene.late_transparent.head : scene.late_opaque.head, nullptr);
  }
}

// The cascades that hold the section decide the shadow rows and the
// variant: cascade 1 alone puts its matrix at row 20 and draws a
// one-cascade variant; both put cascade 0 then 1; a shadow mode of 2 (or
// any above 1) draws without. qn_phatnormal leaves row 24 alone for
// cascade 0 alone; the others put cascade 1 there.
TEST_F(phat_body_test, shadow_cascades_place_their_matrices_and_pick_the_variant) {
  const struct {
    phat_kind kind;
    uint32_t bits;
    int32_t mode;
    int variant;      // with two lights' capacity, no gobo, no horizon
    int row20, row24;  // the cascade whose matrix is there, -1 none
  } rows[] = {
      {phat_kind::phat, 0, 0, 0, -1, -1},          {phat_kind::phat, 2, 0, 1, 1, -1},
      {phat_kind::phat, 1, 1, 1, 0, 1},            {phat_kind::phat, 3, -4, 2, 0, 1},
      {phat_kind::phat, 3, 2, 0, -1, -1},          {phat_kind::phatnormal, 3, 2, 0, -1, -1},
      {phat_kind::phatnormal, 1, 0, 1, 0, -1},     {phat_kind::phatnormal, 2, 1, 1, 1, -1},
      {phat_kind::phatnormal, 3, -1, 0, -1, -1},   {phat_kind::babyphat, 2, 0, 1, 1, -1},
      {phat_kind::babyphat, 3, -1, 2, 0, 1},       {phat_kind::babyphatnormal, 1, 1, 1, 0, 1},
      {phat_kind::babyphatnormal, 3, 2, 0, -1, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(kind_name(r.kind)) + " bits " + std::to_string(r.bits) + " mode " +
                 std::to_string(r.mode));
    cascades(r.bits);
    phat_item& i = item(r.kind);
    const bool baby = r.kind == phat_kind::babyphat || r.kind == phat_kind::babyphatnormal;
    i.material.words[baby ? 7 : 9] = static_cast<uint32_t>(r.mode);
    draw_one(i);
    ASSERT_EQ(draws().size(), 1u);
    const d3d9_draw_snapshot& d = draws()[0];
    const uint32_t set = i.material.words[baby ? 30 : 6];
    EXPECT_EQ(d.pixel_shader_id, pair_program(static_cast<int>(set), r.variant));
    const matrix4x4 zero{};
    expect_rows(d, 20, r.row20 < 0 ? zero : shadow_texture_matrix(placement(), r.row20), "row 20");
    expect_rows(d, 24, r.row24 < 0 ? zero : shadow_texture_matrix(placement(), r.row24), "row 24");
  }
}

// The lighting situation picks the variant: one light (the sun) without a
// horizon map a 2-light variant, with one a 4-light variant, three lights
// a 4-light variant, and with a horizon map and a sun too dim to keep the
// 0-light variant. The horizon map's texture goes to stage 0 and the
// gather's rows of its layer to the vertex rows.
TEST_F(phat_body_test, lights_and_the_horizon_map_pick_the_variant) {
  const struct {
    const char* name;
    bool dim_sun, horizon;
    uint32_t extra_lights;
    int variant;
  } rows[] = {{"the sun alone", false, false, 0, 0},
              {"the sun and a horizon map", false, true, 0, 15},
              {"the sun and two lights", false, false, 2, 6},
              {"a horizon map and a sun too dim to light", true, true, 0, 12}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    sun.act_colour = r.dim_sun ? vector4(0.001f, 0.001f, 0.001f, 0.0f) : vector4(0.8f, 0.6f, 0.4f, 0.0f);
    with_lights(r.extra_lights);
    phat_item& i = item(phat_kind::phat);
    if (r.horizon) with_horizon(i);
    draw_one(i);
    ASSERT_EQ(draws().size(), 1u);
    const d3d9_draw_snapshot& d = draws()[0];
    EXPECT_EQ(d.pixel_shader_id, pair_program(static_cast<int>(i.material.words[6]), r.variant));
    if (r.horizon) {
      EXPECT_EQ(d.textures[0], horizon_texture->d3d_texture);
      // Band 0 (the mesh's top at 3 is below 12), layer offset 4.
      const object_lighting c = gathered(i);
      expect_vector(vs_row(d, 46), c.horizon_map_matrix_u, "horizon_map_matrix_u");
      expect_vector(vs_row(d, 47), c.horizon_map_matrix_v, "horizon_map_matrix_v");
      EXPECT_NE(vs_row(d, 46).x, 0.0f);
    }
  }
}

// A node of another class that leaves stage 4 clamped, as another kind may.
class clamping_node final : public nglRenderNode {
 public:
  void render() override { nglSetSamplerAddress(4, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP); }
};

// Within a run of the kind the fixed sampler states go out once; after a
// node of another class the next qn_phat node sends them again (through
// the cache, so only what the other node changed reaches the device).
TEST_F(phat_body_test, fixed_sampler_states_go_out_once_per_run) {
  auto sampler_calls_per_draw = [&]() {
    std::vector<int> counts(1, 0);
    for (const d3d9_call& c : d3d9_control_current_frame().calls) {
      if (c.name.rfind("Draw", 0) == 0) counts.push_back(0);
      if (c.name == "SetSamplerState") ++counts.back();
    }
    counts.pop_back();
    return counts;
  };
  nglStateCache.sampler_states[4][1] = D3DTADDRESS_CLAMP;
  phat_item& a = item(phat_kind::phat);
  phat_item& b = item(phat_kind::phat);
  phat_item& c = item(phat_kind::phat);
  std::vector<qn_kind_node*> nodes = draw({&a, &b, &c});
  ASSERT_EQ(draws().size(), 3u);
  const std::vector<int> run = sampler_calls_per_draw();
  EXPECT_GT(run[0], 0);
  EXPECT_EQ(run[1], 0);
  EXPECT_EQ(run[2], 0);

  // The same three with a clamping node before the last.
  clamping_node other;
  nodes[1]->next = &other;
  other.next = nodes[2];
  auto rewraps = [&]() {
    int n = 0;
    for (const d3d9_call& call : d3d9_control_current_frame().calls)
      if (call.name == "SetSamplerState" && call.args == "4, 1, 1") ++n;
    return n;
  };
  d3d9_control_clear_log();
  ngliRenderList(nodes.front(), "phat test");
  ASSERT_EQ(draws().size(), 3u);
  EXPECT_EQ(rewraps(), 1);
  // Without it the run keeps its skip: nothing re-wraps the stage another
  // node clamped behind the cache's back.
  nodes[1]->next = nodes[2];
  d3d9_control_clear_log();
  ngliRenderList(nodes.front(), "phat test");
  EXPECT_EQ(rewraps(), 0);
}

// A qn_phat material without its normal-map word draws nothing; the other
// kinds draw it.
TEST_F(phat_body_test, only_qn_phat_skips_a_material_without_a_normal_map) {
  for (phat_kind k : {phat_kind::phat, phat_kind::phatnormal, phat_kind::babyphat, phat_kind::babyphatnormal}) {
    SCOPED_TRACE(kind_name(k));
    phat_item& i = item(k);
    const bool baby = k == phat_kind::babyphat || k == phat_kind::babyphatnormal;
    i.material.words[baby ? 28 : 30] = 0;
    draw_one(i);
    EXPECT_EQ(draws().size(), k == phat_kind::phat ? 0u : 1u);
  }
}

// An instance without its lighting environment is lit by the scene's: its
// exposure and colour grade are the scene's. qn_babyphat takes that as its
// rule; for the other kinds it is reported (and asserted in debug builds).
TEST_F(phat_body_test, an_instance_without_its_environment_is_lit_by_the_scenes) {
  for (phat_kind k : {phat_kind::phat, phat_kind::phatnormal, phat_kind::babyphat, phat_kind::babyphatnormal}) {
    SCOPED_TRACE(kind_name(k));
    phat_item& own = item(k);
    draw_one(own);
    ASSERT_EQ(draws().size(), 1u);
    const std::vector<float> own_exposure = d3d9_snapshot_constant(draws()[0], true, "exposure");
    ASSERT_EQ(own_exposure.size(), 4u);
    EXPECT_EQ(own_exposure[0], 1.75f);

    phat_item& bare = item(k);
    clear_environment(bare);
    debug_capture capture;
    if (k == phat_kind::babyphat) {
      draw_one(bare);
    } else {
      EXPECT_DEBUG_DEATH(draw_one(bare), "");
    }
#ifdef NDEBUG
    ASSERT_EQ(draws().size(), 1u);
    const std::vector<float> exposure = d3d9_snapshot_constant(draws()[0], true, "exposure");
    ASSERT_EQ(exposure.size(), 4u);
    EXPECT_EQ(exposure[0], 0.5f);
    const bool reported = capture.text().find("without its lighting environment") != std::string::npos;
    EXPECT_EQ(reported, k != phat_kind::babyphat) << capture.text();
#endif
  }
}

// With neither the instance's nor the scene's environment nothing is drawn
// and the draw says why.
TEST_F(phat_body_test, without_any_environment_nothing_is_drawn) {
  params.present = 0;
  phat_item& i = item(phat_kind::babyphat);
  clear_environment(i);
  debug_capture capture;
  draw_one(i);
  EXPECT_EQ(draws().size(), 0u);
  EXPECT_NE(capture.text().find("qn_babyphat"), std::string::npos) << capture.text();
}

// The colour matrix meets the environment's: qn_phat and the baby kinds by
// the full product, qn_phatnormal by the affine one (the w column of the
// state's matrix taken as (0, 0, 0, 1)).
TEST_F(phat_body_test, the_diffuse_matrix_is_graded_by_the_environment) {
  for (phat_kind k : {phat_kind::phat, phat_kind::phatnormal, phat_kind::babyphatnormal}) {
    SCOPED_TRACE(kind_name(k));
    phat_item& i = item(k);
    draw_one(i);
    ASSERT_EQ(draws().size(), 1u);
    const std::vector<float> m = d3d9_snapshot_constant(draws()[0], true, "diffuse_matrix");
    if (m.empty()) continue;  // the set has no diffuse map
    ASSERT_EQ(m.size(), 16u);
    // The defaults' colour matrix is the identity: the product is the
    // environment's own, its w column (0, 0, 0, 1).
    EXPECT_FLOAT_EQ(m[0], 0.5f);
    EXPECT_FLOAT_EQ(m[13], 0.25f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
  }
}

// The 45 rows of the three later kinds: one upload, compressed_to_local at
// row 44 as (centre, s), the screen rows from the same decompression.
TEST_F(phat_body_test, the_later_kinds_upload_45_rows) {
  for (phat_kind k : {phat_kind::phatnormal, phat_kind::babyphat, phat_kind::babyphatnormal}) {
    for (float radius : {31.9f, 32.0f}) {
      SCOPED_TRACE(std::string(kind_name(k)) + " radius " + std::to_string(radius));
      phat_item& i = item(k);
      i.mesh.sphere.w = radius;
      with_horizon(i);
      draw_one(i);
      ASSERT_EQ(draws().size(), 1u);
      EXPECT_EQ(calls_named("SetVertexShaderConstantF"), std::vector<std::string>{"0, 45"});
      const d3d9_draw_snapshot& d = draws()[0];
      EXPECT_EQ(d.vertex_shader_id, d3d9_control_shader_program(ngl_kind_shader_handles(kind_name(k)).vertex[0]));
      const float s = radius < 32.0f ? 0.001f : 0.01f;
      expect_vector(vs_row(d, 44), vector4(1.0f, 2.0f, 3.0f, s), "compressed_to_local");
      expect_rows(d, 32, multiply_rounded(multiply_rounded(decompression(i.mesh, s), placement()), world_to_clip),
                  "compressed_to_screen");
      const object_lighting c = gathered(i);
      expect_vector(vs_row(d, 42), c.horizon_map_matrix_u, "horizon_map_matrix_u");
      expect_vector(vs_row(d, 43), c.horizon_map_matrix_v, "horizon_map_matrix_v");
    }
  }
}

// The baby kinds hand the variants a record with their maps at a qn_phat
// material's words: opacity, specularity, specular exponent, reflectivity,
// emissiveness, normal and environment maps reach stages 5, 6, 7, 8, 9, 10
// and 11 from the words 9-13, 28 and 29 (qn_phatnormal's from 11-15, 30, 31).
TEST_F(phat_body_test, each_kind_binds_its_maps_from_its_own_words) {
  std::vector<nglTexture*> maps;
  for (int m = 0; m < 7; ++m) {
    maps.push_back(nglCreateTexture(0, D3DFMT_A8R8G8B8, 16, 16, 1, 1));
    ASSERT_NE(maps.back(), nullptr);
  }
  maps[5]->format = dxt5;
  const int stages[7] = {5, 6, 7, 8, 9, 10, 11};
  for (phat_kind k : {phat_kind::phatnormal, phat_kind::babyphat, phat_kind::babyphatnormal}) {
    SCOPED_TRACE(kind_name(k));
    const bool baby = k != phat_kind::phatnormal;
    const int words[7] = {baby ? 9 : 11, baby ? 10 : 12, baby ? 11 : 13, baby ? 12 : 14,
                          baby ? 13 : 15, baby ? 28 : 30, baby ? 29 : 31};
    phat_item& i = item(k);
    // The opacity pair stands on a blending material only.
    i.material.words[baby ? 6 : 8] = 1;
    for (int m = 0; m < 7; ++m) i.material.set_pointer(words[m], maps[m]);
    draw_one(i);
    ASSERT_EQ(draws().size(), 1u);
    for (int m = 0; m < 7; ++m) EXPECT_EQ(draws()[0].textures[stages[m]], maps[m]->d3d_texture) << m;
    // Every channel is there: the fullest set.
    EXPECT_EQ(i.material.words[baby ? 30 : 6], 17u);
  }
  for (nglTexture* t : maps) nglDestroyTexture(t);
}

// qn_phatnormal's flip-book: extent 1, four frames, speed 1 steps to cell
// 2 (offset 0.5, scale 0.25) at 0.6 s; without frames it scrolls to 0.6.
TEST_F(phat_body_test, the_flip_book_steps_by_whole_cells) {
  const struct {
    float frames, time, scale, offset;
  } rows[] = {{4.0f, 0.6f, 0.25f, 0.5f}, {4.0f, 1.0f, 0.25f, 1.0f}, {0.0f, 0.6f, 1.0f, 0.6f},
              {4.0f, -0.125f, 0.25f, -0.25f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.frames) + " frames at " + std::to_string(r.time));
    scene.scene_time = r.time;
    phat_item& i = item(phat_kind::phatnormal);
    i.material.set_float(32, 1.0f);
    i.material.set_float(33, 1.0f);
    i.material.set_float(36, 1.0f);
    i.material.set_float(38, r.frames);
    draw_one(i);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_FLOAT_EQ(vs_row(draws()[0], 28).x, r.scale / 1024.0f);
    EXPECT_FLOAT_EQ(vs_row(draws()[0], 31).x, r.offset);
  }
}

// qn_phatnormal's opacity switch: anything but 1 makes the surface opaque,
// whatever the opacity pair holds.
TEST_F(phat_body_test, the_opacity_switch_forces_an_opaque_pair) {
  for (uint32_t opacity_switch : {0u, 1u, 2u}) {
    SCOPED_TRACE(opacity_switch);
    phat_item& i = item(phat_kind::phatnormal);
    i.material.words[8] = opacity_switch;
    i.material.set_float(18, 0.25f);
    i.material.set_float(19, 0.5f);
    draw_one(i);
    ASSERT_EQ(draws().size(), 1u);
    const std::vector<float> mad = d3d9_snapshot_constant(draws()[0], true, "opacity_mad");
    ASSERT_EQ(mad.size(), 4u);
    const std::vector<float> want = opacity_switch == 1 ? std::vector<float>{0.25f, 0.5f, 1.0f, 0.0f}
                                                        : std::vector<float>{0.0f, 1.0f, 1.0f, 0.0f};
    EXPECT_EQ(mad, want);
  }
}

// The state the node creation builds for qn_phat and the body builds for
// qn_phatnormal: fresnel (-a, -a, 1 - b, 1 - b) and the texture matrix's
// third row zero.
TEST_F(phat_body_test, the_material_state_takes_fresnel_and_a_zero_third_row) {
  for (phat_kind k : {phat_kind::phat, phat_kind::phatnormal}) {
    SCOPED_TRACE(kind_name(k));
    phat_item& i = item(k);
    i.material.set_float(28, 0.25f);
    i.material.set_float(29, 0.125f);
    i.material.set_float(32, 1.0f);
    i.material.set_float(33, 1.0f);
    draw_one(i);
    ASSERT_EQ(draws().size(), 1u);
    const std::vector<float> fresnel = d3d9_snapshot_constant(draws()[0], true, "fresnel");
    EXPECT_EQ(fresnel, (std::vector<float>{-0.25f, -0.25f, 0.875f, 0.875f}));
    expect_vector(vs_row(draws()[0], 30), vector4(0, 0, 0, 0), "uv row 2");
  }
}

// The fixture set's seventeen materials each reach their own shader set
// through the body's first draw (8 x 8 maps and normal maps that are not
// DXT5 counting for nothing), keep it, and bind the environment map clamped.
TEST_F(phat_body_test, each_fixture_material_reaches_its_shader_set) {
  std::vector<nglTexture*> textures;
  for (const phat_fixture_texture& t : phat_fixture_textures) {
    nglTexture* made = nglCreateTexture(0, D3DFMT_A8R8G8B8, t.width, t.height, 1, 1);
    ASSERT_NE(made, nullptr);
    made->format = t.format;
    textures.push_back(made);
  }
  textures[phat_fixture_texture_clamped]->flags |= 2;
  const std::vector<phat_fixture_material> set = phat_fixture_materials();
  ASSERT_EQ(set.size(), 17u);
  for (const phat_fixture_material& m : set) {
    SCOPED_TRACE(m.name);
    phat_item& i = item(phat_kind::phat);
    for (int word = 0; word < phat_fixture_words::count; ++word) i.material.words[word] = m.words[word];
    for (int word : {10, 11, 12, 13, 14, 15, 30, 31})
      if (m.words[word] != 0) i.material.set_pointer(word, textures[m.words[word] - 1]);
    EXPECT_NE(i.material.words[30], 0u);
    draw_one(i);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(i.material.words[6], m.shader_set);
    EXPECT_EQ(draws()[0].pixel_shader_id, pair_program(static_cast<int>(m.shader_set), 0));
    if (m.words[31] != 0) {
      EXPECT_EQ(nglStateCache.sampler_states[11][1], uint32_t{D3DTADDRESS_CLAMP});
    }
    // The set stays with the material: a second draw does not choose again.
    i.material.words[10] = 0;
    draw_one(i);
    EXPECT_EQ(i.material.words[6], m.shader_set);
  }
  for (nglTexture* t : textures) nglDestroyTexture(t);
}

// The rows each body uploads, run through its kind's vertex program: a
// compressed vertex lands at its world position's clip coordinates, and
// the local position is the decompressed one.
TEST_F(phat_body_test, the_uploaded_rows_place_a_vertex_where_the_instance_is) {
  const struct {
    phat_kind kind;
    phat_vertex_program program;
  } rows[] = {{phat_kind::phat, phat_vertex_program::phat},
              {phat_kind::phatnormal, phat_vertex_program::phatnormal},
              {phat_kind::babyphat, phat_vertex_program::babyphat},
              {phat_kind::babyphatnormal, phat_vertex_program::babyphatnormal}};
  for (const auto& r : rows) {
    SCOPED_TRACE(kind_name(r.kind));
    phat_item& i = item(r.kind);
    draw_one(i);
    ASSERT_EQ(draws().size(), 1u);
    phat_vertex_inputs in{};
    in.position[0] = 1000, in.position[3] = 255;
    const phat_vertex_outputs o = phat_shade_vertex(r.program, draws()[0].vs_constants->data(), in);
    // (1000, 0, 0) x 0.001 about (1, 2, 3) is (2, 2, 3); placed at (4, 0, -6).
    const float world[4] = {6.0f, 2.0f, -3.0f, 1.0f};
    float clip[4] = {};
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) clip[c] += world[k] * world_to_clip.m[k][c];
    EXPECT_NEAR(o.clip.x, clip[0], 1e-4f);
    EXPECT_NEAR(o.clip.y, clip[1], 1e-4f);
    EXPECT_NEAR(o.clip.z, clip[2], 1e-4f);
    EXPECT_NEAR(o.clip.w, clip[3], 1e-4f);
    expect_vector(o.pixel.texcoord[0], vector4(2.0f, 2.0f, 3.0f, 0.0f), "local position");
    EXPECT_FLOAT_EQ(o.pixel.texcoord[8].w, 1.0f);
  }
}

}  // namespace
