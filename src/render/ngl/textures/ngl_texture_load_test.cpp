#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/render_data/ngl/ngl_texture_writer.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_lookup.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/dictionaries/ngl_resource_test_support.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

using texture_load = ngl_resource_test;

std::vector<uint8_t> package_of(const std::vector<ngl_texture_desc>& descs) {
  apk_writer w;
  add_ngl_textures(w, descs);
  return w.build();
}

ngl_texture_desc contents(const std::string& name, uint32_t format, uint32_t width, uint32_t height, uint32_t levels,
                      uint32_t flags = 0) {
  return ngl_texture(name, format, width, height, levels, flags);
}

// The texels the writer laid down for one level of one face.
std::vector<uint8_t> expected_level(const ngl_texture_desc& s, const std::vector<uint8_t>& texels, uint32_t face,
                                    uint32_t level) {
  const uint32_t height = (s.flags & ngl_texture_cube) ? s.width : s.height;
  size_t at = 0;
  for (uint32_t f = 0; f <= face; ++f)
    for (uint32_t l = 0; l < s.levels; ++l) {
      const uint32_t bytes =
          ngl_texture_level_bytes(s.format, std::max(1u, s.width >> l), std::max(1u, height >> l));
      if (f == face && l == level) return {texels.begin() + at, texels.begin() + at + bytes};
      at += bytes;
    }
  return {};
}

// Every kind the loader makes, each level's bytes as the data gave them.
TEST_F(texture_load, GoodRecordsOfEachKindLoadWithTheirTexels) {
  std::vector<ngl_texture_desc> descs = {
      contents("flat_argb", D3DFMT_A8R8G8B8, 8, 4, 3),
      contents("flat_dxt1", D3DFMT_DXT1, 8, 8, 2),
      contents("flat_dxt3", D3DFMT_DXT3, 4, 4, 1),
      contents("flat_dxt5", D3DFMT_DXT5, 16, 8, 3),
      contents("flat_rgb565", D3DFMT_R5G6B5, 4, 2, 1),
      contents("cube_argb", D3DFMT_A8R8G8B8, 4, 4, 2, ngl_texture_cube),
      contents("volume_argb", D3DFMT_A8R8G8B8, 4, 4, 2, ngl_texture_volume),
  };
  descs.back().depth = 4;
  for (ngl_texture_desc& s : descs) s.texels = ngl_texel_pattern(ngl_texture_texel_bytes(s), 3);
  const size_t before = d3d9_control_live_objects();
  apk_directory* dir = open(package_of(descs));
  ASSERT_NE(dir, nullptr);
  for (const ngl_texture_desc& s : descs) {
    nglTexture* t = nglGetTexture(compute_string_hash(s.name.c_str()));
    ASSERT_NE(t, nullptr) << s.name;
    ASSERT_NE(t, ngl_default_texture) << s.name;
    EXPECT_EQ(t->pack, dir);
    EXPECT_EQ(t->last_frame, -1);
    EXPECT_STREQ(t->name.c_str(), s.name.c_str());
    EXPECT_EQ(t->usage, 0u);
    ASSERT_NE(t->d3d_texture, nullptr) << s.name;
    const bool cube = s.flags & ngl_texture_cube, volume = s.flags & ngl_texture_volume;
    const D3DRESOURCETYPE kind = cube ? D3DRTYPE_CUBETEXTURE : volume ? D3DRTYPE_VOLUMETEXTURE : D3DRTYPE_TEXTURE;
    EXPECT_EQ(t->kind, static_cast<uint32_t>(kind)) << s.name;
    EXPECT_EQ(t->d3d_texture->GetType(), kind) << s.name;
    EXPECT_EQ(t->depth, cube ? 6u : volume ? 4u : 1u) << s.name;
    EXPECT_EQ(t->d3d_texture->GetLevelCount(), s.levels) << s.name;
    if (volume) continue;  // made without texels
    for (uint32_t face = 0; face < (cube ? 6u : 1u); ++face)
      for (uint32_t level = 0; level < s.levels; ++level)
        EXPECT_EQ(level_bytes(t, level, face), expected_level(s, s.texels, face, level))
            << s.name << " face " << face << " level " << level;
  }
  close(dir);
  EXPECT_EQ(d3d9_control_live_objects(), before);
  for (const ngl_texture_desc& s : descs)
    EXPECT_EQ(nglGetTexture(compute_string_hash(s.name.c_str())), ngl_default_texture) << s.name;
}

