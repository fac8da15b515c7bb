/*
 * Loads conversation and character-info records from fixture bytes and checks their fields, their
 * text replacement and their string bookkeeping. Two byte images laid out by hand pin the format;
 * the writers are compared with them, and other tests then build their input with those writers. A
 * loaded_record holds the record for one scope, so live string counts taken before and after that
 * scope show whether everything was given back.
 */
#include "ui/dialogs/conversation_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/strings/mstring.h"
#include "fixtures/game_data/lang_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ui/conversation_writer.h"
#include "ui/dialogs/dialog_test_support.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/packs/pack_format.h"
#include "resources/text/global_text_names.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"

namespace {

// Copies the bytes, so `at` needs no alignment; the caller has already sized the buffer to hold
// four bytes there.
void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void put_f32(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); }

// Owner 2, participants {7}, one condition {4, "q"}, one line {"A",
// "", "e", type 5, condition 0, "", level 0, speaker rule 9}.
conversation_desc_ui small_conversation() {
  conversation_desc_ui c;
  c.owner = 2;
  c.participants = {7};
  c.entries = {{4, "q"}};
  conversation_line_desc l;
  l.label = "A";
  l.event = "e";
  l.type = 5;
  l.speaker_rule = 9;
  c.lines = {l};
  return c;
}

// The same by hand: the record at 16 (owned bytes at 60 and 80); the word 7
// at 84; the entry's slot at 88, its 16 bytes at 92 and "q" at 108; the
// line's slot at 112, its 64 bytes at 116 and "A" at 180, "e" at 184; the
// prefix stream at 188: counts and lengths 1, 1, 1, 1, 1, 0, 1, 0.
std::vector<uint8_t> small_conversation_by_hand() {
  // The eight prefixes end the image: 188 + 8 * 4 = 220. The zero fill also supplies the string
  // terminators, the padding to four bytes and each field not set below.
  std::vector<uint8_t> b(220, 0);
  // The words at 4 and 8 hold the offsets of the record and of the prefix stream.
  put_u32(b, 4, 16);
  put_u32(b, 8, 188);
  put_u32(b, 16 + 4, 2);
  // entries starts at 16 + 28 = 44 and lines at 16 + 48 = 64, each with its owned byte 16 further
  // on. The one of participants, at 40, stays 0.
  b[60] = 1;
  b[80] = 1;
  put_u32(b, 84, 7);
  put_u32(b, 92, 4);
  b[108] = 'q';
  put_u32(b, 116 + 36, 5);
  put_u32(b, 116 + 60, 9);
  b[180] = 'A';
  b[184] = 'e';
  // In reading order: the participant count, the entry count, the length of "q", the line count,
  // then the lengths of the line's four strings "A", "", "e" and "".
  const uint32_t c[] = {1, 1, 1, 1, 1, 0, 1, 0};
  for (size_t i = 0; i < 8; ++i) put_u32(b, 188 + 4 * i, c[i]);
  return b;
}

// One entry {"x", "", 1.5, -2, 0x30, "", "yz"}: the list at 16 (owned byte
// at 36), the slot at 40, the entry at 44, "x" at 104 and "yz" at 108; the
// prefix stream at 112: 1, 1, 0, 0, 2.
std::vector<uint8_t> small_char_info_by_hand() {
  // Five prefixes from 112 on: 112 + 5 * 4 = 132.
  std::vector<uint8_t> b(132, 0);
  put_u32(b, 4, 16);
  put_u32(b, 8, 112);
  b[36] = 1;
  put_f32(b, 44 + 24, 1.5f);
  put_f32(b, 44 + 28, -2.0f);
  put_u32(b, 44 + 32, 0x30);
  // The 60-byte entry ends at 44 + 60 = 104. "x" and its zero are padded to 108, and the two empty
  // strings take no bytes, so "yz" comes next.
  b[104] = 'x';
  b[108] = 'y';
  b[109] = 'z';
  const uint32_t c[] = {1, 1, 0, 0, 2};
  for (size_t i = 0; i < 5; ++i) put_u32(b, 112 + 4 * i, c[i]);
  return b;
}

