#include "render/ngl/shaders/ngl_fx_shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "render/ngl/ngl.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/shaders/ngl_fx_test_support.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/device/ngl_state_cache_test_support.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/apk/apk_format.h"

namespace {

// Effects the lookups of the simple-shading substitutes answer from.
std::map<uint32_t, nglFXEffect*>* known_effects = nullptr;
void effect_lookup(void** handle, uint32_t name_hash, uint32_t tag, void**) {
  *handle = nullptr;
  if (known_effects == nullptr || tag != apk_tag("FX")) return;
  auto it = known_effects->find(name_hash);
  if (it != known_effects->end()) *handle = it->second;
}

// How a test technique draws: its passes set the alpha reference to a value
// of their own (so the recorded device calls tell which pass began), bind a
// texture on stage 0 (so every pass end shows as the stage cleared) and
// upload the world matrix to vertex registers 0-3 (so every node's own
// values show as one upload).
enum class kind { opaque, translucent };

struct technique_desc {
  const char* name;
  uint32_t passes = 1;
  kind drawn = kind::opaque;
};

struct fx_nodes : ngl_state_cache_device_test {
  std::unique_ptr<fx_memory> memory = std::make_unique<fx_memory>();
  std::map<uint32_t, nglFXEffect*> known;
  std::vector<nglFXEffect*> loaded;
  std::unique_ptr<nglScene> scene = std::make_unique<nglScene>();
  nglScene* previous = nullptr;
  uint32_t next_reference = 1;
  // The alpha reference of each effect's technique t, pass p.
  std::map<const nglFXEffect*, std::vector<std::vector<uint32_t>>> references;

  alignas(64) nglMeshInstance instances[8] = {};
  mesh_instance_record params[8] = {};
  uint32_t data[8][66] = {};
  nglMeshSection sections[4] = {};
  nglFXMaterial materials[8] = {};
  nglTexture fallback = {};
  nglTexture* saved_default = nullptr;
  nglMesh mesh = {};