// The size table rounds levels of 16-bit texels up to whole words: a 1 x 1
// level is 4 bytes of data but 2 on the device. The copy stops at the level.
TEST_F(texture_load, SmallLevelsAreCopiedNoFurtherThanTheLevelHolds) {
  ngl_texture_desc s = contents("small_levels", D3DFMT_R5G6B5, 2, 2, 2);
  s.texels = ngl_texel_pattern(ngl_texture_texel_bytes(s), 9);
  ASSERT_EQ(s.texels.size(), 8u + 4u);
  ASSERT_NE(open(package_of({s})), nullptr);
  nglTexture* t = nglGetTexture(compute_string_hash("small_levels"));
  ASSERT_NE(t->d3d_texture, nullptr);
  EXPECT_EQ(level_bytes(t, 0), std::vector<uint8_t>(s.texels.begin(), s.texels.begin() + 8));
  EXPECT_EQ(level_bytes(t, 1), std::vector<uint8_t>(s.texels.begin() + 8, s.texels.begin() + 10));
}

// One damaged field at a time: the record makes no texture, its name gives
// the default texture, and what was loaded before stays. (The damaged record
// is its package's last, so that its texels end where its data ends: the
// package gives an entry's size up to the next entry's aligned start.)
TEST_F(texture_load, DamagedRecordsMakeNoTexture) {
  struct damage {
    const char* what;
    void (*apply)(ngl_texture_desc&);
    const char* message;
  } cases[] = {
      {"texels one byte short", [](ngl_texture_desc& s) { s.texels.pop_back(); }, "its levels need 84 bytes"},
      {"one byte of texels", [](ngl_texture_desc& s) { s.texels.resize(1); }, "its data holds 1;"},
      {"one level more than the texels hold", [](ngl_texture_desc& s) { s.levels = 4; }, "its levels need"},
      {"more levels than any size has", [](ngl_texture_desc& s) { s.levels = 33; }, "33 levels"},
      {"unknown format", [](ngl_texture_desc& s) { s.format = 0x12345678; }, "unknown format 0x12345678"},
      {"a size past 32 bits", [](ngl_texture_desc& s) { s.width = s.height = 0x10000; }, "its levels need"},
      {"a cube of the 2-D texels", [](ngl_texture_desc& s) { s.flags = ngl_texture_cube; }, "its levels need"},
      {"more frames than the record holds",
       [](ngl_texture_desc& s) {
         s.flags = ngl_texture_animated;
         s.frames = {"a", "b"};
         s.frame_count = 3;
       },
       "3 frames do not fit"},
  };
  apk_directory* first = open(package_of({contents("good", D3DFMT_A8R8G8B8, 4, 4, 1)}));
  ASSERT_NE(first, nullptr);
  for (const damage& c : cases) {
    ngl_texture_desc bad = contents("bad", D3DFMT_A8R8G8B8, 4, 4, 3);
    bad.texels = ngl_texel_pattern(ngl_texture_texel_bytes(bad), 1);
    c.apply(bad);
    const size_t before = d3d9_control_live_objects();
    debug_capture capture;
    apk_directory* dir = open(package_of({bad}));
    ASSERT_NE(dir, nullptr) << c.what;
    EXPECT_TRUE(capture.contains(c.message)) << c.what << ": " << capture.text();
    EXPECT_TRUE(capture.contains("NGL: texture bad:")) << c.what << ": " << capture.text();
    EXPECT_EQ(nglGetTexture(compute_string_hash("bad")), ngl_default_texture) << c.what;
    // Not a texture as a frame either.
    const int32_t img = apk_find_section_index(dir, apk_tag("IMG"));
    EXPECT_FALSE(ngl_record_claimed(dir->sections[img].data)) << c.what;
    nglTexture* kept = nglGetTexture(compute_string_hash("good"));
    ASSERT_NE(kept, ngl_default_texture) << c.what;
    EXPECT_NE(kept->d3d_texture, nullptr) << c.what;
    close(dir);
    EXPECT_EQ(d3d9_control_live_objects(), before) << c.what;
  }
}

// A record cut short of its 68 bytes is not touched at all.
TEST_F(texture_load, ATruncatedRecordIsLeftAlone) {
  apk_writer w;
  add_ngl_textures(w, {contents("cut", D3DFMT_A8R8G8B8, 4, 4, 1)});
  const ngl_package_sections s = ngl_package_add_sections(w);
  w.sections[s.img].data.resize(60);
  w.blocks[0].entries[0].slot_sizes[0] = 60;
  const std::vector<uint8_t> bytes = w.build();
  debug_capture capture;
  apk_directory* dir = open(bytes);
  ASSERT_NE(dir, nullptr);
  EXPECT_TRUE(capture.contains("NGL: texture cut: its record is missing or truncated")) << capture.text();
  EXPECT_EQ(nglGetTexture(compute_string_hash("cut")), ngl_default_texture);
  const int32_t img = apk_find_section_index(dir, apk_tag("IMG"));
  const uint8_t* record = dir->sections[img].data;
  EXPECT_EQ(std::vector<uint8_t>(record, record + 60), std::vector<uint8_t>(w.sections[s.img].data.begin(),
                                                                            w.sections[s.img].data.end()));
}

