/*
 * Checks how vectors are read from an image, grow, copy and release. The loaded cases write an
 * image whose root lies at offset 16 and its vector at 20, fix it up in place and compare the
 * header words with image offsets. Writer calls must follow the order of reading: root, count,
 * elements, then the elements' texts. A loaded root is only a pointer into the buffer and its
 * destructor never runs, so a test that makes its vector grow releases it by hand.
 */
#include "resources/mash/mash_vector.h"

#include <gtest/gtest.h>

#include "fixtures/packs/mash_writer.h"
#include "resources/mash/mash_string_array.h"

namespace {

struct vector3d {
  float x, y, z;
};
struct alignas(8) wide {
  uint64_t v;
};
// 16 bytes, a 4-byte id and a 12-byte string. Having an unmash of its own makes the vector call it
// for each element.
struct named_record {
  uint32_t id;
  mString name;
  void unmash(mash_info& info, void* owner, uint32_t section) { name.unmash(info, owner, section); }
};

// The smallest object that can hold a vector. word puts the vector 4 bytes past the root's start,
// so an extent, which counts from the vector, differs from an offset counted from the root.
template <class T>
struct root_of {
  uint32_t word;
  mash_vector<T> v;
  void unmash(mash_info& info, void* owner, uint32_t section) {
    v.unmash_count(info, this, section);
    v.unmash(info, this, section);
  }
};

TEST(MashVector, EmptyVectorTakesOnePrefixWordAndNoData) {
  mash_writer w;
  w.place(4, sizeof(root_of<uint32_t>));
  w.vector(0, 4, 4);
  fixture_buffer buf(w.finish());
  mash_info info(2, buf.data(), buf.size(), true);
  auto* root = mash_unmash_root<root_of<uint32_t>>(info);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->v.count, 0u);
  EXPECT_EQ(root->v.data, nullptr);
  EXPECT_EQ(root->v.capacity, 0u);
  EXPECT_EQ(info.cursor[1], 4u);
  // The 16-byte header and the 20-byte root end at 36; with no elements the cursor stays there.
  // The extent is then 16, just the vector's own words.
  EXPECT_EQ(info.cursor[0], 36u);
  EXPECT_EQ(root->v.in_place_extent, 36u - 20u) << "still reaches the cursor";
}

TEST(MashVector, ElementsAlignByType) {
  // u16: 2; u32, 8-byte records, vector3d: 4; 64-bit members: 8.
  EXPECT_EQ(mash_alignment_v<uint16_t>, 2u);
  EXPECT_EQ(mash_alignment_v<uint32_t>, 4u);
  EXPECT_EQ(mash_alignment_v<vector3d>, 4u);
  EXPECT_EQ(mash_alignment_v<wide>, 8u);
  // Bytes do not follow their natural alignment: a vector of them starts on a multiple of 4.
  EXPECT_EQ(mash_alignment_v<uint8_t>, 4u);

  // A u16 vector after an odd-length string: placed at the next even address.
  alignas(16) uint8_t m[64] = {};
  // Two counts for stream 1, 3 shorts and then 2 wides. From cursor 21 the shorts align to 22 and
  // take 6 bytes, ending at 28; the wides align to 32 and take 16, ending at 48.
  alignas(4) uint8_t c[8] = {3, 0, 0, 0, 2, 0, 0, 0};
  mash_info info(2, m, sizeof m, false);
  info.set_section(1, c, sizeof c);
  info.cursor[0] = 21;
  mash_vector<uint16_t> shorts{};
  shorts.unmash_count(info, nullptr, 0);
  shorts.unmash(info, nullptr, 0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(shorts.data), m + 22);
  EXPECT_EQ(info.cursor[0], 28u);
  mash_vector<wide> wides{};
  wides.unmash_count(info, nullptr, 0);
  wides.unmash(info, nullptr, 0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(wides.data), m + 32);
  EXPECT_EQ(info.cursor[0], 48u);
  // Both lie in the image: nothing to free (the vectors here are locals, so
  // their extents reach backwards; only the words are cleared).
  shorts.count = wides.count = 0;
  // The destructor frees any data that is not null and lies outside the extent, so a pointer into
  // m must not be left here.
  shorts.data = nullptr;
  wides.data = nullptr;
}

