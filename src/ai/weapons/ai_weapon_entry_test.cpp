// The fix-up of a loaded weapon entry vector, over bytes of our writer and
// one entry laid out by hand.

#include "ai/weapons/ai_weapon_entry.h"

#include <gtest/gtest.h>

#include "fixtures/ai_data/combat/ai_weapon_writer.h"

namespace {

using fixtures::ai_weapon_entry_fields;

// The template name is the weapon name plus one, so 0x1234 gives 0x1235 and a reader that mixes up
// the two words fails. Bit 31 is enabled_at_start.
ai_weapon_entry_fields fields_of(uint32_t name, uint32_t hand, uint32_t category) {
  ai_weapon_entry_fields s;
  s.hand = hand;
  s.category = category;
  s.weapon_name = name;
  s.template_name = name + 1;
  s.entry_flags = 1u << 31;
  s.enabled = 1;
  return s;
}

// Raw offsets are checked before the struct accessors, so a writer and a struct that were wrong in
// the same way would still be caught by the hand-counted numbers.
TEST(AiWeaponEntry, TheWriterLaysOutTheRecordAsTheEngineReadsIt) {
  byte_writer w;
  ai_weapon_entry_fields s = fields_of(0x1234, 1, 3);
  s.entity = 7;
  s.state = 2;
  s.owned = 1;
  fixtures::write_ai_weapon_entry(w, s);
  ASSERT_EQ(w.size(), sizeof(ai_weapon_entry));
  // By hand: hand at 4, category at 8, state at 12, the description from
  // 24 (template at 24, name at 32, flags at 44), enabled at 124, owned 125.
  EXPECT_EQ(w.read_u32(4), 1u);
  EXPECT_EQ(w.read_u32(8), 3u);
  EXPECT_EQ(w.read_u32(12), 2u);
  EXPECT_EQ(w.read_u32(24), 0x1235u);
  EXPECT_EQ(w.read_u32(32), 0x1234u);
  EXPECT_EQ(w.read_u32(44), 0x80000000u);
  EXPECT_EQ(w.read_u8(124), 1);
  EXPECT_EQ(w.read_u8(125), 1);
  const auto* e = reinterpret_cast<const ai_weapon_entry*>(w.data());
  EXPECT_EQ(e->weapon_name(), 0x1234u);
  EXPECT_EQ(e->template_name(), 0x1235u);
  EXPECT_TRUE(e->has_flag(ai_weapon_entry_flag::enabled_at_start));
}

TEST(AiWeaponEntry, FixUpSetsThePointersAndDropsEntriesOutOfRange) {
  struct row {
    const char* what;
    std::vector<ai_weapon_entry_fields> entries;
    std::vector<uint32_t> kept;  // names, in order
  };
  // In the last row, names 1 and 3 go because hand 2 and category 4 are each one past the end of
  // their range; names 2 and 4 must close up in their old order.
  const row rows[] = {
      {"empty", {}, {}},
      {"three good", {fields_of(1, 0, 0), fields_of(2, 1, 3), fields_of(3, 0, 2)}, {1, 2, 3}},
      {"bad hand and category",
       {fields_of(1, 2, 0), fields_of(2, 0, 1), fields_of(3, 1, 4), fields_of(4, 1, 1)},
       {2, 4}},
  };
  for (const row& r : rows) {
    byte_writer w;
    fixtures::write_ai_weapon_entry_vector(w, r.entries);
    fixture_buffer b(w);
    mash_info info(2, b.data(), b.size(), false);
    auto* v = reinterpret_cast<ai_weapon_entry_vector*>(b.data());
    // The fix-up expects the cursor just behind the vector header, so the caller has to step over
    // the header first.
    ASSERT_TRUE(info.skip(0, fixtures::ai_weapon_vector_size)) << r.what;
    ASSERT_TRUE(ai_weapon_entries_unmash(*v, info, 0)) << r.what;
    // Dropped entries count towards the extent too, because their bytes were still taken from the
    // section.
    EXPECT_EQ(v->in_place_extent, b.size()) << "to the end of the last entry: " << r.what;
    ASSERT_EQ(v->count, r.kept.size()) << r.what;
    if (r.entries.empty()) {
      EXPECT_EQ(v->data, nullptr) << r.what;
    }
    for (uint32_t i = 0; i < v->count; ++i) {
      EXPECT_EQ(v->data[i]->weapon_name(), r.kept[i]) << r.what;
      EXPECT_TRUE(v->lies_in_place(v->data[i])) << r.what;
    }
    // The loaded storage is never freed: a clear leaves the block alone.
    v->clear();
  }
}

TEST(AiWeaponEntry, TheHandListsOfAModuleFixUpInTurnAndATruncatedVectorFails) {
  // Eight lists are two hands of four categories, indexed as hand * 4 + category: hand 1 with
  // category 1 is list 5.
  std::vector<ai_weapon_entry_fields> lists[8];
  lists[0] = {fields_of(10, 0, 0)};
  lists[5] = {fields_of(11, 1, 1), fields_of(12, 1, 1)};
  byte_writer w;
  const std::vector<size_t> at = fixtures::write_ai_weapon_hand_lists(w, lists);
  fixture_buffer b(w);
  mash_info info(2, b.data(), b.size(), false);
  for (uint32_t i = 0; i < 8; ++i) {
    // Each fix-up must leave the cursor exactly at the next header, also after an empty list, or
    // the lists behind it would be misread.
    ASSERT_EQ(info.cursor[0], at[i]);
    auto* v = reinterpret_cast<ai_weapon_entry_vector*>(b.data() + at[i]);
    ASSERT_TRUE(info.skip(0, fixtures::ai_weapon_vector_size));
    ASSERT_TRUE(ai_weapon_entries_unmash(*v, info, 0));
    EXPECT_EQ(v->count, lists[i].size());
  }
  EXPECT_EQ(reinterpret_cast<ai_weapon_entry_vector*>(b.data() + at[5])->data[1]->weapon_name(), 12u);

  // The same vector cut short inside its second entry.
  byte_writer cut;
  fixtures::write_ai_weapon_entry_vector(cut, lists[5]);
  // An entry is 128 bytes, so 88 bytes of the second one remain. The slot array and the first
  // entry still fit, which makes the failure come from the entry loop.
  cut.bytes.resize(cut.size() - 40);
  fixture_buffer c(cut);
  mash_info short_info(2, c.data(), c.size(), false);
  auto* v = reinterpret_cast<ai_weapon_entry_vector*>(c.data());
  ASSERT_TRUE(short_info.skip(0, fixtures::ai_weapon_vector_size));
  EXPECT_FALSE(ai_weapon_entries_unmash(*v, short_info, 0));
  EXPECT_FALSE(short_info.ok());
  EXPECT_EQ(v->count, 0u);
}

}  // namespace