// The record as laid out by hand, not by the writer: every field the loader
// reads at its offset.
TEST_F(texture_load, AHandLaidRecordLoadsFromItsOffsets) {
  const uint32_t hash = compute_string_hash("hand_laid");
  byte_writer r;
  r.u32(0xAAAAAAAA);  // 0 pack: overwritten
  r.u32(0x12345678);  // 4 last frame: overwritten
  r.u32(0);           // 8 name text
  r.u32(hash);        // 12 name hash
  r.u32(0x20);        // 16 flags: "made at run time" is not believed
  r.u32(0xBBBBBBBB);  // 20 device texture: overwritten
  r.u32(2);           // 24 width
  r.u32(1);           // 28 height
  r.u32(1);           // 32 depth
  r.u32(1);           // 36 levels
  r.u32(21);          // 40 format
  r.u32(7);           // 44 usage: 0 once loaded
  r.u32(9);           // 48 kind
  r.u32(0xCCCCCCCC);  // 52 surface
  r.u32(0xDDDDDDDD);  // 56 depth texture
  r.u32(5);           // 60 frame count: not animated, so none
  r.u32(0xEEEEEEEE);  // 64 frames
  ASSERT_EQ(r.size(), 68u);
  apk_writer w;
  const uint32_t img = w.add_section("IMG", r.bytes);
  const uint32_t phys = w.add_section("PHYS", {1, 2, 3, 4, 5, 6, 7, 8});
  std::vector<uint32_t> words(2);
  words[img] = apk_writer::slot_word(0, 16);
  words[phys] = apk_writer::slot_word(1, 16);
  auto& block = w.add_block("TEX", 3, 2, words);
  w.add_entry(block, "hand_laid", {68, 8});
  apk_directory* dir = open(w.build());
  ASSERT_NE(dir, nullptr);
  nglTexture* t = nglGetTexture(hash);
  ASSERT_NE(t, ngl_default_texture);
  EXPECT_EQ(t->pack, dir);
  EXPECT_EQ(t->last_frame, -1);
  EXPECT_EQ(t->flags, 0u);
  EXPECT_EQ(t->usage, 0u);
  EXPECT_EQ(t->kind, static_cast<uint32_t>(D3DRTYPE_TEXTURE));
  EXPECT_EQ(t->surface, nullptr);
  EXPECT_EQ(t->depth_texture, nullptr);
  EXPECT_EQ(t->frame_count, 0u);
  EXPECT_EQ(t->frames, nullptr);
  ASSERT_NE(t->d3d_texture, nullptr);
  EXPECT_EQ(level_bytes(t, 0), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  close(dir);  // no device object of it is left, and pack memory is not freed
}

TEST_F(texture_load, AnimatedFramesAreFoundInTheirPackageThenAmongLoadedTextures) {
  ASSERT_NE(open(package_of({contents("elsewhere", D3DFMT_A8R8G8B8, 4, 4, 1)})), nullptr);
  ngl_texture_desc animated = contents("animated", 0, 0, 0, 0, ngl_texture_animated);
  animated.frames = {"frame_0", "elsewhere", "missing"};
  apk_directory* dir =
      open(package_of({animated, contents("frame_0", D3DFMT_A8R8G8B8, 4, 4, 1)}));
  ASSERT_NE(dir, nullptr);
  nglTexture* t = nglGetTexture(compute_string_hash("animated"));
  ASSERT_NE(t, ngl_default_texture);
  EXPECT_EQ(t->d3d_texture, nullptr);  // no texels of its own
  ASSERT_EQ(t->frame_count, 3u);
  ASSERT_NE(t->frames, nullptr);
  EXPECT_EQ(t->frames[0], nglGetTexture(compute_string_hash("frame_0")));
  EXPECT_NE(t->frames[0], ngl_default_texture);
  EXPECT_EQ(t->frames[1], nglGetTexture(compute_string_hash("elsewhere")));
  EXPECT_NE(t->frames[1], ngl_default_texture);
  EXPECT_EQ(t->frames[2], ngl_default_texture);
  close(dir);  // frees the frame array (the sanitizer build's leak check)
  EXPECT_EQ(nglGetTexture(compute_string_hash("animated")), ngl_default_texture);
}

// While the game's hook answers lookups the loads and unloads leave the
// renderer's registry alone.
TEST_F(texture_load, WithTheHookInstalledTheRegistryIsLeftAlone) {
  apk_directory* before_hook = open(package_of({contents("early", D3DFMT_A8R8G8B8, 4, 4, 1)}));
  nglTexture* early = nglGetTexture(compute_string_hash("early"));
  ASSERT_NE(early, ngl_default_texture);
  nglSetResourceHook([](void** handle, uint32_t, uint32_t, void**) { *handle = nullptr; });
  apk_directory* dir = open(package_of({contents("late", D3DFMT_A8R8G8B8, 4, 4, 1)}));
  ASSERT_NE(dir, nullptr);
  close(before_hook);
  nglSetResourceHook(nullptr);
  EXPECT_EQ(nglGetTexture(compute_string_hash("late")), ngl_default_texture);
  EXPECT_EQ(nglGetTexture(compute_string_hash("early")), early);  // left registered by the unload
  // Its device objects went all the same.
  EXPECT_EQ(early->d3d_texture, nullptr);
  ngl_resource_dictionaries[ngl_registry_textures].remove<skip_list_word3_key>(early);
}

// A damaged package may lay two entries' records over each other (here two
// blocks count their image data in different slots): the first load claims
// its record, the second is refused without writing into it.
TEST_F(texture_load, RecordsOverEachOtherLoadOnce) {
  std::vector<uint8_t> img(144, 0), phys(144, 0);
  const std::vector<uint8_t> one = ngl_texture_record_bytes(contents("one", D3DFMT_A8R8G8B8, 4, 4, 1));
  const std::vector<uint8_t> two = ngl_texture_record_bytes(contents("two", D3DFMT_A8R8G8B8, 4, 4, 1));
  std::copy(one.begin(), one.end(), img.begin());
  std::copy(two.begin(), two.end(), img.begin() + 64);  // over the first's last word (0 in both)
  apk_writer w;
  w.allow_repeated_tags = true;  // two blocks, so the slots can cross
  w.add_section("IMG", img);
  w.add_section("PHYS", phys);
  auto& a = w.add_block("TEX", 3, 2, {apk_writer::slot_word(0, 16), apk_writer::slot_word(1, 16)});
  w.add_entry(a, "one", {68, 64});
  auto& b = w.add_block("TEX", 3, 2, {apk_writer::slot_word(1, 16), apk_writer::slot_word(0, 16)});
  w.add_entry(b, "two", {64, 80});
  debug_capture capture;
  apk_directory* dir = open(w.build());
  ASSERT_NE(dir, nullptr);
  EXPECT_TRUE(capture.contains("NGL: texture two: its record overlaps another; not loaded.")) << capture.text();
  nglTexture* loaded = nglGetTexture(compute_string_hash("one"));
  ASSERT_NE(loaded, ngl_default_texture);
  EXPECT_NE(loaded->d3d_texture, nullptr);
  EXPECT_EQ(nglGetTexture(compute_string_hash("two")), ngl_default_texture);
  EXPECT_TRUE(ngl_record_claimed(loaded));
  const auto* second = reinterpret_cast<const uint8_t*>(loaded) + 64;
  EXPECT_EQ(std::vector<uint8_t>(second + 4, second + 68), std::vector<uint8_t>(two.begin() + 4, two.end()));
  close(dir);
  EXPECT_FALSE(ngl_record_claimed(loaded));
}

// An animated texture whose frame went with its package shows the default
// texture: the frame is checked before anything of it is read.
TEST_F(texture_load, AFrameGoneWithItsPackageShowsTheDefault) {
  apk_directory* frames = open(package_of({contents("far_frame", D3DFMT_A8R8G8B8, 4, 4, 1)}));
  ngl_texture_desc animated = contents("animated", 0, 0, 0, 0, ngl_texture_animated);
  animated.frames = {"far_frame"};
  ASSERT_NE(open(package_of({animated})), nullptr);
  nglTexture* t = nglGetTexture(compute_string_hash("animated"));
  nglTexture* far = nglGetTexture(compute_string_hash("far_frame"));
  ASSERT_EQ(t->frames[0], far);
  ASSERT_TRUE(nglBindTexture(0, t, 0, 1));
  IDirect3DBaseTexture9* bound = nullptr;
  nglDevice->GetTexture(0, &bound);
  EXPECT_EQ(bound, far->d3d_texture);
  if (bound != nullptr) bound->Release();
  close(frames);
  ASSERT_TRUE(nglBindTexture(0, t, 0, 1));
  nglDevice->GetTexture(0, &bound);
  EXPECT_EQ(bound, ngl_default_texture->d3d_texture);
  if (bound != nullptr) bound->Release();
}

}  // namespace
