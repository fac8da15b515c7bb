/*
 * Checks the renderer's start-up list of shaders and what each shader does with a node, from
 * creation through list and sort key to the device calls of its render. Four fixtures divide the
 * work: two need no device and look only at nodes and keys, one renders material-kind nodes on a
 * test device, and one draws the simple shaders and replays the call log. They share process-wide
 * state (the registries, the id counter, the current scene, shadow_pass_active), so set-up and
 * tear-down must leave it as the next test expects. A node is created through the current scene,
 * which therefore has to be set before any create_node call. Expected floats are mostly compared
 * exactly, so their arithmetic matters.
 */
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/render_game_services.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "render/ngl/shaders/qn_material_words_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "render/materials/material_animation_context.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include <algorithm>
#include <cstdio>

#include "core/debug/platform_hooks.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_device.h"
#include "render/city/passes/shadows.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_overlay_test_support.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/constant_coverage_test_support.h"

#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/meshes/ngl_pcuv_material.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/device/ngl_state_cache_test_support.h"
#include "render/city/passes/shadows.h"

namespace {

// Runs the start-up walk (without a device: no device shaders are made) and
// gives the tests a scene of their own to fill.
struct kinds_test : ::testing::Test {
  std::unique_ptr<nglScene> scene = std::make_unique<nglScene>();
  // The scene that was current before the test. TearDown puts it back before the unique_ptr frees
  // the test's own scene, so the global never points at freed memory.
  nglScene* previous = nullptr;

  // The order counts. Linking the list is done once per process, but the walk runs again for each
  // test, so the registries and the id counter are cleared in between; otherwise the second test's
  // ids would carry on from the first's instead of starting at 0. The scene becomes current last,
  // after its view is set.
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
  // Static and public because node_render_test, which does not derive from this fixture, calls it
  // too. The id counter is reset together with both registries: the tests compare ids with fixed
  // numbers, which hold only for a walk that starts at 0.
  static void clear_registries() {
    nglShaderRegistryClear(ngl_shader_registry);
    nglGeometryShaderRegistryClear(ngl_geometry_shader_registry);
    ngl_reset_shader_ids();
  }
  // Looks up by name hash, so the mixed-case "QNSimple" finds the shader whose stored text is
  // "qnsimple". A name that is not registered gives null, which most callers here dereference at
  // once, so pass a registered one.
  static nglShader* shader(const char* name) { return nglFindShader(ngl_shader_registry, named_hash(name)); }
};

// Ids are handed out in walk order, and the walk runs from the last entry to the first: fx, entry
// 31, gets 0 and PCUV, entry 0, gets 26. The 27 ids are the 22 material kinds, the four simple
// shaders and fx. Adding or moving an entry shifts the ids of those before it in the table, and
// with them the shader bits of the sort keys.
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
  // Geometry shaders count their ids apart from the other shaders, so the morph shader has 0
  // although fx has 0 as well.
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
  // The head of the linked list is the last table entry, so the index starts at 34 and falls by
  // one per link. Ending at -1 proves that exactly 35 entries are linked: a shorter list would
  // stop at a higher index.
  int index = 34;
  for (tlInitList* e = ngl_init_list_head; e != nullptr; e = e->next, --index) EXPECT_EQ(e, ngl_start_up_entry(index));
  EXPECT_EQ(index, -1);
  // Linking again does not relink: the list stays as it is.
  ngl_shader_modules_init();
  EXPECT_EQ(ngl_init_list_head, ngl_start_up_entry(34));
}

// The two equal pointers show that get_name builds its named_hash once and returns the same object
// afterwards. The fx name holds only a hash and a null text, so code that prints shader names
// cannot count on text being there.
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
  // Zeroed, so a kind that blends by a material word sees 0 and makes an opaque node unless a test
  // sets that word. Some words hold pointers as 32-bit values, which fits only where a pointer is
  // 32 bits wide.
  uint32_t words[40] = {};
  nglMaterial* material() { return reinterpret_cast<nglMaterial*>(words); }
};

// Asks in two ways: a few shaders, fx among them, with null arguments, then the start-up list with
// real objects. The null round also shows that these overrides return before touching their
// arguments.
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
    // The start-up list mixes shaders with other entries, such as the morph geometry shader. The
    // cast gives null for an entry that is not an nglShader, and the loop passes over it; the
    // count of 27 afterwards guards against the cast skipping a real shader.
    auto* kind = dynamic_cast<nglShader*>(ngl_start_up_entry(i));
    if (kind == nullptr || kind == &ngl_fx_shader) continue;
    ++asked;
    EXPECT_EQ(kind->create_morph_node(&instance, &section, words.material()), nullptr) << kind->get_name()->text;
  }
  EXPECT_EQ(asked, 27);  // the four simple shaders, the 22 material kinds and the empty shader
  for (const ngl_node_list* list : {&scene->opaque, &scene->transparent, &scene->late_opaque, &scene->late_transparent})
    EXPECT_EQ(list->count, 0u);
}


// Searches the four lists for the node itself rather than reading their heads, so it stays right
// when other nodes have been pushed since. It gives "none" for a node that is in no list.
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

// Blending and the low four bits of draw_kind choose the list together. Mode 5 sends both sorts of
// node to the late lists, mode 6 only the blending ones. 0x16 has the low bits 6 and so acts as
// mode 6. The blend word has to equal the kind's value: qn_road blends when word 9 is 1 but not
// when it is 2.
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
    // New nodes are pushed at the head, so the one list whose head changes is the list that took
    // the node. The scene is not emptied between cases, which is why the heads are compared and
    // not the counts.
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
  // A node pushed twice, or into two lists, would slip past the head comparison. The sum catches
  // it: 15 cases must leave 15 nodes.
  EXPECT_EQ(scene->opaque.count + scene->transparent.count + scene->late_opaque.count +
                scene->late_transparent.count,
            sizeof cases / sizeof cases[0]);
}

// Word 6 of the decal material points to the settings record, and word 2 of that record decides.
// The record is read anew for each node: the same material gives a transparent node while the word
// is 1 and an opaque one after it is set to 0.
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

// Layout of the standard opaque key, from the top: bit 31 the sort bias, bits 25-30 the low six
// bits of the shader id, bits 15-24 bits 6-15 of the section's address, and the low 15 bits set.
// Sorting by it brings nodes of one shader together and, within the shader, nodes of one section,
// with biased nodes after the others.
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
  // The mask 0xFFC0 keeps address bits 6-15. Shifted left by 9 they land in key bits 15-24, just
  // below the shader id, which the shifts by 16 and then 9 put at bit 25.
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

// Creation gives up before it takes memory from the render list, so a call with no current scene
// leaves the used size as it was.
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

// PCUV reads bit 23 of its first word: 0x6c10000 has it, 0x400080 has only bit 22 and the
// reference 0x80. The scene is kept through the test, so the counts add up: two blended PCUV nodes
// and one QNTranslucent make three transparent, and the plain PCUV, QNSimple and PUV nodes make
// three opaque. The last three are given materials of the opposite sort to show that they ignore
// the flag.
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

// Exact comparison is intended: the elements must be true 0, 1 and -1. A cosine of a rounded
// quarter turn would leave something near 4e-8 and fail. Vectors are rows here, so row 0 of the
// +90° frame says that the x axis turns to +z. The checks take frames from both tables.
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

namespace {

// ---- node creation of the material kinds ----------------------------------

// The node a create_node call just pushed (null: none), by comparing the
// heads of the four lists before and after.
struct made_node {
  qn_kind_node* node = nullptr;
  const char* list = "none";
};

// Makes one node and reports where it went. A culled or refused section changes no head and gives
// the default result, a null node and "none". The downcast holds only for the material kinds, so
// do not pass the name of a simple shader, whose node is another type.
made_node create_in(nglScene& scene, const char* kind, nglMeshInstance& instance, nglMeshSection& section,
                    nglMaterial* material) {
  ngl_node_list* lists[4] = {&scene.opaque, &scene.transparent, &scene.late_opaque, &scene.late_transparent};
  const char* names[4] = {"opaque", "transparent", "late opaque", "late transparent"};
  nglRenderNode* before[4];
  for (int i = 0; i < 4; ++i) before[i] = lists[i]->head;
  kinds_test::shader(kind)->create_node(&instance, &section, material);
  made_node made;
  for (int i = 0; i < 4; ++i)
    if (lists[i]->head != before[i]) made = {static_cast<qn_kind_node*>(lists[i]->head), names[i]};
  return made;
}

struct creation_test : kinds_test {
  // Six planes that hold everything; the table puts a sixth of z >= 50.
  void SetUp() override {
    // A plane keeps points whose dot product with its normal is at least its fourth component.
    // With a zero normal that reads 0 >= -1000, which holds for every finite point, so nothing is
    // culled until a test replaces a plane.
    kinds_test::SetUp();
    for (vector4& plane : scene->frustum) plane = {0.0f, 0.0f, 0.0f, -1000.0f};
  }

