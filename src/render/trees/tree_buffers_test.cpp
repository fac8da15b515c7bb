/*
 * Checks the tree vertex builders byte by byte, then the buffers and textures a loaded species
 * owns. The first tests need no device: they pass small hand-made geometry to the builders and
 * read floats and words back at the offsets of each vertex format. The later ones load a generated
 * tree model through a SpeedTreeManager on a test device, so the same builders run as part of a
 * species load. There the far trees, whose seeds are passed separately, are built by a call after
 * the load, and texture lookups go through a hook that the test must install before it.
 */
#include "render/trees/tree_buffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9_test_device.h"
#include "fixtures/city/tree_collection_writer.h"
#include "fixtures/support/debug_capture.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/ngl.h"
#include "render/ngl/shaders/ngl_geometryshader.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/trees/speedtree_collection.h"
#include "render/trees/tree_manager.h"
#include "speedtree/speedtree_tree.h"

namespace {

// Copies the four bytes out instead of casting the pointer, since a byte vector may not be read as
// floats. There is no bounds check, so offset + 4 must lie inside b; the callers assert or fix the
// size first.
float f_at(const std::vector<uint8_t>& b, size_t offset) {
  float v;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}
// The same for a packed word such as a colour, compared bit for bit where a float comparison would
// be wrong.
uint32_t w_at(const std::vector<uint8_t>& b, size_t offset) {
  uint32_t v;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}

// Pins the byte layout that the content tests below rely on for their offsets.
TEST(TreeVertexFormats, FiveFormatsWithTheirElementOffsets) {
  const struct {
    uint32_t format, size;
    std::vector<uint32_t> offsets;
  } cases[] = {
      {tree_format_corner, 12, {0}},
      {tree_format_far_tree, 24, {0, 16}},
      {tree_format_branch, 100, {0, 12, 16, 24, 40, 52, 64, 72, 80, 88}},
      {tree_format_frond, 60, {0, 12, 16, 24, 40, 48}},
      {tree_format_leaf, 92, {0, 12, 16, 32, 48, 64, 80}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tree_vertex_size(c.format), c.size);
    const D3DVERTEXELEMENT9* e = tree_vertex_elements(c.format);
    std::vector<uint32_t> offsets;
    uint32_t end = 0;
    // Stream 0xFF is Direct3D's end marker for a declaration, so the walk needs no element count.
    for (; e->Stream != 0xFF; ++e) {
      EXPECT_EQ(e->Stream, 0);
      offsets.push_back(e->Offset);
      // Holds the end of the last element seen, which is the vertex size only because the offsets
      // ascend: the leaf format's last element starts at 80 and takes 12 bytes, giving 92.
      end = e->Offset + nglDeclTypeSize(e->Type);
    }
    EXPECT_EQ(offsets, c.offsets) << c.format;
    EXPECT_EQ(end, c.size) << "the elements fill the vertex of format " << c.format;
  }
}

// Geometry in which each value tells where it came from. Set s has u = 0.1 * (s + 1) for the first
// vertex, so a u of 0.3 can only be the third set. The wind arrays go by influence, then by
// vertex: vertex 0 follows matrices 2 and 6 with weights 0.75 and 0.25, vertex 1 matrices 3 and 1
// with 0.5 each.
tree_kit_indexed_geometry two_vertices(uint32_t sets, bool colours) {
  tree_kit_indexed_geometry g;
  g.vertex_count = 2;
  g.positions = {1, 2, 3, 4, 5, 6};
  g.normals = {0, 0, 1, 0, 1, 0};
  g.tangents = {1, 0, 0, 1, 0, 0};
  g.binormals = {0, 1, 0, 0, 1, 0};
  // Left empty, the colour array stands for a kit without colours, the case where the builder must
  // fall back to white.
  if (colours) g.colours = {0x11223344u, 0x55667788u};
  for (uint32_t s = 0; s < sets; ++s) g.texcoords.push_back({0.1f * (s + 1), 0.25f, 0.5f, 0.75f});
  g.wind_matrix_indices[0] = {2, 3};
  g.wind_weights[0] = {0.75f, 0.5f};
  g.wind_matrix_indices[1] = {6, 1};
  g.wind_weights[1] = {0.25f, 0.5f};
  return g;
}

// With four sets the first goes to offset 16 and the others follow in reverse, the fourth at 64,
// the third at 72 and the second at 80, so the expected u values run 0.1, 0.4, 0.3, 0.2.
TEST(TreeVertexContents, BranchVerticesFlipVAndCarryWindAndTheTangentFrame) {
  std::vector<uint8_t> b = tree_branch_vertices(two_vertices(4, false));
  ASSERT_EQ(b.size(), 200u);
  // One branch vertex is 100 bytes, so the second starts here.
  const size_t v1 = 100;
  EXPECT_EQ(f_at(b, v1 + 0), 4.0f);
  EXPECT_EQ(w_at(b, 12), 0xFFFFFFFFu) << "no kit colours: white";
  EXPECT_FLOAT_EQ(f_at(b, 16), 0.1f);
  EXPECT_FLOAT_EQ(f_at(b, 20), 0.75f);  // 1 - 0.25
  // Wind: (matrix, weight, matrix, weight).
  EXPECT_EQ(f_at(b, 24), 2.0f);
  EXPECT_EQ(f_at(b, 28), 0.75f);
  EXPECT_EQ(f_at(b, 32), 6.0f);
  EXPECT_EQ(f_at(b, 36), 0.25f);
  EXPECT_EQ(f_at(b, 40), 1.0f);  // tangent
  EXPECT_EQ(f_at(b, 56), 1.0f);  // binormal y
  EXPECT_FLOAT_EQ(f_at(b, 64), 0.4f) << "TEXCOORD4: the last set";
  EXPECT_FLOAT_EQ(f_at(b, 72), 0.3f) << "TEXCOORD5: the third set";
  EXPECT_FLOAT_EQ(f_at(b, 80), 0.2f) << "TEXCOORD6: the second set";
  // The normal sits at 88 and its y 4 bytes on; the second vertex's normal is (0, 1, 0), the
  // first's (0, 0, 1), so a wrong stride shows.
  EXPECT_EQ(f_at(b, v1 + 88 + 4), 1.0f) << "the second vertex's normal";

  // With only one set, the missing ones stay zero.
  b = tree_branch_vertices(two_vertices(1, true));
  EXPECT_EQ(w_at(b, 12), 0x11223344u);
  // The only set is both the first and the last, so it appears at 16 and again at 64.
  EXPECT_FLOAT_EQ(f_at(b, 64), 0.1f);
  EXPECT_EQ(f_at(b, 72), 0.0f);
  // The v of a missing set is 0 and not 1: the flip to 1 - v is applied to existing sets only.
  EXPECT_EQ(f_at(b, 84), 0.0f);
}

// The second vertex starts at 60. Of the two sets the last, u = 0.2, lands at 40, and the wind at
// 24 begins with matrix 3, the second vertex's first influence.
TEST(TreeVertexContents, FrondVerticesTakeTheirLastSetAndTheNormalAt48) {
  std::vector<uint8_t> b = tree_frond_vertices(two_vertices(2, true));
  ASSERT_EQ(b.size(), 120u);
  EXPECT_EQ(w_at(b, 60 + 12), 0x55667788u);
  EXPECT_FLOAT_EQ(f_at(b, 40), 0.2f);
  EXPECT_FLOAT_EQ(f_at(b, 44), 0.75f);
  EXPECT_EQ(f_at(b, 60 + 48 + 4), 1.0f);
  EXPECT_EQ(f_at(b, 60 + 24), 3.0f);
}

TEST(TreeVertexContents, EachLeafIsSixCornersWithItsCardAndAssembledColour) {
  tree_kit_leaf_card card;
  card.width = 2.0f;
  card.height = 3.0f;
  card.pivot[0] = 0.75f;
  card.pivot[1] = 0.25f;
  // These are 1 and -2 radians written in degrees; the vertex holds radians.
  card.angles[0] = 57.29578f;
  card.angles[1] = -114.59156f;
  const float uv[8] = {1, 0.25f, 0, 0.25f, 0, 1, 1, 1};
  std::memcpy(card.texcoords, uv, sizeof(uv));
  tree_kit_leaf_card bare;
  bare.has_texcoords = false;
  tree_kit_leaf_level level;
  // One more than 20, so the leaf number stored at offset 56 wraps once: leaf 19 keeps 19 and leaf
  // 20 gets 0.
  level.leaf_count = 21;
  for (uint32_t i = 0; i < 21; ++i) {
    level.positions.insert(level.positions.end(), {float(i), 1.0f, 2.0f});
    // Each of the four corner colours gives one byte, the first its highest and the fourth its
    // lowest, which makes 0xAABBCCDD. The small digits elsewhere would spoil the result if whole
    // words were combined.
    level.colours.insert(level.colours.end(), {0xAA000001u, 0x00BB0002u, 0x0000CC03u, 0x040000DDu});
    for (int k = 0; k < 4; ++k) level.normals.insert(level.normals.end(), {float(k), 0.0f, 0.0f});
    // Leaf 1 alone uses the card without texture coordinates.
    level.cards.push_back(i == 1 ? 1 : 0);
    level.values.push_back(0.5f);
    level.wind_matrix_indices[0].push_back(5);
    level.wind_weights[0].push_back(1.0f);
    level.wind_matrix_indices[1].push_back(0);
    level.wind_weights[1].push_back(0.0f);
  }
  std::vector<uint8_t> b = tree_leaf_vertices(level, {card, bare});
  ASSERT_EQ(b.size(), 21u * 6 * 92);
  // The two triangles of a quad share corners 0 and 2, so those are stored twice and no index
  // buffer is needed for leaves.
  const uint32_t corners[6] = {0, 1, 2, 0, 2, 3};
  for (uint32_t k = 0; k < 6; ++k) {
    const size_t v = k * 92;
    EXPECT_EQ(f_at(b, v + 0), 0.0f);
    EXPECT_EQ(w_at(b, v + 12), 0xAABBCCDDu);
    EXPECT_EQ(f_at(b, v + 16), uv[corners[k] * 2]);
    EXPECT_EQ(f_at(b, v + 20), 1.0f - uv[corners[k] * 2 + 1]);
    EXPECT_EQ(f_at(b, v + 24), static_cast<float>(corners[k])) << k;
    EXPECT_EQ(f_at(b, v + 80), static_cast<float>(corners[k])) << "this corner's normal";
  }
  EXPECT_EQ(f_at(b, 32), 2.0f);
  EXPECT_EQ(f_at(b, 36), 3.0f);
  // The pivot is stored relative to the card's middle: 0.75 - 0.5 = 0.25, and below 0.25 - 0.5 =
  // -0.25.
  EXPECT_EQ(f_at(b, 40), 0.25f);
  EXPECT_EQ(f_at(b, 44), -0.25f);
  EXPECT_FLOAT_EQ(f_at(b, 48), 1.0f);
  EXPECT_FLOAT_EQ(f_at(b, 52), -2.0f);
  EXPECT_EQ(f_at(b, 60), 0.5f);
  EXPECT_EQ(f_at(b, 64), 5.0f);
  EXPECT_EQ(f_at(b, 68), 1.0f);
  // Leaf 20's number is 20 mod 20; the card without coordinates leaves them 0.
  EXPECT_EQ(f_at(b, 20 * 6 * 92 + 56), 0.0f);
  EXPECT_EQ(f_at(b, 19 * 6 * 92 + 56), 19.0f);
  // All four floats from 16 to 31 stay 0 for the bare card: v is not flipped to 1, and even the
  // corner number at 24 is absent.
  for (uint32_t k = 0; k < 6; ++k)
    for (uint32_t o = 16; o < 32; o += 4) EXPECT_EQ(f_at(b, (6 + k) * 92 + o), 0.0f);
}

TEST(TreeVertexContents, BillboardCornersAndTheTableOfAtMostFourImages) {
  std::vector<uint8_t> corners = tree_billboard_corners(6.0f, 8.0f);
  ASSERT_EQ(corners.size(), 48u);
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(f_at(corners, k * 12), 6.0f);
    EXPECT_EQ(f_at(corners, k * 12 + 4), 8.0f);
    EXPECT_EQ(f_at(corners, k * 12 + 8), static_cast<float>(k));
  }
  tree_kit_billboards b;
  b.image_count = 6;
  // Every u is its image's number, so the table shows which image an entry came from. An image
  // takes 16 floats, four for each corner, and 64 floats hold four images.
  for (uint32_t i = 0; i < 6; ++i)
    for (uint32_t c = 0; c < 4; ++c) b.texcoords.insert(b.texcoords.end(), {float(i), 0.25f});
  float table[64];
  debug_capture capture;
  EXPECT_EQ(tree_billboard_table(b, table), 4u);
  // Two images are dropped but reported once.
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_EQ(table[3 * 16 + 0], 3.0f);
  EXPECT_EQ(table[3 * 16 + 1], 0.75f);
  EXPECT_EQ(table[3 * 16 + 2], 0.5f);
  EXPECT_EQ(table[3 * 16 + 15], 0.5f);
  // The coordinates of all six images are still present, so the count alone decides. Entry 32 held
  // 2.0 after the call above, and reading 0 proves the table is cleared before it is filled.
  b.image_count = 2;
  EXPECT_EQ(tree_billboard_table(b, table), 2u);
  EXPECT_EQ(table[2 * 16], 0.0f) << "the rest of the table is cleared";
}

