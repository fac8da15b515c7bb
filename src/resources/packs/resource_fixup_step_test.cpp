/*
 * Runs the step on zero-filled sections and compares block addresses, patched words and the cursor
 * with values worked out by hand. The section struct pairs the bytes with a mash_info over them,
 * and unnamed() builds records whose empty-string hash skips the entry work, so no test needs a
 * loaded resource.
 */
#include "resources/packs/resource_fixup_step.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/mash/mash_info.h"

namespace {

uint32_t address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

struct section {
  // Declared before info, whose constructor takes the address of these bytes.
  fixture_buffer bytes;
  mash_info info;
  explicit section(uint32_t size) : bytes(std::vector<uint8_t>(size, 0), 128), info(2, &bytes[0], size, false) {
    info.set_section(0, &bytes[0], size);
    // Starting off a boundary makes the first block move up to 128.
    info.cursor[0] = 4;
  }
  uint32_t word(uint32_t at) {
    uint32_t w;
    std::memcpy(&w, &bytes[at], 4);
    return w;
  }
};

resource_fixup_record unnamed(uint32_t data_size) {
  resource_fixup_record r{};
  r.has_blocks = 1;
  r.base = 0x10;
  r.data_size = data_size;
  r.name_hash = compute_string_hash("");
  return r;
}

// The data ends at 328, so the 64-byte block starts at 384; that one ends at 448, so the 56-byte
// block starts at 512.
TEST(resource_fixup_step, BlocksFollowEachOtherOn128ByteBoundaries) {
  section s(1024);
  s.bytes[384 + 48] = 5;  // word 12 of the 64-byte block-to-be
  resource_fixup_record r = unnamed(200);
  ASSERT_TRUE(resource_fixup_step(&r, &s.info, 0));
  const uint32_t data = address(&s.bytes[128]);
  EXPECT_EQ(r.data_block, data);
  EXPECT_EQ(r.base, 0x10 + data);
  EXPECT_EQ(r.block_64, address(&s.bytes[384]));  // 128 + 200 rounded up
  EXPECT_EQ(r.block_56, address(&s.bytes[512]));
  EXPECT_EQ(s.word(384 + 48), data + 5);
  EXPECT_EQ(s.word(384 + 52), data + 5);
  EXPECT_EQ(s.word(384 + 56), data);
  EXPECT_EQ(s.info.cursor[0], 512u + 56u);
}

TEST(resource_fixup_step, RecordsWithoutBlocksAndBlocksPastTheSection) {
  section s(1024);
  resource_fixup_record none = unnamed(200);
  none.has_blocks = 0;
  // Non-zero values show that the step itself clears both fields.
  none.block_64 = none.block_56 = 99;
  ASSERT_TRUE(resource_fixup_step(&none, &s.info, 0));
  EXPECT_EQ(none.block_64, 0u);
  EXPECT_EQ(none.block_56, 0u);
  EXPECT_EQ(s.info.cursor[0], 4u);

  section small(512);  // the 56-byte block would start at 512
  resource_fixup_record r = unnamed(200);
  EXPECT_FALSE(resource_fixup_step(&r, &small.info, 0));
  EXPECT_FALSE(small.info.ok());
  EXPECT_LE(small.info.cursor[0], 512u);
  EXPECT_EQ(r.base, 0x10u);  // nothing written

  // All three blocks fit here, at 128, 256 and 384, so the failure can come from the entry range
  // alone.
  section big(2048);
  resource_fixup_record named = unnamed(64);
  named.name_hash = compute_string_hash("somewhere");
  named.entry_offset = 16;
  named.entry_count = 2;  // 16 + 64 passes the 64-byte data block
  EXPECT_FALSE(resource_fixup_step(&named, &big.info, 0));
  EXPECT_FALSE(big.info.ok());
}

}  // namespace
