#include "render/ngl/shaders/ngl_shader_kinds.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/meshes/ngl_pcuv_material.h"
#include "render/ngl/frame/ngl_scene.h"

namespace {

// Runs the start-up walk (without a device: no device shaders are made) and
// gives the tests a scene of their own to fill.
struct kinds_test : ::testing::Test {
  std::unique_ptr<nglScene> scene = std::make_unique<nglScene>();
  nglScene* previous = nullptr;

  void SetUp() override {
    ngl_shader_modules_init();
    clear_registries();
    ngl_run_init_list();
    scene->view.set_identity();
    previous = nglSetCurrentScene(scene.get());
  }
  void TearDown() override {
    nglSetCurrentScene(previous);
    ngl_release_frame_arena();
    clear_registries();
  }
  static void clear_registries() {
    nglShaderRegistryClear(ngl_shader_registry);
    nglGeometryShaderRegistryClear(ngl_geometry_shader_registry);
    ngl_reset_shader_ids();
  }
  static nglShader* shader(const char* name) { return nglFindShader(ngl_shader_registry, named_hash(name)); }
};

TEST_F(kinds_test, TheWalkHandsOutIdsFromTheLastEntryToTheFirst) {
  struct {
    const char* name;
    uint32_t id;
  } expected[] = {{"fx", 0},          {"qn_bush", 1},    {"qn_citylod", 2}, {"qn_phatquellan", 21},
                  {"qn_phat", 22},    {"PUV", 23},       {"QNSimple", 24},  {"QNTranslucent", 25},
                  {"PCUV", 26},       {"qn_decal", 9},   {"qnsky", 16}};
  for (const auto& e : expected) {
    nglShader* s = shader(e.name);
    ASSERT_NE(s, nullptr) << e.name;
    EXPECT_EQ(s->id, e.id) << e.name;
  }
  EXPECT_EQ(shader("PCUV"), &ngl_pcuv_shader);
  EXPECT_EQ(shader("fx"), &ngl_fx_shader);
  // The empty shader takes no id and is not registered; 27 ids in all.
  EXPECT_EQ(shader("nglEmpty"), nullptr);
  EXPECT_EQ(nglNextShaderId(), 27u);
  EXPECT_EQ(nglFindGeometryShader(ngl_geometry_shader_registry, named_hash(string_hash("test"))),
            &ngl_morph_geometry_shader);
  EXPECT_EQ(ngl_morph_geometry_shader.id, 0u);
  EXPECT_EQ(ngl_default_material.shader, &ngl_empty_shader);
}

TEST_F(kinds_test, OneExplicitListOfThirtyFiveEntriesWalkedFromItsEnd) {
  ASSERT_EQ(ngl_start_up_entry_count(), 35);
  EXPECT_EQ(ngl_start_up_entry(0), &ngl_pcuv_shader);
  EXPECT_EQ(ngl_start_up_entry(5), &ngl_puv_shader);
  EXPECT_EQ(ngl_start_up_entry(30), &ngl_empty_shader);
  EXPECT_EQ(ngl_start_up_entry(31), &ngl_fx_shader);
  EXPECT_EQ(ngl_start_up_entry(33), &ngl_morph_geometry_shader);
  int index = 34;
  for (tlInitList* e = ngl_init_list_head; e != nullptr; e = e->next, --index) EXPECT_EQ(e, ngl_start_up_entry(index));
  EXPECT_EQ(index, -1);
  // Linking again does not relink: the list stays as it is.
  ngl_shader_modules_init();
  EXPECT_EQ(ngl_init_list_head, ngl_start_up_entry(34));
}

TEST_F(kinds_test, NamesKeepTheirLowerCasedTextAndAreBuiltOnce) {
  const named_hash* simple = ngl_qn_simple_shader.get_name();
  EXPECT_EQ(simple, ngl_qn_simple_shader.get_name());
  EXPECT_STREQ(simple->text, "qnsimple");
  EXPECT_EQ(simple->hash.value, compute_string_hash("qnsimple"));
  EXPECT_STREQ(shader("qn_phat")->get_name()->text, "qn_phat");
  EXPECT_EQ(ngl_fx_shader.get_name()->text, nullptr);
  EXPECT_EQ(ngl_fx_shader.get_name()->hash.value, compute_string_hash("fx"));
}

// A material of a kind: the head, then words up to 40.
struct kind_material {
  uint32_t words[40] = {};
  nglMaterial* material() { return reinterpret_cast<nglMaterial*>(words); }
};

TEST_F(kinds_test, NoShaderMakesAMorphNode) {
  for (const char* name : {"PCUV", "PUV", "QNSimple", "QNTranslucent", "qn_phat", "qn_bush", "fx"})
    EXPECT_EQ(shader(name)->create_morph_node(nullptr, nullptr, nullptr), nullptr) << name;
  // Every shader of the start-up list but the effect shader, asked with a
  // real instance, section and material: still none, and no list grows.
  alignas(64) nglMeshInstance instance = {};
  instance.local_to_world.set_identity();
  nglMesh mesh = {};
  instance.mesh = &mesh;
  nglMeshSection section = {};
  kind_material words;
  int asked = 0;
  for (int i = 0; i < ngl_start_up_entry_count(); ++i) {
    auto* kind = dynamic_cast<nglShader*>(ngl_start_up_entry(i));
    if (kind == nullptr || kind == &ngl_fx_shader) continue;
    ++asked;
    EXPECT_EQ(kind->create_morph_node(&instance, &section, words.material()), nullptr) << kind->get_name()->text;
  }
  EXPECT_EQ(asked, 27);  // the four simple shaders, the 22 material kinds and the empty shader
  for (const ngl_node_list* list : {&scene->opaque, &scene->transparent, &scene->late_opaque, &scene->late_transparent})
    EXPECT_EQ(list->count, 0u);
}


const char* list_of(const nglScene& s, const nglRenderNode* node) {
  struct {
    const ngl_node_list* list;
    const char* name;
  } lists[] = {{&s.opaque, "opaque"},
               {&s.transparent, "transparent"},
               {&s.late_opaque, "late opaque"},
               {&s.late_transparent, "late transparent"}};
  for (const auto& l : lists)
    for (const nglRenderNode* n = l.list->head; n != nullptr; n = n->next)
      if (n == node) return l.name;
  return "none";
}

TEST_F(kinds_test, MaterialKindNodesChooseTheirListByBlendingAndDrawKind) {
  struct {
    const char* kind;
    int word;  // set to `value` (-1: none)
    uint32_t value;
    uint32_t draw_kind;
    const char* list;
  } cases[] = {
      {"qn_phatchar", 8, 0, 0, "opaque"},
      {"qn_phatchar", 8, 0, 5, "late opaque"},
      {"qn_phatchar", 8, 0, 6, "opaque"},
      {"qn_phatchar", 8, 1, 0, "transparent"},
      {"qn_phatchar", 8, 1, 5, "late transparent"},
      {"qn_phatchar", 8, 1, 6, "late transparent"},
      {"qn_phatchar", 8, 1, 0x16, "late transparent"},  // only the low four bits count
      {"qn_babyphat", 6, 1, 0, "transparent"},        // the baby kinds' blend word is 6
      {"qn_babyphat", 8, 1, 0, "opaque"},
      {"qn_phatquellan", 7, 1, 1, "transparent"},
      {"qn_road", 9, 1, 5, "late transparent"},
      {"qn_road", 9, 2, 5, "late opaque"},
      {"qn_bush", 8, 1, 5, "late opaque"},  // never blends
      {"qn_roadlod", -1, 0, 5, "opaque"},   // always the opaque list
      {"qn_citylod", -1, 0, 5, "opaque"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " word " << c.word << " = " << c.value << ", draw kind "
                                    << c.draw_kind);
    kind_material m;
    if (c.word >= 0) m.words[c.word] = c.value;
    nglMeshInstance instance{};
    instance.local_to_world.set_identity();
    instance.draw_kind = c.draw_kind;
    nglMeshSection section{};
    nglRenderNode* before[4] = {scene->opaque.head, scene->transparent.head, scene->late_opaque.head,
                                scene->late_transparent.head};
    shader(c.kind)->create_node(&instance, &section, m.material());
    nglRenderNode* made = nullptr;
    ngl_node_list* lists[4] = {&scene->opaque, &scene->transparent, &scene->late_opaque, &scene->late_transparent};
    for (int i = 0; i < 4; ++i)
      if (lists[i]->head != before[i]) made = lists[i]->head;
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(list_of(*scene, made), c.list);
    auto* node = static_cast<nglShaderNode*>(made);
    EXPECT_EQ(node->instance, &instance);
    EXPECT_EQ(node->section, &section);
    EXPECT_EQ(node->material, m.material());
  }
  EXPECT_EQ(scene->opaque.count + scene->transparent.count + scene->late_opaque.count +
                scene->late_transparent.count,
            sizeof cases / sizeof cases[0]);
}

TEST_F(kinds_test, DecalKindsBlendByTheirShadowSettings) {
  uint32_t settings[4] = {0, 0, 1, 0};
  kind_material m;
  m.words[6] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(settings));
  nglMeshInstance instance{};
  nglMeshSection section{};
  shader("qn_decalchar")->create_node(&instance, &section, m.material());
  shader("qn_decal")->create_node(&instance, &section, m.material());
  EXPECT_EQ(scene->transparent.count, 2u);
  settings[2] = 0;
  shader("qn_decalchar")->create_node(&instance, &section, m.material());
  EXPECT_EQ(scene->opaque.count, 1u);
}

