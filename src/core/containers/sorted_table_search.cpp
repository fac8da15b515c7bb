/*
 * Narrows a half-open range by halves until the comparator reports a match or the range is empty,
 * when both bounds meet at the insertion point.
 */
#include "core/containers/sorted_table_search.h"

bool sorted_table_search(const void* key, const uint32_t* table, uint32_t low, uint32_t high, uint32_t* index,
                         sorted_table_compare compare) {
  while (low < high) {
    // Halving the sum would overflow for ranges near the top of 32 bits.
    const uint32_t mid = low + (high - low) / 2;
    const int32_t c = compare(key, &table[mid]);
    if (c < 0) {
      high = mid;
    } else if (c > 0) {
      low = mid + 1;
    } else {
      if (index != nullptr) *index = mid;
      return true;
    }
  }
  if (index != nullptr) *index = high;
  return false;
}

// Compares rather than subtracts: 1 minus 0xFFFFFFFF wraps to 2, which would sort the smaller key
// last.
int32_t u32_key_compare(const void* key, const void* element) {
  const uint32_t a = *static_cast<const uint32_t*>(key);
  const uint32_t b = *static_cast<const uint32_t*>(element);
  return a > b ? 1 : (a < b ? -1 : 0);
}