  void SetUp() override {
    ngl_state_cache_device_test::SetUp();
    known_effects = &known;
    ngl_fx_simple_effects_forget();
    // Lights only from the contexts a test makes.
    nglSetLightContext(nullptr);
    fallback.d3d_texture = textures[1];
    fallback.kind = 3;
    saved_default = ngl_default_texture;
    ngl_default_texture = &fallback;
    scene->view.set_identity();
    scene->world_to_target.set_identity();
    previous = nglSetCurrentScene(scene.get());
    mesh.sphere = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
      nglMeshSection& s = sections[i];
      s.sphere = {0, 0, 0, 1};
      s.vertex_buffer = d3d_buffers[0];
      s.vertex_format = &formats[0];
      s.vertex_count = 20;
      s.vertex_stride = 12;
      s.primitive_type = D3DPT_TRIANGLELIST;
    }
    for (int i = 0; i < 8; ++i) {
      nglMeshInstance& n = instances[i];
      n.local_to_world.set_identity();
      n.mesh = &mesh;
      n.scale = 1.0f;
      n.params = reinterpret_cast<uint32_t*>(&params[i]);
      n.instance_data = data[i];
    }
  }
  void TearDown() override {
    nglSetResourceHook(nullptr);
    nglSetCurrentScene(previous);
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) ngl_fx_unload_effect(*it);
    ngl_fx_simple_effects_forget();
    known_effects = nullptr;
    ngl_default_texture = saved_default;
    nglSetLightContext(nullptr);
    ngl_release_frame_arena();
    ngl_state_cache_device_test::TearDown();
  }

  // Loads an effect whose techniques draw as described above.
  nglFXEffect* load(const char* name, const std::vector<technique_desc>& techniques, uint32_t flags = 0) {
    std::vector<const char*> names;
    uint32_t passes = 0;
    for (const technique_desc& t : techniques) {
      names.push_back(t.name);
      passes = std::max(passes, t.passes);
    }
    nglFXEffect* e = fx_build(*memory, name, names, passes,
                              {{12, "diffuse", 16}, {31, "world", 64}});
    std::vector<std::vector<uint32_t>>& refs = references[e];
    for (size_t t = 0; t < techniques.size(); ++t) {
      nglFXTechnique& technique = e->techniques[t];
      technique.pass_count = techniques[t].passes;
      refs.emplace_back();
      for (uint32_t p = 0; p < technique.pass_count; ++p) {
        nglFXPass& pass = technique.passes[p];
        pass.alpha_test_enable = 1;
        pass.alpha_function = D3DCMP_GREATER;
        pass.alpha_reference = next_reference++;
        pass.alpha_blend_enable = techniques[t].drawn == kind::translucent;
        pass.blend[0] = 1;
        refs.back().push_back(pass.alpha_reference);
        fx_bindings(*memory, pass.program.slots[ngl_fx_slot_pixel], {{0, 0, ngl_fx_register_sampler, 0, 0, 1}});
        fx_bindings(*memory, pass.program.slots[ngl_fx_slot_vertex], {{1, 0, 2, 0, 0, 4}});
      }
    }
    EXPECT_TRUE(fx_load(*memory, e)) << name;
    e->effect_flags |= flags;
    loaded.push_back(e);
    known[e->name.hash.value] = e;
    return e;
  }
  // The effect's variant for 0, 2 or 4 point lights.
  static void set_variant(nglFXEffect* base, int which, nglFXEffect* variant) {
    base->variants->variants[which] = variant;
  }

  nglMaterial* material(int i, nglFXEffect* effect, uint32_t technique = 0) {
    nglFXMaterial& m = materials[i];
    m.shader = &ngl_fx_shader;
    m.effect = effect;
    ngl_fx_material_init(&m);
    m.technique_index = technique;
    return reinterpret_cast<nglMaterial*>(&m);
  }
  void set_data(int instance, uint32_t id, uint32_t value) {
    data[instance][id >> 5] |= 1u << (id & 31);
    data[instance][2 + id] = value;
  }

  // The alpha references the device was given since the log was cleared:
  // which passes began, in order.
  // Clears the log and forgets the cached states, so every pass that begins
  // shows in the log.
  static void fresh_log() {
    nglStateCache = {};
    d3d9_control_clear_log();
  }
  static std::vector<uint32_t> passes_begun() {
    std::vector<uint32_t> out;
    for (const d3d9_call& c : d3d9_control_current_frame().calls)
      if (c.name == "SetRenderState" && c.args.rfind("24, ", 0) == 0) out.push_back(std::stoul(c.args.substr(4)));
    return out;
  }
  static size_t passes_ended() {
    size_t n = 0;
    for (const d3d9_call& c : d3d9_control_current_frame().calls)
      if (c.name == "SetTexture" && c.args == "0, null") ++n;
    return n;
  }
  static std::vector<std::string> markers() {
    std::vector<std::string> out;
    for (const d3d9_call& c : d3d9_control_current_frame().calls)
      if (c.name == "D3DPERF_BeginEvent") out.push_back(c.args);
    return out;
  }
  static std::string hex(const char* name) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", compute_string_hash(name));
    return text;
  }
  uint32_t reference(const nglFXEffect* e, uint32_t technique, uint32_t pass = 0) {
    return references[e][technique][pass];
  }
  // A point light at the instance's centre.
  void light(int count) {
    nglLightContext* context = nglCreateLightContext();
    ASSERT_NE(context, nullptr);
    for (int i = 0; i < count; ++i) {
      static nglLightData at = {{0, 0, 0, 5}, {1, 1, 1, 1}};
      nglAddLight(ngl_light_point, &at, ngl_light_link_to_context);
    }
  }
  nglFXShaderNode* make(int instance, nglMaterial* m, int section = 0) {
    return static_cast<nglFXShaderNode*>(ngl_fx_shader.create_morph_node(&instances[instance], &sections[section], m));
  }
};

