/*
 * Tests the loading, checking and unloading of morph sets on packages built in memory. A package
 * is written from set descriptions, its bytes are patched where a test wants damage, and opening
 * it runs the registered handler; the tests then look at the set inside the buffer, at the
 * registry and at the captured debug text. Patches must be made before the open, since that is
 * when the set is checked. The last test needs no package: it compares the writer's image with a
 * record written out by hand and runs the check on it directly.
 */
#include "render/ngl/meshes/ngl_morph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/render_data/ngl/ngl_morph_writer.h"
#include "render/ngl/ngl.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "resources/apk/apk_package.h"
#include "resources/apk/apk_registry.h"

namespace {

// A package of morph sets opened through the registered handler.
struct morph_package {
  apk_writer writer;
  apk_writer::layout layout;
  std::vector<uint32_t> offsets;  // each set inside the IMG data
  std::vector<uint8_t> bytes;

  // The writer must have the sets before it builds; the build fills in the layout, which at()
  // needs along with the offsets to find a field in the package.
  explicit morph_package(const std::vector<ngl_morph_set_desc>& sets) {
    offsets = ngl_morph_add_sets(writer, sets);
    bytes = writer.build(&layout);
  }
  // Package offset of byte `at` of set `set`'s image.
  uint32_t at(uint32_t set, uint32_t offset) const { return layout.section_data[0] + offsets[set] + offset; }
  void patch_u32(uint32_t pos, uint32_t v) { std::memcpy(bytes.data() + pos, &v, 4); }
  void patch_u16(uint32_t pos, uint16_t v) { std::memcpy(bytes.data() + pos, &v, 2); }
  void patch_u8(uint32_t pos, uint8_t v) { bytes[pos] = v; }
};

struct MorphSets : ::testing::Test {
  void SetUp() override { ngl_morph_register_type(); }
  // The package is closed while its buffer is alive and its handler registered, since closing
  // unloads the sets that lie in that buffer. The registry and the hook are shared by all tests,
  // so both are put back to empty.
  void TearDown() override {
    if (dir != nullptr) apk_close(dir);
    dir = nullptr;
    buffer.reset();
    apk_unregister_block_handler(apk_tag("MORH"), 1);
    ngl_resource_dictionaries[ngl_registry_morphs].clear<ngl_resource_name_key>();
    nglSetResourceHook(nullptr);
  }
  // Opens the package (which loads its sets) and answers the first set.
  nglMorphSet* open(morph_package& p) {
    buffer = std::make_unique<fixture_buffer>(p.bytes, 16);
    dir = apk_open(buffer->data(), buffer->size());
    EXPECT_NE(dir, nullptr);
    // The address comes from the package layout, not from the registry, so a refused set can be
    // inspected as well.
    return reinterpret_cast<nglMorphSet*>(buffer->data() + p.at(0, 0));
  }

