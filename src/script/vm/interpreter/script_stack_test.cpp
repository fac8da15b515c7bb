/*
 * Runs the script stack against the real block pools and checks it from outside: depth, raw bytes,
 * the pools' counts of blocks in use, and the owning thread's fault flag and log. In the fixture's
 * tests a stack embedded in one thread object is set up, filled with numbered words, pushed to a
 * limit and inspected. Tables of cases reuse that thread, so each row has to give its block back
 * before the next one sets the stack up again. A last test without the fixture lets four OS
 * threads share the pools and compares the counts before and after.
 */
#include "script/vm/interpreter/script_stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <thread>
#include <vector>

#include "core/math/vector3d.h"
#include "fixtures/support/debug_capture.h"
#include "script/vm/interpreter/script_value.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// The thread is a member because its stack stores a pointer to it as owner: faults raised by the
// stack land on this object, so it has to outlive every stack call of the test.
class script_stack_test : public ::testing::Test {
 protected:
  void SetUp() override {
    vm_pools_setup();
    thread = vm_thread{};
  }
  // Also runs after tests that released the stack themselves; that is harmless, since a stack
  // without a block releases nothing.
  void TearDown() override { script_stack_release(&thread.stack); }

  // Setting up clears the record without returning an earlier block, so a caller that loops must
  // release first or the pool's count stays raised.
  script_stack* make(int32_t capacity) {
    EXPECT_TRUE(script_stack_init(&thread.stack, &thread, capacity));
    return &thread.stack;
  }
  // Pushes words 1, 2, 3... until the stack holds `bytes` bytes.
  void fill(script_stack* s, uint32_t bytes) {
    // Counting from 1 makes each slot tell its place: the word at byte offset 4 * i is i + 1, so
    // offset 124 holds 32. It also keeps filled slots distinct from zeroed ones.
    for (uint32_t i = 0; i < bytes / 4; ++i) ASSERT_TRUE(script_stack_push_word(s, i + 1));
  }
  // Copies the whole block, the bytes above the top included, so that a comparison also notices
  // stray writes there and a changed capacity.
  std::vector<uint8_t> bytes_of(const script_stack* s) {
    return std::vector<uint8_t>(s->base, s->base + s->capacity);
  }

  vm_thread thread;
};

TEST_F(script_stack_test, init_takes_a_block_of_each_capacity) {
  struct row {
    int32_t asked, capacity;
  } rows[] = {{0, 284}, {128, 128}, {284, 284}, {512, 512}, {1024, 1024}};
  for (const row& r : rows) {
    // Looked up by the resulting capacity, not the requested one: the row asking for 0 must draw
    // from the 284 pool.
    entity_pool* pool = vm_stack_buffer_pool(r.capacity);
    uint32_t in_use = pool->in_use();
    script_stack* s = make(r.asked);
    EXPECT_EQ(s->capacity, r.capacity) << r.asked;
    EXPECT_EQ(s->top, s->base);
    EXPECT_EQ(s->block, s->base);
    EXPECT_EQ(s->owner, &thread);
    EXPECT_EQ(pool->in_use(), in_use + 1);
    script_stack_release(s);
    EXPECT_EQ(pool->in_use(), in_use);
    EXPECT_EQ(s->block, nullptr);
  }
}

TEST_F(script_stack_test, a_capacity_off_the_ladder_gives_a_stack_that_refuses_pushes) {
  debug_capture log;
  // 256 lies between two steps of the ladder and is refused, not rounded up to 284.
  EXPECT_FALSE(script_stack_init(&thread.stack, &thread, 256));
  EXPECT_EQ(thread.stack.block, nullptr);
  EXPECT_EQ(thread.stack.capacity, 0);
  EXPECT_TRUE(vm_thread_faulted(&thread));
  // With capacity 0 and depth 0 the room is 0, so the inline fast path is skipped and the general
  // push refuses the word.
  EXPECT_FALSE(script_stack_push_word(&thread.stack, 7));
  EXPECT_EQ(script_stack_depth(&thread.stack), 0u);
  EXPECT_TRUE(log.contains("script fault: a stack of 256 bytes"));
}

