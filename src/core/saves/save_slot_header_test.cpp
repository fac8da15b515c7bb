/*
 * Checks the header functions without any file: the slot number kept on making, the fields filled
 * by stamping, the search for unended texts, and storing by slot. Records are compared both by
 * field and as raw bytes, because their layout is also the saved form.
 */
#include "core/saves/save_slot_header.h"

#include <gtest/gtest.h>

#include <string>

#include <cstring>

namespace {

TEST(SaveSlotHeader, AHeaderFromScratchKeepsItsSlotModulo100) {
  struct {
    int32_t slot;
    uint32_t kept;
  } cases[] = {{-1, 95}, {0, 0}, {3, 3}, {123, 23}};
  // The case 123 keeps 23, which shows that the hundreds are dropped rather than the slot refused.
  for (const auto& c : cases) {
    save_slot_header h = save_slot_header_make(c.slot);
    EXPECT_EQ(h.slot, c.kept) << c.slot;
    EXPECT_EQ(h.time_text[0], 0);
    EXPECT_EQ(h.name[0], 0);
    EXPECT_EQ(h.title[0], 0);
    EXPECT_EQ(h.valid, 0u);
    EXPECT_TRUE(save_slot_header_texts_ended(h));
  }
}

TEST(SaveSlotHeader, StampingWritesTheTimeOfDayTheTimerTheScriptSizeAndValid) {
  save_slot_header h = save_slot_header_make(2);
  calendar_time now;
  now.hour = 7;
  now.minute = 5;
  now.second = 9;
  now.day = 14;
  now.month = 10;
  now.year = 123;
  // The 3725 seconds of play are 1:02:05, so the timer cannot be mixed up with the time of day,
  // 07:05:09.
  save_slot_header_stamp(&h, now, 3725, 640);
  EXPECT_STREQ(h.time_text, "07:05:09");
  EXPECT_EQ(h.time_stamp.day, 14);
  EXPECT_EQ(h.time_stamp.year, 123);
  EXPECT_EQ(h.real_world_timer, 3725);
  EXPECT_EQ(h.script_data_size, 640u);
  EXPECT_EQ(h.valid, 1u);
  EXPECT_EQ(h.slot, 2u);
  // Byte 4 of the record starts the text, as the file holds it.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&h);
  // Nine bytes are compared so that the ending zero is covered too.
  EXPECT_EQ(std::memcmp(bytes + 4, "07:05:09", 9), 0);
}

TEST(SaveSlotHeader, AHeaderWhoseTextsDoNotEndIsNoticed) {
  save_slot_header h = save_slot_header_make(0);
  std::memset(h.name, 'x', sizeof h.name);
  EXPECT_FALSE(save_slot_header_texts_ended(h));
  // A fresh header before each case leaves just one text without its zero, so each of the three
  // searches is tested alone.
  h = save_slot_header_make(0);
  std::memset(h.time_text, '1', sizeof h.time_text);
  EXPECT_FALSE(save_slot_header_texts_ended(h));
  h = save_slot_header_make(0);
  for (char16_t& c : h.title) c = u'a';
  EXPECT_FALSE(save_slot_header_texts_ended(h));
}

TEST(SaveSlotHeader, HeadersAreStoredByTheirOwnSlotNumberWithinTheFour) {
  save_slot_header headers[save_header_slot_count];
  for (uint32_t i = 0; i < save_header_slot_count; ++i) headers[i] = save_slot_header_make(static_cast<int32_t>(i));
  save_slot_header h = save_slot_header_make(105);  // kept modulo 100: slot 5
  EXPECT_EQ(h.slot, 5u);
  save_slot_header_fill_test(&h);
  EXPECT_STREQ(h.time_text, "21:38:50");
  EXPECT_STREQ(h.name, "qn3_save_data");
  EXPECT_EQ(std::u16string(h.title), u"TESTGARBAGE");
  // Entry 3 is the last one; had slot 5 been clamped to the array, this entry would have changed.
  const save_slot_header before = headers[3];
  EXPECT_EQ(save_headers_store(headers, h), nullptr);  // slot 5: nothing stored
  EXPECT_EQ(std::memcmp(&headers[3], &before, sizeof before), 0);
  h.slot = 2;
  EXPECT_EQ(save_headers_store(headers, h), &headers[2]);
  EXPECT_STREQ(headers[2].name, "qn3_save_data");
  EXPECT_EQ(save_headers_get(headers, 3), &headers[3]);
  EXPECT_EQ(save_headers_get(headers, 4), nullptr);
}

}  // namespace