  made_node create(const char* kind, nglMeshInstance& instance, nglMeshSection& section, nglMaterial* material) {
    return create_in(*scene, kind, instance, section, material);
  }
};

// An instance's parameter record with its colour and opacity (when given).
struct instance_record {
  // Two words of presence bits, one for each of 64 ids, then one value word per id. Id 40, for
  // example, has its bit in word 1 (40 >> 5) at bit 8 (40 & 31) and its value in word 42. A value
  // whose bit is clear counts as absent whatever its word holds.
  uint32_t words[2 + 64] = {};
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  void set(uint32_t id, uint32_t value) {
    words[id >> 5] |= 1u << (id & 31);
    words[2 + id] = value;
  }
  void set_alpha(float a) {
    // The colour is stored by address and the opacity by value. The record therefore points into
    // itself: after set_alpha it must stay where it is, since a copy would still refer to the
    // first object's colour.
    colour[3] = a;
    set(ngl_instance_ids().colour, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(colour)));
  }
  void set_opacity(float o) { set(ngl_instance_ids().opacity, std::bit_cast<uint32_t>(o)); }
};

// Each row runs one section through culling, blending, list choice and key. Only plane 5 can cull,
// with distance z - 50: a centre at 20 is 30 behind it, so a radius of 29.9 lies wholly outside
// and goes, while 30.0 is no longer a small section and stays. Alpha and opacity are multiplied
// before the test against 1, hence 2.0 and 0.5 give an opaque node.
TEST_F(creation_test, CullTranslucencyListsAndKeyBitsOfTheKinds) {
  // Alpha and opacity of -1 mean that the parameter is left out of the instance's record, which is
  // not the same as setting it to 1: the row then exercises the absent-parameter path.
  constexpr float none = -1.0f;  // no such parameter
  constexpr float behind = 20.0f, far_behind = -100.0f, front = 60.0f;  // 30 and 150 behind, 10 in front
  struct {
    const char* kind;
    float radius;
    float z;  // of the section's centre; the sixth plane holds z >= 50
    uint32_t exempt;
    float alpha, opacity;
    uint32_t list_mode, sort_bias;
    const char* list;
  } cases[] = {
      // The small-section cull: 29.9 behind a plane goes, 30.0 or an exempt word stays.
      {"qn_phatchar", 29.9f, behind, 0, none, none, 0, 0, "none"},
      {"qn_phatchar", 30.0f, behind, 0, none, none, 0, 0, "opaque"},
      {"qn_phatchar", 29.9f, behind, 1, none, none, 0, 0, "opaque"},
      {"qn_phatchar", 29.9f, front, 0, none, none, 0, 0, "opaque"},
      {"qn_phat", 29.9f, behind, 0, none, none, 0, 0, "opaque"},  // never culls
      {"qn_babyphat", 1.0f, behind, 0, none, none, 0, 0, "opaque"},
      {"qn_decal", 29.9f, behind, 0, none, none, 0, 0, "none"},
      {"qnsky", 29.9f, behind, 0, none, none, 0, 0, "none"},
      // qn_retrofit culls on the cull-exempt word like the others.
      {"qn_retrofit", 29.9f, behind, 0, none, none, 0, 0, "none"},
      {"qn_retrofit", 29.9f, behind, 1, none, none, 0, 0, "opaque"},
      // qn_roadlod culls every section, whatever its size or word.
      {"qn_roadlod", 100.0f, far_behind, 1, none, none, 0, 0, "none"},
      {"qn_roadlod", 100.0f, front, 1, none, none, 5, 0, "opaque"},
      // Translucency by the instance's alpha.
      {"qn_phatchar", 40.0f, front, 0, 0.5f, none, 0, 0, "transparent"},
      {"qn_phatchar", 40.0f, front, 0, none, 0.5f, 0, 0, "transparent"},
      {"qn_phatchar", 40.0f, front, 0, 2.0f, 0.5f, 0, 0, "opaque"},  // 2 × 0.5 is not below 1
      {"qn_phatchar", 40.0f, front, 0, 1.5f, none, 0, 0, "opaque"},
      {"qn_decal", 40.0f, front, 0, 1.5f, none, 0, 0, "transparent"},  // not exactly 1
      {"qn_decal", 40.0f, front, 0, 1.0f, none, 0, 0, "opaque"},
      {"qn_decalchar", 40.0f, front, 0, 0.5f, none, 0, 0, "opaque"},  // settings only
      {"qn_bush", 40.0f, front, 0, 0.5f, none, 0, 0, "opaque"},
      // The list modes.
      {"qn_phatchar", 40.0f, front, 0, none, none, 5, 0, "late opaque"},
      {"qn_phatchar", 40.0f, front, 0, 0.5f, none, 5, 0, "late transparent"},
      {"qn_phatchar", 40.0f, front, 0, none, none, 6, 0, "opaque"},
      {"qn_phatchar", 40.0f, front, 0, 0.5f, none, 6, 0, "late transparent"},
      {"qn_phat", 40.0f, front, 0, 0.5f, none, 6, 0, "late transparent"},
      {"qn_bush", 40.0f, front, 0, none, none, 5, 0, "late opaque"},
      // A cross-fading retrofit (list class 5) goes to a late list, which the
      // send does not draw: its body's fade path waits for one that does.
      {"qn_retrofit", 40.0f, front, 0, none, none, 5, 0, "late opaque"},
      {"qn_citylod", 40.0f, front, 0, none, none, 5, 0, "opaque"},
      // The sort bias takes the top bit of the standard key.
      {"qn_phatchar", 40.0f, front, 0, none, none, 0, 1, "opaque"},
      {"qn_babyphatnormal", 40.0f, front, 0, none, none, 0, 1, "opaque"},
  };
  static const uint32_t settings[4] = {};
  retrofit_palette_words<1> palette;
  struct alignas(64) spaced_section {
    nglMeshSection section;
  };
  static spaced_section section_store;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " r " << c.radius << " z " << c.z
                                    << " exempt " << c.exempt << " alpha " << c.alpha << " opacity " << c.opacity
                                    << " mode " << c.list_mode << " bias " << c.sort_bias);
    scene->frustum[5] = {0.0f, 0.0f, 1.0f, 50.0f};
    retrofit_material_words retrofit;
    retrofit.param(palette.param);
    decal_material_words decal;
    decal.shadow_settings(settings);
    phat_material_words plain;
    const std::string kind = c.kind;
    // The three material layouts differ, so each kind gets words laid out as it reads them. The
    // retrofit needs a whole palette chain, without which it makes no node and its row would look
    // like a culled one.
    nglMaterial* material = kind == "qn_retrofit"            ? retrofit.material()
                            : kind.starts_with("qn_decal") ? decal.material()
                                                           : plain.material();
    instance_record record;
    if (c.alpha != none) record.set_alpha(c.alpha);
    if (c.opacity != none) record.set_opacity(c.opacity);
    nglMeshInstance instance{};
    instance.local_to_world.set_identity();
    instance.local_to_world.m[3][2] = c.z;
    instance.instance_data = record.words;
    instance.draw_kind = c.list_mode;
    instance.sort_override = c.sort_bias;
    nglMeshSection& section = section_store.section;
    section = {};
    section.sphere = {0.0f, 0.0f, 0.0f, c.radius};
    // The field bone_count is the word that the cull reads as its exemption: any non-zero value
    // keeps a small section. qn_roadlod takes no notice of it and is culled at radius 100 with the
    // word set.
    section.bone_count = c.exempt;
    // Taken before creation to show that the cull comes ahead of the allocation: a rejected
    // section must cost no render-list memory.
    const uint32_t used = render_list_used();
    made_node made = create(c.kind, instance, section, material);
    EXPECT_STREQ(made.list, c.list);
    if (made.node == nullptr) {
      EXPECT_EQ(render_list_used(), used);  // nothing allocated for a culled section
      continue;
    }
    const bool translucent = std::string(made.list).ends_with("transparent");
    // The node's first field is a union. In a qn_retrofit node it holds the palette pointer, so
    // reading translucent there would give one byte of an address. qn_roadlod is left out of this
    // check as well.
    if (kind != "qn_retrofit" && kind != "qn_roadlod") {
      EXPECT_EQ(made.node->translucent, translucent ? 1 : 0);
    }
    // Translucent keys are depths of the sphere's far side: a centre at 60 with radius 40 gives
    // 100.
    if (translucent) {
      // View depth of the centre (its z in the identity view) plus the radius.
      EXPECT_EQ(ngl_key_float(made.node->key), c.z + c.radius);
    } else if (kind != "qn_roadlod" && kind != "qn_citylod") {
      // These hold for both the standard and the phat keys, which carry the bias in the top bit
      // and have their low eight bits set. The distant-city kinds use keys of another form and are
      // skipped.
      EXPECT_EQ(made.node->key >> 31, c.sort_bias);
      EXPECT_EQ(made.node->key & 0xFFu, 0xFFu);
    }
  }
}