class ConversationRecords : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so the global pointer is cleared while
  // lang_bytes still exists.
  void TearDown() override { global_text_table_set(nullptr); }
  // A string table whose named text at `index` is `text`, made current.
  void load_texts(int32_t index, const char* text) {
    lang_writer w;
    w.set_text(index, text);
    // Kept in the fixture, not in a local, because the table is made over these bytes and is used
    // after this function returns.
    lang_bytes = std::make_unique<fixture_buffer>(w.finish());
    table = localized_string_table_fixup(lang_bytes->data(), lang_bytes->size());
    // A failure leaves this function here, before a null table could be made current.
    ASSERT_NE(table, nullptr);
    global_text_table_set(table);
  }
  std::unique_ptr<fixture_buffer> lang_bytes;
  localized_string_table* table = nullptr;
};

// If a writer and the reader drifted from the format together, the loading tests built on that
// writer could still pass; the fixed bytes would not match.
TEST_F(ConversationRecords, WritersArePinnedByteForByte) {
  EXPECT_EQ(conversation_writer(small_conversation()), small_conversation_by_hand());
  EXPECT_EQ(char_info_writer({{"x", "", 1.5f, -2.0f, 0x30, "", "yz"}}), small_char_info_by_hand());
}

TEST_F(ConversationRecords, ConversationLoadsInPlaceAndReleasesItsStrings) {
  const uint32_t strings_before = mString::live_count();
  {
    loaded_record<conversation> rec(small_conversation_by_hand(), conversation_resource_type);
    conversation* c = rec.root;
    ASSERT_NE(c, nullptr);
    // post_unmash sets this word to 0, so a nonzero value must have been written after it.
    EXPECT_EQ(c->name_hash, 0x5150u);
    EXPECT_EQ(c->owner, 2u);
    ASSERT_EQ(c->participants.size(), 1u);
    EXPECT_EQ(c->participants[0], 7u);
    ASSERT_EQ(c->entries.size(), 1u);
    EXPECT_EQ(c->entries[0]->condition_kind, 4u);
    EXPECT_STREQ(c->entries[0]->parameter.c_str(), "q");
    ASSERT_EQ(c->line_count(), 1u);
    const ConversationLine* l = c->line(0);
    // This test loads no string table, and without a current one resolve_global_text returns
    // before any lookup.
    EXPECT_STREQ(l->reply_label.c_str(), "A") << "no global text of that name: kept as loaded";
    EXPECT_TRUE(l->text.empty());
    EXPECT_STREQ(l->event_name.c_str(), "e");
    EXPECT_EQ(l->type, 5u);
    EXPECT_EQ(l->speaker_rule, 9u);
    // An index equal to the count gives null instead of reading past the slots.
    EXPECT_EQ(c->line(1), nullptr);
    // One string in the entry and four in the line, the two empty ones included.
    EXPECT_EQ(mString::live_count(), strings_before + 5);
  }
  EXPECT_EQ(mString::live_count(), strings_before);
}

TEST_F(ConversationRecords, LineTextsNamingGlobalTextsTakeTheLoadedTexts) {
  const int32_t index = 12;
  load_texts(index, "Well met, stranger.");
  conversation_desc_ui d;
  conversation_line_desc l;
  // One valid name goes into three fields, so any difference between them afterwards comes from
  // the field and not from the name.
  l.label = global_text_name(index);
  // With a table loaded, this takes the other way out: the lookup gives a negative index and the
  // string is left alone.
  l.text = "NOT_A_GLOBAL_TEXT_NAME";
  l.event = global_text_name(index);
  l.condition_parameter = global_text_name(index);
  d.lines = {l};
  // Taken after the table and the description are built, so strings they may hold are already in
  // the baseline.
  const uint32_t strings_before = mString::live_count();
  {
    loaded_record<conversation> rec(conversation_writer(d), conversation_resource_type);
    ASSERT_NE(rec.root, nullptr);
    const ConversationLine* line = rec.root->line(0);
    EXPECT_STREQ(line->reply_label.c_str(), "Well met, stranger.");
    EXPECT_FALSE(line->reply_label.is_mashed()) << "the text is the line's own copy";
    EXPECT_STREQ(line->text.c_str(), "NOT_A_GLOBAL_TEXT_NAME");
    EXPECT_STREQ(line->event_name.c_str(), global_text_name(index)) << "only the two texts are resolved";
    EXPECT_STREQ(line->condition_parameter.c_str(), global_text_name(index));
  }
  EXPECT_EQ(mString::live_count(), strings_before) << "the resolved copy is freed with the record";
}

