/*
 * Exercises the renderer's lookups, reference resolving, material loading, type registration and
 * entry bounds. Tests on the fixture run against a started renderer; those that need a package
 * build its bytes with a writer and open it there, and teardown closes whatever is still open. The
 * registries and the recorded hook calls are global, so a test that puts its own objects in a
 * registry takes them out again. The registration test runs without the fixture and calls the
 * functions directly.
 */
#include "render/ngl/dictionaries/ngl_resources.h"


#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/render_data/ngl/ngl_texture_writer.h"
#include "render/ngl/ngl.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/dictionaries/ngl_resource_test_support.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_lookup.h"
#include "resources/apk/apk_registry.h"

namespace {

using resources = ngl_resource_test;

uint32_t tag(const char* t) { return apk_tag(t); }

// Objects with their name record where each registry keys them.
struct named_object {
  // Index 2 holds the hash for effects and index 1 for the other kinds made here. Textures are
  // covered by a built-in one instead.
  uint32_t words[4];
};

TEST_F(resources, LookupsByTagWithoutTheHook) {
  named_object effect = {{0, 0, 0x1001, 0}};
  named_object material = {{0, 0x2002, 0, 0}};
  named_object mesh = {{0, 0x3003, 0, 0}};
  named_object font = {{0, 0x4004, 0, 0}};
  named_object morph = {{0, 0x5005, 0, 0}};
  // Inserted straight into the lists, so the lookup is tested apart from any package load. The key
  // type must be the one the lookup uses for that tag.
  ngl_resource_dictionaries[ngl_registry_effects].insert<ngl_fx_effect_key>(&effect);
  ngl_resource_dictionaries[ngl_registry_materials].insert<ngl_resource_name_key>(&material);
  ngl_resource_dictionaries[ngl_registry_meshes].insert<ngl_resource_name_key>(&mesh);
  ngl_resource_dictionaries[ngl_registry_fonts].insert<ngl_resource_name_key>(&font);
  ngl_resource_dictionaries[ngl_registry_morphs].insert<ngl_resource_name_key>(&morph);
  // Some rows pair a registered hash with the wrong tag: 0x2002 is a material, so asking for it as
  // "MESH" gives null. The unknown hash 0x9999 gives null for every tag tried except "TEX", which
  // gives the default texture.
  struct {
    uint32_t hash;
    const char* tag;
    const void* found;
  } cases[] = {
      {0x1001, "FX", &effect},     {0x2002, "MAT", &material}, {0x3003, "MESH", &mesh},
      {0x4004, "FONT", &font},     {0x5005, "MORH", &morph},   {0x2002, "MESH", nullptr},
      {0x9999, "MAT", nullptr},    {0x9999, "MESH", nullptr},  {0x9999, "FONT", nullptr},
      {0x9999, "MORH", nullptr},   {0x3003, "ANIM", nullptr},  {0x3003, "", nullptr},
      {0x9999, "TEX", ngl_default_texture},
      {string_hash("nglwhite").value, "TEX", ngl_builtin_texture(0)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nglGetResource(c.hash, tag(c.tag)), c.found) << c.tag << " " << c.hash;
  // Without this, the unknown texture row would also pass if the default texture were null.
  EXPECT_NE(ngl_default_texture, nullptr);
  EXPECT_EQ(nglGetFX(0x1001), reinterpret_cast<nglFXEffect*>(&effect));
  EXPECT_EQ(nglGetMesh(0x3003), reinterpret_cast<nglMesh*>(&mesh));
  EXPECT_EQ(nglGetFont(0x4004), reinterpret_cast<nglFont*>(&font));
  EXPECT_EQ(nglGetMorph(0x5005), &morph);
  EXPECT_EQ(nglGetTexture(0x9999), ngl_default_texture);
  // The objects live on this test's stack while the lists are global, so they must come out before
  // it returns. The checks above are all EXPECT, which carries on after a failure, so these lines
  // are still reached.
  ngl_resource_dictionaries[ngl_registry_effects].remove<ngl_fx_effect_key>(&effect);
  ngl_resource_dictionaries[ngl_registry_materials].remove<ngl_resource_name_key>(&material);
  ngl_resource_dictionaries[ngl_registry_meshes].remove<ngl_resource_name_key>(&mesh);
  ngl_resource_dictionaries[ngl_registry_fonts].remove<ngl_resource_name_key>(&font);
  ngl_resource_dictionaries[ngl_registry_morphs].remove<ngl_resource_name_key>(&morph);
}

TEST_F(resources, AMissingEffectIsReportedByName) {
  {
    // Each lookup has its own capture, so the text compared holds one message alone.
    debug_capture capture;
    EXPECT_EQ(nglGetResource(named_hash("Missing_Effect"), tag("FX")), nullptr);
    // The name was given with capitals and is printed in lower case.
    EXPECT_EQ(capture.text(), "NGL: Unable to locate effect resource missing_effect - bailing.\n");
  }
  {
    debug_capture capture;
    EXPECT_EQ(nglGetFX(0xABCDEF01u), nullptr);
    // With only a hash to go on, the message shows it as eight hexadecimal digits.
    EXPECT_EQ(capture.text(), "NGL: Unable to locate effect resource 0xABCDEF01 - bailing.\n");
  }
  // Only effects report a miss; a missing mesh or texture is silent.
  debug_capture quiet;
  nglGetResource(0xABCDEF01u, tag("MESH"));
  nglGetTexture(0xABCDEF01u);
  EXPECT_EQ(quiet.count(), 0u);
}

struct hook_call {
  uint32_t hash, tag;
};
std::vector<hook_call> hook_calls;
// Only its address matters, as a pointer no registry could return.
int answer = 0;

// The slot is filled for every hash, so a null result for 0x78 also shows that the lookup returns
// the handle and never the slot.
void test_hook(void** handle, uint32_t hash, uint32_t tag, void** slot) {
  hook_calls.push_back({hash, tag});
  *handle = hash == 0x77 ? &answer : nullptr;
  *slot = &answer;
}

// The hook answers everything, null included: no default texture, no
// message, no registry.
TEST_F(resources, WithTheHookItsAnswerIsTheAnswer) {
  hook_calls.clear();
  nglSetResourceHook(test_hook);
  debug_capture capture;
  EXPECT_EQ(nglGetResource(0x77, tag("MESH")), &answer);
  EXPECT_EQ(nglGetTexture(0x78), nullptr);
  EXPECT_EQ(nglGetFX(0x79), nullptr);
  // This texture is built in and would be found without the hook, so null proves the registry was
  // not consulted.
  EXPECT_EQ(nglGetResource(string_hash("nglwhite").value, tag("TEX")), nullptr);
  EXPECT_EQ(capture.count(), 0u);
  // An ASSERT, since the indexing below needs the calls to exist. Index 1 is the texture request
  // for 0x78 and index 2 the effect request for 0x79.
  ASSERT_EQ(hook_calls.size(), 4u);
  EXPECT_EQ(hook_calls[1].hash, 0x78u);
  EXPECT_EQ(hook_calls[1].tag, tag("TEX"));
  EXPECT_EQ(hook_calls[2].tag, tag("FX"));
  EXPECT_FALSE(ngl_resource_registries_in_use());
  nglSetResourceHook(nullptr);
  EXPECT_TRUE(ngl_resource_registries_in_use());
}

// References in pack data resolve through the renderer's lookup once it has
// started: a "TEX" reference to an unknown name becomes the default texture.
TEST_F(resources, PackReferencesResolveThroughTheLookup) {
  apk_writer w;
  add_ngl_textures(w, {ngl_texture_desc{"referenced"}});
  // Twelve bytes make three pointer words of 4 bytes, one for each reference below.
  const uint32_t data = w.add_section("DATA", std::vector<uint8_t>(12, 0));
  w.add_reference(data, 0, "TEX", "referenced");
  w.add_reference(data, 1, "TEX", "not_there");
  w.add_reference(data, 2, "MESH", "not_there");
  apk_directory* dir = open(w.build());
  ASSERT_NE(dir, nullptr);
  const auto* words = reinterpret_cast<void* const*>(dir->sections[data].data);
  // Resolved before the entries load: the package's own texture is not yet
  // registered then.
  EXPECT_EQ(words[0], ngl_default_texture);
  EXPECT_EQ(words[1], ngl_default_texture);
  EXPECT_EQ(words[2], nullptr);
  // The first package is still open, so its texture is registered by now and the same reference
  // finds it.
  apk_writer second;
  const uint32_t s = second.add_section("DATA", std::vector<uint8_t>(4, 0));
  second.add_reference(s, 0, "TEX", "referenced");
  apk_directory* later = open(second.build());
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(*reinterpret_cast<void* const*>(later->sections[s].data), nglGetTexture(string_hash("referenced").value));
  // Rules out the line above passing because both sides are the default texture.
  EXPECT_NE(nglGetTexture(string_hash("referenced").value), ngl_default_texture);
}

// "MAT" records bind to their shader and join the material registry.
TEST_F(resources, MaterialsBindAndRegister) {
  apk_writer w;
  const ngl_package_sections s = ngl_package_add_sections(w);
  byte_writer record;
  // The record is three words: one left 0, the name's hash, then the shader's hash. That makes the
  // 12 bytes given for the entry below.
  record.u32(0);
  record.u32(string_hash("a_material").value);
  record.u32(string_hash("no_such_shader").value);
  const uint32_t at = ngl_package_append(w, s.img, record.bytes);
  std::vector<uint32_t> words(2, apk_writer::slot_word(255));
  words[s.img] = apk_writer::slot_word(0, 16);
  auto& block = w.add_block("MAT", 2, 1, words);
  w.add_entry(block, "a_material", {12});
  apk_directory* dir = open(w.build());
  ASSERT_NE(dir, nullptr);
  // The material is the record itself inside the package's section, so the lookup must return this
  // very address.
  auto* material = reinterpret_cast<nglMaterial*>(dir->sections[s.img].data + at);
  EXPECT_EQ(nglGetResource(string_hash("a_material").value, tag("MAT")), material);
  // The third word went in as a hash and is now a pointer; an unknown shader name binds to the
  // empty shader.
  EXPECT_EQ(material->shader, &ngl_empty_shader);
  close(dir);
  // Closing the package runs the unload, which takes the material out; unlike textures, materials
  // have no default to fall back on.
  EXPECT_EQ(nglGetResource(string_hash("a_material").value, tag("MAT")), nullptr);
}

// The shut-down unregisters the six types whoever registered them; a type
// that was never registered is no matter.
TEST(resource_types, ShutDownUnregistersAllSix) {
  // Does nothing: only the presence of a handler is checked, and no package is loaded.
  auto loader = [](apk_directory*, apk_entry*, uint8_t**, void*) {};
  // The renderer's own start-up registers "MESH" with these; the others
  // come from the start-up list.
  for (const char* t : {"MORH", "FX"}) ngl_register_resource_type(t, 1, loader, loader);
  ngl_register_resource_types();
  EXPECT_NE(apk_find_block_handler(tag("MESH"), 2), nullptr);
  ngl_register_resource_type("FONT", 1, loader, loader);
  ngl_register_resource_types();  // a second registration changes nothing
  EXPECT_NE(apk_find_block_handler(tag("TEX"), 3), nullptr);
  EXPECT_NE(apk_find_block_handler(tag("MAT"), 2), nullptr);
  ngl_unregister_resource_types();
  const struct {
    const char* tag;
    uint32_t version;
  } six[] = {{"TEX", 3}, {"MAT", 2}, {"MESH", 2}, {"FONT", 1}, {"FX", 1}, {"MORH", 1}};
  // The version is part of the key, so each type is asked for with the one it was registered
  // under.
  for (const auto& t : six) EXPECT_EQ(apk_find_block_handler(tag(t.tag), t.version), nullptr) << t.tag;
  // Nothing is registered any more, and a second call must do no harm.
  ngl_unregister_resource_types();
}

// A damaged block can give two sections one slot: the entry's address is
// then the later section's, and the package's count of its bytes in the
// first runs from there to the first section's end. The renderer counts
// nothing of data outside the section.
TEST_F(resources, EntryBytesStayInsideTheirSection) {
  apk_writer w;
  const uint32_t img = w.add_section("IMG", std::vector<uint8_t>(80, 0));
  const uint32_t phys = w.add_section("PHYS", std::vector<uint8_t>(160, 0));
  auto& block = w.add_block("TEX", 3, 1, {apk_writer::slot_word(0, 16), apk_writer::slot_word(0, 16)});
  w.add_entry(block, "shared_slot", {68});
  // Set up before the package is opened, because the refusal is printed while its entries load.
  debug_capture capture;
  apk_directory* dir = open(w.build());
  ASSERT_NE(dir, nullptr);
  apk_entry* entry = apk_find_entry(dir, string_hash("shared_slot").value, tag("TEX"));
  ASSERT_NE(entry, nullptr);
  uint8_t* data = entry->slot(0);
  // Confirms the premise: the address lies in the second section, 80 bytes in, so the counts below
  // mean something.
  ASSERT_EQ(data, dir->sections[phys].data + 80);
  EXPECT_EQ(ngl_entry_bytes(dir, entry, data, static_cast<int32_t>(img)), 0u);
  // Offset 80 of 160 leaves 80 bytes, so the answer is exactly what remains up to the section's
  // end.
  EXPECT_EQ(ngl_entry_bytes(dir, entry, data, static_cast<int32_t>(phys)), 80u);
  // With 0 bytes counted in "IMG" the texture's record is refused and never registered, so the
  // name falls back to the default.
  EXPECT_EQ(nglGetTexture(string_hash("shared_slot").value), ngl_default_texture);
  EXPECT_TRUE(capture.contains("its record is missing or truncated")) << capture.text();
}

}  // namespace
