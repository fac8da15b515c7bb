#include "resources/mash/mash_ptr_vector.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A read that fails ends the array: the slots from it on are null whatever
// the loaded bytes held there, and the count is the elements read.
TEST(MashPtrSlots, AFailedReadClearsTheSlotsFromItOn) {
  struct row {
    uint32_t count, good;
  } rows[] = {{4, 4}, {4, 2}, {4, 0}, {1, 0}};
  for (const row& r : rows) {
    alignas(16) uint8_t m[32];
    std::memset(m, 0x55, sizeof m);
    mash_info info(2, m, sizeof m, false);
    int element = 0;
    uint32_t reads = 0;
    uint32_t count = r.count;
    int** slots = mash_ptr_slots_unmash<int>(info, 0, count, [&]() -> int* {
      return reads++ < r.good ? &element : nullptr;
    });
    ASSERT_EQ(slots, reinterpret_cast<int**>(m)) << "good " << r.good;
    EXPECT_EQ(count, r.good);
    for (uint32_t i = 0; i < r.count; ++i)
      EXPECT_EQ(slots[i], i < r.good ? &element : nullptr) << "slot " << i << " good " << r.good;
    EXPECT_EQ(m[4 * r.count], 0x55) << "nothing past the slots is written";
  }
}

}  // namespace
