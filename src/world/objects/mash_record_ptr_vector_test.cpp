/*
 * Reads hand-written images back through unmash_count and unmash, and checks where slots and
 * records land, what an empty vector leaves and how a stream cut short ends. Each test takes the
 * same path: image writes the bytes, fixture_buffer holds them, take claims the 16-byte vector
 * itself, and the count is read before the slots and records that depend on it.
 */
#include "world/objects/mash_record_ptr_vector.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/mash_writer.h"
#include "fixtures/city/world_object_writers.h"

namespace {

struct point_record {
  float x, y, z;
};

// The vector's own 16 bytes, then its records, as a holder lays them out.
struct image {
  explicit image(const std::vector<std::array<uint32_t, 3>>& records) {
    mash_writer w;
    holder = w.place(4, sizeof(mash_record_ptr_vector<point_record>));
    slots = write_record_ptr_vector(w, records);
    bytes = w.finish(static_cast<uint32_t>(holder));
  }
  size_t holder = 0, slots = 0;
  std::vector<uint8_t> bytes;
};

// Records are written as whole words, so a float goes in as its bit pattern.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST(MashRecordPtrVector, SlotsThenEachRecordInPlace) {
  image im({{bits(1), bits(2), bits(3)}, {bits(4), bits(5), bits(6)}});
  fixture_buffer buf(im.bytes);
  mash_info info(2, buf.data(), static_cast<uint32_t>(buf.size()), true);
  auto* v = reinterpret_cast<mash_record_ptr_vector<point_record>*>(info.take(0, 4, 16));
  ASSERT_NE(v, nullptr);
  v->unmash_count(info, nullptr, 0);
  v->unmash(info, nullptr, 0);
  ASSERT_TRUE(info.ok());
  ASSERT_EQ(v->count, 2u);
  EXPECT_EQ(v->capacity, 2u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(v->data), buf.data() + im.slots);
  // Two 4-byte slots put the first record at slots + 8; the second follows 12 bytes later, at
  // slots + 20.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(v->data[0]), buf.data() + im.slots + 8);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(v->data[1]), buf.data() + im.slots + 20);
  EXPECT_EQ(v->data[1]->y, 5.0f);
  EXPECT_TRUE(v->lies_in_place(v->data[1]));
  // The cursor stops right behind the last record, which is also where the in-place extent ends.
  EXPECT_EQ(info.here(0), reinterpret_cast<uint8_t*>(v->data[1]) + 12);
}

TEST(MashRecordPtrVector, AnEmptyVectorHasNoSlots) {
  image im({});
  fixture_buffer buf(im.bytes);
  mash_info info(2, buf.data(), static_cast<uint32_t>(buf.size()), true);
  auto* v = reinterpret_cast<mash_record_ptr_vector<point_record>*>(info.take(0, 4, 16));
  v->unmash_count(info, nullptr, 0);
  v->unmash(info, nullptr, 0);
  EXPECT_TRUE(info.ok());
  EXPECT_EQ(v->count, 0u);
  EXPECT_EQ(v->data, nullptr);
}

// A count that runs past the data keeps the records that are there.
TEST(MashRecordPtrVector, ACountPastTheDataStopsAtTheLastWholeRecord) {
  image im({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  fixture_buffer buf(im.bytes);
  mash_info info(2, buf.data(), static_cast<uint32_t>(buf.size()), true);
  auto* v = reinterpret_cast<mash_record_ptr_vector<point_record>*>(info.take(0, 4, 16));
  v->unmash_count(info, nullptr, 0);
  // Room for three slots (12 bytes), two records (24) and 6 of the third record's 12 bytes. The
  // count of 3 has already been read, so only the record data falls short.
  info.size[0] = static_cast<uint32_t>(im.slots + 12 + 24 + 6);  // the third record cut short
  debug_capture log;
  v->unmash(info, nullptr, 0);
  EXPECT_FALSE(info.ok());
  EXPECT_EQ(v->count, 2u);
  EXPECT_TRUE(log.contains("mash: "));
}

}  // namespace
