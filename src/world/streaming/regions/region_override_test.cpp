#include "world/streaming/regions/region_override.h"

#include <gtest/gtest.h>

TEST(region_override, TheTableTakesOverFromTheSourceValue) {
  const uint32_t table[4] = {0, 7, 0, 9};
  struct row {
    uint32_t value, index;
    bool with_table;
    uint32_t expected;
  };
  const row rows[] = {
      {5, 1, false, 5},  // no table: the source value, whatever the index
      {0, 3, false, 0},
      {5, 1, true, 7},   // the table entry at the index, not the value
      {5, 2, true, 0},   // a zero entry hides a non-zero value
      {0, 3, true, 9},
  };
  for (const row& r : rows) {
    const region_override_source source{r.value, r.index};
    const region_stream_record record{&source, r.with_table ? table : nullptr};
    EXPECT_EQ(region_override_value(record), r.expected) << r.value << " " << r.index << " " << r.with_table;
    EXPECT_EQ(region_override_present(record), r.expected != 0);
  }
}
