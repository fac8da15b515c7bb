#include "render/materials/material_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/render_data/materials/material_param_writer.h"
#include "fixtures/city/world_data_writer.h"
#include "fixtures/packs/mash_writer.h"
#include "render/world_data/world_data.h"
#include <array>
#include <string>
#include "render/materials/cowbell_phat.h"
#include "render/materials/nodes/transform_nodes.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/packs/pack_test_support.h"

namespace {

uint32_t h(const char* name) { return compute_string_hash(name); }

// The object's bytes of an image (after the 16-byte header).
std::vector<uint32_t> words_of(const std::vector<uint8_t>& image, size_t bytes) {
  std::vector<uint32_t> w(bytes / 4);
  std::memcpy(w.data(), image.data() + 16, bytes);
  return w;
}
uint32_t f(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}

// The writers against records written by hand, word by word.
TEST(MaterialParamImages, PhatPaletteAndDecalParamMatchHandWrittenRecords) {
  const std::vector<uint32_t> palette = {0, h("idx"), 0, 0, h("pal"), 0, 0};
  EXPECT_EQ(words_of(phatpalette_writer(h("idx"), h("pal")), 28), palette);

  qndecalparam_desc d;
  d.blend_mode = 2;
  d.layers[0].colour_name = h("base");
  d.layers[0].effect0[3] = 0.3f;
  d.layers[1].normal_name = h("bump");
  d.layers[1].address_mode = 7;
  d.layers[1].alpha_mad[1] = 0.5f;
  d.environment_name = h("env");
  d.fresnel[2] = 1.0f;
  std::vector<uint32_t> expected(110, 0);
  expected[2] = 2;
  const int identity[] = {14, 18, 22};  // the layer's diagonal words from 56 / 4
  for (int l = 0; l < 2; ++l) {
    const int base = 3 + 48 * l;
    for (int k : identity) expected[base + k] = expected[base + k + 13] = f(1.0f);
  }
  expected[3 + 0] = h("base");
  expected[3 + 6 + 3] = f(0.3f);
  expected[51 + 3] = h("bump");
  expected[51 + 47] = 7;
  expected[51 + 39 + 1] = f(0.5f);
  expected[99] = h("env");
  expected[106 + 2] = f(1.0f);
  EXPECT_EQ(words_of(qndecalparam_writer(d), 440), expected);
}

TEST(MaterialParamImages, RoadParamMatchesAHandWrittenRecord) {
  qnroadparam_desc d;
  d.clamp_maps = 1;
  d.tweak[0][0] = 2.0f, d.tweak[5][1] = -0.25f, d.tweak[7][1] = 0.5f;
  d.bump_scale[2] = 3.0f;
  d.micro_density = 8.0f, d.noise_density = 2.0f;
  d.grunge_low[1] = 0.75f;
  d.micro_level = 0.125f, d.noise_level = 0.0625f;
  std::vector<uint32_t> expected(32, 0);
  expected[1] = 1;
  for (int p = 0; p < 8; ++p) expected[2 + 2 * p] = f(1.0f);
  expected[2] = f(2.0f);
  expected[13] = f(-0.25f);
  expected[17] = f(0.5f);
  expected[22] = f(3.0f);
  expected[23] = f(8.0f), expected[24] = f(1.0f), expected[25] = f(2.0f);
  expected[27] = f(0.75f);
  expected[30] = f(0.125f), expected[31] = f(0.0625f);
  EXPECT_EQ(words_of(qnroadparam_writer(d), 128), expected);
}

TEST(MaterialParamImages, TilemapAndPrelightMatchHandWrittenRecords) {
  tilemap_desc d;
  for (int i = 0; i < 10; ++i) d.textures[i] = 100u + static_cast<uint32_t>(i);
  d.meshmap = 7;
  d.adjustment_layers = 9;
  std::vector<uint32_t> expected(43, 0);
  const int texture_words[10] = {1, 4, 7, 10, 19, 22, 25, 28, 37, 40};
  for (int i = 0; i < 10; ++i) expected[texture_words[i]] = 100u + static_cast<uint32_t>(i);
  expected[13] = 7;
  expected[31] = 9;
  EXPECT_EQ(words_of(tilemap_writer(d), 172), expected);
  // The prelight's record follows its 32 bytes in M.
  std::array<uint8_t, 32> record;
  record.fill(0x5A);
  const std::vector<uint8_t> image = prelight_writer(0x1234, {record});
  EXPECT_EQ(words_of(image, 32), (std::vector<uint32_t>{0, 0x1234, 0, 0, 0, 0, 0, 0}));
  ASSERT_GE(image.size(), 16u + 64u);
  EXPECT_EQ(image[16 + 32], 0x5A);
  EXPECT_EQ(image[16 + 63], 0x5A);
}

// The palette's textures: index k in red of index texel k; palette texel
// (column, row) holds the column in red and the row in green. Bytes are
// blue, green, red, alpha.
TEST(MaterialParamImages, PaletteTextures) {
  const ngl_texture_desc index = phatpalette_index_texture("idx");
  const ngl_texture_desc palette = phatpalette_palette_texture("pal");
  EXPECT_EQ(index.width, 4u);
  EXPECT_EQ(index.height, 4u);
  ASSERT_EQ(index.texels.size(), 64u);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(index.texels[4 * k + 2], k);
  EXPECT_EQ(texture_size_class(palette.width, palette.height), 212u);
  ASSERT_EQ(palette.texels.size(), 16u * 256u * 4u);
  const size_t texel = (37 * 16 + 7) * 4;
  EXPECT_EQ(palette.texels[texel + 2], 7);
  EXPECT_EQ(palette.texels[texel + 1], 37);
}

class MaterialParams : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    bind_material_animation_mash_classes();
    register_mash_classes();
    install_material_param_resource_handlers();
  }
};