TEST_F(kinds_test, OpaqueKeysGroupByShaderBiasAndSection) {
  kind_material m;
  nglMeshInstance instance{};
  // Sections 64 bytes apart: their address bits 6-15 differ.
  struct alignas(64) spaced {
    nglMeshSection section;
  };
  static spaced sections[2];
  nglShader* phatchar = shader("qn_phatchar");
  phatchar->create_node(&instance, &sections[0].section, m.material());
  uint32_t first = scene->opaque.head->key;
  phatchar->create_node(&instance, &sections[1].section, m.material());
  uint32_t second = scene->opaque.head->key;
  EXPECT_NE(first, second);
  uint32_t section_bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&sections[0].section)) & 0xFFC0u;
  EXPECT_EQ(first, (((phatchar->id & 63u) << 16 | section_bits) << 9) | 0x7FFFu);
  // Only the section bits differ.
  EXPECT_EQ(first & ~(0xFFC0u << 9), second & ~(0xFFC0u << 9));
  // A sort bias of 1 sets the top bit.
  instance.sort_override = 1;
  phatchar->create_node(&instance, &sections[0].section, m.material());
  EXPECT_EQ(scene->opaque.head->key, first | 0x80000000u);
  // The sky sorts last of all, the distant city just before it.
  shader("qnsky")->create_node(&instance, &sections[0].section, m.material());
  EXPECT_EQ(scene->opaque.head->key, 0xFFFFFFFFu);
  shader("qn_citylod")->create_node(&instance, &sections[0].section, m.material());
  EXPECT_EQ(scene->opaque.head->key, 0xFFFFFFFEu);
}

