#include "render/ngl/frame/ngl_lists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "fixtures/support/debug_capture.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/frame/ngl_record.h"

namespace {

// A small block of the test's own, given back to the arena's own block
// when the test ends.
struct ngl_arena_test : ::testing::Test {
  alignas(16) uint8_t block[64] = {};
  void SetUp() override { ngl_frame_arena_set(block, sizeof block); }
  void TearDown() override {
    ngl_frame_arena_set(nullptr, 0);
    ngl_reset_frame();
  }
};

TEST_F(ngl_arena_test, blocks_are_aligned_and_an_overflow_answers_null_with_the_cursor_left) {
  void* a = render_list_alloc(5, 4);
  EXPECT_EQ(a, block);
  void* b = render_list_alloc(16, 16);
  EXPECT_EQ(b, block + 16);
  EXPECT_EQ(render_list_used(), 32u);
  void* c = render_list_alloc(8, 8);
  EXPECT_EQ(c, block + 32);
  ASSERT_EQ(render_list_used(), 40u);

  debug_capture capture;
  // Aligned to 48, 48 + 32 passes 64: 16 bytes were free after the alignment.
  EXPECT_EQ(render_list_alloc(32, 16), nullptr);
  EXPECT_EQ(capture.text(), "Render list allocation overflow. Reserved = 64 Requested = 32 Free = 16.\n");
  EXPECT_EQ(render_list_used(), 40u);
  // A request that would wrap the address space is refused the same way.
  EXPECT_EQ(render_list_alloc(0xFFFFFFF0u, 16), nullptr);
  EXPECT_EQ(render_list_used(), 40u);
  // What still fits is handed out: exactly up to the end.
  EXPECT_EQ(render_list_alloc(16, 16), block + 48);
  EXPECT_EQ(render_list_used(), 64u);
  EXPECT_EQ(capture.count(), 2u);
}

// The inline bump hands out what the call does, from the same cursor, and
// an overflow takes the call's report and null.
TEST_F(ngl_arena_test, the_inline_bump_follows_the_same_cursor_and_overflow) {
  EXPECT_EQ(render_list_take<4>(5), block);
  EXPECT_EQ(render_list_alloc(8, 16), block + 16);
  EXPECT_EQ(render_list_take<16>(8), block + 32);
  EXPECT_EQ(render_list_used(), 40u);
  debug_capture capture;
  EXPECT_EQ(render_list_take<16>(32), nullptr);
  EXPECT_EQ(capture.text(), "Render list allocation overflow. Reserved = 64 Requested = 32 Free = 16.\n");
  EXPECT_EQ(render_list_take<16>(0xFFFFFFF0u), nullptr);
  EXPECT_EQ(render_list_used(), 40u);
  EXPECT_EQ(render_list_take<16>(16), block + 48);
  EXPECT_EQ(render_list_used(), 64u);
  EXPECT_EQ(capture.count(), 2u);
}

TEST_F(ngl_arena_test, the_reset_starts_at_the_base_and_counts_itself) {
  render_list_alloc(24, 8);
  uint32_t generation = ngl_frame_arena_generation();
  ngl_frame_arena_reset();
  EXPECT_EQ(render_list_used(), 0u);
  EXPECT_EQ(ngl_frame_arena_generation(), generation + 1);
  EXPECT_EQ(render_list_alloc(8, 8), block);
}

TEST_F(ngl_arena_test, a_saved_cursor_gives_back_what_was_taken_after_it_also_on_an_exception) {
  render_list_alloc(8, 8);
  uint32_t saved = ngl_frame_arena_cursor();
  render_list_alloc(16, 16);
  ngl_frame_arena_restore(saved);
  EXPECT_EQ(render_list_used(), 8u);
  // Never forward: a cursor saved later than now changes nothing.
  ngl_frame_arena_restore(40);
  EXPECT_EQ(render_list_used(), 8u);

  try {
    ngl_frame_arena_scope scope;
    render_list_alloc(32, 16);
    throw std::runtime_error("sort failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(render_list_used(), 8u);
}

TEST(ngl_arena_own_block_test, without_a_given_block_the_arena_uses_its_own) {
  ngl_frame_arena_set(nullptr, 0);
  EXPECT_EQ(ngl_frame_arena_reserved(), 12582912u);
  void* p = render_list_alloc(100, 16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  // After the shut-down's release the inline bump finds no block and the
  // call makes a fresh one of our own.
  ngl_free_frame_arena();
  void* q = render_list_take<16>(32);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 16, 0u);
  EXPECT_EQ(render_list_used(), 32u);
  ngl_reset_frame();
}

}  // namespace