TEST(MashVector, FirstPushBackMovesOutOfPlaceAndLeavesThePackBytes) {
  struct row {
    uint32_t count;
    // The count is rounded down to 8, then 8 is added: 7 gives 0 + 8 = 8, while 8 gives 8 + 8 =
    // 16. A loaded vector has capacity equal to its count, so its first push_back has to grow.
    uint32_t capacity_after;
  } rows[] = {{1, 8}, {7, 8}, {8, 16}, {9, 16}, {16, 24}};
  for (const row& r : rows) {
    std::vector<uint32_t> values(r.count);
    for (uint32_t i = 0; i < r.count; ++i) values[i] = 100 + i;
    mash_writer w;
    w.place(4, sizeof(root_of<uint32_t>));
    size_t at = w.vector_of(values);
    fixture_buffer buf(w.finish());
    auto* root = mash_fixup_resource<root_of<uint32_t>>(buf.data(), buf.size());
    ASSERT_NE(root, nullptr);
    uint32_t* in_place = root->v.data;
    ASSERT_EQ(reinterpret_cast<uint8_t*>(in_place), buf.data() + at);
    ASSERT_NE(root->v.push_back(7), nullptr);
    EXPECT_EQ(root->v.capacity, r.capacity_after) << r.count;
    EXPECT_EQ(root->v.count, r.count + 1);
    EXPECT_NE(root->v.data, in_place);
    EXPECT_EQ(root->v[r.count], 7u);
    EXPECT_EQ(root->v[0], 100u);
    EXPECT_EQ(buf.u32(at), 100u);
    // For one element at offset 36 this is 36 + 4 - 20 = 20. The extent must keep describing the
    // loaded bytes, since it is what tells them from an owned block.
    EXPECT_EQ(root->v.in_place_extent, static_cast<uint32_t>(at + 4 * r.count - 20))
        << "extent unchanged by growth";
    root->v.release();
  }
}

TEST(MashVector, RunTimeVectorOwnsEverything) {
  mash_vector<vector3d> v{};
  EXPECT_EQ(v.in_place_extent, 0u);
  // Growth happens at counts 0, 8 and 16, giving capacities 8, 16 and 24.
  for (int i = 0; i < 20; ++i) v.push_back(vector3d{float(i), 0, 0});
  EXPECT_EQ(v.count, 20u);
  EXPECT_EQ(v.capacity, 24u);
  // With an extent of 0 only the vector's own address counts as in place, so the block is
  // recognised as owned.
  EXPECT_FALSE(v.lies_in_place(v.data));
  EXPECT_FLOAT_EQ(v[19].x, 19.0f);
  v.reserve(10);  // smaller: nothing happens
  EXPECT_EQ(v.capacity, 24u);
}  // the destructor frees the block

TEST(MashVector, EraseMovesTheRestDownAndAnswersTheSamePosition) {
  mash_vector<uint32_t> v{};
  for (uint32_t i = 0; i < 5; ++i) v.push_back(10 + i);
  // Takes out 11; 12, 13 and 14 move down, so index 1 now reads 12.
  uint32_t* at = v.erase(v.begin() + 1);
  EXPECT_EQ(at, v.begin() + 1);
  EXPECT_EQ(*at, 12u);
  at = v.erase(v.end() - 1);  // the last: nothing moves
  EXPECT_EQ(at, v.end());
  ASSERT_EQ(v.count, 3u);
  EXPECT_EQ(v[0], 10u);
  EXPECT_EQ(v[1], 12u);
  EXPECT_EQ(v[2], 13u);
  // Erasing lowers the count only; the block of 8 from the first push_back stays.
  EXPECT_EQ(v.capacity, 8u);
}

TEST(MashVector, AssignCopiesAndNeverFreesPackBytes) {
  mash_writer w;
  w.place(4, sizeof(root_of<uint32_t>));
  const size_t at = w.vector_of(std::vector<uint32_t>{5, 6, 7});
  fixture_buffer buf(w.finish());
  auto* root = mash_fixup_resource<root_of<uint32_t>>(buf.data(), buf.size());
  ASSERT_NE(root, nullptr);

  // From loaded data into a vector of its own.
  mash_vector<uint32_t> copy{};
  // Gives copy a block of 8 that assign has to free first. The new block is then sized by reserve
  // to exactly the source's 3 elements, without push_back's rounding.
  copy.push_back(99);
  copy.assign(root->v);
  ASSERT_EQ(copy.count, 3u);
  EXPECT_EQ(copy.capacity, 3u);
  EXPECT_NE(copy.data, root->v.data);
  EXPECT_EQ(copy[2], 7u);

  // Onto the loaded vector: its in-place block stays as the pack wrote it.
  mash_vector<uint32_t> two{};
  two.push_back(1);
  two.push_back(2);
  // assign releases first, which sets the extent to 0 and drops the pointer to the pack's bytes
  // without freeing them.
  root->v.assign(two);
  ASSERT_EQ(root->v.count, 2u);
  EXPECT_FALSE(root->v.lies_in_place(root->v.data));
  EXPECT_EQ(root->v[1], 2u);
  EXPECT_EQ(buf.u32(at), 5u);

  // An empty source leaves an empty vector with no storage.
  mash_vector<uint32_t> none{};
  copy.assign(none);
  EXPECT_EQ(copy.count, 0u);
  EXPECT_EQ(copy.data, nullptr);
  root->v.release();
}

