/*
 * Exercises effect materials at two levels. The fixture tests build one effect and hand-made
 * materials in memory, then call init, link, apply and release directly. The package tests write
 * packages in memory, open them through the package reader and check the materials that a block
 * handler initialised and collected while the package was opening. Those tests also register an
 * effect type and a material handler, and one sets a reference resolver; this state is global, so
 * a test undoes its own registrations after closing its packages.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/shaders/ngl_fx_test_support.h"

namespace {

// Tests refer to the effect's parameters by position: 0 is "tint", 1 is "small" and 2 is "guard".
// Reordering the list in SetUp breaks their expectations.
struct FxMaterial : ::testing::Test {
  fx_memory memory;
  nglFXEffect* effect = nullptr;

  void SetUp() override {
    effect = fx_build(memory, "fx", {"opaque", "blend", "7"}, 1,
                      {{2, "tint", 32}, {2, "small", 8}, {2, "guard", 16}});
    ASSERT_TRUE(fx_load(memory, effect));
  }
  void TearDown() override { ngl_fx_unload_effect(effect); }

  // Leaves the material as it would be before binding: neither its links nor its technique index
  // is worked out here. A test can therefore alter fields first and then call init itself.
  nglFXMaterial* material(const char* technique, const std::vector<fx_param_desc>& params) {
    nglFXMaterial* m = memory.take<nglFXMaterial>();
    m->effect = effect;
    if (technique) {
      m->technique.text = const_cast<char*>(memory.text(technique));
      m->technique.hash.value = compute_string_hash(technique);
    }
    m->parameter_count = static_cast<uint32_t>(params.size());
    m->parameters = memory.take<nglFXParam>(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      nglFXParam& p = m->parameters[i];
      // Hash 0 marks an unnamed parameter, which linking sends to the empty parameter without
      // searching the effect.
      p.name_hash = params[i].name ? compute_string_hash(params[i].name) : 0;
      p.value_size = params[i].value_size;
      // Apply reads whole registers from this buffer, not just value_size bytes, so it needs the
      // rounded room: 32 bytes for a 20-byte value.
      p.value = memory.take<uint8_t>(ngl_fx_value_room(params[i].value_size));
    }
    return m;
  }
};

TEST_F(FxMaterial, TechniqueByNameByNumberElseFirst) {
  // Indices 3 and 12 lie past the effect's three techniques. Init stores them as they are;
  // technique_of lowers them to the last one, 2, when a node is made. "12abc" gives 12 because
  // parsing stops at the first character that is not a digit.
  struct {
    const char* name;
    uint32_t index;
  } cases[] = {
      {"blend", 1}, {"BLEND", 1},  // names hash without case
      {"3", 3},                    // no technique named "3": the number it spells
      {"7", 2},                    // a technique named "7" wins over the number
      {"12abc", 12}, {"absent", 0}, {nullptr, 0},
  };
  for (const auto& c : cases) {
    nglFXMaterial* m = material(c.name, {});
    // No case expects 99, so the cases expecting 0 show that init really wrote the index.
    m->technique_index = 99;
    ngl_fx_material_init(m);
    EXPECT_EQ(m->technique_index, c.index) << (c.name ? c.name : "(none)");
    EXPECT_EQ(m->effect_hash, effect->name.hash.value);
    EXPECT_EQ(m->linked, effect);
  }
}

TEST_F(FxMaterial, ParametersLinkByNameOrToTheEmptyParameter) {
  nglFXMaterial* m = material("opaque", {{2, "small", 8}, {2, "unknown", 16}, {2, nullptr, 16}});
  // Init must overwrite this pointer without freeing it, since it did not come from malloc.
  m->owned = reinterpret_cast<void*>(0x1);  // stale bytes from the package
  ngl_fx_material_init(m);
  EXPECT_EQ(m->owned, nullptr);
  // The link follows the name hash, not the position: entry 0 of the material reaches entry 1 of
  // the effect.
  EXPECT_EQ(m->parameters[0].level_link, &effect->parameters[1]);
  EXPECT_EQ(m->parameters[1].level_link, ngl_fx_empty_param());
  EXPECT_EQ(m->parameters[2].level_link, ngl_fx_empty_param());  // an unnamed one matches nothing
}

// A 20-byte value copies whole registers (32 bytes); a value larger than
// its linked parameter stops at that parameter's room.
TEST_F(FxMaterial, WithoutAnEffectEveryLinkIsTheEmptyParameter) {
  nglFXMaterial* m = material("blend", {{2, "tint", 16}});
  m->effect = nullptr;
  // Had init kept this link, a later apply would write the material's value into "guard".
  m->parameters[0].level_link = &effect->parameters[2];  // stale package bytes
  ngl_fx_material_init(m);
  EXPECT_EQ(m->parameters[0].level_link, ngl_fx_empty_param());
  EXPECT_EQ(m->technique_index, 0u);
}

TEST_F(FxMaterial, ApplyCopiesWholeRegistersWithinTheLinkedRoom) {
  // The three sizes cover the cases of the copy. "tint" rounds 20 up to 32 and fits its target,
  // "small" offers 64 bytes to a target with room for 16, and "unknown" goes to the empty
  // parameter, where the copy is cut to that parameter's room.
  nglFXMaterial* m = material("opaque", {{2, "tint", 20}, {2, "small", 64}, {2, "unknown", 1000}});
  ngl_fx_material_init(m);
  auto* tint = static_cast<uint8_t*>(m->parameters[0].value);
  // Fills the 12 bytes past the 20-byte value too, so the comparison proves that the rest of the
  // second register is copied.
  for (int i = 0; i < 32; ++i) tint[i] = static_cast<uint8_t>(i + 1);
  std::memset(m->parameters[1].value, 0x5A, 64);
  // The material has no "guard" parameter, so a changed byte here can only come from a copy that
  // ran too far.
  std::memset(effect->parameters[2].value, 0xEE, 16);  // the parameter after "small"
  ngl_fx_material_apply(m);
  EXPECT_EQ(std::memcmp(effect->parameters[0].value, tint, 32), 0);
  const auto* small = static_cast<const uint8_t*>(effect->parameters[1].value);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(small[i], 0x5A) << i;
  const auto* guard = static_cast<const uint8_t*>(effect->parameters[2].value);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(guard[i], 0xEE) << i;
  // The empty parameter takes what it has room for.
  EXPECT_GE(ngl_fx_empty_param()->value_size, 256u);
}

TEST_F(FxMaterial, LinkingToAnotherEffectFollowsItsParameters) {
  // "tint" is at index 1 here but at 0 in the fixture's effect, so a link kept by position would
  // be caught. "blend" is at 1 in both, which is why the technique index stays the same.
  nglFXEffect* second = fx_build(memory, "second", {"x", "blend"}, 1, {{2, "guard", 16}, {2, "tint", 16}});
  ASSERT_TRUE(fx_load(memory, second));
  nglFXMaterial* m = material("blend", {{2, "tint", 16}});
  ngl_fx_material_init(m);
  EXPECT_EQ(m->technique_index, 1u);
  // Drawing does the same when a node's light variant is not the effect the material was last
  // linked to; m->effect itself does not change.
  ngl_fx_material_link(m, second);
  EXPECT_EQ(m->linked, second);
  EXPECT_EQ(m->parameters[0].level_link, &second->parameters[1]);
  EXPECT_EQ(m->technique_index, 1u);
  // TearDown unloads only the fixture's effect.
  ngl_fx_unload_effect(second);
}

TEST_F(FxMaterial, ReleaseFreesTheOwnedBlock) {
  nglFXMaterial* m = material("opaque", {{2, "tint", 16}});
  ngl_fx_material_init(m);
  // Must come from malloc, because release hands it to free. The two pointers set next only look
  // into this block, so release clears them without freeing them.
  m->owned = std::malloc(64);
  m->anim_params = static_cast<nglFXParam*>(m->owned);
  m->parameters[0].anim_link = static_cast<nglFXParam*>(m->owned);
  ngl_fx_material_release(m);
  EXPECT_EQ(m->owned, nullptr);
  EXPECT_EQ(m->anim_params, nullptr);
  EXPECT_EQ(m->parameters[0].anim_link, nullptr);
  ngl_fx_material_release(m);  // twice is harmless
}

}  // namespace

// ---- effect materials read from merged packages --------------------------------

#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/render_data/ngl/ngl_fx_writer.h"
#include "fixtures/render_data/ngl/ngl_texture_writer.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_lookup.h"
#include "resources/apk/apk_package.h"
#include "resources/apk/apk_registry.h"
#include "render/ngl/shaders/ngl_fx_shader.h"

namespace {

namespace fxw = ngl_fx_writer;

// Points into the data of the open package, so tests clear it before opening and read it before
// closing.
std::vector<nglFXMaterial*> bound;
// The effect pointer must already be resolved when this runs, because init reads the effect's
// name, techniques and parameters through it.
void bind_material(apk_directory* dir, apk_entry*, uint8_t** sections, void*) {
  auto* m = reinterpret_cast<nglFXMaterial*>(sections[apk_find_section_index(dir, apk_tag("IMG"))]);
  ngl_fx_material_init(m);
  bound.push_back(m);
}
// The second word of the name record serves as the effect's hash; other resource tags resolve to
// null.
void* effect_by_name(const uint32_t* name_record, uint32_t tag) {
  return tag == apk_tag("FX") ? ngl_fx_find_effect(name_record[1]) : nullptr;
}

// Materials naming their effect through a fix-up and through a reference
// bind to it, choose their technique and link their parameters.
TEST(FxMaterialPackage, MaterialsFindTheirEffect) {
  // Registration comes before any package is opened, because effects are loaded and materials
  // bound during the open.
  ngl_fx_register_resource_type();
  apk_register_block_handler(apk_tag("MAT"), 2, bind_material, nullptr, nullptr);
  apk_set_reference_resolver(effect_by_name);

  fxw::effect glass = fxw::simple_effect("glass");
  glass.techniques.push_back({"shiny", glass.techniques[0].passes});
  apk_writer effects;
  fxw::add_effects(effects, {glass});
  fixture_buffer first(effects.build(), 16);
  // Opened first and kept open: the reference in the second package is looked up among the effects
  // loaded at that moment.
  apk_directory* effect_dir = apk_open(first.data(), first.size());
  ASSERT_NE(effect_dir, nullptr);

  apk_writer w;
  fxw::add_effects(w, {fxw::simple_effect("local")});
  fxw::add_materials(w, {{"by_reference", "glass", true, "shiny", {{"Colour", "", 2, 20, fxw::floats({9, 8, 7, 6, 5})}}},
                         {"by_fixup", "local", false, "1", {{"unknown", "", 2, 16, {}}}}});
  bound.clear();
  fixture_buffer second(w.build(), 16);
  apk_directory* dir = apk_open(second.data(), second.size());
  ASSERT_NE(dir, nullptr);
  ASSERT_EQ(bound.size(), 2u);
  nglFXEffect* glass_fx = ngl_fx_find_effect(compute_string_hash("glass"));
  nglFXEffect* local_fx = ngl_fx_find_effect(compute_string_hash("local"));
  ASSERT_NE(glass_fx, nullptr);
  ASSERT_NE(local_fx, nullptr);
  // Told apart by name, so the test does not depend on the order of binding.
  for (nglFXMaterial* m : bound) {
    if (m->name.hash.value == compute_string_hash("by_reference")) {
      EXPECT_EQ(m->effect, glass_fx);
      EXPECT_EQ(m->technique_index, 1u);
      EXPECT_EQ(m->parameters[0].level_link, &glass_fx->parameters[1]);
      ngl_fx_material_apply(m);
      EXPECT_EQ(static_cast<const float*>(glass_fx->parameters[1].value)[0], 9.0f);
      EXPECT_EQ(static_cast<const float*>(glass_fx->parameters[1].value)[3], 6.0f);
    } else {
      EXPECT_EQ(m->effect, local_fx);
      EXPECT_EQ(m->effect_hash, compute_string_hash("local"));
      EXPECT_EQ(m->technique_index, 1u);  // "1" names no technique: its number
      EXPECT_EQ(m->parameters[0].level_link, ngl_fx_empty_param());
    }
  }
  // The material package closes before the one holding "glass", which one of its materials points
  // to.
  apk_close(dir);
  apk_close(effect_dir);
  apk_set_reference_resolver(nullptr);
  apk_unregister_block_handler(apk_tag("MAT"), 2);
  ngl_fx_unregister_resource_type();
  EXPECT_EQ(ngl_fx_find_effect(compute_string_hash("glass")), nullptr);
}

// The fix-up to an effect of the same package finds it where the reader
// places it, also when other blocks' data comes first in the section.
TEST(FxMaterialPackage, AFixedUpEffectBehindOtherBlocksIsTheOneBound) {
  ngl_fx_register_resource_type();
  apk_register_block_handler(apk_tag("MAT"), 2, bind_material, nullptr, nullptr);
  apk_writer w;
  // Written before the effects so that their data does not start the section; a fix-up that
  // ignored this offset would miss them.
  add_ngl_textures(w, {ngl_texture("stone", 21, 8, 8, 1), ngl_texture("moss", 21, 4, 4, 1)});
  fxw::add_effects(w, {fxw::simple_effect("first"), fxw::simple_effect("second")});
  // With two effects, a fix-up landing on the wrong one is caught as well.
  fxw::add_materials(w, {{"on_first", "first", false, "main", {}}, {"on_second", "second", false, "main", {}}});
  bound.clear();
  fixture_buffer buffer(w.build(), 16);
  apk_directory* dir = apk_open(buffer.data(), buffer.size());
  ASSERT_NE(dir, nullptr);
  ASSERT_EQ(bound.size(), 2u);
  for (nglFXMaterial* m : bound) {
    const char* effect = m->name.hash.value == compute_string_hash("on_first") ? "first" : "second";
    EXPECT_EQ(m->effect, ngl_fx_find_effect(compute_string_hash(effect))) << effect;
    EXPECT_EQ(m->effect_hash, compute_string_hash(effect));
  }
  apk_close(dir);
  apk_unregister_block_handler(apk_tag("MAT"), 2);
  ngl_fx_unregister_resource_type();
}

// Bound through the effect shader, as the renderer's material load does.
void bind_through_shader(apk_directory* dir, apk_entry*, uint8_t** sections, void*) {
  auto* m = reinterpret_cast<nglFXMaterial*>(sections[apk_find_section_index(dir, apk_tag("IMG"))]);
  // Unlike bind_material, this goes through the check that the effect is a loaded one before
  // anything is read from it.
  ngl_fx_shader.material_init(reinterpret_cast<nglMaterial*>(m));
  bound.push_back(m);
}

// A damaged fix-up points a material at a texture record: the bind reports
// it and keeps no effect rather than reading the texture as one.
TEST(FxMaterialPackage, AMaterialPointedAtAnotherRecordKeepsNoEffect) {
  ngl_fx_register_resource_type();
  apk_register_block_handler(apk_tag("MAT"), 2, bind_through_shader, nullptr, nullptr);
  apk_writer w;
  add_ngl_textures(w, {ngl_texture("stone", 21, 8, 8, 1)});
  const std::vector<fxw::placed> effect = fxw::add_effects(w, {fxw::simple_effect("lit")});
  fxw::add_materials(w, {{"damaged", "lit", false, "main", {{"Colour", "", 2, 16, {}}}}});
  const uint32_t img = 0;
  ASSERT_EQ(w.sections[img].key, apk_writer::tag("IMG"));
  // The material's effect word is the one fix-up to the effect from outside it.
  int redirected = 0;
  // Targets and locations count 4-byte words, so byte offset 256 is word 64. The low 26 bits of a
  // location hold its word offset; requiring it to lie at or past the effect's end leaves the
  // effect's own internal fix-ups alone.
  for (apk_writer::fixup& f : w.fixups)
    if (f.target == apk_writer::encode(img, effect[0].effect / 4) &&
        (f.location & 0x3FFFFFFu) * 4 >= effect[0].effect + effect[0].size) {
      f.target = apk_writer::encode(img, 0);  // the texture record
      ++redirected;
    }
  // With no fix-up redirected, the package would be undamaged and the checks below would test
  // nothing.
  ASSERT_EQ(redirected, 1);
  bound.clear();
  // Must exist before the open, since the message is printed while the material is being bound.
  debug_capture capture;
  fixture_buffer buffer(w.build(), 16);
  apk_directory* dir = apk_open(buffer.data(), buffer.size());
  // One bad material does not make the whole package fail to open.
  ASSERT_NE(dir, nullptr);
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_EQ(bound[0]->effect, nullptr);
  EXPECT_EQ(bound[0]->parameters[0].level_link, ngl_fx_empty_param());
  EXPECT_TRUE(capture.contains("material damaged names no loaded effect"));
  apk_close(dir);
  apk_unregister_block_handler(apk_tag("MAT"), 2);
  ngl_fx_unregister_resource_type();
}

}  // namespace