// Both load in place as their types: the first word cleared (then the
// entry's name), the references keep their names and, with no textures
// loaded, resolve to none; a decal layer's animation is its node.
TEST_F(MaterialParams, LoadAsTypes35And44) {
  qndecalparam_desc d;
  d.blend_mode = 3;
  d.layers[1].animation = [](cowbell_writer& c) { c.uv_scroll(0.25f, -1.0f); };
  d.layers[0].effect0[3] = 0.3f;
  d.alpha_mad2[0] = 0.5f;
  pack_writer w;
  w.add("pal", 35, phatpalette_writer(h("idx"), h("colours")));
  w.add("decal", 44, qndecalparam_writer(d));
  stream_in_pack(w);
  auto* palette = find_loaded<PhatPalette>("pal", 35);
  auto* decal = find_loaded<QNDecalParam>("decal", 44);
  ASSERT_TRUE(palette != nullptr && decal != nullptr) << capture_.text();
  EXPECT_EQ(palette->index.name, h("idx"));
  EXPECT_EQ(palette->palette.name, h("colours"));
  EXPECT_EQ(palette->index.texture, nullptr);
  EXPECT_EQ(decal->blend_mode, 3u);
  EXPECT_FLOAT_EQ(decal->layers[0].effect0[3], 0.3f);
  EXPECT_FLOAT_EQ(decal->alpha_mad2[0], 0.5f);
  EXPECT_EQ(decal->layers[0].uv_animation, nullptr);
  auto* scroll = dynamic_cast<UVScroll*>(decal->layers[1].uv_animation);
  ASSERT_NE(scroll, nullptr);
  EXPECT_FLOAT_EQ(scroll->speed_v, -1.0f);
  stream_out_packs();
}

// The world render's roots: a tile map whose mesh map is in the same pack
// resolves it (the others name nothing loaded), a prelight keeps its
// records in place and releases without freeing them, and the roots whose
// fix-up only clears their first word load as their types.
TEST_F(MaterialParams, WorldRenderRootsLoadAsTypes29To51) {
  install_world_data_resource_handlers();
  tilemap_desc tiles;
  for (int i = 0; i < 10; ++i) tiles.textures[i] = h("tile") + static_cast<uint32_t>(i);
  tiles.meshmap = h("meshes");
  tiles.adjustment_layers = h("no_such_library");
  std::vector<std::array<uint8_t, 32>> records(3);
  for (size_t r = 0; r < records.size(); ++r) records[r].fill(static_cast<uint8_t>(0x10 + r));
  mash_writer options;
  options.place(4, 4);
  pack_writer w;
  w.add("meshes", 37, meshmap_image({{"a"}}));
  w.add("tiles", 29, tilemap_writer(tiles));
  w.add("pre", 49, prelight_writer(h("shade"), records));
  w.add("options", 32, options.finish(16));
  w.add("road", 40, qnroadparam_writer({}));
  w.add("road_lod", 51, qnroadparam_writer({}));
  stream_in_pack(w);
  auto* tilemap = find_loaded<Tilemap>("tiles", 29);
  auto* prelight = find_loaded<PreLight>("pre", 49);
  ASSERT_TRUE(tilemap != nullptr && prelight != nullptr) << capture_.text();
  EXPECT_EQ(tilemap->meshmap.target, find_loaded<void>("meshes", 37));
  EXPECT_NE(tilemap->meshmap.target, nullptr);
  EXPECT_EQ(tilemap->adjustment_layers.target, nullptr);
  EXPECT_EQ(tilemap->textures[0].name, h("tile"));
  EXPECT_EQ(tilemap->more_textures[3].name, h("tile") + 7);
  EXPECT_EQ(tilemap->last_textures[1].name, h("tile") + 9);
  EXPECT_EQ(prelight->texture.name, h("shade"));
  ASSERT_EQ(prelight->records.count, 3u);
  EXPECT_TRUE(prelight->records.lies_in_place(prelight->records.data));
  EXPECT_EQ(prelight->records[2].bytes[31], 0x12);
  for (const char* name : {"options", "road", "road_lod"}) {
    const uint32_t type = std::string(name) == "options" ? 32 : std::string(name) == "road" ? 40 : 51;
    auto* root = find_loaded<uint32_t>(name, type);
    ASSERT_NE(root, nullptr) << name;
    EXPECT_EQ(*root, h(name)) << "the first word holds the entry's name once loaded";
  }
  // Released in place: the tile map's references let go, nothing freed.
  tilemap->release_members();
  EXPECT_EQ(tilemap->meshmap.target, nullptr);
  stream_out_packs();
}

}  // namespace
