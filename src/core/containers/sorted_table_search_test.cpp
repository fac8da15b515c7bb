/*
 * Runs the search over one sorted table with hits, misses and narrowed ranges, then checks the
 * comparator by itself. Values above 0x7FFFFFFF are included because a signed comparison would put
 * them before the small ones.
 */
#include "core/containers/sorted_table_search.h"

#include <gtest/gtest.h>

namespace {

TEST(sorted_table_search, finds_a_key_or_writes_its_insertion_point) {
  const uint32_t table[] = {2, 5, 9, 9, 14, 0x80000000u, 0xFFFFFFF0u};
  struct row {
    uint32_t key, low, high;
    bool found;
    uint32_t index;
  };
  const row rows[] = {
      {5, 0, 7, true, 1},
      {14, 0, 7, true, 4},
      {0xFFFFFFF0u, 0, 7, true, 6},   // compared unsigned
      {0x80000000u, 0, 7, true, 5},
      {1, 0, 7, false, 0},            // below every element
      {0xFFFFFFFFu, 0, 7, false, 7},  // above every element: the table's end
      {10, 0, 7, false, 4},
      {5, 2, 5, false, 2},            // only within [low, high)
      {9, 3, 3, false, 3},            // an empty range writes high at once
  };
  for (const row& r : rows) {
    // A start value outside the expected 0 to 7 shows whether a miss really wrote its index.
    uint32_t index = 0xDEAD;
    EXPECT_EQ(sorted_table_search(&r.key, table, r.low, r.high, &index, u32_key_compare), r.found) << r.key;
    // Equal elements, such as the two 9s, make more than one index right for a hit, so the element
    // is compared; a miss has a single right index.
    if (r.found) EXPECT_EQ(table[index], r.key) << r.key;
    else EXPECT_EQ(index, r.index) << r.key;
  }
  const uint32_t key = 9;
  EXPECT_TRUE(sorted_table_search(&key, table, 0, 7, nullptr, u32_key_compare));
}

TEST(sorted_table_search, the_comparator_orders_unsigned_keys) {
  const uint32_t a = 1, b = 0xFFFFFFFFu;
  EXPECT_EQ(u32_key_compare(&a, &b), -1);
  EXPECT_EQ(u32_key_compare(&b, &a), 1);
  EXPECT_EQ(u32_key_compare(&a, &a), 0);
}

}  // namespace