// Packs a record's word: bucket in bits 0-10, variant in bit 11, species from bit 12. Bucket 5,
// variant 0, species 3 gives 0x3005. A variant above 1 or a species above 15 would spill out of
// its field.
tree_record seed(int16_t x, int16_t y, int16_t z, uint32_t bucket, uint32_t variant, uint32_t species,
                 uint32_t colour) {
  tree_record r = {x, y, z, static_cast<uint16_t>(bucket | variant << 11 | species << 12), {}};
  std::memcpy(r.plain, &colour, 4);
  return r;
}

TEST(TreeFarTrees, BucketsOfQuadsScaledByThePositionWithAverageColours) {
  EXPECT_FLOAT_EQ(tree_far_scale(0, 0, 0), 1.38f);
  std::vector<tree_record> seeds = {
      seed(40, 8, -12, 5, 0, 3, 0x10203040u), seed(0, 0, 0, 5, 0, 3, 0x30405060u),
      seed(0, 0, 0, 5, 1, 3, 0xFFFFFFFFu),  // the other variant
      seed(0, 0, 0, 6, 0, 4, 0xFFFFFFFFu),  // another species
      seed(4, 4, 4, 799, 0, 3, 0x01020304u),
  };
  // Pointers are taken once the vector is complete, as growing it could move the records.
  std::vector<const tree_record*> pointers;
  for (const auto& s : seeds) pointers.push_back(&s);
  // Static storage keeps 800 vectors and buckets off the stack and starts the buckets zeroed.
  static std::vector<uint8_t> bytes[tree_far_bucket_count];
  static tree_far_bucket buckets[tree_far_bucket_count];
  debug_capture capture;
  tree_far_build(pointers.data(), static_cast<uint32_t>(pointers.size()), 3, 0, 6.0f, 8.0f, bytes, buckets);
  EXPECT_EQ(capture.count(), 0u);
  // Two matching seeds of four vertices each; the seed of the other variant shares this bucket and
  // would make it 12.
  EXPECT_EQ(buckets[5].vertex_count, 8u);
  EXPECT_EQ(buckets[799].vertex_count, 4u);
  EXPECT_EQ(buckets[6].vertex_count, 0u);
  EXPECT_TRUE(bytes[6].empty());
  ASSERT_EQ(bytes[5].size(), 8u * 24);
  // (40, 8, -12) quarter units is (10, 2, -3): its first vertex (x, z + 1, y - 2.7, 0).
  EXPECT_FLOAT_EQ(f_at(bytes[5], 0), 10.0f);
  EXPECT_FLOAT_EQ(f_at(bytes[5], 4), -2.0f);
  EXPECT_FLOAT_EQ(f_at(bytes[5], 8), -0.7f);
  EXPECT_FLOAT_EQ(f_at(bytes[5], 12), 0.0f);
  // The scale depends on the position in metres, not on the record's quarter units.
  const float s = tree_far_scale(10, 2, -3);
  EXPECT_FLOAT_EQ(f_at(bytes[5], 16), 6.0f * s);
  EXPECT_FLOAT_EQ(f_at(bytes[5], 20), 8.0f * s);
  // Corners 1-3: (x, z, y - 2.7), (x, z, y + 1 - 1.7), (x, z + 1, y + 1 - 1.7).
  EXPECT_FLOAT_EQ(f_at(bytes[5], 24 + 4), -3.0f);
  EXPECT_FLOAT_EQ(f_at(bytes[5], 48 + 8), 1.3f);
  EXPECT_FLOAT_EQ(f_at(bytes[5], 72 + 4), -2.0f);
  EXPECT_FLOAT_EQ(f_at(bytes[5], 72 + 12), 3.0f);
  // The second seed at the origin: scale 1.38.
  EXPECT_FLOAT_EQ(f_at(bytes[5], 96 + 16), 6.0f * 1.38f);
  // Averaged byte by byte: 0x10 and 0x30 give 0x20, 0x20 and 0x40 give 0x30, and so on. The white
  // seed of the other variant must not count.
  EXPECT_EQ(buckets[5].colour, 0x20304050u);
  EXPECT_EQ(buckets[6].colour, 0u);
}