TEST_F(fx_nodes, LightCountsPickTheVariantsAndMissingOnesFallBack) {
  nglFXEffect* base = load("building_walls", {{"t"}});
  nglFXEffect* v0 = load("v0", {{"t"}});
  nglFXEffect* v2 = load("v2", {{"t"}});
  nglFXEffect* v4 = load("v4", {{"t"}});
  nglFXEffect* empty = fx_build(*memory, "empty", {}, 0, {});  // no techniques: never drawn
  struct {
    nglFXEffect* variants[3];
    uint32_t lights;
    nglFXEffect* expected;
  } cases[] = {
      {{v0, v2, v4}, 0, v0},         {{v0, v2, v4}, 1, v2},   {{v0, v2, v4}, 2, v2},
      {{v0, v2, v4}, 3, v4},         {{v0, v2, v4}, 4, v4},   {{v0, v2, v4}, 5, base},
      {{v0, v2, v4}, 6, base},       {{nullptr, v2, v4}, 0, v2}, {{nullptr, nullptr, v4}, 0, v4},
      {{v0, nullptr, v4}, 1, v4},    {{v0, nullptr, nullptr}, 1, base}, {{v0, empty, v4}, 2, v4},
      {{nullptr, nullptr, nullptr}, 0, base},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 3; ++i) set_variant(base, i, c.variants[i]);
    EXPECT_EQ(ngl_fx_light_variant(base, c.lights), c.expected) << c.lights << " lights";
  }
}

// The node draws the variant its instance's lights choose: 1 light the
// 2-light variant, 3 the 4-light one, 6 the effect itself.
TEST_F(fx_nodes, DrawingCountsTheInstancesLights) {
  nglFXEffect* base = load("road", {{"t"}});
  nglFXEffect* v[3] = {load("road_0ptlights", {{"t"}}), load("road_2ptlights", {{"t"}}),
                       load("road_4ptlights", {{"t"}})};
  for (int i = 0; i < 3; ++i) set_variant(base, i, v[i]);
  struct {
    int lights;
    nglFXEffect* drawn;
  } cases[] = {{0, v[0]}, {1, v[1]}, {2, v[1]}, {3, v[2]}, {6, base}};
  for (const auto& c : cases) {
    light(c.lights);
    nglFXShaderNode* node = make(0, material(0, base));
    ASSERT_NE(node, nullptr);
    fresh_log();
    node->render();
    EXPECT_EQ(passes_begun(), std::vector<uint32_t>{reference(c.drawn, 0)}) << c.lights << " lights";
  }
}

// The material names technique 2 of the effect; the 2-light variant has one
// technique only, so its technique 0 draws, alone and batched.
TEST_F(fx_nodes, TheTechniqueIsClampedToTheVariantsTechniques) {
  nglFXEffect* base = load("road", {{"a"}, {"b"}, {"c"}});
  nglFXEffect* two = load("road_2ptlights", {{"a"}});
  set_variant(base, 1, two);
  light(1);
  nglFXShaderNode* node = make(0, material(0, base, 2));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->technique_index, 2u);
  fresh_log();
  node->render();
  EXPECT_EQ(passes_begun(), std::vector<uint32_t>{reference(two, 0)});

  node->next = nullptr;
  fresh_log();
  EXPECT_EQ(nglFXRenderShaderList(node), 1);
  EXPECT_EQ(passes_begun(), std::vector<uint32_t>{reference(two, 0)});
}

