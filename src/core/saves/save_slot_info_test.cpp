/*
 * Checks that slot records start empty and that their texts are deep copies which survive changes
 * to the source, list growth and self-assignment.
 */
#include "core/saves/save_slot_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SaveSlotInfo, ADefaultRecordIsEmptyWithEmptyNames) {
  save_slot_info info;
  EXPECT_EQ(info.state, save_slot_empty);
  EXPECT_STREQ(info.name.c_str(), "");
  EXPECT_EQ(std::u16string(info.display_name.c_str()), u"");
  EXPECT_EQ(info.time_stamp.year, 0);
  for (uint8_t b : info.spare) EXPECT_EQ(b, 0);
}

TEST(SaveSlotInfo, CopiesOwnTheirTexts) {
  save_slot_info a;
  a.name.assign("S");
  a.display_name.assign(u"Slot 2");
  a.state = save_slot_used;
  a.time_stamp.minute = 41;
  save_slot_info b = a;
  // Both names of the source change after the copy; a shared pointer would show up in b.
  a.name.assign("changed");
  a.display_name.assign(nullptr);
  EXPECT_STREQ(b.name.c_str(), "S");
  EXPECT_EQ(std::u16string(b.display_name.c_str()), u"Slot 2");
  EXPECT_EQ(b.state, save_slot_used);
  EXPECT_EQ(b.time_stamp.minute, 41);
  EXPECT_TRUE(a.display_name.empty());

  std::vector<save_slot_info> list(2);
  list[0] = b;
  // Growing from 2 to 9 may relocate the records, and a block freed twice or lost would surface
  // here.
  list.resize(9);  // moves and copies as the list grows
  EXPECT_STREQ(list[0].name.c_str(), "S");
  b = b;  // self-assignment keeps the text
  EXPECT_STREQ(b.name.c_str(), "S");
}

TEST(SaveSlotInfo, AssigningItsOwnTextKeepsIt) {
  owned_text<char> t;
  t.assign("abc");
  // The argument points into the very block that assign replaces.
  t.assign(t.c_str());
  EXPECT_STREQ(t.c_str(), "abc");
}

}  // namespace