// The other nodes get a sort bias, which sets the top bit of the standard key and brings them as
// near to the end as they can come. The sky still follows them, since its key 0xFFFFFFFF is the
// largest there is. It is created first, so its place at the end comes from the sort.
TEST_F(creation_test, SkyKeysSortLastInTheOpaqueList) {
  retrofit_palette_words<1> palette;
  retrofit_material_words m;
  m.param(palette.param);
  nglMeshInstance instance{};
  instance.local_to_world.set_identity();
  instance.local_to_world.m[3][2] = 60.0f;
  static nglMeshSection sections[3];
  sections[0].sphere = sections[1].sphere = sections[2].sphere = {0.0f, 0.0f, 0.0f, 40.0f};
  made_node sky = create("qnsky", instance, sections[0], m.material());
  instance.sort_override = 1;
  create("qn_phatchar", instance, sections[1], m.material());
  create("qn_retrofit", instance, sections[2], m.material());
  create("qn_buildinglod", instance, sections[2], m.material());
  nglRenderSort(scene.get());
  nglRenderNode* last = scene->opaque.head;
  while (last->next != nullptr) last = last->next;
  EXPECT_EQ(last, sky.node);
  EXPECT_EQ(scene->opaque.count, 4u);
}

TEST_F(creation_test, LateListsAreSortedButNoWalkDrawsThem) {
  // Opaque keys ascending, translucent ones far to near, in lists 2 and 3
  // as in 0 and 1; the scene's walk sends lists 0, 1 and 5 only (the
  // sorting is all that reaches them).
  retrofit_palette_words<1> palette;
  retrofit_material_words m;
  m.param(palette.param);
  instance_record record;
  record.set_alpha(0.5f);
  nglMeshInstance near{}, far{};
  near.local_to_world.set_identity();
  far.local_to_world.set_identity();
  near.local_to_world.m[3][2] = 10.0f;
  far.local_to_world.m[3][2] = 90.0f;
  // Mode 5 with an alpha of 0.5 leads to the late transparent list. The keys are depth plus
  // radius, 50 for the near node and 130 for the far one, and translucent lists run from the
  // largest key down.
  near.draw_kind = far.draw_kind = 5;
  near.instance_data = far.instance_data = record.words;
  nglMeshSection section{};
  section.sphere = {0.0f, 0.0f, 0.0f, 40.0f};
  made_node a = create("qn_phatchar", near, section, m.material());
  made_node b = create("qn_phatchar", far, section, m.material());
  ASSERT_STREQ(a.list, "late transparent");
  ASSERT_STREQ(b.list, "late transparent");
  EXPECT_EQ(scene->late_transparent.head, b.node);
  nglRenderSort(scene.get());
  EXPECT_EQ(scene->late_transparent.head, b.node);  // the far one first
  EXPECT_EQ(scene->late_transparent.head->next, a.node);
}

// The key is the truncated depth combined by OR with the kind's base, 0xE0000000 or 0xF0000000. A
// depth of -7 is 0xFFFFFFF9, which already has those bits, so both kinds give the same key. NaN,
// infinity and values past the 32-bit range must convert to 0x80000000, as the x86 truncating
// instruction does; a plain C++ cast is undefined for them.
TEST_F(creation_test, LevelOfDetailKeysTruncateTheDepthAsTheProcessorDoes) {
  struct {
    float depth;  // of the moved position, before the radius
    uint32_t building, road;
  } cases[] = {
      {5.5f, 0xE0000005u + 1u, 0xF0000005u + 1u},  // 5.5 + 1 truncates to 6
      {-8.0f, 0xFFFFFFF9u, 0xFFFFFFF9u},             // -7: the integer's own bits
      {3.0e9f, 0xE0000000u, 0xF0000000u},           // no 32-bit integer: 0x80000000
      {std::numeric_limits<float>::quiet_NaN(), 0xE0000000u, 0xF0000000u},
      {std::numeric_limits<float>::infinity(), 0xE0000000u, 0xF0000000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    kind_material m;
    nglMeshInstance instance{};
    // A rotated and scaled instance: only its position row moves the point.
    instance.local_to_world.set_identity();
    instance.local_to_world.m[0][0] = 0.0f;
    // Would add 3 × 2 = 6 to the depth if the centre were rotated. The expected keys do not
    // contain it, because these kinds only add the position row to the sphere's centre: 2 + (depth
    // - 2) = depth, then the radius of 1.
    instance.local_to_world.m[0][2] = 3.0f;
    instance.local_to_world.m[3][2] = c.depth - 2.0f;
    nglMeshSection section{};
    section.sphere = {2.0f, 0.0f, 2.0f, 1.0f};
    section.bone_count = 1;
    made_node building = create("qn_buildinglod", instance, section, m.material());
    ASSERT_NE(building.node, nullptr);
    EXPECT_EQ(building.node->key, c.building);
    made_node road = create("qn_roadlod", instance, section, m.material());
    ASSERT_NE(road.node, nullptr);
    EXPECT_EQ(road.node->key, c.road);
  }
}

// The phat key gives bits 20-24 to the group word and keeps the shader id from bit 25 up. 0x25 is
// 37, whose low five bits are 5. Clearing that field in the later key gives back the first one, so
// the group disturbs no other bit. Without the mask, 0x25 would spill into the shader id.
TEST_F(creation_test, ThePhatKeyHoldsTheGroupWordTheFirstDrawChose) {
  phat_material_words m;
  nglMeshInstance instance{};
  instance.local_to_world.set_identity();
  nglMeshSection section{};
  // Before the material's first draw its group word is 0.
  made_node first = create("qn_phat", instance, section, m.material());
  ASSERT_NE(first.node, nullptr);
  EXPECT_EQ((first.node->key >> 20) & 31u, 0u);
  m.group(0x25);  // only its low five bits enter the key
  made_node later = create("qn_phat", instance, section, m.material());
  EXPECT_EQ((later.node->key >> 20) & 31u, 5u);
  EXPECT_EQ(later.node->key & ~(31u << 20), first.node->key);
  EXPECT_EQ(first.node->key >> 25, shader("qn_phat")->id & 63u);
}

// At namespace scope because the clock installed below is a lambda without captures, which can
// read a static variable but not a local of the test.
float running_time = 0.0f;

TEST_F(creation_test, ThePhatContextTakesTheMaterialsChannelsAndItsTextureTransform) {
  // Replaces the game services for the length of the test, so the scroll depends on a fixed time.
  // The texture offset is speed × running time, and a moving clock would make the exact
  // comparisons impossible.
  scoped_install<render_game_services> clock(render_game, {.game_running_time = [] { return running_time; }});
  running_time = 3.7f;
  static const int texture = 0;
  phat_material_words m;
  m.diffuse_texture(&texture).blend_mode(0).fresnel(0.25f, 0.125f);
  // Each channel holds the index of its own material word, so the numbers in the expected rows
  // below read as word indices: a 26 in the first row means that word 26 was copied there.
  for (int i = 0; i < 12; ++i) m.channel(i, static_cast<float>(16 + i));  // float n holds n
  // Four frames along u stepped a quarter at a time; v scrolls smoothly.
  m.uv_scale(1.0f, 2.0f).uv_offset(0.0f, 0.5f).uv_speed(0.1f, 0.1f).uv_frames(4.0f, 0.0f);
  nglMeshInstance instance{};
  instance.local_to_world.set_identity();
  instance.local_to_world.m[3][0] = 7.0f;
  nglMeshSection section{};
  made_node made = create("qn_phat", instance, section, m.material());
  ASSERT_NE(made.node, nullptr);
  const material_animation_context* c = made.node->context;
  ASSERT_NE(c, nullptr);
  // The context is taken from the render list and must be aligned to 16 bytes.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
  EXPECT_EQ(c->diffuse_texture, reinterpret_cast<const nglTexture*>(&texture));
  EXPECT_EQ(c->local_to_world.m[3][0], 7.0f);
  auto expect_row = [](const vector4& v, float x, float y, float z, float w) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, w);
  };
  expect_row(c->texture_vectors[0], 16, 26, 1, 22);
  expect_row(c->texture_vectors[1], 17, 27, 0, 23);
  // With a blend mode other than 1, words 18 and 19 are replaced by 0 and 1 at the head of the
  // last two rows. The second half of the test sets the mode to 1 and finds 18 and 19 in those
  // places.
  expect_row(c->texture_vectors[2], 0, 20, 24, 0);  // not blending: opacity forced to 1
  expect_row(c->texture_vectors[3], 1, 21, 25, 0);
  expect_row(c->fresnel, -0.25f, -0.25f, 0.875f, 0.875f);  // w too is 1 - w29
  const matrix4x4& x = c->texture_transform;
  // u: offset 0.37 at 3.7 s, a quarter frame of scale 0.25 each: 0.25.
  const float ou = std::floor(4.0f * (0.0f + 3.7f * 0.1f)) * 0.25f;
  EXPECT_EQ(ou, 0.25f);
  expect_row({x.m[0][0], x.m[0][1], x.m[0][2], x.m[0][3]}, 0.25f, 0, 0, 0);
  expect_row({x.m[1][0], x.m[1][1], x.m[1][2], x.m[1][3]}, 0, 2.0f, 0, 0);
  expect_row({x.m[2][0], x.m[2][1], x.m[2][2], x.m[2][3]}, 0, 0, 0, 0);
  expect_row({x.m[3][0], x.m[3][1], x.m[3][2], x.m[3][3]}, ou, 0.5f + 3.7f * 0.1f, 0, 0);

  // A blending material keeps its opacity pair.
  m.blend_mode(1);
  made = create("qn_phat", instance, section, m.material());
  ASSERT_STREQ(made.list, "transparent");
  expect_row(made.node->context->texture_vectors[2], 18, 20, 24, 0);
  expect_row(made.node->context->texture_vectors[3], 19, 21, 25, 0);
}