TEST_F(fx_nodes, SimpleShadingSwapsEffectsAndDropsTranslucentTechniques) {
  nglFXEffect* quad = load("building_quad", {{"t"}});
  nglFXEffect* quad_simple = load("building_quad_simple", {{"s"}});
  nglFXEffect* shell = load("shell_simple", {{"s"}});
  nglFXEffect* shell_skinned = load("shell_simple_skinned", {{"s"}});
  nglFXEffect* shell_flat = load("shell_simple_uncompressed", {{"s"}});
  nglFXEffect* shell_flat_skinned = load("shell_simple_skinned_uncompressed", {{"s"}});
  nglFXEffect* compressed_skinned = load("a", {{"x"}, {"y"}}, ngl_fx_param_subset | ngl_fx_compressed | ngl_fx_skinned);
  nglFXEffect* compressed = load("b", {{"x"}, {"y"}}, ngl_fx_param_subset | ngl_fx_compressed);
  nglFXEffect* skinned = load("c", {{"x"}, {"y"}}, ngl_fx_param_subset | ngl_fx_skinned);
  nglFXEffect* plain = load("d", {{"x"}, {"y"}});
  nglFXEffect* glass = load("glass", {{"x", 1, kind::translucent}});
  nglSetResourceHook(effect_lookup);
  scene->prepass = 1;
  struct {
    nglFXEffect* effect;
    nglFXEffect* drawn;  // null: no node
  } cases[] = {
      {quad, quad_simple}, {compressed_skinned, shell_skinned}, {compressed, shell},
      {skinned, shell_flat_skinned}, {plain, shell_flat}, {glass, nullptr},
  };
  for (const auto& c : cases) {
    nglFXShaderNode* node = make(0, material(0, c.effect, 1));
    if (c.drawn == nullptr) {
      EXPECT_EQ(node, nullptr) << c.effect->name.c_str();
      continue;
    }
    ASSERT_NE(node, nullptr) << c.effect->name.c_str();
    EXPECT_EQ(node->effect, c.drawn) << c.effect->name.c_str();
    EXPECT_EQ(node->technique_index, 0u) << c.effect->name.c_str();
  }
  // An ordinary scene draws the effects themselves.
  scene->prepass = 0;
  nglFXShaderNode* node = make(0, material(0, quad));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->effect, quad);
}

TEST_F(fx_nodes, AMissingSubstituteKeepsTheEffect) {
  nglFXEffect* quad = load("building_quad", {{"t"}, {"u"}});
  nglSetResourceHook(effect_lookup);
  scene->prepass = 1;
  nglFXShaderNode* node = make(0, material(0, quad, 1));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->effect, quad);
  EXPECT_EQ(node->technique_index, 0u);
  // Looked up once: a substitute loaded later is not seen.
  nglFXEffect* simple = load("building_quad_simple", {{"s"}});
  ASSERT_EQ(nglGetFX(simple->name.hash.value), simple);
  EXPECT_EQ(nglFXSimpleEffect(quad), quad);
}

TEST_F(fx_nodes, OverridesFromTheInstanceData) {
  nglFXEffect* own = load("own", {{"a"}, {"b"}, {"c"}});
  nglFXEffect* other = load("other", {{"a"}, {"b"}});
  nglFXEffect* no_techniques = fx_build(*memory, "none", {}, 0, {});
  struct {
    bool effect_override;
    nglFXEffect* override_effect;
    bool technique_override;
    const char* technique;
    nglFXEffect* effect;
    uint32_t technique_index;
  } cases[] = {
      {false, nullptr, false, nullptr, own, 2},      // the material's
      {false, nullptr, true, "b", own, 1},           // a technique of that name
      {false, nullptr, true, "zz", own, 2},          // absent: the material's
      {true, other, false, nullptr, other, 1},       // the material's index, clamped
      {true, other, true, "a", other, 0},
      {true, nullptr, false, nullptr, own, 2},       // a null override changes nothing
      {true, no_techniques, false, nullptr, own, 2}, // nor one that cannot draw
  };
  for (const auto& c : cases) {
    std::fill(std::begin(data[0]), std::end(data[0]), 0u);
    if (c.effect_override)
      set_data(0, ngl_instance_ids().effect_override,
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c.override_effect)));
    if (c.technique_override) set_data(0, ngl_instance_ids().technique_override, compute_string_hash(c.technique));
    nglFXShaderNode* node = make(0, material(0, own, 2));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->effect, c.effect);
    EXPECT_EQ(node->technique_index, c.technique_index) << (c.technique ? c.technique : "-");
  }
}

