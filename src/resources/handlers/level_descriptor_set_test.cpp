#include "resources/handlers/level_descriptor_set.h"

#include <gtest/gtest.h>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/game_data/level_descriptor_writer.h"
#include "resources/mash/mash_object.h"

namespace {

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Laid out by hand: the set at 16, its two slots at 40, the first record at
// 48 with "north" at 100, the second at 108 with "Harbour" at 160 and "x"
// at 168; the pointer words of the file hold junk a reader must not keep.
std::vector<uint8_t> two_levels_bytes() {
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(176);
  b.u32(0);
  for (int i = 0; i < 24; ++i) b.u8(0xEE);  // set: every word is rewritten
  b.u32(0xDEADBEEF);                         // slots
  b.u32(0xDEADBEEF);
  b.zeros(52);  // record 0 at 48
  b.patch_u32(48 + 36, 1);
  b.patch_u32(48 + 44, 0x12345678);
  b.raw("north", 6);
  b.zeros(2);
  b.zeros(52);  // record 1 at 108
  b.patch_u32(108 + 36, 3);
  b.patch_u32(108 + 40, 9);
  b.patch_u32(108 + 48, 0x87654321);
  b.raw("Harbour", 8);
  b.raw("x", 2);
  b.zeros(2);
  b.zeros(4);  // to 176
  b.u32(2);    // count, then each record's three lengths
  b.u32(5);
  b.u32(0);
  b.u32(0);
  b.u32(7);
  b.u32(0);
  b.u32(1);
  return b.bytes;
}

TEST(LevelDescriptorSet, HandLaidSetLiesWhereItsBytesSay) {
  fixture_buffer buf(two_levels_bytes());
  uint32_t live = mString::live_count();
  level_descriptor_set* set = mash_fixup_resource<level_descriptor_set>(buf.data(), buf.size());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(addr(set), addr(buf.data() + 16));
  EXPECT_EQ(set->name_hash, 0u);
  ASSERT_EQ(set->descriptors.count, 2u);
  EXPECT_EQ(addr(set->descriptors.data), addr(buf.data() + 40));
  EXPECT_EQ(addr(set->descriptors.data[0]), addr(buf.data() + 48));
  EXPECT_EQ(addr(set->descriptors.data[1]), addr(buf.data() + 108));
  const level_descriptor* north = set->descriptors.data[0];
  const level_descriptor* harbour = set->descriptors.data[1];
  EXPECT_STREQ(north->name.c_str(), "north");
  EXPECT_EQ(addr(north->name.c_str()), addr(buf.data() + 100));
  EXPECT_EQ(north->layout_index, 1u);
  EXPECT_EQ(north->lookups[0], nullptr);
  EXPECT_STREQ(harbour->name.c_str(), "Harbour");
  EXPECT_STREQ(harbour->texts[1].c_str(), "x");
  EXPECT_EQ(harbour->layout_index, 3u);
  EXPECT_EQ(harbour->word_10, 9u);
  EXPECT_EQ(harbour->lookups[1], nullptr);
  // Each record's three texts are live strings, empty ones too.
  EXPECT_EQ(mString::live_count(), live + 6);

  EXPECT_EQ(set->find("HARBOUR"), harbour);
  EXPECT_EQ(set->find("north"), north);
  EXPECT_EQ(set->find("nowhere"), nullptr);
  EXPECT_EQ(set->find(nullptr), nullptr);

  set->release_members();
  EXPECT_EQ(mString::live_count(), live);
  EXPECT_EQ(set->descriptors.count, 0u);
  EXPECT_EQ(set->descriptors.data, nullptr);
  EXPECT_EQ(set->find("north"), nullptr);
}

TEST(LevelDescriptorSet, WriterSetReadsAsHandLaidOne) {
  level_descriptor_writer w;
  level_descriptor_entry north;
  north.name = "north";
  north.layout_index = 1;
  north.lookup_words[0] = 0x12345678;
  level_descriptor_entry harbour;
  harbour.name = "Harbour";
  harbour.texts[1] = "x";
  harbour.layout_index = 3;
  harbour.word_10 = 9;
  harbour.lookup_words[1] = 0x87654321;
  w.levels = {north, harbour};
  std::vector<uint8_t> written = w.finish();
  std::vector<uint8_t> hand = two_levels_bytes();
  ASSERT_EQ(written.size(), hand.size());
  // The hand-laid set and slots hold junk the reader overwrites.
  for (size_t i = 16; i < 48; ++i) written[i] = hand[i];
  EXPECT_EQ(written, hand);

  fixture_buffer buf(w.finish());
  level_descriptor_set* set = mash_fixup_resource<level_descriptor_set>(buf.data(), buf.size());
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->descriptors.count, 2u);
  EXPECT_EQ(set->find("harbour")->layout_index, 3u);
  set->release_members();
}

TEST(LevelDescriptorSet, AnEmptySetFindsNothing) {
  level_descriptor_writer w;
  fixture_buffer buf(w.finish());
  level_descriptor_set* set = mash_fixup_resource<level_descriptor_set>(buf.data(), buf.size());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->descriptors.count, 0u);
  EXPECT_EQ(set->descriptors.data, nullptr);
  EXPECT_EQ(set->find("anything"), nullptr);
  set->release_members();
}

// A block cut short: the walk fails and nothing of the cut record is
// reachable (the handler then takes the whole block out of reach).
TEST(LevelDescriptorSet, ACutBlockFailsTheWalk) {
  debug_capture capture;
  std::vector<uint8_t> bytes = two_levels_bytes();
  bytes.resize(bytes.size() - 8);  // the second record's last two lengths
  fixture_buffer buf(bytes);
  level_descriptor_set* set = mash_fixup_resource<level_descriptor_set>(buf.data(), buf.size());
  EXPECT_EQ(set, nullptr);
}

}  // namespace