// The flip-book steps down to the frame at or below the scrolled offset,
// backwards scrolls included: offset u of four frames, scale 0.25 each.
TEST_F(creation_test, ThePhatFlipBookFloorsTheScrolledOffset) {
  // Time and speed are both 0, so the offset alone is under test. Rounding must go down and not
  // toward zero: -0.3 × 4 is -1.2, floored to -2 and so -0.5, where truncation would give -0.25.
  // An offset exactly on a frame, such as -0.25, stays there.
  scoped_install<render_game_services> clock(render_game, {.game_running_time = [] { return 0.0f; }});
  const struct {
    float offset, stepped;
  } cases[] = {{0.37f, 0.25f}, {0.99f, 0.75f}, {-0.3f, -0.5f}, {-0.25f, -0.25f}, {-0.01f, -0.25f}, {0.0f, 0.0f}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.offset);
    phat_material_words m;
    m.uv_scale(1.0f, 1.0f).uv_offset(k.offset, 0.0f).uv_speed(0.0f, 0.0f).uv_frames(4.0f, 0.0f);
    nglMeshInstance instance{};
    instance.local_to_world.set_identity();
    nglMeshSection section{};
    made_node made = create("qn_phat", instance, section, m.material());
    ASSERT_NE(made.node, nullptr);
    ASSERT_NE(made.node->context, nullptr);
    EXPECT_EQ(made.node->context->texture_transform.m[3][0], k.stepped);
  }
}

// The channels start at word 14 instead of 16, so each expected number is two below its
// counterpart in the phat test. Blend mode 2 is not 1, and the last two rows therefore begin with
// the forced 0 and 1. The fresnel pair (0.5, 0.25) becomes -0.5 and 1 - 0.25 = 0.75.
TEST_F(creation_test, TheBabyphatContextReadsTheSameFieldsTwoWordsLower) {
  static const int texture = 0;
  babyphat_material_words m;
  m.diffuse_texture(&texture).blend_mode(2).fresnel(0.5f, 0.25f);
  for (int i = 0; i < 12; ++i) m.channel(i, static_cast<float>(14 + i));
  nglMeshInstance instance{};
  instance.local_to_world.set_identity();
  nglMeshSection section{};
  made_node made = create("qn_babyphat", instance, section, m.material());
  ASSERT_NE(made.node, nullptr);
  const material_animation_context* c = made.node->context;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->diffuse_texture, reinterpret_cast<const nglTexture*>(&texture));
  const float expected[4][4] = {{14, 24, 1, 20}, {15, 25, 0, 21}, {0, 18, 22, 0}, {1, 19, 23, 0}};
  for (int r = 0; r < 4; ++r) {
    const vector4& t = c->texture_vectors[r];
    const float got[4] = {t.x, t.y, t.z, t.w};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], expected[r][k]) << "T" << r << "[" << k << "]";
  }
  EXPECT_EQ(c->fresnel.x, -0.5f);
  EXPECT_EQ(c->fresnel.w, 0.75f);
  // The texture transform is the fresh context's.
  EXPECT_EQ(c->texture_transform.m[0][0], 1.0f);
  EXPECT_EQ(c->texture_transform.m[3][0], 0.0f);
}

TEST_F(creation_test, TheRetrofitNodeHoldsItsPaletteEntryAndAPassThroughContext) {
  static const int texture = 0;
  retrofit_palette_words<3> palette;
  retrofit_material_words m;
  m.param(palette.param).diffuse_texture(&texture).palette_index(7);
  nglMeshInstance instance{};
  instance.local_to_world.set_identity();
  nglMeshSection section{};
  made_node made = create("qn_retrofit", instance, section, m.material());
  ASSERT_STREQ(made.list, "opaque");
  // The index wraps around the number of palette records, so any index finds one: 7 with three
  // records gives record 1.
  EXPECT_EQ(made.node->palette_entry, palette.entry(1));  // 7 mod 3
  const material_animation_context* c = made.node->context;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->diffuse_texture, reinterpret_cast<const nglTexture*>(&texture));
  for (int r = 0; r < 4; ++r) {
    const float v = r % 2 == 0 ? 1.0f : 0.0f;
    EXPECT_EQ(c->texture_vectors[r].x, v);
    EXPECT_EQ(c->texture_vectors[r].w, v);
  }
  // An index past 2^31 stays unsigned.
  m.palette_index(0x80000001u);
  made = create("qn_retrofit", instance, section, m.material());
  EXPECT_EQ(made.node->palette_entry, palette.entry(0x80000001u % 3));
}

// Tells two situations apart. A palette with no records is legal: the node gets a shared-form
// identity record of 12 floats (48 bytes, the size of a palette entry) and no report, and the
// index is not divided by the zero count. A chain with a null pointer along the way gives no node.
TEST_F(creation_test, AnEmptyRetrofitColourTableGivesTheIdentityRecordAndABrokenChainNoNode) {
  retrofit_palette_words<1> empty(0);
  retrofit_material_words empty_table;
  empty_table.param(empty.param).palette_index(5);
  nglMeshInstance instance{};
  instance.local_to_world.set_identity();
  nglMeshSection section{};
  {
    debug_capture capture;
    made_node made = create("qn_retrofit", instance, section, empty_table.material());
    ASSERT_STREQ(made.list, "opaque");
    const float* record = static_cast<const float*>(made.node->palette_entry);
    ASSERT_NE(record, nullptr);
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int f = 0; f < 12; ++f) EXPECT_EQ(record[f], identity[f]) << f;
    EXPECT_EQ(capture.count(), 0u);
  }

  retrofit_palette_words<1> no_table;
  // Each of the three materials stops the chain one step later: no parameter block, a block
  // without a palette, and a palette without its records. Creation has to check every pointer
  // before following it.
  no_table.param[qn_words::retrofit::param_palette] = 0;
  retrofit_palette_words<1> no_records;
  no_records.table[qn_words::retrofit::table_data] = 0;
  retrofit_material_words no_param, broken_chain, missing_records;
  broken_chain.param(no_table.param);
  missing_records.param(no_records.param);
  // The order of the rows matters. The fault is reported once and then remembered, so the first
  // row sees one report for its two calls, and the two rows after it see none, although they are
  // refused too.
  struct {
    retrofit_material_words* material;
    size_t reports;
  } cases[] = {
      {&no_param, 1},
      {&broken_chain, 0},  // the same fault as the one before: reported already
      {&missing_records, 0},
  };
  for (const auto& c : cases) {
    debug_capture capture;
    const uint32_t used = render_list_used();
    for (int i = 0; i < 2; ++i)
      EXPECT_STREQ(create("qn_retrofit", instance, section, c.material->material()).list, "none");
    // The refusal comes before the allocation, so repeated attempts with a broken material do not
    // use up the render list.
    EXPECT_EQ(render_list_used(), used);
    EXPECT_EQ(capture.count(), c.reports);
    if (c.reports != 0) {
      EXPECT_TRUE(capture.contains("qn_retrofit")) << capture.text();
    }
  }
}

// A null settings pointer counts as settings that do not ask for blending. The instance has no
// parameter record either, so its alpha is 1 and qn_decal's second test, on the alpha, does not
// make it blend.
TEST_F(creation_test, ADecalWithoutShadowSettingsDrawsOpaque) {
  decal_material_words m;  // no settings record
  nglMeshInstance instance{};
  instance.local_to_world.set_identity();
  nglMeshSection section{};
  for (const char* kind : {"qn_decal", "qn_decalchar"}) {
    made_node made = create(kind, instance, section, m.material());
    EXPECT_STREQ(made.list, "opaque") << kind;
    EXPECT_EQ(made.node->translucent, 0) << kind;
  }
}

