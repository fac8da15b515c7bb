/*
 * Builds small effects, loads them and reads back the records, lists, flags, registry entries and
 * device objects that result. The first group hands effects built in memory straight to the
 * loader, the second goes through whole packages as they are opened and closed, and the last lets
 * the renderer's start-up register the type. Loaded effects and their claimed bytes outlive a
 * test, so each group unloads or closes what it loaded before the memory goes away. The refusal
 * tests start from an effect that would load and spoil one thing, so that the refusal can be put
 * down to it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/shaders/ngl_fx_test_support.h"

namespace {

// TearDown runs before the members are destroyed, so memory still holds the records when the
// unload walks them.
struct FxLoadSteps : ::testing::Test {
  fx_memory memory;
  std::vector<nglFXEffect*> loaded;
  void TearDown() override {
    for (nglFXEffect* e : loaded) ngl_fx_unload_effect(e);
  }
  // For effects that must load. The effect is noted even if the expectation fails, which does no
  // harm because unloading a refused effect does nothing.
  nglFXEffect* load(nglFXEffect* e) {
    EXPECT_TRUE(fx_load(memory, e));
    loaded.push_back(e);
    return e;
  }
};

// Covers each base kind and several steps of 64: 65 is 1 + 64 and gives 32, while 249 is 57 + 3 *
// 64 and gives 54. Kinds 4 and 0 match no base and stay at 15.
TEST_F(FxLoadSteps, MatrixParametersAreTypedByTheirKind) {
  struct {
    uint32_t kind, type;
  } cases[] = {{1, 31}, {65, 32}, {129, 33}, {193, 34}, {2, 35}, {3, 39}, {9, 43},
               {14, 47}, {57, 51}, {249, 54}, {4, 15}, {0, 15}};
  std::vector<fx_param_desc> descs;
  // Every parameter starts as type 15, so a changed type can only come from the kind.
  for (size_t i = 0; i < std::size(cases); ++i) descs.push_back({15, nullptr, 64});
  nglFXEffect* e = fx_build(memory, "m", {"t"}, 0, descs);
  // The kind is the first word of the value. It has to be written before the load, which reads it
  // once and replaces the type.
  for (size_t i = 0; i < std::size(cases); ++i) *static_cast<uint32_t*>(e->parameters[i].value) = cases[i].kind;
  load(e);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(e->parameters[i].parameter_type, cases[i].type) << "kind " << cases[i].kind;
}

TEST_F(FxLoadSteps, SceneAndNodeListsInParameterOrder) {
  // Types 21, 35 and 50 are scene-level, 16, 60, 19 and 124 node-level, and 2 and 125 neither. The
  // two levels are mixed so that a list in the wrong order would show.
  nglFXEffect* e = fx_build(memory, "lists", {"t"}, 0,
                            {{21}, {16}, {2}, {35}, {15, nullptr, 64}, {60}, {50}, {125}, {19}, {124}});
  *static_cast<uint32_t*>(e->parameters[4].value) = 1;  // becomes 31, node-level
  load(e);
  // The links are followed into vectors, so one comparison covers membership, order and the
  // closing null.
  std::vector<nglFXParam*> scene, node;
  for (nglFXParam* p = e->scene_params; p; p = p->level_link) scene.push_back(p);
  for (nglFXParam* p = e->node_params; p; p = p->level_link) node.push_back(p);
  nglFXParam* p = e->parameters;
  EXPECT_EQ(scene, (std::vector<nglFXParam*>{&p[0], &p[3], &p[6]}));
  // Every engine-fed per-object id up to 124 is node-level; 125 is no one's.
  EXPECT_EQ(node, (std::vector<nglFXParam*>{&p[1], &p[4], &p[5], &p[8], &p[9]}));
}

// Four names compare index 0 with 2, three compare 0 with 1. In the last row the first and last
// names agree but 0 and 2 do not, so the flag stays clear.
TEST_F(FxLoadSteps, HalvesFlagComparesTheFirstAndMiddleTechniques) {
  struct {
    std::vector<const char*> names;
    bool halves;
  } cases[] = {{{"a", "b", "a", "b"}, true}, {{"a", "b", "c"}, false}, {{"a", "b", "b", "a"}, false}};
  for (const auto& c : cases) {
    // The effects of all three rows stay loaded together under one name, so the flags are read
    // through the returned pointer and not through a lookup.
    nglFXEffect* e = load(fx_build(memory, "h", c.names, 0, {}));
    EXPECT_EQ((e->effect_flags & ngl_fx_halves) != 0, c.halves) << c.names.size();
  }
}

// The semantic decides between the compressed and the skinned flag, and neither is set unless some
// parameter is named "ParamSubset".
TEST_F(FxLoadSteps, SubsetCompressionAndSkinningFlags) {
  struct {
    bool subset;
    const char* semantic;
    uint32_t flags;
  } cases[] = {
      {true, "DECOMP_POS_SCALE", ngl_fx_param_subset | ngl_fx_compressed},
      {true, "BoneArrayWorld", ngl_fx_param_subset | ngl_fx_skinned},
      {true, "other", ngl_fx_param_subset},
      {false, "DECOMP_POS_SCALE", 0},  // only looked for with "ParamSubset"
  };
  for (const auto& c : cases) {
    // Two techniques with different names keep the halves flag from being set again; a single
    // technique would be compared with itself and set it.
    nglFXEffect* e = fx_build(memory, "s", {"a", "b"}, 0,
                              {{2, c.subset ? "ParamSubset" : "Other"}, {2, "x", 16, c.semantic}});
    e->effect_flags = ngl_fx_halves | 0x1;  // stale bits of ours go, others stay
    load(e);
    // The 0x1 put in before the load must still be there, while the stale halves bit must be gone.
    EXPECT_EQ(e->effect_flags, c.flags | 0x1u) << c.semantic;
  }
}

TEST_F(FxLoadSteps, TechniqueFlagsFromTransparencyBlendingAndRefraction) {
  // Technique 0 blends in its second pass; technique 1 does not.
  nglFXEffect* plain = fx_build(memory, "p", {"a", "b"}, 2, {{2, "SW_UsesTransparency", 4}});
  // Only the second pass blends, which shows that all passes are looked at and not just the first.
  plain->techniques[0].passes[1].alpha_blend_enable = 1;
  plain->techniques[1].technique_flags = 0xFF;  // recomputed
  // The parameter "SW_UsesTransparency" is present but left at zero here, so its name alone must
  // not mark technique 1.
  load(plain);
  EXPECT_EQ(plain->techniques[0].technique_flags, ngl_fx_technique_translucent);
  EXPECT_EQ(plain->techniques[1].technique_flags, 0u);

  // No pass blends in this effect: translucency comes from the parameter's value of 1 and
  // refraction from the parameter of type 104, and both reach both techniques.
  nglFXEffect* marked = fx_build(memory, "q", {"a", "b"}, 1, {{2, "SW_UsesTransparency", 4}, {104}});
  *static_cast<uint32_t*>(marked->parameters[0].value) = 1;
  load(marked);
  for (int t = 0; t < 2; ++t)
    EXPECT_EQ(marked->techniques[t].technique_flags, ngl_fx_technique_translucent | ngl_fx_technique_refract);
}

TEST_F(FxLoadSteps, PassesPointAtTheirOwnProgramAndMarkAlphaTests) {
  nglFXEffect* e = fx_build(memory, "a", {"t"}, 2, {});
  e->techniques[0].passes[0].alpha_test_enable = 1;
  // The load must replace this address without ever following it.
  e->techniques[0].passes[1].in_use = reinterpret_cast<nglFXProgramBlock*>(0x10);  // stale
  load(e);
  EXPECT_EQ(e->techniques[0].passes[0].in_use, &e->techniques[0].passes[0].program);
  EXPECT_EQ(e->techniques[0].passes[1].in_use, &e->techniques[0].passes[1].program);
  EXPECT_NE(e->techniques[0].passes[0].program.alpha_test_mark, 0u);
  // The second pass has no alpha test, so its mark has to be 0 although the first pass of the same
  // technique is marked.
  EXPECT_EQ(e->techniques[0].passes[1].program.alpha_test_mark, 0u);
}

// The load writes into its records: two that overlap are refused; one pass
// array serving two techniques is not an overlap.
TEST_F(FxLoadSteps, OverlappingRecordsAreRefused) {
  nglFXEffect* shared = fx_build(memory, "shared", {"a", "b"}, 2, {});
  // Both techniques now give the same start and the same count, so the two ranges are identical
  // and merge into one.
  shared->techniques[1].passes = shared->techniques[0].passes;
  load(shared);

  nglFXEffect* overlapping = fx_build(memory, "overlapping", {"a", "b"}, 2, {});
  // Technique 0 covers passes 0 and 1, and technique 1 now covers pass 1 alone. The ranges differ
  // but share bytes, which merging does not excuse.
  overlapping->techniques[1].passes = overlapping->techniques[0].passes + 1;
  overlapping->techniques[1].pass_count = 1;
  EXPECT_FALSE(fx_load(memory, overlapping));
  // No light variants were made, as the refusal comes before anything is built.
  EXPECT_EQ(overlapping->variants, nullptr);
  EXPECT_EQ(ngl_fx_find_effect(compute_string_hash("overlapping")), nullptr);

  // Nor may an effect reach into one already loaded; that one stays.
  nglFXEffect* first = load(fx_build(memory, "first", {"a"}, 1, {{2, "p"}}));
  nglFXEffect* second = fx_build(memory, "second", {"a"}, 1, {{2, "p"}});
  // The second effect is sound by itself and lies within the same memory; only the bytes claimed
  // by the first stand in its way.
  second->parameters = first->parameters;
  second->values = first->values;
  EXPECT_FALSE(fx_load(memory, second));
  EXPECT_EQ(ngl_fx_find_effect(compute_string_hash("first")), first);
  EXPECT_EQ(ngl_fx_find_effect(compute_string_hash("second")), nullptr);
  // Once the first is gone its bytes are free again.
  ngl_fx_unload_effect(first);
  // The first effect was the last one noted, so this takes it off the list that TearDown unloads.
  loaded.pop_back();
  // The same effect that was refused above now loads unchanged, so the refusal depended on the
  // claim and left the records usable.
  EXPECT_TRUE(fx_load(memory, second));
  loaded.push_back(second);
}

}  // namespace

// ---- effects read from merged packages ----------------------------------------

#include "d3d9/d3d9_shader_blob.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/render_data/ngl/ngl_fx_writer.h"
#include "render/ngl/device/ngl_state_cache_test_support.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/effect_node_parameter_setters.h"
#include "resources/apk/apk_package.h"
#include "resources/apk/apk_registry.h"

namespace {

namespace fxw = ngl_fx_writer;

// Packages are closed in reverse order while their buffers, the FX handler and the device still
// exist: closing runs the handler's unload, which reads the records in the buffers and releases
// shaders. Changing the order in TearDown would leave that unload with freed memory or without its
// handler.
struct FxPackage : ngl_state_cache_device_test {
  std::vector<fixture_buffer*> buffers;
  std::vector<apk_directory*> open;

  void SetUp() override {
    ngl_state_cache_device_test::SetUp();
    ngl_fx_register_resource_type();
  }
  void TearDown() override {
    for (auto it = open.rbegin(); it != open.rend(); ++it) apk_close(*it);
    for (fixture_buffer* b : buffers) delete b;
    ngl_fx_unregister_resource_type();
    ngl_state_cache_device_test::TearDown();
  }
  apk_directory* load(const std::vector<uint8_t>& bytes) {
    // Effects are used where they lie in these bytes, so the buffer has to live until the package
    // is closed. It is noted before the opening, so it is freed even if that fails.
    auto* buffer = new fixture_buffer(bytes, 16);
    buffers.push_back(buffer);
    apk_directory* dir = apk_open(buffer->data(), buffer->size());
    EXPECT_NE(dir, nullptr);
    // Only a package that opened is noted, so TearDown never closes a null directory.
    if (dir) open.push_back(dir);
    return dir;
  }
  static nglFXEffect* find(const char* name) { return ngl_fx_find_effect(compute_string_hash(name)); }
};

TEST_F(FxPackage, AGoodEffectLoadsWithItsShadersAndUnloadsWithoutThem) {
  // Counted before the load, because the device fixture may hold objects of its own.
  const size_t before = d3d9_control_live_objects();
  apk_directory* dir = load(fxw::package({fxw::simple_effect("glass"), fxw::simple_effect("road")}));
  nglFXEffect* glass = find("glass");
  ASSERT_NE(glass, nullptr);
  EXPECT_STREQ(glass->name.text, "glass");
  ASSERT_EQ(glass->technique_count, 1u);
  nglFXPass& pass = glass->techniques[0].passes[0];
  EXPECT_EQ(pass.in_use, &pass.program);
  ASSERT_NE(pass.program.slots[ngl_fx_slot_vertex].device_shader, nullptr);
  // The two program numbers differ, so swapped vertex and pixel programs would be noticed.
  EXPECT_EQ(d3d9_control_shader_program(static_cast<IUnknown*>(pass.program.slots[ngl_fx_slot_vertex].device_shader)),
            0x1000u);
  EXPECT_EQ(d3d9_control_shader_program(static_cast<IUnknown*>(pass.program.slots[ngl_fx_slot_pixel].device_shader)),
            0x2000u);
  const nglFXShaderSlot& vs = pass.program.slots[ngl_fx_slot_vertex];
  EXPECT_EQ(vs.bindings[0].source, ngl_fx_source_values);
  EXPECT_EQ(pass.program.slots[ngl_fx_slot_pixel].bindings[0].source, ngl_fx_source_textures);
  ASSERT_EQ(glass->parameter_count, 3u);
  // Shows that a value from the package is kept by the load.
  const float* colour = static_cast<const float*>(glass->parameters[1].value);
  EXPECT_EQ(colour[1], 0.5f);
  EXPECT_EQ(glass->node_params, &glass->parameters[0]);  // type 53
  ASSERT_NE(glass->variants, nullptr);
  EXPECT_NE(find("road"), nullptr);
  // Two effects with one vertex and one pixel shader each make four new objects.
  EXPECT_EQ(d3d9_control_live_objects(), before + 4);

  apk_close(dir);
  // The package was closed by hand, so it must leave the list or TearDown would close it again.
  open.clear();
  EXPECT_EQ(find("glass"), nullptr);
  EXPECT_EQ(find("road"), nullptr);
  EXPECT_EQ(d3d9_control_live_objects(), before);
}

// Each case damages one field of a good effect, which then does not load
// (and is reported) while the good effect beside it does.
// An effect file with "ParamSubset": flagged at load, its engine-fed
// parameters in the per-object list in file order, and the depth-only
// filler writing fewer of them than the subset filler.
TEST_F(FxPackage, AParamSubsetEffectTakesTheReducedFillers) {
  // The types are given out of numeric order, so a list sorted by type would not pass for one in
  // file order.
  load(fxw::package({fxw::param_subset_effect("building_2ptlights", {{81, 16}, {57, 16}, {87, 144}, {124, 16}})}));
  nglFXEffect* e = find("building_2ptlights");
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->effect_flags & ngl_fx_param_subset, 0u);
  std::vector<uint32_t> node;
  for (nglFXParam* p = e->node_params; p; p = p->level_link) node.push_back(p->parameter_type);
  EXPECT_EQ(node, (std::vector<uint32_t>{53, 81, 57, 87, 124}));
  alignas(64) nglMeshInstance instance = {};
  instance.local_to_world.set_identity();
  const float* constants = static_cast<const float*>(e->parameters[4].value);
  const float* night = static_cast<const float*>(e->parameters[5].value);
  const float* colours = static_cast<const float*>(e->parameters[6].value);
  // Of the three values watched here, this filler changes only the first.
  set_fx_parameters_depth_only(e, &instance, nullptr);
  EXPECT_EQ(constants[0], 50.0f);
  EXPECT_EQ(night[3], 0.0f);  // the file's zero: not written
  EXPECT_EQ(colours[4], 0.0f);
  // All bits set make every float a NaN, which equals nothing. The zeros expected below can
  // therefore only have been written by the subset filler.
  std::memset(const_cast<float*>(colours), 0xFF, 144);
  set_fx_parameters_subset(e, &instance, nullptr);
  EXPECT_EQ(night[3], 1.0f);  // game time 0: night
  // The value has 144 bytes, or 36 floats. Type 87 is read from byte 16, so the 32 floats from
  // index 4 on are the ones a shader sees.
  EXPECT_EQ(std::vector<float>(colours + 4, colours + 36), std::vector<float>(32, 0.0f));
}

TEST_F(FxPackage, ADamagedEffectIsRefusedAndTheOthersLoad) {
  struct damage {
    const char* what;
    // Edits the effect's description before it is written, so the package around it stays well
    // formed.
    void (*edit)(fxw::effect&);
  };
  const damage by_description[] = {
      {"binding index past the parameters",
       [](fxw::effect& e) { e.techniques[0].passes[0].slots[0].bindings[1].parameter = 3; }},
      {"negative binding index", [](fxw::effect& e) { e.techniques[0].passes[0].slots[2].bindings[0].parameter = -1; }},
      {"binding reading past its value",
       [](fxw::effect& e) { e.techniques[0].passes[0].slots[0].bindings[0].register_count = 5; }},
      {"vector binding reading past its value",
       [](fxw::effect& e) { e.parameters[1].type = 86; }},  // one register from byte 16 of a 16-byte value
      {"sampler parameter without room", [](fxw::effect& e) { e.parameters[2].value_size = 0; }},
      {"texture reference past the parameters",
       [](fxw::effect& e) {
         // Type 14 makes the parameter a texture reference, whose value is an index and not a
         // texture.
         e.parameters[2].type = 14;
         // The effect has three parameters, 0 to 2, so 3 is the first index out of range.
         e.parameters[2].value = fxw::word(3);
       }},
      {"texture reference below -1",
       [](fxw::effect& e) {
         e.parameters[2].type = 14;
         // -1 would be accepted as no reference, which makes -2 the nearest value that must be
         // refused.
         e.parameters[2].value = fxw::word(static_cast<uint32_t>(-2));
       }},
      {"texture reference to a texture reference",
       [](fxw::effect& e) {
         e.parameters[2].type = 14;
         // Parameter 2 refers to itself here and is a reference, so no texture would ever be
         // reached.
         e.parameters[2].value = fxw::word(2);
       }},
      {"program without an end token",
       [](fxw::effect& e) { e.techniques[0].passes[0].slots[0].code = {d3d9_blob::vertex_version, 0, 0}; }},
      {"pixel program in the vertex slot",
       [](fxw::effect& e) {
         // The program is still well formed; only its kind does not suit the slot.
         e.techniques[0].passes[0].slots[0].version = d3d9_blob::pixel_version;
       }},
  };
  for (const damage& d : by_description) {
    fxw::effect bad = fxw::simple_effect("bad");
    d.edit(bad);
    // Has to exist before the load, during which the message is printed.
    debug_capture capture;
    // The bad effect comes first, so the good one shows that loading goes on after a refusal.
    load(fxw::package({bad, fxw::simple_effect("good")}));
    EXPECT_EQ(find("bad"), nullptr) << d.what;
    EXPECT_NE(find("good"), nullptr) << d.what;
    EXPECT_TRUE(capture.contains("is damaged")) << d.what;
    // Closed in every round, so the "good" found next time is that round's own and not one left
    // over.
    for (auto it = open.rbegin(); it != open.rend(); ++it) apk_close(*it);
    open.clear();
  }
}

// Counts and pointers damaged in the package bytes.
TEST_F(FxPackage, DamagedCountsAndPointersAreRefused) {
  struct damage {
    const char* what;
    // Returns the byte offset of the field to damage, taken from where the writer placed the
    // records.
    uint32_t (*at)(const fxw::placed&);
    uint32_t value;  // written there (encoded section 0 targets for pointers)
  };
  const damage cases[] = {
      {"technique count", [](const fxw::placed& p) { return p.effect + 12; }, 100000},
      {"parameter count", [](const fxw::placed& p) { return p.effect + 20; }, 100000},
      {"pass count", [](const fxw::placed& p) { return p.techniques[0] + 12; }, 1000},
      {"binding count", [](const fxw::placed& p) { return p.passes[0] + 148 + 8; }, 1000},
      {"value size", [](const fxw::placed& p) { return p.parameters[1] + 32; }, 4096},
      // The value pointer moved before the storage (onto the effect record).
      {"value outside the storage", [](const fxw::placed& p) { return p.parameters[1] + 28; }, 0x80000000u},
  };
  for (const damage& d : cases) {
    // Each case writes a fresh package, so the damage never adds up.
    apk_writer w;
    std::vector<fxw::placed> where = fxw::add_effects(w, {fxw::simple_effect("bad")});
    const fxw::placed& p = where[0];
    // This value marks the pointer case and is not written anywhere. A pointer's word is filled in
    // from the fix-up list, so the fix-up's target has to be changed instead.
    if (d.value == 0x80000000u) {
      // Pointers are fix-ups: retarget this one.
      for (apk_writer::fixup& f : w.fixups)
        if (f.location == apk_writer::encode(0, d.at(p) / 4)) f.target = apk_writer::encode(0, p.effect / 4);
    } else {
      // Counts and sizes are plain words and can be overwritten directly in the section.
      std::memcpy(&w.sections[0].data[d.at(p)], &d.value, 4);
    }
    debug_capture capture;
    load(w.build());
    EXPECT_EQ(find("bad"), nullptr) << d.what;
    EXPECT_TRUE(capture.contains("is damaged")) << d.what;
    for (auto it = open.rbegin(); it != open.rend(); ++it) apk_close(*it);
    open.clear();
  }
}

// No word of a package is taken for a texture: the bound textures start as
// the default.
TEST_F(FxPackage, TexturesStartAsTheDefault) {
  // A stand-alone texture takes the default's place, so the handle found in the state cache can be
  // told from the others.
  nglTexture fallback{};
  fallback.d3d_texture = textures[1];
  // Put back at the end, since the replacement is a local of this test.
  nglTexture* saved = ngl_default_texture;
  ngl_default_texture = &fallback;
  fxw::effect ref = fxw::simple_effect("ref");
  ref.parameters[2].type = 14;
  // This is -1, a reference to nothing: the effect has to load, and there is no texture to clear.
  ref.parameters[2].value = fxw::word(0xFFFFFFFFu);
  fxw::effect stale = fxw::simple_effect("stale");
  // A leftover word in the place of the texture pointer; it would be followed as an address if the
  // load did not clear it.
  stale.parameters[2].value = fxw::word(0x12345678u);
  load(fxw::package({ref, stale}));
  ASSERT_NE(find("ref"), nullptr);
  nglFXEffect* e = find("stale");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(static_cast<nglFXTextureValue*>(e->parameters[2].value)->texture, nullptr);
  // With the texture null, beginning the pass has to bind the default in its place.
  nglFXBeginPass(e, &e->techniques[0].passes[0]);
  EXPECT_EQ(nglStateCache.textures[0], reinterpret_cast<uintptr_t>(fallback.d3d_texture));
  nglFXEndPass(e, &e->techniques[0].passes[0]);
  ngl_default_texture = saved;
}

// Hand-laid words of an effect with one technique of one pass (cull 3,
// depth write off, blending on) and one parameter, at the start of the
// IMG section; pointers as package fix-ups. The writer lays it out the same
// way, and the loaded records read the fields at these offsets.
TEST_F(FxPackage, HandLaidEffectRecords) {
  // 136 words are 544 bytes, which ends exactly behind the 16-byte value at 528.
  std::vector<uint32_t> words(136, 0);
  // effect at 0
  words[0] = 0;                                // flags
  words[1] = 0;                                // name text (fixed up to 512)
  words[2] = compute_string_hash("hand");
  words[3] = 1;                                // techniques
  // Words that hold pointers are replaced by the fix-ups added further down, so what is put here
  // does not count.
  words[4] = 72 / 4;                           // fixed up to 72
  words[5] = 1;                                // parameters
  words[6] = 0;                                // fixed up to 336
  words[8] = 0;                                // values, fixed up to 528
  // technique at 72
  words[72 / 4 + 2] = compute_string_hash("t");
  words[72 / 4 + 3] = 1;                       // passes at 100
  // pass at 100
  const uint32_t pass = 100 / 4;
  words[pass + 2] = 1;                         // alpha blend enable
  words[pass + 3] = 1, words[pass + 4] = 2, words[pass + 5] = 6, words[pass + 6] = 1;
  words[pass + 13] = 3;                        // cull
  words[pass + 14] = 3, words[pass + 15] = 2;  // fill, shade
  words[pass + 17] = 1, words[pass + 18] = 4;  // depth test, function
  words[pass + 19] = 0;                        // depth write
  words[pass + 8] = 7;                         // alpha function
  words[pass + 21] = 1, words[pass + 22] = 1, words[pass + 23] = 1, words[pass + 24] = 8;  // stencil
  words[pass + 25] = 0xFFFFFFFFu, words[pass + 27] = 0xFFFFFFFFu;
  // The last of these is 64.0f, read back below as the largest point size.
  words[pass + 29] = 0x3F800000u, words[pass + 30] = 0x3F800000u, words[pass + 31] = 0x42800000u;
  // parameter at 336
  const uint32_t param = 336 / 4;
  words[param + 1] = compute_string_hash("p");
  words[param + 6] = 2;                        // type
  words[param + 8] = 16;                       // value size
  // name "hand" at 512, value at 528
  std::memcpy(&words[512 / 4], "hand", 5);
  words[528 / 4] = 0x40400000u;                // 3.0f

  apk_writer w;
  const uint32_t img = w.add_section("IMG", std::vector<uint8_t>(words.size() * 4));
  std::memcpy(w.sections[img].data.data(), words.data(), words.size() * 4);
  auto& block = w.add_block("FX", 1, 1, {apk_writer::slot_word(0, 16)});
  w.add_entry(block, "hand", {static_cast<uint32_t>(words.size() * 4)});
  // Places and targets are given in words, hence the divisions of the byte offsets by 4.
  w.add_fixup(img, 1, img, 512 / 4);
  w.add_fixup(img, 4, img, 72 / 4);
  w.add_fixup(img, 6, img, 336 / 4);
  w.add_fixup(img, 8, img, 528 / 4);
  // Joins the technique's pass pointer, word 4 of its record, to the pass at byte 100.
  w.add_fixup(img, 72 / 4 + 4, img, pass);
  w.add_fixup(img, param + 7, img, 528 / 4);
  load(w.build());
  nglFXEffect* e = find("hand");
  ASSERT_NE(e, nullptr);
  nglFXPass& p = e->techniques[0].passes[0];
  EXPECT_EQ(p.cull, 3u);
  EXPECT_EQ(p.alpha_blend_enable, 1u);
  EXPECT_EQ(p.blend[2], 6u);
  EXPECT_EQ(p.point_size_max, 64.0f);
  // The flag was not laid down in the words; the load derives it from the blending pass.
  EXPECT_EQ(e->techniques[0].technique_flags, ngl_fx_technique_translucent);
  EXPECT_EQ(*static_cast<const float*>(e->parameters[0].value), 3.0f);
  // Depth writing is switched on first, so that the pass, which has it off, must really change the
  // state.
  nglSetZWriteEnable(true);
  nglFXBeginPass(e, &p);
  EXPECT_EQ(device_render_state(22), 2u);
  EXPECT_EQ(device_render_state(14), 0u);
  EXPECT_EQ(device_render_state(20), 6u);

  // The writer's image of the same effect holds the same words.
  fxw::effect same;
  // Describes the same effect through the writer's own structures, field by field, to test the
  // writer against the hand-laid words.
  same.name = "hand";
  fxw::pass wp;
  wp.alpha_blend_enable = 1;
  wp.blend[0] = 1, wp.blend[1] = 2, wp.blend[2] = 6, wp.blend[3] = 1;
  wp.cull = 3, wp.fill_mode = 3, wp.shade_mode = 2, wp.depth_test_enable = 1, wp.depth_function = 4;
  wp.depth_write = 0;
  same.techniques = {{"t", {wp}}};
  same.parameters = {{"p", "", 2, 16, fxw::floats({3.0f})}};
  apk_writer w2;
  fxw::add_effects(w2, {same});
  const std::vector<uint8_t>& written = w2.sections[0].data;
  // Every word but the name texts' places (the writer keeps the parameter's
  // name too, so its text and the storage sit further on).
  for (uint32_t i = 0; i < 336 / 4 + 11; ++i) {
    // These words are the pointers of the effect, the technique and the parameter. Their content
    // depends on the layout and on the fix-ups, so it may differ.
    if (i == 1 || i == 6 || i == 8 || i == param || i == param + 7 || i == 72 / 4 + 4 || i == 4) continue;
    uint32_t v;
    std::memcpy(&v, &written[i * 4], 4);
    EXPECT_EQ(v, words[i]) << "word " << i;
  }
}

}  // namespace

// ---- the start-up walk registers the effect type --------------------------------

#include "render/ngl/device/ngl_init.h"
#include "win32/user/user_test_window.h"

namespace {

// Uses neither fixture, because the handler and the device must both come from the renderer's own
// start-up.
TEST(FxStartUp, TheRenderersStartUpRegistersTheEffectType) {
  // Removes a handler that may be left from elsewhere in the process; the one found later can then
  // only come from the start-up.
  ngl_fx_unregister_resource_type();
  ASSERT_EQ(apk_find_block_handler(apk_tag("FX"), 1), nullptr);
  HWND window = platform::create_test_render_window(64, "fx start-up");
  ASSERT_TRUE(nglSetWindowAndInit(window));
  EXPECT_NE(apk_find_block_handler(apk_tag("FX"), 1), nullptr);
  fixture_buffer buffer(ngl_fx_writer::package({ngl_fx_writer::simple_effect("started")}), 16);
  apk_directory* dir = apk_open(buffer.data(), buffer.size());
  nglFXEffect* e = ngl_fx_find_effect(compute_string_hash("started"));
  ASSERT_NE(e, nullptr);
  // A shader exists only if the device was there when the effect loaded, so this covers the
  // start-up of both.
  EXPECT_NE(e->techniques[0].passes[0].program.slots[ngl_fx_slot_pixel].device_shader, nullptr);
  // Closed while the device is still up, so the effect's shaders are released before the
  // shut-down.
  apk_close(dir);
  nglShutdown();
  // Zero and not an earlier count: after the shut-down neither the renderer nor the effect may
  // hold anything.
  EXPECT_EQ(d3d9_control_live_objects(), 0u);
  DestroyWindow(window);
  // Leaves no handler registered for whatever runs next in the same process.
  ngl_fx_unregister_resource_type();
}

}  // namespace