// Binding a material of the "fx" shader sets it up for its effect: the
// technique its name picks; unbinding releases it.
TEST_F(fx_nodes, BindingAnEffectMaterialChoosesItsTechnique) {
  nglFXEffect* e = load("e", {{"a"}, {"b"}});
  const bool registered = nglRegisterShader(ngl_shader_registry, &ngl_fx_shader) == nullptr;
  nglFXMaterial& m = materials[0];
  m.name.hash = string_hash("bound");
  reinterpret_cast<nglMaterial*>(&m)->shader_hash = compute_string_hash("fx");
  m.effect = e;
  m.technique.hash = string_hash("b");
  ngl_material_bind(reinterpret_cast<nglMaterial*>(&m));
  EXPECT_EQ(m.shader, &ngl_fx_shader);
  EXPECT_EQ(m.effect_hash, e->name.hash.value);
  EXPECT_EQ(m.technique_index, 1u);
  ngl_material_unbind(reinterpret_cast<nglMaterial*>(&m));
  EXPECT_EQ(m.owned, nullptr);
  if (registered) nglUnregisterShader(ngl_shader_registry, &ngl_fx_shader);
}

TEST_F(fx_nodes, NoNodeWithoutAnEffectThatCanDraw) {
  nglFXEffect* unloaded = fx_build(*memory, "unloaded", {"t"}, 1, {});  // no light-variant record
  nglFXEffect* no_techniques = fx_build(*memory, "none", {}, 0, {});
  EXPECT_EQ(make(0, material(0, nullptr)), nullptr);
  EXPECT_EQ(make(0, material(0, unloaded)), nullptr);
  EXPECT_EQ(make(0, material(0, no_techniques)), nullptr);
}

TEST_F(fx_nodes, PassKindsChooseTheListAndTheKey) {
  nglFXEffect* e = load("e", {{"opaque"}, {"glass", 1, kind::translucent}});
  nglFXEffect* refracting = load("refracting", {{"t"}});
  refracting->techniques[0].technique_flags |= ngl_fx_technique_refract;
  // The section's centre lies 2 in front of the instance, which is 10 in
  // front of the identity view: depth 12, key 13 with the radius 1 (the one
  // far-to-near key of every translucent node), and the instance's depth
  // bias 0.5 on top under flag 0x200.
  sections[0].sphere = {0, 0, 2, 1};
  instances[0].local_to_world.m[3][2] = 10.0f;
  const uint32_t max_key = std::bit_cast<uint32_t>(3.4028235e38f);
  enum list { opaque, transparent, refract, shader, highlight };
  struct {
    nglFXEffect* effect;
    uint32_t technique;
    uint32_t flags;
    bool morph;
    uint32_t pass_kind;
    list in;
    uint32_t list_type;
    uint32_t key;  // 0: the batch key
  } cases[] = {
      {e, 0, 0, false, 5, shader, 3, 0},
      {e, 0, 0, true, 0, opaque, 0, 0},
      {e, 1, 0, false, 2, transparent, 1, std::bit_cast<uint32_t>(13.0f)},
      {e, 1, 0x200, false, 2, transparent, 1, std::bit_cast<uint32_t>(13.5f)},
      {e, 1, 0x4000, false, 1, opaque, 0, 0xFFFFFFFFu},
      {e, 0, 0x4000, false, 5, shader, 3, 0},
      {e, 0, 0x2000, false, 3, transparent, 1, max_key},
      {e, 1, 0x2000 | 0x4000, false, 3, transparent, 1, max_key},
      {e, 0, 0x400, false, 6, highlight, 4, 0},
      {e, 1, 0x400 | 0x2000, false, 6, highlight, 4, 0},
      {refracting, 0, 0x400, false, 4, refract, 2, std::bit_cast<uint32_t>(13.0f)},
  };
  for (const auto& c : cases) {
    *scene = nglScene{};
    scene->view.set_identity();
    std::fill(std::begin(data[0]), std::end(data[0]), 0u);
    if (c.morph) set_data(0, ngl_instance_ids().morph, 1);
    params[0].flags = c.flags;
    params[0].depth_bias = 0.5f;
    ngl_fx_shader.create_node(&instances[0], &sections[0], material(0, c.effect, c.technique));
    const ngl_node_list* lists[] = {&scene->opaque, &scene->transparent, &scene->refract, &scene->shader,
                                    &scene->highlight};
    for (int l = 0; l <= highlight; ++l) EXPECT_EQ(lists[l]->count, l == c.in ? 1u : 0u) << c.pass_kind << " " << l;
    auto* node = static_cast<nglFXShaderNode*>(lists[c.in]->head);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->pass_kind, c.pass_kind);
    EXPECT_EQ(node->get_list_type(), c.list_type);
    if (c.in == shader) continue;  // the Shader List is not sorted
    if (c.key != 0) {
      EXPECT_EQ(node->key, c.key) << c.pass_kind;
    } else {
      EXPECT_EQ(node->key, node->batch_key);
      EXPECT_EQ(node->key >> 28, 0xFu);
    }
  }
}