// 800 is the first bucket out of range and 2047 the largest that 11 bits can hold.
TEST(TreeFarTrees, SeedsPastTheEightHundredBucketsAreSkippedInOneWarning) {
  std::vector<tree_record> seeds = {seed(0, 0, 0, 800, 0, 3, 0), seed(0, 0, 0, 2047, 0, 3, 0),
                                      seed(0, 0, 0, 1, 0, 3, 0x04040404u)};
  // The null entry must be passed over and not counted, so the warning still says 2.
  const tree_record* pointers[] = {&seeds[0], &seeds[1], &seeds[2], nullptr};
  static std::vector<uint8_t> bytes[tree_far_bucket_count];
  static tree_far_bucket buckets[tree_far_bucket_count];
  debug_capture capture;
  tree_far_build(pointers, 4, 3, 0, 1.0f, 1.0f, bytes, buckets);
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_NE(capture.text().find("2 far trees"), std::string::npos) << capture.text();
  EXPECT_EQ(buckets[1].vertex_count, 4u);
  EXPECT_EQ(buckets[1].colour, 0x04040404u);
}

// ---- on a device ----

std::map<uint32_t, nglTexture*> textures;
// Stands in for the resource lookup, by hash of the name. A miss returns the default texture and
// not null, which is how the loader recognises a missing texture.
void texture_hook(void** handle, uint32_t hash, uint32_t tag, void** slot) {
  auto it = textures.find(hash);
  *handle = it != textures.end() ? it->second : ngl_default_texture;
  *slot = nullptr;
}