TEST_F(ConversationRecords, KitLoadsEveryLineInTreeOrder) {
  const conversation_desc_ui kit = conversation_kit();
  loaded_record<conversation> rec(conversation_writer(kit), conversation_resource_type);
  ASSERT_NE(rec.root, nullptr);
  ASSERT_EQ(rec.root->line_count(), 12u);
  // Compared index by index with the description, so a line that is lost, repeated or moved shows
  // up at its position.
  for (uint32_t i = 0; i < 12; ++i) {
    const ConversationLine* l = rec.root->line(static_cast<int32_t>(i));
    EXPECT_STREQ(l->reply_label.c_str(), kit.lines[i].label.c_str()) << i;
    EXPECT_EQ(l->type, kit.lines[i].type) << i;
    EXPECT_EQ(l->level, kit.lines[i].level) << i;
    EXPECT_EQ(l->condition_kind, kit.lines[i].condition_kind) << i;
  }
  EXPECT_EQ(rec.root->entries.size(), 3u);
  EXPECT_EQ(rec.root->participants.size(), 2u);
}

TEST_F(ConversationRecords, EmptyVectorsTakeOnlyTheirCount) {
  const std::vector<uint8_t> bytes = conversation_writer({});
  // The 68-byte record and three counts.
  EXPECT_EQ(bytes.size(), 16u + 68u + 12u);
  // Three zero counts, for participants, entries and lines, with no slots or elements behind them.
  loaded_record<conversation> rec(bytes, conversation_resource_type);
  ASSERT_NE(rec.root, nullptr);
  EXPECT_EQ(rec.root->line_count(), 0u);
  EXPECT_EQ(rec.root->entries.size(), 0u);
}

TEST_F(ConversationRecords, TruncatedConversationFailsCleanly) {
  std::vector<uint8_t> bytes = small_conversation_by_hand();
  // The cut falls inside the line's 64 bytes, which run from 116 to 180.
  bytes.resize(150);
  // The prefix stream has to start within the shortened buffer. Two zero prefixes fit at 140 and
  // 144; the third, the line count, would end at 152, past the 150 bytes there are.
  put_u32(bytes, 8, 140);
  loaded_record<conversation> rec(bytes, conversation_resource_type);
  EXPECT_EQ(rec.root, nullptr);
}

TEST_F(ConversationRecords, CharacterInfoListLoadsInPlace) {
  const uint32_t strings_before = mString::live_count();
  {
    loaded_record<ui_character_info_list> rec(small_char_info_by_hand(), character_info_list_resource_type);
    ASSERT_NE(rec.root, nullptr);
    ASSERT_EQ(rec.root->entries.size(), 1u);
    const CharacterInfoEntry* e = rec.root->entries[0];
    EXPECT_STREQ(e->first.c_str(), "x");
    EXPECT_TRUE(e->second.empty());
    EXPECT_FLOAT_EQ(e->value_a, 1.5f);
    EXPECT_FLOAT_EQ(e->value_b, -2.0f);
    EXPECT_EQ(e->value_c, 0x30u);
    EXPECT_STREQ(e->fourth.c_str(), "yz");
    // All four strings count, although second and third are empty.
    EXPECT_EQ(mString::live_count(), strings_before + 4);
  }
  EXPECT_EQ(mString::live_count(), strings_before);
}

}  // namespace