// Nodes of one effect and technique share the high bits of their batch
// key; a sort override replaces it.
TEST_F(fx_nodes, BatchKeysGroupByEffectAndTechnique) {
  nglFXEffect* e = load("e", {{"a"}, {"b"}});
  nglFXEffect* f = load("f", {{"a"}});
  const uint32_t a1 = make(0, material(0, e, 0), 0)->batch_key;
  const uint32_t a2 = make(1, material(1, e, 0), 1)->batch_key;
  const uint32_t b = make(0, material(0, e, 1), 0)->batch_key;
  const uint32_t other = make(0, material(0, f, 0), 0)->batch_key;
  EXPECT_EQ(a1 >> 16, a2 >> 16);
  EXPECT_NE(a1, a2);
  EXPECT_NE(a1 >> 16, b >> 16);
  EXPECT_NE(a1 >> 16, other >> 16);
  instances[2].sort_override = 0x1234;
  EXPECT_EQ(make(2, material(2, e, 0))->batch_key, 0x1234u);
}

// Effects in draw-priority order, highest first; of two equal priorities
// the one whose first node comes later in the list draws first. Each
// single-pass technique begins and ends its pass once for its bucket, with
// one upload of node values per node; a multi-pass technique runs every
// pass for every node.
TEST_F(fx_nodes, TheShaderListDrawsByPriorityInBucketsPerTechnique) {
  nglFXEffect* alpha = load("alpha", {{"one"}, {"two"}});   // priority 50
  nglFXEffect* beta = load("beta", {{"one"}});               // 50
  nglFXEffect* walls = load("building_walls", {{"one"}});    // 100
  nglFXEffect* multi = load("terrain", {{"one", 2}});        // 10
  // In list order (the list is pushed at its head, so built backwards).
  struct {
    nglFXEffect* effect;
    uint32_t technique;
  } order[] = {{alpha, 0}, {beta, 0}, {alpha, 1}, {multi, 0}, {alpha, 0}, {walls, 0}, {multi, 0}};
  constexpr int count = sizeof order / sizeof order[0];
  nglRenderNode* head = nullptr;
  for (int i = count - 1; i >= 0; --i) {
    nglFXShaderNode* node = make(i, material(i % 4, order[i].effect, order[i].technique), i % 4);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->pass_kind, ngl_fx_pass_batched);
    node->next = head;
    head = node;
  }
  fresh_log();
  EXPECT_EQ(nglFXRenderShaderList(head), count);

  // A marker names each effect and each technique drawn (techniques keep
  // only their hash).
  const std::string one = hex("one"), two = hex("two");
  EXPECT_EQ(markers(), (std::vector<std::string>{"building_walls", one, "beta", one, "alpha", one, two, "terrain", one}));
  const std::vector<uint32_t> begun = {reference(walls, 0), reference(beta, 0), reference(alpha, 0),
                                       reference(alpha, 1), reference(multi, 0, 0), reference(multi, 0, 1),
                                       reference(multi, 0, 0), reference(multi, 0, 1)};
  EXPECT_EQ(passes_begun(), begun);
  // One end per single-pass bucket (walls, beta, alpha one, alpha two),
  // one per pass and node of the multi-pass technique.
  EXPECT_EQ(passes_ended(), 4u + 4u);
  EXPECT_EQ(d3d9_control_count("DrawPrimitive"), 5u + 4u);
  EXPECT_EQ(d3d9_control_count("SetVertexShaderConstantF"), 5u + 4u);
  // The queue and buckets are empty again.
  for (nglFXEffect* e : {alpha, beta, walls, multi}) {
    EXPECT_EQ(e->variants->queued, 0u);
    EXPECT_EQ(e->variants->next, nullptr);
    for (uint32_t t = 0; t < e->technique_count; ++t) EXPECT_EQ(e->variants->buckets[t].count, 0u);
  }
}

