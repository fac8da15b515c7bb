// The tentacle engines' record: copies and exchanges carry every field and
// leave the padding after the flags alone; a record swapped with itself
// keeps its values.

#include "ai/tentacle/engines/tentacle_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

tentacle_record filled(uint32_t seed) {
  tentacle_record r;
  std::memset(&r, 0xEE, sizeof r);  // the padding marked
  r.word = seed;
  for (int i = 0; i < 12; ++i) r.values[i] = static_cast<float>(seed) + 0.5f * static_cast<float>(i);
  r.flags[0] = static_cast<uint8_t>(seed);
  r.flags[1] = static_cast<uint8_t>(seed + 1);
  return r;
}

void expect_fields(const tentacle_record& r, uint32_t seed) {
  EXPECT_EQ(r.word, seed);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r.values[i], static_cast<float>(seed) + 0.5f * static_cast<float>(i)) << i;
  EXPECT_EQ(r.flags[0], static_cast<uint8_t>(seed));
  EXPECT_EQ(r.flags[1], static_cast<uint8_t>(seed + 1));
}

TEST(TentacleRecord, CopyAndSwapCarryEveryField) {
  struct row {
    const char* what;
    bool swap;
    bool self;
  } rows[] = {{"copy", false, false}, {"swap", true, false}, {"swap with itself", true, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    tentacle_record a = filled(7);
    tentacle_record b = filled(40);
    b.flags[1] = 0;  // a zero byte is copied like any other
    std::memset(reinterpret_cast<uint8_t*>(&b) + 54, 0x11, 2);
    if (!r.swap) {
      tentacle_record_copy(b, a);
      expect_fields(b, 7);
      EXPECT_EQ(reinterpret_cast<uint8_t*>(&b)[54], 0x11) << "the padding is not written";
      continue;
    }
    if (r.self) {
      tentacle_record_swap(a, a);
      expect_fields(a, 7);
      continue;
    }
    tentacle_record_swap(a, b);
    expect_fields(b, 7);
    EXPECT_EQ(a.word, 40u);
    EXPECT_EQ(a.values[11], 45.5f);
    EXPECT_EQ(a.flags[0], 40u);
    EXPECT_EQ(a.flags[1], 0u);
  }
}

}  // namespace