TEST_F(script_stack_test, every_value_kind_pushes_and_pops_its_slots) {
  script_stack* s = make(128);
  static const char text[] = "hello";
  int instance_stand_in = 0;
  struct row {
    const char* kind;
    uint32_t word;
  };
  float one = 1.0f, minus_half = -0.5f;
  uint32_t one_bits, minus_half_bits;
  std::memcpy(&one_bits, &one, 4);
  std::memcpy(&minus_half_bits, &minus_half, 4);
  const row rows[] = {
      {"num true", one_bits},
      {"num", minus_half_bits},
      {"uint", 0xFFFFFFFFu},
      {"str", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text))},
      {"entity", entity_handle{0x00120034}},
      {"no entity", 0},
      {"instance", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&instance_stand_in))},
      {"null", 0},
  };
  for (const row& r : rows) ASSERT_TRUE(script_stack_push_word(s, r.word)) << r.kind;
  EXPECT_EQ(script_stack_depth(s), sizeof rows / sizeof rows[0] * 4);
  // The str is the fourth row, so its slot begins at 3 * 4 = 12 bytes above the base.
  EXPECT_EQ(script_slot_read<const char*>(s->base + 12), text);
  EXPECT_EQ(script_slot_read<float>(s->base), script_true);
  // The last value pushed comes off first, so the rows are walked backward; the
  // test-then-decrement form ends the unsigned index at 0 without wrapping into the body.
  for (size_t i = sizeof rows / sizeof rows[0]; i-- > 0;) EXPECT_EQ(script_stack_pop_word(s), rows[i].word) << rows[i].kind;
  EXPECT_EQ(s->top, s->base);

  ASSERT_TRUE(script_stack_push_num(s, 2.5f));
  EXPECT_EQ(script_stack_pop_num(s), 2.5f);

  const vector3d v{1.0f, -2.0f, 3.5f};
  ASSERT_TRUE(script_stack_push(s, &v, sizeof v));
  EXPECT_EQ(script_stack_depth(s), 12u);
  EXPECT_EQ(script_slot_read<float>(s->base), 1.0f);  // x lowest
  EXPECT_EQ(script_slot_read<float>(s->base + 8), 3.5f);
  vector3d back = script_slot_read<vector3d>(s->top - 12);
  EXPECT_EQ(back.y, -2.0f);
  EXPECT_FALSE(vm_thread_faulted(&thread));
}

TEST_F(script_stack_test, pushes_grow_as_many_steps_as_they_need) {
  struct row {
    int32_t capacity;
    uint32_t held, pushed;
    int32_t grown_to;
  } rows[] = {
      {128, 128, 4, 284},    // one step
      {128, 124, 4, 128},    // fits: no growth
      {128, 100, 400, 512},  // two steps
      {128, 0, 1000, 1024},  // three steps
      {284, 280, 12, 512},
      {512, 500, 524, 1024},
      {512, 0, 1024, 1024},  // exactly the largest stack
  };
  std::vector<uint8_t> value(1024);
  // The pattern starts at 0x80 and wraps every 256 bytes, so pushed bytes differ from the small
  // words that fill the stack below them.
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(0x80 + i);
  for (const row& r : rows) {
    script_stack* s = make(r.capacity);
    fill(s, r.held);
    ASSERT_TRUE(script_stack_push(s, value.data(), r.pushed)) << r.capacity << "+" << r.held << "+" << r.pushed;
    EXPECT_EQ(s->capacity, r.grown_to);
    EXPECT_EQ(script_stack_depth(s), r.held + r.pushed);
    for (uint32_t i = 0; i < r.held / 4; ++i) ASSERT_EQ(script_slot_read<uint32_t>(s->base + 4 * i), i + 1);
    EXPECT_EQ(std::memcmp(s->base + r.held, value.data(), r.pushed), 0);
    script_stack_release(s);
  }
  EXPECT_FALSE(vm_thread_faulted(&thread));
}

TEST_F(script_stack_test, a_full_small_stack_moves_its_bytes_to_a_284_byte_block) {
  script_stack* s = make(128);
  fill(s, 128);
  entity_pool* small = vm_stack_buffer_pool(128);
  entity_pool* next = vm_stack_buffer_pool(284);
  // Read after the fill, so the small pool's count still includes this stack's own block; growth
  // must therefore lower it by one.
  uint32_t small_used = small->in_use(), next_used = next->in_use();
  ASSERT_TRUE(script_stack_push_word(s, 99));
  EXPECT_EQ(s->capacity, 284);
  EXPECT_EQ(script_stack_depth(s), 132u);
  EXPECT_EQ(small->in_use(), small_used - 1);
  EXPECT_EQ(next->in_use(), next_used + 1);
  EXPECT_EQ(script_slot_read<uint32_t>(s->base + 124), 32u);
  EXPECT_EQ(script_slot_read<uint32_t>(s->base + 128), 99u);
}