  std::unique_ptr<fixture_buffer> buffer;
  apk_directory* dir = nullptr;
};

TEST_F(MorphSets, ASoundSetLoadsWithDirect3DUsagesAndIsRegisteredUntilUnloaded) {
  ngl_morph_set_desc contents = ngl_morph_sample_set("face");
  // Every stored usage code on target 0's first section, in order 0-5.
  auto& table = contents.targets[0].groups[0].elements;
  // The sample's first element already has code 0, so codes 1 to 5 complete the six. It is copied
  // before the push, which may move the vector's storage.
  for (uint8_t code = 1; code < 6; ++code) {
    ngl_morph_element_desc e = table[0];
    e.usage_code = code;
    table.push_back(e);
    // The other targets must list the same elements in the same order or the set is refused;
    // leaving out the stream says that they don't move them.
    for (size_t t = 1; t < contents.targets.size(); ++t) {
      ngl_morph_element_desc d = e;
      d.has_stream = false;
      contents.targets[t].groups[0].elements.push_back(d);
    }
  }
  morph_package p({contents});
  debug_capture capture;
  nglMorphSet* set = open(p);
  EXPECT_EQ(capture.count(), 0u) << capture.text();
  ASSERT_EQ(set->target_count, 3u);
  EXPECT_EQ(static_cast<nglMorphSet*>(nglGetMorph(string_hash("face").value)), set);
  const uint32_t usages[6] = {0, 3, 7, 6, 10, 5};
  for (uint32_t t = 0; t < 3; ++t)
    for (uint32_t e = 0; e < 6; ++e) EXPECT_EQ(set->targets[t].groups[0].elements[e].usage, usages[e]) << t << e;
  const nglMorphGroup* entry = ngl_morph_section_entry(set, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->word & ngl_morph_base_from_section, 1u);
  EXPECT_EQ(ngl_morph_section_entry(set, 1), nullptr);  // lists no elements
  EXPECT_EQ(ngl_morph_section_entry(set, 2), nullptr);  // past the table
  // Closing unloads the set, which must take it out of the registry. The pointer is cleared so
  // that TearDown doesn't close the package again.
  apk_close(dir);
  dir = nullptr;
  EXPECT_EQ(static_cast<nglMorphSet*>(nglGetMorph(string_hash("face").value)), nullptr);
}

void resource_hook(void** handle, uint32_t, uint32_t, void**) { *handle = nullptr; }

TEST_F(MorphSets, WhileTheGamesHookIsInstalledTheRegistryIsLeftAlone) {
  nglSetResourceHook(resource_hook);
  morph_package p({ngl_morph_sample_set("face")});
  nglMorphSet* set = open(p);
  EXPECT_EQ(set->targets[0].groups[0].elements[0].usage, 0u);
  EXPECT_EQ(set->target_count, 3u);
  // The hook is removed before the lookup, so the null answer below can't come from the hook and
  // shows that the registry has no such set.
  nglSetResourceHook(nullptr);
  EXPECT_EQ(nglGetMorph(string_hash("face").value), nullptr);
}

// One damaged field at a time: the set is reported, not registered, and
// left without targets.
TEST_F(MorphSets, ADamagedSetDoesNotLoad) {
  // The text serves as trace label and as the expected reason, so a case passes only when the
  // intended check refuses the set, not merely some check.
  struct damage {
    const char* what;  // also the reason reported
    void (*apply)(morph_package& p, const ngl_morph_image& image);
  };
  // Patches address fields by their place in the record: +4 is a target's group count, a group's
  // element count or an element's usage, and +8 is the set's target count or an element's stream
  // size. In an element, bytes 0, 1 and 2 are usage index, delta type and mapped.
  const damage cases[] = {
      {"target list outside the record", [](morph_package& p, const ngl_morph_image&) { p.patch_u32(p.at(0, 8), 1000); }},
      {"target's section count differs from target 0's",
       [](morph_package& p, const ngl_morph_image& i) { p.patch_u32(p.at(0, i.target_at[1] + 4), 1); }},
      {"group list outside the record",
       [](morph_package& p, const ngl_morph_image& i) {
         // The counts are kept equal so that their comparison passes; the list of 100000 groups,
         // 1200000 bytes, is what gets refused.
         for (uint32_t t = 0; t < 3; ++t) p.patch_u32(p.at(0, i.target_at[t] + 4), 100000);
       }},
      {"group's element count differs from target 0's",
       [](morph_package& p, const ngl_morph_image& i) { p.patch_u32(p.at(0, i.group_at[2][0] + 4), 2); }},
      {"group's vertex count differs from target 0's",
       [](morph_package& p, const ngl_morph_image& i) { p.patch_u32(p.at(0, i.group_at[1][0]), 5u << 8); }},
      {"usage code out of range", [](morph_package& p, const ngl_morph_image& i) { p.patch_u32(p.at(0, i.element_at[0][0][0] + 4), 6); }},
      {"element differs from target 0's",
       [](morph_package& p, const ngl_morph_image& i) { p.patch_u32(p.at(0, i.element_at[1][0][0] + 4), 1); }},
      {"element differs from target 0's",
       [](morph_package& p, const ngl_morph_image& i) { p.patch_u8(p.at(0, i.element_at[2][0][0]), 1); }},
      {"unknown delta type",
       [](morph_package& p, const ngl_morph_image& i) { p.patch_u8(p.at(0, i.element_at[1][0][0] + 1), 99); }},
      {"reserved bytes set",
       [](morph_package& p, const ngl_morph_image& i) { p.patch_u8(p.at(0, i.element_at[1][0][0] + 2), 1); }},
      {"dense stream length",
       [](morph_package& p, const ngl_morph_image& i) { p.patch_u32(p.at(0, i.element_at[1][0][0] + 8), 36); }},
      {"stream outside the record",
       [](morph_package& p, const ngl_morph_image& i) { p.patch_u32(p.at(0, i.element_at[2][0][0] + 8), 1u << 20); }},
      {"stream size without a stream",
       [](morph_package& p, const ngl_morph_image& i) { p.patch_u32(p.at(0, i.element_at[0][0][0] + 8), 4); }},
      {"sparse run outside the vertex count or the stream",
       [](morph_package& p, const ngl_morph_image& i) { p.patch_u16(p.at(0, i.stream_at[2][0][0]), 5); }},
      {"sparse run outside the vertex count or the stream",
       [](morph_package& p, const ngl_morph_image& i) {
         // A pair with run 0 and gap 0 moves no vertex forward, which the stream walk refuses.
         p.patch_u16(p.at(0, i.stream_at[2][0][0]), 0);
         p.patch_u16(p.at(0, i.stream_at[2][0][0] + 2), 0);
       }},
      {"sparse run outside the vertex count or the stream",
       [](morph_package& p, const ngl_morph_image& i) { p.patch_u32(p.at(0, i.element_at[2][0][0] + 8), 14); }},
  };
  ngl_morph_set_desc contents = ngl_morph_sample_set("face", 4);
  // The image supplies the field offsets for every case. Each case builds its own package from the
  // same contents, so damage doesn't add up.
  ngl_morph_image image = ngl_morph_set_image(contents);
  for (const damage& d : cases) {
    SCOPED_TRACE(d.what);
    morph_package p({contents});
    d.apply(p, image);
    debug_capture capture;
    nglMorphSet* set = open(p);
    EXPECT_TRUE(capture.contains("morph set face is damaged")) << capture.text();
    EXPECT_TRUE(capture.contains(d.what)) << capture.text();
    EXPECT_EQ(set->target_count, 0u);
    EXPECT_EQ(set->targets, nullptr);
    EXPECT_EQ(static_cast<nglMorphSet*>(nglGetMorph(string_hash("face").value)), nullptr);
    EXPECT_EQ(ngl_morph_section_entry(set, 0), nullptr);
    // Even a refused set holds a claim on its record until it is unloaded, so the package is
    // closed before the next case replaces the buffer.
    apk_close(dir);
    dir = nullptr;
  }
}

TEST_F(MorphSets, ASetOverlappingAnotherRecordIsLeftUntouched) {
  morph_package p({ngl_morph_sample_set("face")});
  // The fixture's open() can't be used here: the foreign claim has to be made after the buffer
  // exists and before the package is opened.
  buffer = std::make_unique<fixture_buffer>(p.bytes, 16);
  // Another record already claims bytes inside the set (as a damaged
  // package can place two entries' data over each other).
  uint8_t* at = buffer->data() + p.at(0, 0);
  // Four bytes past the set's 16-byte head are enough; an overlap need not begin at the record's
  // start.
  ASSERT_TRUE(ngl_claim_record(at + 20, 4));
  debug_capture capture;
  dir = apk_open(buffer->data(), buffer->size());
  ASSERT_NE(dir, nullptr);
  EXPECT_TRUE(capture.contains("morph set face: its record overlaps another")) << capture.text();
  auto* set = reinterpret_cast<nglMorphSet*>(at);
  // An overlapping set is not emptied as a damaged one is, because part of its bytes belongs to
  // the other claim.
  EXPECT_EQ(set->target_count, 3u);
  EXPECT_EQ(set->targets[0].groups[0].elements[0].mapped, 0u);
  EXPECT_EQ(nglGetMorph(string_hash("face").value), nullptr);
  apk_close(dir);
  dir = nullptr;
  EXPECT_TRUE(ngl_release_record(at + 20));  // the unload left the other's claim alone
}

TEST_F(MorphSets, ASoundSetBesideADamagedOneStillLoads) {
  morph_package p({ngl_morph_sample_set("good"), ngl_morph_sample_set("bad")});
  // A count of 77 makes the second set's target list 924 bytes long, which runs out of its record.
  // Only that set may be reported.
  p.patch_u32(p.at(1, 8), 77);
  debug_capture capture;
  open(p);
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_NE(static_cast<nglMorphSet*>(nglGetMorph(string_hash("good").value)), nullptr);
  EXPECT_EQ(static_cast<nglMorphSet*>(nglGetMorph(string_hash("bad").value)), nullptr);
}

// The format written out by hand: one target, one section of two vertices,
// one position element with dense FLOAT3 deltas.
TEST(MorphSetBytes, TheWriterAndTheReaderAgreeWithTheHandWrittenRecord) {
  // Pointers are written as offsets from the record's start. The parts follow one another: head
  // 0-15, target 16-27, group 28-39, element 40-55, stream 56-79.
  const uint32_t hand[] = {
      0,                      // 0: name text (none)
      0x00000000,             // 4: name hash (patched below)
      1,                      // 8: target count
      16,                     // 12: targets
      0, 1, 28,               // 16: target 0: dense, one group, at 28
      (2u << 8) | 1u, 1, 40,  // 28: group: 2 vertices, base from the section; one element at 40
      0x00000200u, 1, 24, 56, // 40: usage index 0, delta type 2 (FLOAT3); usage code 1; 24 bytes at 56
      0x3F800000u, 0, 0,      // 56: +1 x
      0, 0, 0xBF800000u,      // 68: −1 z; 80 bytes, a multiple of 16
  };
  ngl_morph_set_desc contents;
  contents.name = "blink";
  ngl_morph_group_desc group;
  group.base_from_section = true;
  group.vertex_count = 2;
  ngl_morph_element_desc normal;
  normal.usage_code = 1;
  normal.stream = ngl_morph_dense_float3({{1, 0, 0}, {0, 0, -1}});
  group.elements = {normal};
  contents.targets = {{false, {group}}};
  ngl_morph_image image = ngl_morph_set_image(contents);

  std::vector<uint8_t> expected(sizeof hand);
  std::memcpy(expected.data(), hand, sizeof hand);
  uint32_t hash = string_hash("blink").value;
  std::memcpy(expected.data() + 4, &hash, 4);
  // Compared before relocation, while the pointers are still offsets and don't depend on where the
  // buffer lies.
  EXPECT_EQ(image.bytes, expected);

  fixture_buffer bytes(expected);
  // The check compares real addresses with the record's bounds, so the offsets must become
  // addresses first.
  ngl_morph_relocate(bytes.data(), image);
  auto* set = reinterpret_cast<nglMorphSet*>(bytes.data());
  EXPECT_EQ(ngl_morph_set_problem(set, bytes.size()), nullptr);
  // With 60 of the 80 bytes the lists still fit, as the element ends at 56, but only 4 bytes are
  // left for the 24-byte stream.
  EXPECT_EQ(ngl_morph_set_problem(set, bytes.size() - 20), std::string("stream outside the record"));
  std::vector<uint8_t> shifted(expected.size() + 8);
  // Alignment is tested before any field is read, so the zeros in this buffer don't matter. The 8
  // spare bytes keep the shifted record within the vector.
  EXPECT_EQ(ngl_morph_set_problem(reinterpret_cast<nglMorphSet*>(shifted.data() + 2), bytes.size()),
            std::string("record not word-aligned"));
  const nglMorphElement& e = set->targets[0].groups[0].elements[0];
  EXPECT_EQ(e.delta_type, 2u);
  // The check alone changes nothing: the usage is still the stored code.
  EXPECT_EQ(e.usage, 1u);
  float z;
  // Byte 20 is the z of the second delta: 12 bytes for the first, then x and y.
  std::memcpy(&z, e.stream + 20, 4);
  EXPECT_EQ(z, -1.0f);
}

}  // namespace
