/*
 * Checks how a character-info list becomes records and what the lookups answer, mostly on lists
 * written in memory by char_info_writer and loaded through loaded_record. The fixture installs a
 * global text table with a text set at number 5, which gives the display name. Index lookups are
 * tested on records added by hand, so keys and indices can be chosen freely.
 */
#include "ui/hud/ui_character_info_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/game_data/lang_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ui/conversation_writer.h"
#include "resources/text/global_text_names.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/dialogs/conversation_records.h"
#include "ui/widgets/record_test_support.h"

namespace {

class CharacterInfoTable : public ::testing::Test {
 protected:
  void SetUp() override {
    lang_writer w;
    w.set_text(5, "Hound of the docks");
    // The buffer is a member so that the bytes the table is built from last as long as the test.
    lang_bytes = std::make_unique<fixture_buffer>(w.finish());
    texts = localized_string_table_fixup(lang_bytes->data(), lang_bytes->size());
    ASSERT_NE(texts, nullptr);
    global_text_table_set(texts);
  }
  // The fixture, and its buffer with it, is destroyed after this, so the global pointer must not
  // keep pointing at the table.
  void TearDown() override { global_text_table_set(nullptr); }

  std::unique_ptr<fixture_buffer> lang_bytes;
  localized_string_table* texts = nullptr;
};

TEST_F(CharacterInfoTable, KeysValuesAndUpperCasedDisplayTexts) {
  // Each row gives the first and second strings, values A, B and C, then the third and fourth
  // strings.
  const std::vector<char_info_entry_desc> entries = {
      {"hound", "thug", 0.25f, 0.5f, 3, global_text_name(5), "_a"},
      {"nobody", "thug", 1.0f, 2.0f, 4, "no_such_text_name", "_b"},
      {"plain", "boss", 0.0f, 0.0f, 6, "", ""},
  };
  loaded_record<ui_character_info_list> rec(char_info_writer(entries), character_info_list_resource_type);
  ASSERT_NE(rec.root, nullptr);
  ui_character_info_table table;
  table.load_list(*rec.root);
  ASSERT_EQ(table.size(), 3u);

  // "thug" and "_a" join to "thug_a"; "boss" joins with an empty fourth string and stays "boss".
  const ui_character_info* a = table.find(compute_string_hash("thug_a"));
  ASSERT_NE(a, nullptr) << "the key hashes the second and fourth strings joined";
  EXPECT_FLOAT_EQ(a->value_a, 0.25f);
  EXPECT_FLOAT_EQ(a->value_b, 0.5f);
  EXPECT_EQ(a->value_c, 3u);
  EXPECT_EQ(a->index, 0);
  EXPECT_STREQ(a->name.c_str(), "hound");
  EXPECT_STREQ(a->display_text.c_str(), "HOUND OF THE DOCKS");

  const ui_character_info* b = table.find(compute_string_hash("thug_b"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->index, 1);
  EXPECT_TRUE(b->display_text.empty()) << "a third string naming no global text";
  const ui_character_info* c = table.find(compute_string_hash("boss"));
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->display_text.empty());
  // Index 2 is the third list position, held by "boss".
  EXPECT_EQ(table.key_of_index(2), compute_string_hash("boss"));
}

TEST(CharacterInfoTableLookups, AKeyByIndexIsTheFirstInKeyOrderOrTheEmptyHash) {
  ui_character_info_table table;
  ui_character_info at_3;
  at_3.index = 3;
  // 900 goes in before 400, so the answer of 400 comes from key order and not from the order of
  // adding.
  table.add(900u, at_3);
  table.add(400u, at_3);
  ui_character_info at_1;
  at_1.index = 1;
  table.add(100u, at_1);
  EXPECT_EQ(table.find_key_by_index(3), 400u);
  EXPECT_EQ(table.find_key_by_index(1), 100u);
  EXPECT_EQ(table.find_key_by_index(2), compute_string_hash(""));
  // -1 is the index of a record that was never given one; no such record is in this table.
  EXPECT_EQ(table.find_key_by_index(-1), 0u);
}

TEST_F(CharacterInfoTable, EntriesJoiningToOneKeyLeaveTheLaterOne) {
  // "ab" + "c" and "a" + "bc" both spell "abc", so the second add overwrites the first record in
  // full, index included.
  const std::vector<char_info_entry_desc> entries = {
      {"first", "ab", 1.0f, 0.0f, 1, "", "c"},
      {"second", "a", 2.0f, 0.0f, 2, "", "bc"},
  };
  loaded_record<ui_character_info_list> rec(char_info_writer(entries), character_info_list_resource_type);
  ASSERT_NE(rec.root, nullptr);
  ui_character_info_table table;
  table.load_list(*rec.root);
  ASSERT_EQ(table.size(), 1u);
  const ui_character_info* r = table.find(ui_character_info_table::key_of("abc", ""));
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name.c_str(), "second");
  EXPECT_EQ(r->index, 1) << "the index keeps the later position";
}

TEST_F(CharacterInfoTable, LoadWithoutTheListKeepsTheTable) {
  ui_character_info_table table;
  table.add(7, ui_character_info{});
  // No list is loaded, so load returns before it clears, and the record under key 7 stays.
  table.load();
  EXPECT_EQ(table.size(), 1u);
}

TEST_F(CharacterInfoTable, LookupsAnswerTheRecordOrTheMissingValuesWithoutInserting) {
  const std::vector<char_info_entry_desc> entries = {
      {"hound", "thug", 0.25f, 0.5f, 3, global_text_name(5), "_a"},
      {"plain", "boss", 1.5f, -2.0f, 6, "", ""},
  };
  loaded_record<ui_character_info_list> rec(char_info_writer(entries), character_info_list_resource_type);
  ASSERT_NE(rec.root, nullptr);
  ui_character_info_table table;
  table.load_list(*rec.root);

  const uint32_t hound = compute_string_hash("thug_a");
  EXPECT_EQ(table.get_offset(hound), std::make_pair(0.25f, 0.5f));
  EXPECT_EQ(table.get_value(hound), 3);
  EXPECT_EQ(table.get_index(hound), 0);
  EXPECT_STREQ(table.get_display_name(hound).c_str(), "HOUND OF THE DOCKS");

  const uint32_t plain = compute_string_hash("boss");
  EXPECT_EQ(table.get_offset(plain), std::make_pair(1.5f, -2.0f));
  EXPECT_EQ(table.get_index(plain), 1);
  EXPECT_STREQ(table.get_display_name(plain).c_str(), "") << "no display text is not a missing record";

  const uint32_t none = compute_string_hash("nobody");
  EXPECT_EQ(table.get_offset(none), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(table.get_value(none), -1);
  EXPECT_EQ(table.get_index(none), -1);
  EXPECT_STREQ(table.get_display_name(none).c_str(), "NAME NOT FOUND");
  // The lookups use find and not operator[], which would insert a default record for the missing
  // key.
  EXPECT_EQ(table.size(), 2u) << "a lookup never adds a record";
}

}  // namespace