// Runs a manager on the test device. The model vector keeps the bytes of each loaded tree for the
// whole test; when it grows, the inner vectors are moved and their bytes stay where they are, so
// earlier pointers remain valid.
class TreeBuffersOnADevice : public d3d9_test::device_test {
 protected:
  void SetUp() override {
    d3d9_test::device_test::SetUp();
    nglDevice = device_;
  }
  // The manager is reset and the declarations released while the device still exists; the base
  // class tears it down last.
  void TearDown() override {
    manager.reset();
    tree_vertex_declarations_release();
    nglSetResourceHook(nullptr);
    textures.clear();
    nglDevice = nullptr;
    d3d9_test::device_test::TearDown();
  }
  tree_species* load(const tree_model_settings& settings) {
    // Names follow the number of loads, tree1, tree2 and so on, so two species in one test differ.
    std::vector<uint8_t> data = text_bytes(tree_model_text(settings));
    model.push_back(data);
    return manager.load_species_from(("tree" + std::to_string(model.size())).c_str(), 0, model.back().data(),
                                     static_cast<uint32_t>(model.back().size()));
  }
  // A failed lock leaves zeros, which then fail the caller's comparison. The byte count must not
  // exceed the buffer's size.
  static std::vector<uint8_t> read(IDirect3DVertexBuffer9* b, size_t bytes) {
    void* data = nullptr;
    std::vector<uint8_t> out(bytes);
    if (b->Lock(0, 0, &data, 0) == D3D_OK) {
      std::memcpy(out.data(), data, bytes);
      b->Unlock();
    }
    return out;
  }
  SpeedTreeManager manager;
  std::vector<std::vector<uint8_t>> model;
};

