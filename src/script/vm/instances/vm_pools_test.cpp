/*
 * These tests check the pools of the script machine against a table of expected names, element
 * sizes and first block counts, then take and return elements from each of them. The pools live as
 * long as the process and other tests use them too, so counts are compared with a value read
 * beforehand or with a lower bound, and each element taken is given back.
 */
#include "script/vm/instances/vm_pools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "script/vm/instances/fixed_so_data_block.h"

namespace {

// One expected pool. The numbers are written out here and not taken from the header, so an
// accidental change there fails the test.
struct pool_row {
  entity_pool* pool;
  const char* name;
  uint32_t element_bytes;
  // The least number of blocks after set-up.
  uint32_t setup_blocks;
};

// The stack pools have no public name, so they are looked up by capacity.
std::vector<pool_row> pools_in_setup_order() {
  return {
      {&garbage_collection_element_pool, "garbage_collection_element", 16, 2},
      {&vm_thread_local_ref_counted_element_pool, "vm_thread_local_ref_counted_element", 20, 1},
      {&script_instance_allocated_stuff_record_pool, "script_instance_allocated_stuff_record", 180, 2},
      {&script_instance_pool, "script_instance", 112, 20},
      {&script_instance_callback_node_pool, "script_instance_callback_node", 8, 4},
      {&vm_thread_pool, "vm_thread", 132, 2},
      {&vm_thread_flow_stack_element_pool, "vm_thread_flow_stack_element", 12, 1},
      {vm_stack_buffer_pool(128), "vm_stack_buffer", 128, 4},
      {vm_stack_buffer_pool(284), "vm_stack_buffer", 284, 1},
      {vm_stack_buffer_pool(512), "vm_stack_buffer", 512, 2},
      {vm_stack_buffer_pool(1024), "vm_stack_buffer", 1024, 1},
      {&fixed_so_data_block_32::pool, "fixed_so_data_block", 36, 6},
      {&fixed_so_data_block_128::pool, "fixed_so_data_block", 132, 4},
      {&fixed_so_data_block_512::pool, "fixed_so_data_block", 516, 4},
      {&fixed_so_data_block_1400::pool, "fixed_so_data_block", 1404, 6},
      {&fixed_so_data_block_3000::pool, "fixed_so_data_block", 3004, 1},
      {&script_object_ref_counted_simple_mutex_pool, "script_object_ref_counted_simple_mutex", 24, 2},
  };
}

TEST(vm_pools, set_up_makes_each_pool_with_its_name_size_and_blocks) {
  vm_pools_setup();
  vm_pools_setup();  // a second call adds nothing
  for (const pool_row& r : pools_in_setup_order()) {
    // Stops at a null pool, since the next lines would read through it.
    ASSERT_NE(r.pool, nullptr) << r.name;
    EXPECT_STREQ(r.pool->name(), r.name);
    EXPECT_EQ(r.pool->element_size(), r.element_bytes) << r.name;
    // Tests that ran before may have grown a pool, never shrunk it.
    EXPECT_GE(r.pool->block_count(), r.setup_blocks) << r.name << " " << r.element_bytes;
  }
}

TEST(vm_pools, only_the_ladder_capacities_have_stack_block_pools) {
  // Covers a value just under a rung, powers of two that are not rungs, zero and a negative. None
  // is rounded to a neighbour.
  for (int32_t capacity : {0, 127, 256, 1000, 2048, -128}) EXPECT_EQ(vm_stack_buffer_pool(capacity), nullptr) << capacity;
}

TEST(vm_pools, take_and_give_keep_the_in_use_count_and_elements_apart) {
  vm_pools_setup();
  for (const pool_row& r : pools_in_setup_order()) {
    // Other tests may still hold elements, so the count is compared with this value and not with
    // 0.
    uint32_t in_use = r.pool->in_use();
    std::vector<uint8_t*> taken;
    for (int i = 0; i < 5; ++i) {
      auto* e = static_cast<uint8_t*>(r.pool->take());
      ASSERT_NE(e, nullptr) << r.name;
      // Holds for each pool in the table; those made with 8-byte alignment meet it as well.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % 4, 0u) << r.name;
      std::memset(e, i, r.element_bytes);  // a whole element is the caller's
      taken.push_back(e);
    }
    EXPECT_EQ(r.pool->in_use(), in_use + 5) << r.name;
    // Each element was filled with its own index. If two overlapped, the later fill would have
    // changed the last byte of the earlier one.
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i][r.element_bytes - 1], i) << r.name;
    for (uint8_t* e : taken) r.pool->give_back(e);
    EXPECT_EQ(r.pool->in_use(), in_use) << r.name;
  }
}

// Uses up the free elements first, so that the next take has to add a block.
TEST(vm_pools, a_take_past_the_free_elements_adds_one_block) {
  vm_pools_setup();
  // The pool with the fewest elements per block needs the fewest takes to run dry.
  entity_pool* pool = vm_stack_buffer_pool(1024);  // 2 per block
  std::vector<void*> taken;
  while (pool->in_use() < pool->block_count() * 2) taken.push_back(pool->take());
  // Read once no free element is left, so the difference below comes from the single take that
  // follows.
  uint32_t blocks = pool->block_count();
  taken.push_back(pool->take());
  EXPECT_NE(taken.back(), nullptr);
  EXPECT_EQ(pool->block_count(), blocks + 1);
  // Lowers the in-use count again for later tests; the added block may stay.
  for (void* e : taken) pool->give_back(e);
}

}  // namespace
