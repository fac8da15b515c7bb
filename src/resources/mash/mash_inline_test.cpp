/*
 * Runs both forms over a small zeroed buffer split into two streams, with cursors set by hand. The
 * byte vector takes its count from stream 1 and its bytes from stream 0, while the records get
 * their count as an argument. Addresses are compared because the results must lie in the buffer
 * itself.
 */
#include "resources/mash/mash_inline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct record12 {
  uint32_t a, b, c;
  // Adding one, rather than setting a value, makes a skipped or repeated fix-up show.
  void unmash(mash_info&, void*, uint32_t) { c += 1; }
};

// A headerless image: stream 0 = `data`, stream 1 = `prefix`.
struct image {
  alignas(16) uint8_t bytes[64];
  mash_info info{2, bytes, sizeof(bytes), false};
  image() {
    std::memset(bytes, 0, sizeof(bytes));
    info.set_section(0, bytes, 40);
    info.set_section(1, bytes + 48, 16);
  }
};

TEST(MashInline, ByteVectorsLieUnalignedRightAtTheCursor) {
  image im;
  const uint32_t five = 5;
  std::memcpy(im.bytes + 48, &five, 4);
  for (int i = 0; i < 5; ++i) im.bytes[1 + i] = static_cast<uint8_t>(10 + i);
  im.info.cursor[0] = 1;  // not 4-aligned
  mash_byte_vector v{};
  v.unmash_count(im.info, nullptr, 0);
  v.unmash(im.info, nullptr, 0);
  ASSERT_TRUE(im.info.ok());
  EXPECT_EQ(v.count, 5u);
  EXPECT_EQ(v.capacity, 5u);
  EXPECT_EQ(v.data, im.bytes + 1);
  EXPECT_EQ(v.data[4], 14);
  EXPECT_EQ(im.info.cursor[0], 6u);
  EXPECT_TRUE(v.lies_in_place(v.data));
  v.in_place_extent = 0;  // the bytes are the image's: nothing to free
  v.data = nullptr;
  v.count = v.capacity = 0;

  image empty;
  mash_byte_vector none{};
  // The zeroed prefix stream gives a count of 0, so the data cursor must not move.
  none.unmash_count(empty.info, nullptr, 0);
  none.unmash(empty.info, nullptr, 0);
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(empty.info.cursor[0], 0u);
}

TEST(MashInline, RecordsAreAlignedAndEachFixedInPlace) {
  image im;
  // Offset 2 rounds up to 4, and two 12-byte records then end at 28.
  im.info.cursor[0] = 2;
  const uint32_t words[6] = {1, 2, 3, 4, 5, 6};
  std::memcpy(im.bytes + 4, words, sizeof(words));
  record12* r = mash_inline_records_unmash<record12>(2, im.info, nullptr, 0);
  ASSERT_EQ(reinterpret_cast<uint8_t*>(r), im.bytes + 4);
  EXPECT_EQ(r[0].c, 4u);
  EXPECT_EQ(r[1].c, 7u);
  // From 28, only 12 of the stream's 40 bytes remain.
  EXPECT_EQ(im.info.cursor[0], 28u);
  // Three records do not fit in what is left: a fault, and no records.
  EXPECT_EQ(mash_inline_records_unmash<record12>(3, im.info, nullptr, 0), nullptr);
  EXPECT_FALSE(im.info.ok());
}

}  // namespace
