/*
 * Tests the fix-up of text tables, the lookups on them, and the search for named texts. Two images
 * laid out byte by byte pin down the format without relying on the table writer, and the writer's
 * output is then compared with one of them. Damaged copies of the same images must be refused. The
 * name tests check that the hashes are distinct and that the search finds every name and rejects
 * hashes between and beyond them.
 */
#include "resources/text/localized_string_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/game_data/lang_writer.h"
#include "resources/text/global_text_names.h"

namespace {

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Laid out by hand: header {0, 16, end of data, 0}, the table at 16 (owns
// byte 1), slots, records and characters; counts and lengths behind.
std::vector<uint8_t> hand_empty() {
  // The header takes 16 bytes and the table 32, so the data ends at 48. The text count of 0
  // follows as the only prefix word, which makes 52 bytes.
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(48);
  b.u32(0);
  for (int i = 0; i < 32; ++i) b.u8(0xEE);  // words 0-4 are overwritten on load
  // The list starts at 20, four bytes into the table, and its owns byte follows four words: 20 +
  // 16 = 36. The carried bytes start at 16 + 24 = 40.
  b.patch_u8(36, 1);
  b.patch(40, "carried!", 8);
  b.u32(0);
  return b.bytes;
}

// One text: slot at 48, record at 52 and characters at 64, with the terminator at 67, so the data
// ends at 68. The count lies at 68 and the length at 72. The damage cases below patch these
// offsets.
std::vector<uint8_t> hand_abc() {
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(68);
  b.u32(0);
  b.zeros(32);
  b.patch_u8(36, 1);
  b.u32(0xDDDDDDDD);    // slot, replaced by the record's address
  b.zeros(12);          // record at 52
  b.raw("abc", 4);      // characters at 64
  b.u32(1);
  b.u32(3);
  return b.bytes;
}

TEST(LocalizedStringTable, EmptyTableHasNullArrayAndExtent28) {
  fixture_buffer buf(hand_empty());
  ASSERT_EQ(buf.size(), 52u);
  localized_string_table* t = localized_string_table_fixup(buf.data(), buf.size());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(addr(t), addr(buf.data() + 16));
  EXPECT_EQ(t->name_hash, 0u);
  // The extent runs from the list at 20 to the end of data at 48, which is 28 bytes.
  EXPECT_EQ(t->texts.in_place_extent, 28u);
  EXPECT_EQ(t->texts.count, 0u);
  EXPECT_EQ(t->texts.data, nullptr);
  EXPECT_EQ(t->texts.capacity, 0u);
  EXPECT_EQ(t->texts.owns_elements, 1);
  EXPECT_EQ(std::memcmp(t->carried, "carried!", 8), 0);
  EXPECT_EQ(buf[12], 1);  // loaded flag
  EXPECT_STREQ(t->get_string_by_index(0), "");
  EXPECT_STREQ(t->get_string_by_id(0), "");
  t->release_members();
}

TEST(LocalizedStringTable, ThreeCharacterTextLiesRightAfterItsRecord) {
  fixture_buffer buf(hand_abc());
  // Taken before the fix-up, which is what counts the text as a live string.
  uint32_t live = mString::live_count();
  localized_string_table* t = localized_string_table_fixup(buf.data(), buf.size());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(mString::live_count(), live + 1);
  EXPECT_EQ(t->size(), 1u);
  EXPECT_EQ(t->texts.capacity, 1u);
  // From the list at 20 to the end of data at 68, so 48 bytes: 20 more than the empty table, for
  // the slot, the record and the characters.
  EXPECT_EQ(t->texts.in_place_extent, 48u);
  EXPECT_EQ(addr(t->texts.data), addr(buf.data() + 48));
  EXPECT_EQ(addr(t->texts.data[0]), addr(buf.data() + 52));
  EXPECT_EQ(t->texts.data[0]->length(), 3);
  EXPECT_EQ(addr(t->texts.data[0]->c_str()), addr(buf.data() + 64));
  EXPECT_TRUE(t->texts.data[0]->is_mashed());
  EXPECT_STREQ(t->get_string_by_index(0), "abc");

  t->release_members();
  // The list owns its text, so clearing it destroys the string and the live count falls back.
  EXPECT_EQ(mString::live_count(), live);
  EXPECT_EQ(t->texts.count, 0u);
  EXPECT_EQ(t->texts.data, nullptr);
  EXPECT_EQ(t->texts.in_place_extent, 0u);
}

TEST(LocalizedStringTable, WriterTableMatchesHandLaidReading) {
  lang_writer w;
  w.set_text(0, "abc");
  fixture_buffer a(w.finish());
  fixture_buffer b(hand_abc());
  localized_string_table* ta = localized_string_table_fixup(a.data(), a.size());
  localized_string_table* tb = localized_string_table_fixup(b.data(), b.size());
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  // Equal extents mean that the writer lays out slot, record and characters in the same space as
  // the image made by hand.
  EXPECT_EQ(ta->texts.in_place_extent, tb->texts.in_place_extent);
  EXPECT_STREQ(ta->get_string_by_index(0), tb->get_string_by_index(0));
  ta->release_members();
  tb->release_members();
}

TEST(LocalizedStringTable, LookupsByIndexAndIdAndPastTheEnd) {
  lang_writer w;
  w.set_text(0, "first");
  w.set_text(601, "message box title");
  w.set_text(global_text_count - 1, "last named");
  w.set_id_text(0, "id zero");
  w.set_id_text(5, "id five");
  fixture_buffer buf(w.finish());
  localized_string_table* t = localized_string_table_fixup(buf.data(), buf.size());
  ASSERT_NE(t, nullptr);
  // The highest id is 5, at position global_text_count + 5, so the table has global_text_count + 6
  // entries. The unset ones between must read as empty.
  ASSERT_EQ(t->size(), static_cast<uint32_t>(global_text_count + 6));

  struct {
    int32_t index;
    const char* text;
  } by_index[] = {{0, "first"},  {1, ""}, {601, "message box title"}, {global_text_count - 1, "last named"},
                  {global_text_count, "id zero"}, {global_text_count + 6, ""}, {-1, ""}, {INT32_MAX, ""}};
  for (const auto& c : by_index) EXPECT_STREQ(t->get_string_by_index(c.index), c.text) << c.index;

  struct {
    int32_t id;
    const char* text;
  } by_id[] = {{0, "id zero"}, {4, ""}, {5, "id five"}, {6, ""}, {1000, ""}, {-1, ""}, {INT32_MAX, ""}};
  // Id 6 is the first past the table. INT32_MAX would overflow when global_text_count is added, so
  // it must be turned away before the sum.
  for (const auto& c : by_id) EXPECT_STREQ(t->get_string_by_id(c.id), c.text) << c.id;
  t->release_members();
}

TEST(LocalizedStringTable, TableThatDoesNotOwnItsTextsLeavesThemOnRelease) {
  lang_writer w;
  w.set_texts({"one", "two"});
  w.owns_elements = 0;
  fixture_buffer buf(w.finish());
  localized_string_table* t = localized_string_table_fixup(buf.data(), buf.size());
  ASSERT_NE(t, nullptr);
  // Kept before the release, because clearing the list drops the array through which the text is
  // reached.
  mString* first = t->texts.data[0];
  t->release_members();
  EXPECT_EQ(t->texts.count, 0u);
  EXPECT_STREQ(first->c_str(), "one");  // untouched in the block
}

TEST(LocalizedStringTable, BadImagesAreReportedAndRefused) {
  debug_capture capture;
  {
    // The prefix stream stops before the text's length.
    std::vector<uint8_t> bytes = hand_abc();
    // Removes the last word, the length 3 at offset 72, and leaves the count of 1 in place.
    bytes.resize(bytes.size() - 4);
    fixture_buffer buf(bytes);
    EXPECT_EQ(localized_string_table_fixup(buf.data(), buf.size()), nullptr);
  }
  {
    // More texts counted than the data stream holds slots for.
    std::vector<uint8_t> bytes = hand_abc();
    // The two bytes turn the count from 1 into 65535, while the data stream has room for one slot,
    // one record and four characters.
    bytes[68] = 0xFF;
    bytes[69] = 0xFF;
    fixture_buffer buf(bytes);
    EXPECT_EQ(localized_string_table_fixup(buf.data(), buf.size()), nullptr);
  }
  {
    // The header's end of data lies past the block.
    std::vector<uint8_t> bytes = hand_empty();
    // The block is 52 bytes long, so an end of data at 200 can't be inside it.
    bytes[8] = 200;
    fixture_buffer buf(bytes);
    EXPECT_EQ(localized_string_table_fixup(buf.data(), buf.size()), nullptr);
  }
  {
    // A text whose characters run past the data stream.
    std::vector<uint8_t> bytes = hand_abc();
    // The length becomes 9, but the characters start at 64 and the data ends at 68.
    bytes[72] = 9;
    fixture_buffer buf(bytes);
    EXPECT_EQ(localized_string_table_fixup(buf.data(), buf.size()), nullptr);
  }
  EXPECT_TRUE(capture.contains("localized_string_table: bad text table"));
}

TEST(GlobalTextNames, TableHolds3526DistinctNames) {
  std::set<uint32_t> hashes;
  std::set<std::string> names;
  for (int32_t i = 0; i < global_text_count; ++i) {
    ASSERT_NE(global_text_name(i), nullptr);
    names.insert(global_text_name(i));
    hashes.insert(global_text_name_hashes()[i]);
    // The hashes made at compile time must equal those of the run-time function, since a lookup by
    // name hashes its argument with the latter.
    EXPECT_EQ(global_text_name_hashes()[i], compute_string_hash(global_text_name(i))) << i;
  }
  EXPECT_EQ(global_text_count, 3526);
  EXPECT_EQ(names.size(), 3526u);
  // The search by hash gives one position, so two names with the same hash would leave one of them
  // impossible to find.
  EXPECT_EQ(hashes.size(), 3526u);
  EXPECT_EQ(hashes.count(0u), 0u);  // no name hashes to the empty name
  EXPECT_EQ(global_text_name(-1), nullptr);
  EXPECT_EQ(global_text_name(global_text_count), nullptr);
}

// Each position must come back through both overloads, by name and by hash.
TEST(GlobalTextNames, EveryNameFindsItsPosition) {
  for (int32_t i = 0; i < global_text_count; ++i) {
    ASSERT_EQ(find_global_text_index(global_text_name(i)), i);
    ASSERT_EQ(find_global_text_index(global_text_name_hashes()[i]), i);
  }
}

TEST(GlobalTextNames, UnknownAndEmptyNamesFindNothing) {
  uint32_t lowest = UINT32_MAX, highest = 0;
  // A std::set iterates in ascending order, which the walk over neighbouring hashes below relies
  // on.
  std::set<uint32_t> all(global_text_name_hashes(), global_text_name_hashes() + global_text_count);
  for (uint32_t h : all) {
    lowest = std::min(lowest, h);
    highest = std::max(highest, h);
  }
  EXPECT_EQ(find_global_text_index(""), -1);
  EXPECT_EQ(find_global_text_index(static_cast<const char*>(nullptr)), -1);
  EXPECT_EQ(find_global_text_index("no_such_text_name"), -1);
  // Guards the addition: UINT32_MAX + 1 would wrap to 0 and no longer test a value above the
  // largest hash.
  if (highest != UINT32_MAX) {
    EXPECT_EQ(find_global_text_index(highest + 1), -1);
  }
  EXPECT_EQ(find_global_text_index(UINT32_MAX), all.count(UINT32_MAX) ? 0 : -1);
  if (lowest != 0) {
    // A value below the smallest hash drives the search to the left end, where its upper bound can
    // fall below 0.
    EXPECT_EQ(find_global_text_index(lowest - 1), -1);
  }
  // Gaps between neighbouring hashes.
  uint32_t prev = 0;
  bool first = true;
  for (uint32_t h : all) {
    // A difference above 1 means that prev + 1 lies strictly between two neighbours and so belongs
    // to no name.
    if (!first && h - prev > 1) {
      ASSERT_EQ(find_global_text_index(prev + 1), -1);
    }
    prev = h;
    first = false;
  }
  // Names differ from table names only in case: the hash folds case, so they match.
  EXPECT_EQ(find_global_text_index("GLOBAL_TEXT_0258"), 258);
}

// The sorted order of the names is built by the first lookup of a process:
// a fresh process's first lookups find the smallest and the largest hash
// (the two ends of the order) and nothing past the largest.
TEST(GlobalTextNamesDeathTest, TheFirstLookupOfAProcessBuildsTheOrder) {
  // The threadsafe style runs the test binary again for the child, so an order built by earlier
  // tests in this process is not inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const uint32_t* h = global_text_name_hashes();
        int32_t lowest = 0;
        int32_t highest = 0;
        for (int32_t i = 1; i < global_text_count; ++i) {
          // The ends are found by a plain scan of the unsorted hashes, so the expected positions
          // don't depend on the sorted order under test.
          if (h[i] < h[lowest]) lowest = i;
          if (h[i] > h[highest]) highest = i;
        }
        const bool found = find_global_text_index(h[highest]) == highest && find_global_text_index(h[lowest]) == lowest;
        const bool past = h[highest] == UINT32_MAX || find_global_text_index(h[highest] + 1) == -1;
        std::exit(found && past ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
