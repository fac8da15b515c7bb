/*
 * Checks that the lookup follows a table of pointers to two-word entries and reads the second
 * word, and that index -1 gives 0 even with a null table.
 */
#include "core/math/records/small_records.h"

#include <gtest/gtest.h>

namespace {

TEST(SmallRecords, IndexedEntrySecondWord) {
  const uint32_t first[2] = {7, 70};
  const uint32_t second[2] = {8, 80};
  const uint32_t* const entries[2] = {first, second};
  EXPECT_EQ(indexed_entry_second_word(entries, 1), 80u);
  EXPECT_EQ(indexed_entry_second_word(entries, 0), 70u);
  EXPECT_EQ(indexed_entry_second_word(entries, -1), 0u);
  EXPECT_EQ(indexed_entry_second_word(nullptr, -1), 0u);
}

}  // namespace