TEST_F(TreeBuffersOnADevice, ASpeciesMakesDeclarationsAndBuffersFromItsGeometry) {
  tree_species* s = load({});
  ASSERT_NE(s, nullptr);
  for (uint32_t f = 0; f < tree_format_count; ++f) EXPECT_NE(tree_vertex_format_get(f).declaration, nullptr) << f;
  ASSERT_NE(s->buffers, nullptr);
  const tree_species_buffers& b = *s->buffers;
  ASSERT_NE(b.branch_vertices, nullptr);
  // 24 vertices of 100 bytes, compared with what the builder gives for the species' own geometry.
  std::vector<uint8_t> bytes = read(b.branch_vertices, 24 * 100);
  EXPECT_EQ(bytes, tree_branch_vertices(s->geometry.branches));
  EXPECT_EQ(b.branch_index_counts[0], 24u);
  EXPECT_EQ(b.branch_index_counts[1], 12u);
  EXPECT_NE(b.branch_indices[2], nullptr);
  EXPECT_NE(b.frond_vertices, nullptr);
  EXPECT_EQ(b.leaf_counts[0], 16u);
  EXPECT_NE(b.leaf_vertices[0], nullptr);
  EXPECT_NE(b.billboard_indices, nullptr);
  EXPECT_NE(b.billboard_corners, nullptr);
  EXPECT_EQ(b.billboard_images, 4u);

  tree_model_settings lone;
  lone.branches = 1;
  lone.fronds = 1;
  tree_species* small = load(lone);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->buffers->branch_vertices, nullptr) << "a branch of one vertex has no buffer";
  EXPECT_NE(small->buffers->frond_vertices, nullptr) << "a frond of one vertex has one";
  EXPECT_EQ(small->buffers->frond_index_counts[0], 0u) << "but no strip";
}

