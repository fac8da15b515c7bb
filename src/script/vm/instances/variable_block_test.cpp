/*
 * These tests follow a variable block through taking, clearing, replacing and releasing storage,
 * and through being laid over a mash stream. Storage is judged by the in-use counts of the
 * size-class pools, compared before and after a step because the pools are shared by the whole
 * test process. The fixture sets up the pools and an empty block for each test and releases that
 * block at the end, so a test may finish with storage still held.
 */
#include "script/vm/instances/variable_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixtures/support/debug_capture.h"
#include "resources/mash/mash_info.h"
#include "script/vm/instances/fixed_so_data_block.h"
#include "script/vm/instances/vm_pools.h"

namespace {

// Repeats the size limits of the code under test, so a changed class limit makes the counts
// disagree. Null means that no pool should be touched.
entity_pool* size_class_pool(int32_t size) {
  if (size <= 0) return nullptr;
  if (size <= 32) return &fixed_so_data_block_32::pool;
  if (size <= 128) return &fixed_so_data_block_128::pool;
  if (size <= 512) return &fixed_so_data_block_512::pool;
  if (size <= 1400) return &fixed_so_data_block_1400::pool;
  if (size <= 3000) return &fixed_so_data_block_3000::pool;
  return nullptr;
}

class variable_block_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Needed for each test, whichever runs first; repeated calls do nothing.
    vm_pools_setup();
    variable_block_init(&block);
  }
  // Also fine after a test that already released the block, since release leaves nothing to free.
  void TearDown() override { variable_block_release(&block); }
  variable_block block;
};

TEST_F(variable_block_test, each_size_takes_storage_of_its_class) {
  // The sizes sit on both sides of each class limit: 32 still fits the first class and 33 moves to
  // the second, 3000 is the last pooled size and 3001 goes to the heap.
  struct row {
    int32_t size;
    uint32_t element_bytes;  // 0: from the heap
  } rows[] = {{1, 36}, {32, 36}, {33, 132}, {128, 132}, {129, 516}, {512, 516},
              {513, 1404}, {1400, 1404}, {1401, 3004}, {3000, 3004}, {3001, 0}, {70000, 0}};
  for (const row& r : rows) {
    entity_pool* pool = size_class_pool(r.size);
    uint32_t in_use = pool ? pool->in_use() : 0;
    ASSERT_TRUE(variable_block_set_size(&block, r.size)) << r.size;
    EXPECT_EQ(block.size, r.size);
    ASSERT_NE(block.data, nullptr);
    if (r.element_bytes != 0) {
      ASSERT_NE(pool, nullptr);
      EXPECT_EQ(pool->element_size(), r.element_bytes) << r.size;
      EXPECT_EQ(pool->in_use(), in_use + 1) << r.size;
      ASSERT_NE(block.holder, nullptr);
      // The data starts 4 bytes into the element, which is why an element is 4 bytes larger than
      // its class: 36 for 32.
      EXPECT_EQ(block.data, reinterpret_cast<uint8_t*>(block.holder) + 4);
      EXPECT_EQ(block.flags, 0u);
    } else {
      EXPECT_EQ(block.holder, nullptr) << r.size;
      EXPECT_EQ(block.flags, static_cast<uint32_t>(variable_block_on_heap)) << r.size;
    }
    std::vector<uint8_t> zeros(static_cast<size_t>(r.size), 0);
    EXPECT_EQ(std::memcmp(block.data, zeros.data(), zeros.size()), 0) << r.size;
    variable_block_release(&block);
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.size, 0);
    EXPECT_EQ(block.holder, nullptr);
    // The heap flag must be gone too, or a second release would free the heap data again.
    EXPECT_EQ(block.flags, 0u);
    if (pool) {
      EXPECT_EQ(pool->in_use(), in_use) << r.size;
    }
  }
}

TEST_F(variable_block_test, a_reused_element_is_zeroed_again) {
  ASSERT_TRUE(variable_block_set_size(&block, 20));
  // Dirties the element, so zeros found later can only come from the second set_size.
  std::memset(block.data, 0x5A, 20);
  variable_block_release(&block);
  // Asks for 32 instead of 20 to see the whole data area of the class zeroed.
  ASSERT_TRUE(variable_block_set_size(&block, 32));  // the same element comes back first
  for (int i = 0; i < 32; ++i) ASSERT_EQ(block.data[i], 0) << i;
}

TEST_F(variable_block_test, a_size_of_zero_has_no_storage) {
  ASSERT_TRUE(variable_block_set_size(&block, 0));
  EXPECT_EQ(block.data, nullptr);
  EXPECT_EQ(block.holder, nullptr);
  // Clear and release must both accept a block that has no data.
  variable_block_clear(&block);
  variable_block_release(&block);
  EXPECT_EQ(block.size, 0);
}