TEST_F(fx_nodes, DrawRangesDrawOnePrimitiveRunEach) {
  nglFXEffect* e = load("e", {{"t"}});
  static const int32_t ranges[] = {0, 6, 6, 5, 11, 9, 15, 9 /* past the 20 vertices: skipped */, -1, 0};
  set_data(0, ngl_instance_ids().draw_ranges, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ranges)));
  struct {
    D3DPRIMITIVETYPE type;
    uint32_t primitives[3];
  } cases[] = {
      {D3DPT_POINTLIST, {6, 5, 9}},    {D3DPT_LINELIST, {3, 2, 4}},     {D3DPT_LINESTRIP, {5, 4, 8}},
      {D3DPT_TRIANGLELIST, {2, 1, 3}}, {D3DPT_TRIANGLESTRIP, {4, 3, 7}}, {D3DPT_TRIANGLEFAN, {4, 3, 7}},
  };
  for (const auto& c : cases) {
    sections[0].primitive_type = c.type;
    nglFXShaderNode* node = make(0, material(0, e));
    ASSERT_NE(node, nullptr);
    fresh_log();
    node->render();
    const std::vector<d3d9_draw_snapshot>& draws = d3d9_control_current_frame().draws;
    ASSERT_EQ(draws.size(), 3u) << c.type;
    const uint32_t starts[3] = {0, 6, 11};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(draws[i].start, starts[i]) << c.type;
      EXPECT_EQ(draws[i].primitives, c.primitives[i]) << c.type;
      EXPECT_FALSE(draws[i].indexed);
      EXPECT_EQ(draws[i].streams[0], d3d_buffers[0]);
    }
  }
  // Without ranges the section draws whole.
  std::fill(std::begin(data[0]), std::end(data[0]), 0u);
  sections[0].primitive_type = D3DPT_TRIANGLELIST;
  nglFXShaderNode* node = make(0, material(0, e));
  fresh_log();
  node->render();
  ASSERT_EQ(d3d9_control_current_frame().draws.size(), 1u);
  EXPECT_EQ(d3d9_control_current_frame().draws[0].primitives, 6u);
}

// Whatever a node draws, the stream, index, shader and declaration entries
// of the cache are left invalid for the next node's kind.
TEST_F(fx_nodes, DrawingLeavesTheBindingCacheInvalid) {
  nglFXEffect* e = load("e", {{"t"}});
  nglFXShaderNode* node = make(0, material(0, e));
  node->render();
  EXPECT_EQ(nglStateCache.vertex_shader, ngl_state_invalid);
  EXPECT_EQ(nglStateCache.declaration, ngl_state_invalid);
  EXPECT_EQ(nglStateCache.index_buffer, ngl_state_invalid);
}

// The frame's send draws a scene's Shader List through the batcher: the
// effects' markers inside the list's, the higher priority first, one pass
// end per bucket.
struct fx_send : ::testing::Test {
  std::unique_ptr<fx_memory> memory = std::make_unique<fx_memory>();
  std::vector<nglFXEffect*> loaded;
  nglTexture* target = nullptr;
  IDirect3DVertexBuffer9* vertices = nullptr;
  nglMeshSection sections[2] = {};
  nglMeshSectionSlot slots[2] = {};
  nglFXMaterial materials[2] = {};
  nglMesh mesh = {};