TEST_F(TreeBuffersOnADevice, FarTreeBucketsGetTheirBuffers) {
  tree_species* s = load({});
  ASSERT_NE(s, nullptr);
  // The seed must carry the index the manager gave this species, or the build would pass it over.
  tree_record seeds[] = {seed(40, 8, -12, 7, 0, s->species_index, 0)};
  const tree_record* pointers[] = {&seeds[0]};
  tree_build_far_trees(*s, pointers, 1);
  ASSERT_NE(s->buffers->far_trees[7].buffer, nullptr);
  EXPECT_EQ(s->buffers->far_trees[0].buffer, nullptr);
  std::vector<uint8_t> bytes = read(s->buffers->far_trees[7].buffer, 96);
  EXPECT_FLOAT_EQ(f_at(bytes, 8), -0.7f);
}

TEST_F(TreeBuffersOnADevice, TexturesAreFoundByBaseNameWithTheNormalsRetry) {
  static nglTexture bark, normals, composite, fallback;
  nglTexture* saved_default = ngl_default_texture;
  // A texture of its own for the default, so that a missing texture can be told from an empty
  // slot.
  ngl_default_texture = &fallback;
  textures[compute_string_hash("bark")] = &bark;
  // Only the retry can find this one: \"bark_normal\" itself is not registered, so the first
  // lookup ends at the default.
  textures[compute_string_hash("bark_normalNormals")] = &normals;
  textures[compute_string_hash("composite")] = &composite;
  nglSetResourceHook(texture_hook);
  tree_model_settings settings;
  settings.branch_maps = {"trees\\bark.dds", "nodot", "trees\\bark_normal.dds"};
  tree_species* s = load(settings);
  ASSERT_NE(s, nullptr);
  nglTexture* const* t = s->buffers->textures;
  EXPECT_EQ(t[0], &bark);
  EXPECT_EQ(t[1], nullptr) << "a name without a dot";
  EXPECT_EQ(t[2], &normals) << "the normal map found under its base name + \"Normals\"";
  EXPECT_EQ(t[3], nullptr);
  EXPECT_EQ(t[8], &composite);
  EXPECT_EQ(t[7], ngl_default_texture) << "a missing texture is the default";
  EXPECT_EQ(t[15], t[7]);
  EXPECT_EQ(t[16], ngl_default_texture);
  ngl_default_texture = saved_default;
}

}  // namespace