TEST_F(script_stack_test, a_duplicate_of_the_top_value_survives_the_growth_it_causes) {
  script_stack* s = make(128);
  fill(s, 116);
  const vector3d v{4.0f, 5.0f, 6.0f};
  ASSERT_TRUE(script_stack_push(s, &v, 12));  // 128: full
  uint8_t* old_block = s->block;
  // The stack is full at 116 + 12 = 128 bytes, so this push has to grow while its source points
  // into the very block being given up.
  ASSERT_TRUE(script_stack_push(s, s->top - 12, 12));
  EXPECT_NE(s->block, old_block);
  EXPECT_EQ(script_stack_depth(s), 140u);
  vector3d copy = script_slot_read<vector3d>(s->top - 12);
  EXPECT_EQ(copy.x, 4.0f);
  EXPECT_EQ(copy.y, 5.0f);
  EXPECT_EQ(copy.z, 6.0f);
}

TEST_F(script_stack_test, a_copy_from_the_stack_base_survives_the_old_block_going_back_to_its_pool) {
  // The pool links a returned block through its first word: a copy read from
  // the freed block would see that link, not the stack's first slots.
  script_stack* s = make(128);
  fill(s, 128);
  ASSERT_TRUE(script_stack_push(s, s->base, 8));
  EXPECT_EQ(s->capacity, 284);
  EXPECT_EQ(script_slot_read<uint32_t>(s->top - 8), 1u);
  EXPECT_EQ(script_slot_read<uint32_t>(s->top - 4), 2u);
}

TEST_F(script_stack_test, growth_keeps_the_bytes_above_the_top) {
  // A waiting native keeps its state above the top; growing must carry it.
  script_stack* s = make(128);
  fill(s, 120);
  // Written at offset 120 without raising the top, so the depth does not cover it. Reserving 12
  // bytes then needs 132 and forces a move, which would lose this word if only the bytes below the
  // top were copied.
  script_slot_write<uint32_t>(s->top, 0xC0FFEEu);
  ASSERT_TRUE(script_stack_reserve(s, 12));
  EXPECT_EQ(s->capacity, 284);
  EXPECT_EQ(script_stack_depth(s), 120u);
  EXPECT_EQ(script_slot_read<uint32_t>(s->top), 0xC0FFEEu);
}

// Each row asks for at least 4 bytes too many, for example 1000 + 28 = 1028. The last one starts
// from an empty 128-byte stack, where the request must be refused before any growth step is taken.
TEST_F(script_stack_test, what_cannot_fit_in_1024_bytes_faults_without_writing) {
  struct row {
    const char* what;
    uint32_t held;
    bool (*act)(script_stack*);
  } rows[] = {
      {"push word on a full stack", 1024, [](script_stack* s) { return script_stack_push_word(s, 1); }},
      {"vector push", 1016,
       [](script_stack* s) {
         vector3d v{1, 2, 3};
         return script_stack_push(s, &v, 12);
       }},
      {"adjust", 1000, [](script_stack* s) { return script_stack_adjust(s, 28); }},
      {"zeroed adjust", 1000, [](script_stack* s) { return script_stack_adjust_zeroed(s, 28); }},
      {"raising drop", 1000, [](script_stack* s) { return script_stack_drop(s, -28); }},
      {"reserve", 1000, [](script_stack* s) { return script_stack_reserve(s, 28); }},
      {"push from a small stack", 0,
       [](script_stack* s) {
         static uint8_t big[1028];
         return script_stack_push(s, big, sizeof big);
       }},
  };
  for (const row& r : rows) {
    // The rows share one thread and a thread reports only its first fault, so a flag left set
    // would silence the log that the next row checks.
    thread.faulted = 0;
    script_stack* s = make(128);
    // Filling may already climb the ladder; the snapshot is taken afterward, so only the tested
    // action can make it differ.
    fill(s, r.held);
    // Mark the rest of the block, so any write is seen.
    std::memset(s->top, 0xEE, static_cast<size_t>(s->capacity) - r.held);
    std::vector<uint8_t> before = bytes_of(s);
    uint8_t* top = s->top;
    debug_capture log;
    EXPECT_FALSE(r.act(s)) << r.what;
    EXPECT_TRUE(vm_thread_faulted(&thread)) << r.what;
    EXPECT_TRUE(log.contains("script fault: ")) << r.what;
    EXPECT_EQ(s->top, top) << r.what;
    EXPECT_EQ(bytes_of(s), before) << r.what;
    script_stack_release(s);
  }
}