  void SetUp() override {
    if (!nglSetWindowAndInit(nullptr)) GTEST_SKIP() << "no device";
    ngl_reset_frame();
    ngliListInit();
  }
  void TearDown() override {
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) ngl_fx_unload_effect(*it);
    if (vertices != nullptr) vertices->Release();
    if (target != nullptr) nglDestroyTexture(target);
    ngliListInit();
    ngl_reset_frame();
    nglShutdown();
  }
  nglFXEffect* load(const char* name) {
    nglFXEffect* e = fx_build(*memory, name, {"t"}, 1, {{12, "diffuse", 16}});
    fx_bindings(*memory, e->techniques[0].passes[0].program.slots[ngl_fx_slot_pixel],
                {{0, 0, ngl_fx_register_sampler, 0, 0, 1}});
    EXPECT_TRUE(fx_load(*memory, e));
    loaded.push_back(e);
    return e;
  }
};

TEST_F(fx_send, TheSendDrawsTheShaderListThroughTheBatcher) {
  nglFXEffect* terrain = load("terrain_a");  // priority 10
  nglFXEffect* walls = load("building_walls_a");  // 100
  nglFXEffect* effects[2] = {terrain, walls};
  static const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                               D3DDECL_END()};
  static nglVertexFormat format = {12, elements, nullptr};
  ASSERT_EQ(nglDevice->CreateVertexBuffer(36, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
  for (int i = 0; i < 2; ++i) {
    materials[i].shader = &ngl_fx_shader;
    materials[i].effect = effects[i];
    ngl_fx_material_init(&materials[i]);
    sections[i] = {};
    sections[i].sphere = {0, 0, 0, 1};
    sections[i].material = reinterpret_cast<nglMaterial*>(&materials[i]);
    sections[i].vertex_buffer = vertices;
    sections[i].vertex_count = 3;
    sections[i].vertex_stride = 12;
    sections[i].vertex_format = &format;
    sections[i].primitive_type = D3DPT_TRIANGLELIST;
    slots[i].section = &sections[i];
  }
  mesh.section_count = 2;
  mesh.sections = slots;
  mesh.sphere = {0, 0, 0, 1};

  nglListBeginScene(0);
  nglSetSceneName("effects");
  target = nglCreateTexture(ngl_texture_render_target, D3DFMT_A8R8G8B8, 64, 32, 1, 1);
  nglSetSceneColorTarget(target);
  mesh_instance_record params = {};
  params.flags = ngl_instance_no_cull;
  matrix4x4 at;
  at.set_identity();
  for (int i = 0; i < 3; ++i) ASSERT_NE(nglListAddMesh(&mesh, at, &params, nullptr, 0), nullptr);
  EXPECT_EQ(nglGetCurrentScene()->shader.count, 6u);
  nglListEndScene();
  nglPresent();

  std::vector<std::string> markers;
  size_t draws_in_list = 0, ends = 0;
  bool in_list = false;
  for (const d3d9_call& c : d3d9_control_last_frame().calls) {
    if (c.name == "D3DPERF_BeginEvent") {
      if (c.args == "Shader List") in_list = true;
      if (in_list) markers.push_back(c.args);
    } else if (in_list && c.name == "DrawPrimitive") {
      ++draws_in_list;
    } else if (in_list && c.name == "SetTexture" && c.args == "0, null") {
      ++ends;
    } else if (c.name == "D3DPERF_EndEvent" && in_list && markers.size() >= 5) {
      in_list = false;
    }
  }
  const std::string t = fx_nodes::hex("t");
  EXPECT_EQ(markers, (std::vector<std::string>{"Shader List", "building_walls_a", t, "terrain_a", t}));
  EXPECT_EQ(draws_in_list, 6u);
  EXPECT_EQ(ends, 2u);
}

}  // namespace
