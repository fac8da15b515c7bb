#include "core/math/records/small_records.h"

void float_pair_clear(float pair[2]) {
  pair[0] = 0.0f;
  pair[1] = 0.0f;
}

void range_record_init_4(float record[4]) {
  record[0] = 0.0f;
  record[1] = 1.0f;
  record[2] = 4.0f;
  record[3] = 0.0f;
}

void range_record_init_5(float record[5]) {
  record[0] = 0.0f;
  record[1] = 1.0f;
  record[2] = 6.2831855f;
  record[3] = 0.0f;
  record[4] = 0.0f;
}

uint32_t indexed_entry_second_word(const uint32_t* const* entries, int32_t index) {
  // Only -1 is ever passed for "none"; any other negative index would read
  // before the array, so it answers the same.
  if (index < 0) return 0;
  return entries[index][1];
}

void noop_twice() {}