TEST_F(script_stack_test, a_grow_step_at_1024_bytes_changes_nothing) {
  script_stack* s = make(1024);
  fill(s, 8);
  uint8_t* block = s->block;
  // At the top of the ladder a single step just answers false; unlike a failed reserve it raises
  // no fault, as the last check of this test confirms.
  EXPECT_FALSE(script_stack_grow(s));
  EXPECT_EQ(s->block, block);
  EXPECT_EQ(s->capacity, 1024);
  EXPECT_EQ(script_stack_depth(s), 8u);
  EXPECT_TRUE(script_stack_reserve(s, 1016));  // fits already: no fault
  EXPECT_FALSE(vm_thread_faulted(&thread));
}

TEST_F(script_stack_test, nothing_takes_more_than_the_depth) {
  // Every action must answer false. The pop row compares its result with 0 to fit that form, and
  // INT32_MIN is there because its negation does not fit in 32 bits.
  struct row {
    const char* what;
    uint32_t held;
    bool (*act)(script_stack*);
  } rows[] = {
      {"pop of an empty stack", 0, [](script_stack* s) { return script_stack_pop_word(s) != 0; }},
      {"drop", 8, [](script_stack* s) { return script_stack_drop(s, 12); }},
      {"lowering adjust", 8, [](script_stack* s) { return script_stack_adjust(s, -12); }},
      {"lowest adjust", 8, [](script_stack* s) { return script_stack_adjust(s, INT32_MIN); }},
      {"zeroed adjust down", 8, [](script_stack* s) { return script_stack_adjust_zeroed(s, -4); }},
      {"argument bytes of a call", 8, [](script_stack* s) { return script_stack_holds(s, 12); }},
  };
  for (const row& r : rows) {
    thread.faulted = 0;
    script_stack* s = make(128);
    fill(s, r.held);
    debug_capture log;
    EXPECT_FALSE(r.act(s)) << r.what;
    EXPECT_TRUE(vm_thread_faulted(&thread)) << r.what;
    EXPECT_EQ(log.count(), 1u) << r.what;
    EXPECT_EQ(script_stack_depth(s), r.held) << r.what;
    script_stack_release(s);
  }
}

TEST_F(script_stack_test, a_thread_reports_only_its_first_fault) {
  script_stack* s = make(128);
  debug_capture log;
  script_stack_pop_word(s);
  script_stack_pop_word(s);
  EXPECT_EQ(log.count(), 1u);
}

TEST_F(script_stack_test, adjust_uncovers_old_bytes_and_the_zeroed_form_clears_them) {
  script_stack* s = make(128);
  fill(s, 16);
  ASSERT_TRUE(script_stack_drop(s, 8));
  ASSERT_TRUE(script_stack_adjust(s, 8));
  // Lowering the top erased nothing, so raising it again brings back words 3 and 4.
  EXPECT_EQ(script_slot_read<uint32_t>(s->top - 8), 3u);
  EXPECT_EQ(script_slot_read<uint32_t>(s->top - 4), 4u);
  ASSERT_TRUE(script_stack_adjust(s, -8));
  ASSERT_TRUE(script_stack_adjust_zeroed(s, 8));
  EXPECT_EQ(script_slot_read<uint32_t>(s->top - 8), 0u);
  EXPECT_EQ(script_slot_read<uint32_t>(s->top - 4), 0u);
  EXPECT_EQ(script_slot_read<uint32_t>(s->top - 12), 2u);
  ASSERT_TRUE(script_stack_drop(s, -4));  // a negative drop raises
  EXPECT_EQ(script_stack_depth(s), 20u);
  // From 20 bytes this reaches 220, past 128, so the zeroing has to happen in the new 284-byte
  // block.
  ASSERT_TRUE(script_stack_adjust_zeroed(s, 200));  // grows on the way
  EXPECT_EQ(s->capacity, 284);
  EXPECT_EQ(script_slot_read<uint32_t>(s->top - 4), 0u);
  EXPECT_FALSE(vm_thread_faulted(&thread));
}