TEST_F(variable_block_test, a_new_size_returns_the_old_storage_first) {
  entity_pool* small = size_class_pool(32);
  entity_pool* mid = size_class_pool(100);
  uint32_t small_used = small->in_use(), mid_used = mid->in_use();
  ASSERT_TRUE(variable_block_set_size(&block, 16));
  EXPECT_EQ(small->in_use(), small_used + 1);
  ASSERT_TRUE(variable_block_set_size(&block, 100));
  // The count falls back only if the 16-byte storage went back to its pool. Sizes 16 and 100 use
  // different pools, so the two steps can be told apart.
  EXPECT_EQ(small->in_use(), small_used);
  EXPECT_EQ(mid->in_use(), mid_used + 1);
  ASSERT_TRUE(variable_block_set_size(&block, 5000));  // to the heap
  EXPECT_EQ(mid->in_use(), mid_used);
  ASSERT_TRUE(variable_block_set_size(&block, 8));  // and back from it
  // The heap flag of the 5000-byte block must not stick to pooled storage, or release would send a
  // pool address to the heap.
  EXPECT_EQ(block.flags, 0u);
  EXPECT_EQ(small->in_use(), small_used + 1);
}

TEST_F(variable_block_test, clear_zeroes_the_data) {
  ASSERT_TRUE(variable_block_set_size(&block, 40));
  std::memset(block.data, 0x11, 40);
  variable_block_clear(&block);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(block.data[i], 0);
}

TEST_F(variable_block_test, a_negative_size_is_refused) {
  ASSERT_TRUE(variable_block_set_size(&block, 8));
  debug_capture log;
  // The block held 8 bytes before; a refusal still leaves it empty.
  EXPECT_FALSE(variable_block_set_size(&block, -4));
  EXPECT_EQ(block.size, 0);
  EXPECT_EQ(block.data, nullptr);
  EXPECT_TRUE(log.contains("variable block: refused a size of -4 bytes"));
}

TEST_F(variable_block_test, places_lie_inside_the_data) {
  ASSERT_TRUE(variable_block_set_size(&block, 16));
  struct row {
    int32_t offset;
    uint32_t bytes;
    // In 16 bytes, 12 + 4 = 16 just fits and 13 + 4 = 17 does not. Zero bytes at 16 count as
    // inside. The last two rows would overflow a 32-bit sum and slip through if the end were not
    // computed in 64 bits.
    bool inside;
  } rows[] = {{0, 4, true}, {12, 4, true}, {4, 12, true}, {16, 0, true}, {13, 4, false},
              {8, 12, false}, {-4, 4, false}, {16, 4, false}, {0x7FFFFFFF, 4, false}, {0, 0xFFFFFFFFu, false}};
  for (const row& r : rows) {
    uint8_t* p = variable_block_place(&block, r.offset, r.bytes);
    if (r.inside)
      EXPECT_EQ(p, block.data + r.offset) << r.offset << "+" << r.bytes;
    else
      EXPECT_EQ(p, nullptr) << r.offset << "+" << r.bytes;
  }
  variable_block empty;
  variable_block_init(&empty);
  // Even a request for 0 bytes gets null when there is no data.
  EXPECT_EQ(variable_block_place(&empty, 0, 0), nullptr);
}

TEST_F(variable_block_test, unmash_takes_the_data_at_the_next_multiple_of_four) {
  // Aligned, so an offset that is a multiple of 4 is also an address that is one.
  alignas(16) uint8_t image[32];
  for (int i = 0; i < 32; ++i) image[i] = static_cast<uint8_t>(i);
  mash_info info(2, image, sizeof image, false);
  info.set_section(0, image, 32);
  // Puts the stream at 5. The next multiple of 4 is 8, and 8 bytes from there end at 16.
  info.skip(0, 5);
  block.size = 8;
  block.flags = variable_block_on_heap;  // words of the image mean nothing
  // Not a real holder: release would delete it if unmash left it in place.
  block.holder = reinterpret_cast<fixed_so_data_block_base*>(image);
  ASSERT_TRUE(variable_block_unmash(&block, info));
  EXPECT_EQ(block.data, image + 8);
  EXPECT_EQ(info.cursor[0], 16u);
  EXPECT_EQ(block.holder, nullptr);
  variable_block_mark_in_pack(&block);
  // Equality also proves that the heap flag set above is gone.
  EXPECT_EQ(block.flags, static_cast<uint32_t>(variable_block_in_pack));
  variable_block_release(&block);  // frees nothing: the bytes are the pack's
  EXPECT_EQ(image[8], 8);
}

TEST_F(variable_block_test, unmash_of_a_size_the_stream_lacks_faults_and_leaves_the_block_empty) {
  alignas(16) uint8_t image[16] = {};
  // 20 bytes are more than the 16 in the stream; -1 is refused before anything is taken from it.
  for (int32_t size : {20, -1}) {
    debug_capture log;
    mash_info info(2, image, sizeof image, false);
    info.set_section(0, image, 16);
    variable_block b;
    variable_block_init(&b);
    // The size is what unmash reads from the block, so it is set by hand as a loaded image would
    // have it.
    b.size = size;
    EXPECT_FALSE(variable_block_unmash(&b, info)) << size;
    EXPECT_FALSE(info.ok());
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.size, 0);
    EXPECT_GE(log.count(), 1u);
  }
}

}  // namespace