// ---- the render entry of the material kinds --------------------------------

// The start-up walk without a device (as kinds_test), then the device of the
// stand-in with a fresh cache, so a node's render shows its device calls.
struct node_render_test : ngl_state_cache_device_test {
  std::unique_ptr<nglScene> scene = std::make_unique<nglScene>();
  nglScene* previous = nullptr;

  // The walk runs before the base class makes the device, so the kinds' inits find none and create
  // no device shaders. Swapping the two steps would change what the render entries can do and what
  // appears in the call log.
  void SetUp() override {
    ngl_shader_modules_init();
    kinds_test::clear_registries();
    ngl_run_init_list();
    scene->view.set_identity();
    for (vector4& plane : scene->frustum) plane = {0.0f, 0.0f, 0.0f, -1000.0f};
    previous = nglSetCurrentScene(scene.get());
    ngl_state_cache_device_test::SetUp();
  }
  // Undoes the set-up in reverse: the device goes first, then the current scene and the frame
  // memory. The shadow flag is global and is cleared here too, because a failed assertion can
  // leave a test while it is still 1.
  void TearDown() override {
    shadow_pass_active = 0;
    ngl_state_cache_device_test::TearDown();
    nglSetCurrentScene(previous);
    ngl_release_frame_arena();
    kinds_test::clear_registries();
  }

};

// Renders one node of each of the 22 kinds in both types of scene and compares the device calls
// and qn_kind_last_draw. The materials are nearly bare, so most bodies return before they set a
// state, which leaves the fill mode alone in the log. It is set even by the kinds that draw
// nothing.
TEST_F(node_render_test, EveryKindDrawsSolidAndReachesTheDrawOfItsScene) {
  // What a node reaches after the fill mode: body_and_depth draws in both types of scene,
  // body_only skips the shadow scene, and fill_only draws in neither.
  enum reached { body_and_depth, body_only, fill_only };
  const struct {
    const char* kind;
    reached draws;
  } cases[] = {
      {"qn_phat", body_and_depth},
      {"qn_phatquellan", body_and_depth},
      {"qn_phatchar", body_and_depth},
      {"qn_phatcharnormal", body_and_depth},
      {"qn_phat_palette", body_and_depth},
      {"qn_bright_filter", fill_only},
      {"qnsky", body_only},
      {"qn_depth_shadow", fill_only},
      {"qn_phatpalettechar", body_and_depth},
      {"qn_phatpalettecharnormal", body_and_depth},
      {"qn_road", body_only},
      {"qn_phatnormal", body_and_depth},
      {"qn_phat_palette_normal", body_and_depth},
      {"qn_decal", body_and_depth},
      {"qn_babyphat", body_and_depth},
      {"qn_babyphatnormal", body_and_depth},
      {"qn_decalchar", body_and_depth},
      {"qn_roadlod", body_only},
      {"qn_buildinglod", body_only},
      {"qn_retrofit", body_only},
      {"qn_citylod", body_only},
      {"qn_bush", body_and_depth},
  };
  retrofit_palette_words<2> palette;
  retrofit_material_words retrofit;
  retrofit.param(palette.param);
  kind_material plain;
  alignas(64) nglMeshInstance instance = {};
  instance.local_to_world.set_identity();
  nglMeshSection section = {};
  section.sphere = {0.0f, 0.0f, 0.0f, 40.0f};
  // State 8 is D3DRS_FILLMODE and value 3 is D3DFILL_SOLID.
  const std::vector<std::string> solid_sent = {"SetRenderState(8, 3)"};

  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    nglMaterial* material = std::string(c.kind) == "qn_retrofit" ? retrofit.material() : plain.material();
    qn_kind_node* node = create_in(*scene, c.kind, instance, section, material).node;
    ASSERT_NE(node, nullptr);
    for (const bool shadow_scene : {false, true}) {
      SCOPED_TRACE(shadow_scene ? "in a shadow scene" : "in the main scene");
      shadow_pass_active = shadow_scene ? 1 : 0;
      const bool draws = shadow_scene ? c.draws == body_and_depth : c.draws != fill_only;
      // The counter in the record runs for the whole process, so only its growth across one render
      // can be checked. A whole copy is taken because the render overwrites the record.
      const qn_kind_draw_record before = qn_kind_last_draw;

      // A wireframe left in the cache (and on the device) by an earlier draw.
      nglSetFillMode(D3DFILL_WIREFRAME);
      d3d9_control_clear_log();
      node->render();
      // The fill mode goes first. The bush's shadow body reads no material
      // word and goes on to set its culling; every other body returns for
      // this bare material before touching a state.
      const std::vector<std::string> sent = state_calls();
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(sent.front(), solid_sent.front());
      if (!(shadow_scene && std::string(c.kind) == "qn_bush")) {
        EXPECT_EQ(sent, solid_sent);
      }
      EXPECT_EQ(device_render_state(D3DRS_FILLMODE), static_cast<DWORD>(D3DFILL_SOLID));
      if (draws) {
        EXPECT_EQ(qn_kind_last_draw.calls, before.calls + 1);
        EXPECT_STREQ(qn_kind_last_draw.kind, c.kind);
        EXPECT_EQ(qn_kind_last_draw.draw, shadow_scene ? qn_node_draw::shadow_depth : qn_node_draw::material_body);
        EXPECT_EQ(qn_kind_last_draw.node, node);
      } else {
        EXPECT_EQ(qn_kind_last_draw.calls, before.calls);  // only the fill mode
      }

      // Already solid: the same render sends nothing.
      d3d9_control_clear_log();
      node->render();
      EXPECT_TRUE(state_calls().empty());
    }
  }
}

}  // namespace

// ---- the simple shaders' bodies, drawn on the device stand-in ---------------

namespace {

// Collected by a plain function, since the platform hook is a function pointer and has no place
// for test state. SetUp empties it, so one test does not see another's reports.
std::string messages;
void capture(const char* text) { messages += text; }

float from_bits(uint32_t word) { return std::bit_cast<float>(word); }
uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

// One node drawn: the device's render states as the draw saw them and as
// the body left them, from the device's own state and the call log.
struct drawn {
  int draws = 0;
  // The states in force at the first draw call, indexed by D3DRENDERSTATETYPE. They are compared
  // with after, because some bodies change a state for their own draw and put it back at once.
  uint32_t at_draw[256] = {};
  uint32_t after[256] = {};
  size_t calls = 0;
};

// A renderer on a test window, a scene of the test's own (identity view,
// identity view-projection, colour-write mask 15, depth writes on) and an
// instance whose data record holds the tint and emissive slots.
struct simple_draw_test : ngl_overlay_test::renderer_test {
  nglScene scene{};
  nglScene* previous = nullptr;
  alignas(64) nglMeshInstance instance{};
  nglMeshSection* section = nullptr;
  uint32_t instance_data[2 + 64] = {};
  float colour[4] = {1, 1, 1, 1};
  void (*saved_output)(const char*) = nullptr;
  nglTexture* saved_default = nullptr;
  ngl_shader_instance_slots saved_slots = {};
  nglTexture* texture = nullptr;
  // Both slots fall in the second presence word, bits 8 and 9, with their values in words 42 and
  // 43 of instance_data. They are arbitrary numbers below 64; what matters is that they differ and
  // are installed in ngl_shader_instance_slot.
  static constexpr uint32_t colour_slot = 40, emissive_slot = 41;

  // A fatal failure in the base set-up only leaves that function, so it is checked before anything
  // uses the device. The rest saves each global it replaces. The tint and emissive slots have to
  // be installed, since by default they read as absent and set_colour would have no effect.
  void SetUp() override {
    renderer_test::SetUp();
    if (HasFatalFailure()) return;
    saved_output = platform_hooks.message_output;
    platform_hooks.message_output = capture;
    messages.clear();
    scene.view.set_identity();
    scene.world_to_target.set_identity();  // not dirty: taken as it is
    scene.colour_write_mask = 15;
    scene.depth_mode = 1;
    previous = nglSetCurrentScene(&scene);
    instance.local_to_world.set_identity();
    instance.instance_data = instance_data;
    saved_slots = ngl_shader_instance_slot;
    ngl_shader_instance_slot.colour = colour_slot;
    ngl_shader_instance_slot.emissive = emissive_slot;
    section = nglCreateMeshSection(D3DPT_TRIANGLELIST, 3, 3, &pcuv_vertex_format);
    ASSERT_NE(section, nullptr);
    texture = nglCreateTexture(0, D3DFMT_A8R8G8B8, 4, 4, 1, 1);
    ASSERT_NE(texture, nullptr);
    saved_default = ngl_default_texture;
    // The scene's own settings on the device and in the cache.
    nglSetRenderStateCached(D3DRS_COLORWRITEENABLE, 15);
    nglSetZWriteEnable(true);
  }
  // The default texture is restored before the test's texture is destroyed, because one test
  // points the default at it. The texture in turn goes before the base class takes the renderer
  // down.
  void TearDown() override {
    shadow_pass_active = 0;
    ngl_default_texture = saved_default;
    ngl_shader_instance_slot = saved_slots;
    platform_hooks.message_output = saved_output;
    if (texture != nullptr) nglDestroyTexture(texture);
    nglSetCurrentScene(previous);
    ngl_release_frame_arena();
    renderer_test::TearDown();
  }