TEST_F(kinds_test, NoCurrentSceneMeansNoNode) {
  nglSetCurrentScene(nullptr);
  kind_material m;
  nglMeshInstance instance{};
  nglMeshSection section{};
  uint32_t used = render_list_used();
  shader("qn_phat")->create_node(&instance, &section, m.material());
  EXPECT_EQ(render_list_used(), used);
  nglSetCurrentScene(scene.get());
}

TEST_F(kinds_test, PcuvNodesSortByTheirBlendFlagsThroughTheSceneLists) {
  pcuv_material blended, plain;
  pcuv_material_init(&blended);
  pcuv_material_init(&plain);
  EXPECT_EQ(blended.shader, &ngl_pcuv_shader);
  EXPECT_EQ(reinterpret_cast<nglMaterial*>(&blended)->shader, &ngl_pcuv_shader);
  blended.words[0] = 0x6c10000;  // bit 23: blending on
  blended.words[1] = 5;
  plain.words[0] = 0x400080;  // alpha test, no blending
  nglMeshInstance instance{};
  instance.local_to_world.set_identity();
  instance.local_to_world.m[3][2] = 7.5f;  // view depth 7.5 in the identity view
  nglMeshSection section{};
  auto as_material = [](pcuv_material* p) { return reinterpret_cast<nglMaterial*>(p); };
  ngl_pcuv_shader.create_node(&instance, &section, as_material(&blended));
  ASSERT_EQ(scene->transparent.count, 1u);
  EXPECT_EQ(ngl_key_float(scene->transparent.head->key), 7.5f);
  ngl_pcuv_shader.create_node(&instance, &section, as_material(&plain));
  ASSERT_EQ(scene->opaque.count, 1u);
  // A translucent node of an instance with a sort bias sorts by the bias.
  instance.sort_override = ngl_float_key(100.0f);
  ngl_pcuv_shader.create_node(&instance, &section, as_material(&blended));
  EXPECT_EQ(ngl_key_float(scene->transparent.head->key), 100.0f);
  // QNTranslucent always blends; QNSimple and PUV never.
  ngl_qn_translucent_shader.create_node(&instance, &section, as_material(&plain));
  EXPECT_EQ(scene->transparent.count, 3u);
  ngl_qn_simple_shader.create_node(&instance, &section, as_material(&blended));
  ngl_puv_shader.create_node(&instance, &section, as_material(&blended));
  EXPECT_EQ(scene->opaque.count, 3u);
}

TEST_F(kinds_test, TheRotationFramesAreQuarterTurns) {
  const matrix4x4& plus90 = ngl_lod_rotation_frames[0][0];
  const float expected_plus90[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(plus90.m[r][c], expected_plus90[r][c]) << r << c;
  const matrix4x4& zero = ngl_lod_rotation_frames[1][1];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(zero.m[r][c], r == c ? 1.0f : 0.0f);
  EXPECT_EQ(ngl_lod_rotation_frames[0][3].m[0][0], -1.0f);
  EXPECT_EQ(ngl_lod_rotation_frames[0][3].m[2][2], -1.0f);
  const matrix4x4& about_x = ngl_lod_rotation_frames[1][4];
  EXPECT_EQ(about_x.m[1][2], -1.0f);
  EXPECT_EQ(about_x.m[2][1], 1.0f);
  EXPECT_EQ(about_x.m[0][0], 1.0f);
}

}  // namespace