TEST(MashVector, ElementsWithTheirOwnFixUp) {
  mash_writer w;
  w.place(4, sizeof(root_of<named_record>));
  w.count(2);
  // Both records are placed together before either is fixed up, so the texts follow the second
  // record, in element order.
  size_t rec = w.place(4, 2 * sizeof(named_record));
  w.m.patch_u32(rec, 1);
  w.m.patch_u32(rec + 16, 2);
  w.string("first");
  w.string("");
  fixture_buffer buf(w.finish());
  mash_info info(2, buf.data(), buf.size(), true);
  auto* root = mash_unmash_root<root_of<named_record>>(info);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->v.count, 2u);
  EXPECT_STREQ(root->v[0].name.c_str(), "first");
  EXPECT_TRUE(root->v[1].name.empty());
  // The extent is measured after the elements' own unmash calls have moved the cursor. Measured
  // earlier, it would stop at the end of the records.
  EXPECT_EQ(root->v.in_place_extent,
            static_cast<uint32_t>(info.here(0) - reinterpret_cast<uint8_t*>(&root->v)))
      << "extent reaches past the elements' own texts";
}

TEST(MashVector, CountPastTheStreamLeavesTheVectorEmpty) {
  mash_writer w;
  w.place(4, sizeof(root_of<uint32_t>));
  // Asks for 4000 bytes where only 16 follow, so take_array gives null.
  w.count(1000);
  w.m.zeros(16);
  fixture_buffer buf(w.finish());
  mash_info info(2, buf.data(), buf.size(), true);
  EXPECT_EQ(mash_unmash_root<root_of<uint32_t>>(info), nullptr);
  EXPECT_EQ(info.fault, mash_fault_overrun);
  // The failed read returns no root, so it is reached by its offset. The vector's header was still
  // written, and the stored count of 1000 must be gone from it.
  auto* root = reinterpret_cast<root_of<uint32_t>*>(buf.data() + 16);
  EXPECT_EQ(root->v.count, 0u);
  EXPECT_EQ(root->v.data, nullptr);
}

TEST(MashStringArray, TextsAreFixedInPlaceAndReleased) {
  struct root_t {
    uint32_t word;
    mash_string_array names;
    void unmash(mash_info& info, void* owner, uint32_t section) {
      names.unmash_count(info, this, section);
      names.unmash(info, this, section);
    }
  };
  mash_writer w;
  size_t root_at = w.place(4, sizeof(root_t));
  // The array starts 4 bytes into the root and the flag follows its four words. Without the flag,
  // clear would leave the strings undestroyed and the live count below would not drop.
  w.m.patch_u8(root_at + 4 + 16, 1);  // owns_elements
  w.string_array({"alpha", "", "gamma"});
  fixture_buffer buf(w.finish());
  mash_info info(2, buf.data(), buf.size(), true);
  auto* root = mash_unmash_root<root_t>(info);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(info.cursor[1], info.size[1]);
  ASSERT_EQ(root->names.count, 3u);
  EXPECT_STREQ(root->names[0]->c_str(), "alpha");
  EXPECT_TRUE(root->names[0]->is_mashed());
  EXPECT_TRUE(root->names[1]->empty());
  EXPECT_STREQ(root->names[2]->c_str(), "gamma");
  EXPECT_TRUE(root->names.lies_in_place(root->names[2]));
  uint32_t live = mString::live_count();
  root->names.clear();
  // All three strings are destroyed where they lie, the empty one included.
  EXPECT_EQ(mString::live_count(), live - 3);
  EXPECT_EQ(root->names.count, 0u);
  EXPECT_EQ(root->names.data, nullptr);
}

}  // namespace