  // The record holds the address of the colour member, not its values. The presence bit must be
  // set along with it: the shaders look at the mask first and treat a slot without its bit as
  // absent.
  void set_colour(float r, float g, float b, float a) {
    colour[0] = r, colour[1] = g, colour[2] = b, colour[3] = a;
    instance_data[colour_slot >> 5] |= 1u << (colour_slot & 31);
    instance_data[2 + colour_slot] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(colour));
  }
  void set_emissive(float e) {
    instance_data[emissive_slot >> 5] |= 1u << (emissive_slot & 31);
    instance_data[2 + emissive_slot] = bits(e);
  }

  // The node the shader made, from whichever list took it.
  nglRenderNode* make(nglShader& shader, void* material) {
    for (ngl_node_list* list : {&scene.opaque, &scene.transparent}) *list = {};
    shader.create_node(&instance, section, static_cast<nglMaterial*>(material));
    return scene.transparent.head != nullptr ? scene.transparent.head : scene.opaque.head;
  }

  // Takes the device's real states, renders, then replays the logged SetRenderState calls on that
  // picture. Calls before the first draw go into at_draw; at the draw the picture is copied and
  // later calls go into after. Asking the device at the end would show only the final values and
  // hide a state that was changed and restored. If the body draws nothing, after keeps the states
  // from before the render.
  drawn draw(nglShader& shader, void* material) {
    drawn out;
    nglRenderNode* node = make(shader, material);
    EXPECT_NE(node, nullptr);
    if (node == nullptr) return out;
    for (uint32_t s = 0; s < 256; ++s) {
      DWORD v = 0;
      nglDevice->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &v);
      out.at_draw[s] = v;
    }
    d3d9_control_clear_log();
    node->render();
    // Points at the array that the replay is filling, and moves to after once the first draw is
    // met.
    uint32_t* states = out.at_draw;
    std::copy(std::begin(out.at_draw), std::end(out.at_draw), out.after);
    for (const d3d9_call& c : d3d9_control_current_frame().calls) {
      if (c.name == "DrawIndexedPrimitive" || c.name == "DrawPrimitive") {
        if (out.draws++ == 0) {
          std::copy(std::begin(out.at_draw), std::end(out.at_draw), out.after);
          states = out.after;
        }
      }
      unsigned state = 0, value = 0;
      if (c.name == "SetRenderState" && std::sscanf(c.args.c_str(), "%u, %u", &state, &value) == 2 && state < 256)
        states[state] = value;
    }
    out.calls = d3d9_control_current_frame().calls.size();
    return out;
  }

  // The device keeps the constants as one run of floats, four to a register: component 2 of c4 is
  // float 18. The flag selects the pixel constants when true.
  static float vs(int reg, int i) { return device()->constant(false, reg * 4 + i); }
  static float ps(int reg, int i) { return device()->constant(true, reg * 4 + i); }
  static d3d9_impl::device_impl* device() { return static_cast<d3d9_impl::device_impl*>(nglDevice); }
  static DWORD sampler(D3DSAMPLERSTATETYPE type) {
    DWORD v = 0;
    nglDevice->GetSamplerState(0, type, &v);
    return v;
  }
};

// A pcuv_material with its three words and a texture.
pcuv_material pcuv(uint32_t blend_flags, uint32_t source_blend, uint32_t map_flags, nglTexture* texture) {
  pcuv_material m;
  pcuv_material_init(&m);
  m.texture = texture;
  m.words[0] = blend_flags;
  m.words[1] = source_blend;
  m.words[2] = map_flags;
  return m;
}

// The first two words together choose the blend, while bit 23 alone chooses the list, so the two
// can disagree: the short key 2 blends from the opaque list, and 0x6c10000 with source 6 is no
// known pair and draws without blending from the transparent one. In Direct3D's numbers 5 is
// source alpha, 6 its inverse, 2 one, 7 destination alpha, and operation 3 reverse subtract. A
// colour mask of 7 leaves out alpha.
TEST_F(simple_draw_test, PcuvBlendRowsSetBlendDepthAndColourWritesAndGiveTheSceneItsWritesBack) {
  struct row {
    uint32_t flags, source;
    uint32_t list;  // bit 23
    uint32_t enable, src, dest, op;
    uint32_t separate, alpha_src, alpha_dest;  // separate 0: not sent (stays as it was)
    uint32_t depth_write, colour_write;
  } rows[] = {
      // Dialogs and text (and the short key 2): no alpha written, no depth.
      {0x6c10000, 5, 1, 1, 5, 6, 1, 0, 0, 0, 0, 7},
      {2, 0, 0, 1, 5, 6, 1, 0, 0, 0, 0, 7},
      // The selection flare: additive colour, alpha kept.
      {0x2c10000, 5, 1, 1, 5, 2, 1, 1, 1, 2, 0, 15},
      {4, 0, 0, 1, 5, 2, 3, 1, 1, 2, 0, 15},
      {0x8c10000, 7, 1, 1, 7, 2, 1, 1, 1, 1, 0, 15},
      // Any other key: no blending, depth written.
      {0x400080, 0, 0, 0, 1, 2, 1, 1, 1, 2, 1, 15},
      {0x6c10000, 6, 1, 0, 1, 2, 1, 1, 1, 2, 1, 15},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.source << "/" << r.flags);
    // Separate alpha blending off and the last blend reset between rows.
    nglSetRenderStateCached(D3DRS_SEPARATEALPHABLENDENABLE, 0);
    pcuv_material m = pcuv(r.flags, r.source, 0, texture);
    drawn d = draw(ngl_pcuv_shader, &m);
    EXPECT_EQ((r.list ? scene.transparent : scene.opaque).count, 1u);
    ASSERT_EQ(d.draws, 1);
    EXPECT_EQ(d.at_draw[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_NONE));
    EXPECT_EQ(d.at_draw[D3DRS_ALPHABLENDENABLE], r.enable);
    EXPECT_EQ(d.at_draw[D3DRS_SRCBLEND], r.src);
    EXPECT_EQ(d.at_draw[D3DRS_DESTBLEND], r.dest);
    EXPECT_EQ(d.at_draw[D3DRS_BLENDOP], r.op);
    EXPECT_EQ(d.at_draw[D3DRS_SEPARATEALPHABLENDENABLE], r.separate);
    if (r.separate) {
      EXPECT_EQ(d.at_draw[D3DRS_SRCBLENDALPHA], r.alpha_src);
      EXPECT_EQ(d.at_draw[D3DRS_DESTBLENDALPHA], r.alpha_dest);
      EXPECT_EQ(d.at_draw[D3DRS_BLENDOPALPHA], 1u);
    }
    EXPECT_EQ(d.at_draw[D3DRS_ZWRITEENABLE], r.depth_write);
    // The draw may leave neither the narrowed colour mask nor the disabled depth write behind.
    // Both the device and the cache are checked, because a cache out of step with the device would
    // drop a later set that is needed.
    EXPECT_EQ(d.at_draw[D3DRS_COLORWRITEENABLE], r.colour_write);
    // Afterwards the scene's mask and depth-write byte, on the device and in the cache.
    EXPECT_EQ(d.after[D3DRS_COLORWRITEENABLE], 15u);
    EXPECT_EQ(d.after[D3DRS_ZWRITEENABLE], 1u);
    EXPECT_EQ(nglStateCache.render_states[D3DRS_COLORWRITEENABLE], 15u);
    EXPECT_EQ(nglStateCache.render_states[D3DRS_ZWRITEENABLE], 1u);
  }
}

// Bit 22 turns the test on and the low byte is the reference: 0x400080 passes alphas above 0x80.
// The state is switched on beforehand, so the 0 seen for the plain material must have been sent by
// its draw.
TEST_F(simple_draw_test, PcuvAlphaTestsAboveTheFlagsReferenceOnlyWithBit22) {
  nglSetRenderStateCached(D3DRS_ALPHATESTENABLE, 1);
  pcuv_material plain = pcuv(0x0, 0, 0, texture);
  EXPECT_EQ(draw(ngl_pcuv_shader, &plain).at_draw[D3DRS_ALPHATESTENABLE], 0u);
  pcuv_material tested = pcuv(0x400080, 0, 0, texture);
  drawn d = draw(ngl_pcuv_shader, &tested);
  EXPECT_EQ(scene.opaque.count, 1u);
  EXPECT_EQ(d.at_draw[D3DRS_ALPHATESTENABLE], 1u);
  EXPECT_EQ(d.at_draw[D3DRS_ALPHAFUNC], static_cast<uint32_t>(D3DCMP_GREATER));
  EXPECT_EQ(d.at_draw[D3DRS_ALPHAREF], 0x80u);
  EXPECT_EQ(d.at_draw[D3DRS_ZWRITEENABLE], 1u);
}

