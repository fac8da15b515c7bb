#include "resources/mash/mash_array_fixup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fixtures/packs/byte_writer.h"
#include "resources/mash/mash_info.h"

namespace {

struct row {
  bool wide;      // 32-byte elements (else 4-byte)
  uint32_t count;
  uint32_t start;  // cursor before the fix-up
  bool ok;
  uint32_t data_at;  // offset of the elements from the section base
  uint32_t cursor;   // after
};

TEST(mash_array_fixup, PlacesElementsAlignedInsideTheSection) {
  const row rows[] = {
      {true, 2, 4, true, 8, 72},     // aligned to 8, two 32-byte elements
      {true, 0, 4, true, 8, 8},      // no elements: no data, the cursor aligned
      {false, 3, 5, true, 6, 18},    // aligned to 2, three 4-byte elements
      {true, 3, 4, false, 0, 8},     // 8 + 96 passes the 96-byte section
      {false, 0x40000001u, 0, false, 0, 0},  // a count whose bytes overflow
  };
  for (const row& r : rows) {
    fixture_buffer bytes(std::vector<uint8_t>(96 + 16, 0), 16);
    mash_info info(2, &bytes[0], 96, false);
    info.set_section(0, &bytes[0], 96);
    info.cursor[0] = r.start;
    mash_array_header header{};
    header.count = r.count;
    header.count_copy = 77;
    const bool ok = r.wide ? mash_array_fixup_32(&header, &info, 0) : mash_array_fixup_4(&header, &info, 0);
    EXPECT_EQ(ok, r.ok) << r.count;
    EXPECT_EQ(header.count_copy, r.count);
    if (!r.ok) {
      EXPECT_FALSE(info.ok());
      EXPECT_EQ(info.cursor[0], r.cursor) << "the cursor stays inside the section";
      continue;
    }
    EXPECT_EQ(info.cursor[0], r.cursor) << r.count;
    EXPECT_EQ(header.data, r.count ? &bytes[r.data_at] : nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&header) + header.self_offset, &bytes[r.data_at]);
  }
}

}  // namespace
