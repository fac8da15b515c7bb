/*
 * Checks how the hook table is installed and which way release_hooked_buffer goes: to the
 * override, to the free hook or to the run time's aligned free. The fixture saves and restores the
 * live table, because each test overwrites it, and resets the counters that counting_free fills.
 */
#include "core/debug/platform_hooks.h"

#include <gtest/gtest.h>

#include "core/memory/heap.h"
#include "crt/crt.h"

namespace {

int frees = 0;
void* last_freed = nullptr;
void counting_free(void* block) {
  ++frees;
  last_freed = block;
  // Really frees the block, which the test got from _aligned_malloc, so nothing leaks.
  _aligned_free(block);
}

class PlatformHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = platform_hooks;
    frees = 0;
    last_freed = nullptr;
  }
  void TearDown() override { platform_hooks = saved; }
  platform_hook_table saved;
};

TEST_F(PlatformHooksTest, StartUpCopiesTheDefaultTable) {
  platform_hooks = {};
  set_platform_hooks(&platform_default_hooks);
  EXPECT_EQ(platform_hooks.release_override, platform_default_hooks.release_override);
  EXPECT_EQ(platform_hooks.message_output, platform_default_hooks.message_output);
  EXPECT_EQ(platform_hooks.aligned_alloc, platform_default_hooks.aligned_alloc);
  EXPECT_EQ(platform_hooks.free, platform_default_hooks.free);
  EXPECT_EQ(platform_hooks.unused_2, nullptr);
}

TEST_F(PlatformHooksTest, DefaultAllocationHooksServeTheDefaultHeap) {
  set_platform_hooks(&platform_default_hooks);
  void* block = platform_hooks.aligned_alloc(100, 16, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  platform_hooks.free(block);
}

// With the default release override nothing is freed and the record keeps
// its block.
TEST_F(PlatformHooksTest, DefaultReleaseOverrideKeepsTheBlock) {
  set_platform_hooks(&platform_default_hooks);
  int32_t count = platform_hooks_aligned_block_count.load();
  // The address of a local variable stands in for a block; that works only because this path must
  // not free it.
  int marker = 0;
  hooked_buffer buffer = {&marker, 1, 2};
  release_hooked_buffer(&buffer);
  EXPECT_EQ(buffer.block, &marker);
  EXPECT_EQ(buffer.word1, 1u);
  EXPECT_EQ(platform_hooks_aligned_block_count.load(), count);
}

TEST_F(PlatformHooksTest, ReleaseWithoutOverrideFreesThroughTheFreeHookAndClears) {
  platform_hooks = {};
  platform_hooks.free = counting_free;
  // Stands for the allocation that would have raised the count, so the release brings it back to
  // where it was.
  platform_hooks_aligned_block_count.fetch_add(1);
  int32_t count = platform_hooks_aligned_block_count.load();
  void* block = _aligned_malloc(64, 16);
  hooked_buffer buffer = {block, 7, 9};
  release_hooked_buffer(&buffer);
  EXPECT_EQ(frees, 1);
  EXPECT_EQ(last_freed, block);
  EXPECT_EQ(buffer.block, nullptr);
  EXPECT_EQ(buffer.word1, 0u);
  EXPECT_EQ(buffer.word2, 0u);
  EXPECT_EQ(platform_hooks_aligned_block_count.load(), count - 1);
}

TEST_F(PlatformHooksTest, ReleaseWithoutAnyHookUsesTheRunTimesAlignedFree) {
  platform_hooks = {};
  void* block = _aligned_malloc(64, 32);
  hooked_buffer buffer = {block, 0, 0};
  release_hooked_buffer(&buffer);  // the sanitizer build checks the matching free
  EXPECT_EQ(buffer.block, nullptr);
  // The release lowered the count although the block was made without raising it; this evens it
  // out for later tests.
  platform_hooks_aligned_block_count.fetch_add(1);
}

}  // namespace