TEST_F(simple_draw_test, PcuvTranslucentNodesSortBySortBiasWhenTheInstanceHasOne) {
  instance.local_to_world.m[3][2] = 12.0f;  // view depth 12
  // A zero radius makes the key the bare depth of the centre, 12. With the infinite bounds that
  // the section starts with, the key would be no use for comparison.
  section->sphere = {0, 0, 0, 0};           // a run-time section's bounds are infinite
  pcuv_material translucent = pcuv(0x6c10000, 5, 0, texture);
  pcuv_material opaque = pcuv(0, 0, 0, texture);
  instance.sort_override = 0;
  EXPECT_EQ(ngl_key_float(make(ngl_pcuv_shader, &translucent)->key), 12.0f);
  instance.sort_override = bits(42.5f);
  EXPECT_EQ(ngl_key_float(make(ngl_pcuv_shader, &translucent)->key), 42.5f);
  // The opaque list keeps the depth key.
  EXPECT_EQ(ngl_key_float(make(ngl_pcuv_shader, &opaque)->key), 12.0f);
}

// Bits 0x80 and 0x100 mirror u and v, 0x10 and 0x20 clamp them, and an axis with neither bit
// wraps. Mirror wins when both are set: 0x90 mirrors u. 385 is 0x181, both mirror bits, and 49 is
// 0x31, both clamp bits.
TEST_F(simple_draw_test, PcuvMapFlagsMirrorBeforeClampBeforeWrap) {
  struct row {
    uint32_t map_flags, u, v;
  } rows[] = {
      {385, D3DTADDRESS_MIRROR, D3DTADDRESS_MIRROR},  // the selection flare
      {49, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP},     // dialogs and text
      {0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
      {0x90, D3DTADDRESS_MIRROR, D3DTADDRESS_WRAP},   // mirror and clamp U
      {0x110, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.map_flags);
    pcuv_material m = pcuv(0x6c10000, 5, r.map_flags, texture);
    ASSERT_EQ(draw(ngl_pcuv_shader, &m).draws, 1);
    EXPECT_EQ(sampler(D3DSAMP_ADDRESSU), r.u);
    EXPECT_EQ(sampler(D3DSAMP_ADDRESSV), r.v);
    EXPECT_EQ(sampler(D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(sampler(D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(sampler(D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    const d3d9_draw_snapshot& snap = d3d9_control_current_frame().draws.at(0);
    EXPECT_EQ(snap.textures[0], texture->d3d_texture);
    EXPECT_EQ(snap.vertex_shader_id, compute_string_hash("pcuv_vs"));
    EXPECT_EQ(snap.pixel_shader_id, compute_string_hash("pcuv_ps"));
    EXPECT_EQ(snap.declaration, pcuv_vertex_format.declaration);
    EXPECT_EQ(snap.stream_strides[0], 16u);
  }
}

// The fourth column of the instance's matrix is taken as 0, 0, 0, 1 whatever it holds, which the 9
// and the 7 would reveal. For c3.x the sum is 1×0.1 + 2×0.5 + 3×0.9 + 1×1.3 = 5.1; with the 7 in
// place it would be 12.9.
TEST_F(simple_draw_test, PcuvUploadsTheAffineLocalToScreenTheTintAndTheEmissiveMultiplier) {
  matrix4x4 w;
  w.set_identity();
  w.m[0][0] = 2.0f;
  w.m[0][3] = 9.0f;  // not affine: taken as 0
  w.m[3][0] = 1.0f, w.m[3][1] = 2.0f, w.m[3][2] = 3.0f;
  w.m[3][3] = 7.0f;  // taken as 1
  instance.local_to_world = w;
  matrix4x4& vp = scene.world_to_target;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) vp.m[r][c] = 0.1f * static_cast<float>(r * 4 + c + 1);
  set_colour(0.25f, 0.5f, 0.75f, 0.5f);
  set_emissive(3.0f);
  pcuv_material m = pcuv(0x6c10000, 5, 49, texture);
  ASSERT_EQ(draw(ngl_pcuv_shader, &m).draws, 1);
  const double wa[4][4] = {{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Summed in double and rounded to float once. The comparison is exact, so the draw has to
      // form its products the same way; rounding after each float step could differ in the last
      // bit.
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += wa[r][k] * static_cast<double>(vp.m[k][c]);
      EXPECT_EQ(vs(r, c), static_cast<float>(sum)) << r << c;
    }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(vs(4, i), colour[i]) << i;
  EXPECT_EQ(ps(0, 0), 3.0f);
  EXPECT_EQ(ps(0, 1), 0.0f);
}

// Not even a state change may reach the device: the shadow test has to come first in the render,
// before any set-up for the draw.
TEST_F(simple_draw_test, PcuvDrawsNothingInTheShadowScenes) {
  shadow_pass_active = 1;
  pcuv_material m = pcuv(0x6c10000, 5, 49, texture);
  drawn d = draw(ngl_pcuv_shader, &m);
  EXPECT_EQ(d.draws, 0);
  EXPECT_EQ(d.calls, 0u);
}

// A simple material's words (5 texture, 6-7 clamp, 8 blend word or preset,
// 9-10 scroll, 11 transparency, 12/13 sidedness, 14 full tint).
struct simple_material {
  // Zeroed words mean wrapping on both axes, no scroll, full opacity and the one-sided cull, so a
  // test sets only the words it is about. The texture's address is kept in a single 32-bit word.
  uint32_t words[16] = {};
  explicit simple_material(nglTexture* texture) {
    words[5] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(texture));
  }
};

// Device constants outlive a draw, so a program that declares a register its draw does not write
// would use a value from an earlier one. Each shader is drawn in a scene where it does draw: PUV
// only in a shadow scene, QNTranslucent in both.
TEST_F(simple_draw_test, EverySimpleDrawWritesEveryConstantItsProgramsDeclare) {
  simple_material m(texture);
  pcuv_material p = pcuv(0, 0, 0, texture);
  const struct {
    const char* what;
    nglShader& shader;
    void* material;
    uint8_t shadow_pass;
  } rows[] = {
      {"PCUV", ngl_pcuv_shader, &p, 0},
      {"QNSimple", ngl_qn_simple_shader, m.words, 0},
      {"QNTranslucent", ngl_qn_translucent_shader, m.words, 0},
      {"QNTranslucent in a shadow scene", ngl_qn_translucent_shader, m.words, 1},
      {"PUV", ngl_puv_shader, m.words, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    shadow_pass_active = r.shadow_pass;
    ASSERT_EQ(draw(r.shader, r.material).draws, 1);
    for (const std::string& missing : unwritten_constants(r.shadow_pass != 0)) ADD_FAILURE() << missing;
  }
}

// An instance alpha below 1 forces blending even though the blend word is 0, yet the node stays in
// the opaque list. The scroll is the fraction of time × speed, 3 × 0.5 = 1.5, hence 0.5. The pixel
// constant is alpha × (1 - transparency), 0.5 × 0.75 = 0.375. Without the full-tint word the
// colour's first three components are sent as 1.
TEST_F(simple_draw_test, QnSimpleScrollsTintsAndForcesBlendingForAnInstanceAlpha) {
  scene.scene_time = 3.0f;
  simple_material m(texture);
  m.words[6] = 1;  // clamp U
  m.words[8] = 0;  // blending off, no alpha test
  m.words[9] = bits(0.5f);
  m.words[10] = bits(0.0f);
  m.words[11] = bits(0.25f);
  set_colour(0.2f, 0.4f, 0.6f, 0.5f);
  nglSetRenderStateCached(D3DRS_COLORWRITEENABLE, 7);  // as a PCUV dialog leaves it mid-scene
  drawn d = draw(ngl_qn_simple_shader, m.words);
  EXPECT_EQ(scene.opaque.count, 1u);
  ASSERT_EQ(d.draws, 1);
  EXPECT_EQ(d.at_draw[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_CW));
  EXPECT_EQ(d.at_draw[D3DRS_ALPHABLENDENABLE], 1u);
  EXPECT_EQ(d.at_draw[D3DRS_SRCBLEND], static_cast<uint32_t>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(d.at_draw[D3DRS_DESTBLEND], static_cast<uint32_t>(D3DBLEND_INVSRCALPHA));
  // uv_scroll (frac(3 × 0.5), 0, 0, 0); the tint only takes the alpha.
  const float scroll[4] = {0.5f, 0, 0, 0};
  const float tint[4] = {1, 1, 1, 0.5f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(vs(5, i), scroll[i]) << i;
    EXPECT_EQ(vs(4, i), tint[i]) << i;
  }
  EXPECT_EQ(ps(0, 0), 0.5f * (1.0f - 0.25f));
  EXPECT_EQ(sampler(D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
  EXPECT_EQ(sampler(D3DSAMP_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_WRAP));
  // The forced blend gives the scene its colour-write mask back.
  EXPECT_EQ(d.after[D3DRS_COLORWRITEENABLE], 15u);
  const d3d9_draw_snapshot& snap = d3d9_control_current_frame().draws.at(0);
  EXPECT_EQ(snap.vertex_shader_id, compute_string_hash("qnsimple_vs"));
  EXPECT_EQ(snap.pixel_shader_id, compute_string_hash("qnsimple_ps"));

  // Full tint, both sides, opaque instance: the blend word decides, c0-c5 as one upload.
  m.words[12] = 2;
  m.words[14] = 1;
  m.words[8] = 0x6c10000;
  set_colour(0.2f, 0.4f, 0.6f, 1.0f);
  nglSetRenderStateCached(D3DRS_COLORWRITEENABLE, 7);
  d = draw(ngl_qn_simple_shader, m.words);
  EXPECT_EQ(d.at_draw[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_NONE));
  EXPECT_EQ(d.at_draw[D3DRS_ALPHABLENDENABLE], 1u);
  EXPECT_EQ(d.at_draw[D3DRS_ALPHATESTENABLE], 1u);
  EXPECT_EQ(d.at_draw[D3DRS_ALPHAFUNC], static_cast<uint32_t>(D3DCMP_GREATER));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(vs(4, i), colour[i]) << i;
  EXPECT_EQ(ps(0, 0), 0.75f);
  EXPECT_EQ(d.after[D3DRS_COLORWRITEENABLE], 7u);  // not forced: left as it was
  // One call carries six registers: the matrix in c0-c3, the tint in c4 and the scroll in c5. They
  // must stay next to each other for a single upload to cover them.
  EXPECT_EQ(d3d9_control_count("SetVertexShaderConstantF"), 1u);
}

TEST_F(simple_draw_test, QnSimpleDrawsNothingInTheShadowScenes) {
  shadow_pass_active = 1;
  simple_material m(texture);
  EXPECT_EQ(draw(ngl_qn_simple_shader, m.words).calls, 0u);
}

// The preset in word 8 chooses only the blend; the node goes to the transparent list in each row,
// even for the presets that do not blend. 0 and 1 draw opaque, 2 is ordinary alpha blending, 3
// adds and 4 subtracts from the target. Numbers outside the known ones draw like 0.
TEST_F(simple_draw_test, QnTranslucentPresetsAndAnUnknownPresetDrawsOpaqueReportedOnce) {
  struct row {
    uint32_t preset, enable, src, dest, op;
  } rows[] = {
      {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 1, 5, 6, 1}, {3, 1, 5, 2, 1}, {4, 1, 5, 2, 3},
      {7, 0, 0, 0, 0}, {0xFFFFFFFF, 0, 0, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.preset);
    nglSetBlend(D3DBLEND_ONE, D3DBLEND_ONE, 0, D3DBLENDOP_ADD);  // blending on before each
    simple_material m(texture);
    m.words[8] = r.preset;
    drawn d = draw(ngl_qn_translucent_shader, m.words);
    EXPECT_EQ(scene.transparent.count, 1u);
    ASSERT_EQ(d.draws, 1);
    EXPECT_EQ(d.at_draw[D3DRS_ALPHABLENDENABLE], r.enable);
    if (r.enable) {
      EXPECT_EQ(d.at_draw[D3DRS_SRCBLEND], r.src);
      EXPECT_EQ(d.at_draw[D3DRS_DESTBLEND], r.dest);
      EXPECT_EQ(d.at_draw[D3DRS_BLENDOP], r.op);
    }
    EXPECT_EQ(d.at_draw[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_CW));
  }
  // Two bad presets, one report.
  size_t first = messages.find("QNTranslucent");
  ASSERT_NE(first, std::string::npos) << messages;
  EXPECT_EQ(messages.find("QNTranslucent", first + 1), std::string::npos) << messages;
}

// Unlike QNSimple, this shader draws while a shadow scene is sent, passes the whole colour on
// without a full-tint word, and reads its sidedness from word 13 instead of 12.
TEST_F(simple_draw_test, QnTranslucentDrawsInShadowScenesAndANullTextureBindsTheDefault) {
  shadow_pass_active = 1;
  ngl_default_texture = texture;
  // Empties the stage first, so the default texture found there afterwards must have been bound by
  // this draw.
  nglSetD3DTexture(0, nullptr);
  set_colour(0.1f, 0.2f, 0.3f, 0.4f);
  simple_material m(nullptr);
  m.words[7] = 1;   // clamp V
  m.words[13] = 2;  // both sides
  m.words[8] = 2;
  drawn d = draw(ngl_qn_translucent_shader, m.words);
  ASSERT_EQ(d.draws, 1);
  const d3d9_draw_snapshot& snap = d3d9_control_current_frame().draws.at(0);
  EXPECT_EQ(snap.textures[0], texture->d3d_texture);
  EXPECT_EQ(snap.vertex_shader_id, compute_string_hash("qntranslucent_vs"));
  EXPECT_EQ(d.at_draw[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_NONE));
  EXPECT_EQ(sampler(D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
  EXPECT_EQ(sampler(D3DSAMP_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_CLAMP));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(vs(4, i), colour[i]) << i;
}

// PUV does the reverse of PCUV and QNSimple: it sends nothing in an ordinary scene and draws only
// in a shadow scene. It replaces whatever bias it finds with a slope of 0 and a constant of 0.001,
// and clears both after the draw, since a bias left on the device would shift the depth of the
// draws that follow.
TEST_F(simple_draw_test, PuvWritesDepthWithABiasOnlyInShadowScenesAndClearsBothBiases) {
  simple_material m(texture);
  EXPECT_EQ(draw(ngl_puv_shader, m.words).calls, 0u);  // an ordinary scene

  shadow_pass_active = 1;
  nglSetDepthBias(0.5f, 0.25f);  // whatever the last draw left
  nglSetBlend(D3DBLEND_ONE, D3DBLEND_ONE, 0, D3DBLENDOP_ADD);
  instance.local_to_world.m[3][0] = 4.0f;
  drawn d = draw(ngl_puv_shader, m.words);
  EXPECT_EQ(scene.opaque.count, 1u);
  ASSERT_EQ(d.draws, 1);
  EXPECT_EQ(d.at_draw[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_CW));
  EXPECT_EQ(d.at_draw[D3DRS_ALPHABLENDENABLE], 0u);
  EXPECT_EQ(from_bits(d.at_draw[D3DRS_SLOPESCALEDEPTHBIAS]), 0.0f);
  EXPECT_EQ(from_bits(d.at_draw[D3DRS_DEPTHBIAS]), 0.001f);
  EXPECT_EQ(d.after[D3DRS_SLOPESCALEDEPTHBIAS], 0u);
  EXPECT_EQ(d.after[D3DRS_DEPTHBIAS], 0u);
  // With an identity view-projection the uploaded matrix equals the instance's own, and its
  // position row lies in c3.
  EXPECT_EQ(vs(3, 0), 4.0f);  // LToS with the identity view-projection
  const d3d9_draw_snapshot& snap = d3d9_control_current_frame().draws.at(0);
  EXPECT_EQ(snap.vertex_shader_id, compute_string_hash("puv_vs"));
  EXPECT_EQ(snap.pixel_shader_id, compute_string_hash("puv_ps"));
}

}  // namespace

namespace {

// Four shorts (8 bytes), a packed colour (4) and two shorts (4) make up the 16 bytes. The stride
// and the offsets must agree with the vertices that callers write, because the device reads the
// buffer by them alone.
TEST(pcuv_vertex_format_test, SixteenBytesOfShortPositionColourAndShortTextureCoordinate) {
  ASSERT_EQ(pcuv_vertex_format.stride, 16u);
  const D3DVERTEXELEMENT9* e = pcuv_vertex_format.elements;
  ASSERT_NE(e, nullptr);
  struct {
    WORD offset;
    BYTE type, usage;
  } expected[] = {{0, D3DDECLTYPE_SHORT4, D3DDECLUSAGE_POSITION},
                  {8, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR},
                  {12, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_TEXCOORD}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i].Stream, 0u);
    EXPECT_EQ(e[i].Offset, expected[i].offset);
    EXPECT_EQ(e[i].Type, expected[i].type);
    EXPECT_EQ(e[i].Usage, expected[i].usage);
    EXPECT_EQ(e[i].UsageIndex, 0u);
  }
  // Direct3D ends an element array with an entry whose stream is 0xFF. Without it, creating the
  // declaration would read on past the third element.
  EXPECT_EQ(e[3].Stream, 0xFFu);  // the end
}

}  // namespace