TEST_F(script_stack_test, release_returns_the_block_of_the_current_capacity) {
  entity_pool* mid = vm_stack_buffer_pool(284);
  entity_pool* large = vm_stack_buffer_pool(512);
  // Taken before the stack exists, so after growth the 284 pool must be back at this count while
  // the 512 pool is one above it.
  uint32_t mid_used = mid->in_use(), large_used = large->in_use();
  script_stack* s = make(0);
  // 300 bytes do not fit in 284, so even an empty stack moves up one step.
  ASSERT_TRUE(script_stack_reserve(s, 300));
  EXPECT_EQ(s->capacity, 512);
  EXPECT_EQ(mid->in_use(), mid_used);
  EXPECT_EQ(large->in_use(), large_used + 1);
  script_stack_release(s);
  EXPECT_EQ(large->in_use(), large_used);
  script_stack_release(s);  // nothing left to release
  EXPECT_EQ(large->in_use(), large_used);
}

TEST_F(script_stack_test, thread_forms_push_onto_the_thread_stack) {
  make(128);
  const float num = 3.0f;
  const vector3d v{7.0f, 8.0f, 9.0f};
  EXPECT_TRUE(script_thread_push_word(&thread, 0xABCDu));
  EXPECT_TRUE(script_thread_push_value(&thread, &num));
  EXPECT_TRUE(script_thread_push_vector3d(&thread, &v));
  EXPECT_EQ(script_stack_depth(&thread.stack), 20u);
  EXPECT_EQ(script_slot_read<uint32_t>(thread.stack.base), 0xABCDu);
  EXPECT_EQ(script_slot_read<float>(thread.stack.base + 4), 3.0f);
  // The two words fill offsets 0 to 7 and the vector starts at 8, which puts its z at 8 + 8 = 16.
  EXPECT_EQ(script_slot_read<float>(thread.stack.base + 16), 9.0f);
  EXPECT_FALSE(script_thread_push_word(nullptr, 1));
  EXPECT_FALSE(script_thread_push_value(nullptr, &num));
  EXPECT_FALSE(script_thread_push_vector3d(nullptr, &v));
}

}  // namespace

namespace {

// Stacks of threads run on job workers share the block pools: growth and
// release from several OS threads at once must keep every block apart.
TEST(script_stack_shared_pools, stacks_on_several_threads_grow_and_release_apart) {
  vm_pools_setup();
  uint32_t used[4];
  const int32_t ladder[4] = {128, 284, 512, 1024};
  for (int i = 0; i < 4; ++i) used[i] = vm_stack_buffer_pool(ladder[i])->in_use();
  // Workers only count mismatches here; the main thread judges the total once all of them have
  // been joined.
  std::atomic<int> bad{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    // The worker number is captured by value because the loop changes it while workers run; the
    // counter can be a reference since it outlives the joins.
    workers.emplace_back([w, &bad] {
      for (int round = 0; round < 200; ++round) {
        vm_thread t{};
        script_stack_init(&t.stack, &t, 128);
        // Words of one worker stay within w * 100000 to w * 100000 + 454, so a word leaking in
        // from another worker's block can never look right.
        uint32_t mark = static_cast<uint32_t>(w * 100000 + round);
        // 256 words are exactly 1024 bytes, so every round climbs the whole ladder and visits all
        // four pools.
        for (uint32_t i = 0; i < 256; ++i) script_stack_push_word(&t.stack, mark + i);
        for (uint32_t i = 256; i-- > 0;)
          if (script_stack_pop_word(&t.stack) != mark + i) bad.fetch_add(1);
        // Popping everything does not shrink the stack, so the largest capacity is still expected
        // here.
        if (t.stack.capacity != 1024 || t.faulted) bad.fetch_add(1);
        // No fixture cleans up in this test: without this release each round would leave a
        // 1024-byte block counted as in use.
        script_stack_release(&t.stack);
      }
    });
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(bad.load(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(vm_stack_buffer_pool(ladder[i])->in_use(), used[i]) << ladder[i];
}

}  // namespace
