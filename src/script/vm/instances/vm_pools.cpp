/*
 * Defines the pools behind the script machine's records and stack blocks, and fills them once at
 * start. Each definition gives a name, the element size and the number of elements per block;
 * vm_pools_setup then decides how many blocks exist at first. The stack pools are private to this
 * code and are reached by capacity through vm_stack_buffer_pool.
 */
#include "script/vm/instances/vm_pools.h"

#include <atomic>

#include "script/vm/instances/fixed_so_data_block.h"
#include "script/vm/interpreter/script_stack.h"

// With 512 elements per block, the two set-up blocks give 1024 elements.
entity_pool garbage_collection_element_pool{"garbage_collection_element", garbage_collection_element_bytes, 512, true};
entity_pool vm_thread_local_ref_counted_element_pool{"vm_thread_local_ref_counted_element",
                                                     vm_thread_local_ref_counted_element_bytes, 128, true};
entity_pool script_instance_allocated_stuff_record_pool{"script_instance_allocated_stuff_record",
                                                        script_instance_allocated_stuff_record_bytes, 128, true};
// Instances and lock records embed 64-bit lock words: 8-aligned elements.
entity_pool script_instance_pool{"script_instance", script_instance_bytes, 80, true, 8};
entity_pool script_instance_callback_node_pool{"script_instance_callback_node", script_instance_callback_node_bytes,
                                               1024, true};
entity_pool vm_thread_pool{"vm_thread", vm_thread_bytes, 128, true};
entity_pool vm_thread_flow_stack_element_pool{"vm_thread_flow_stack_element", vm_thread_flow_stack_element_bytes,
                                              128, true};
entity_pool script_object_ref_counted_simple_mutex_pool{"script_object_ref_counted_simple_mutex",
                                                        script_object_ref_counted_simple_mutex_bytes, 512, true, 8};

namespace {

// The element size of each stack pool is its capacity in bytes. All four share one name, so only
// the size tells them apart.
entity_pool stack_buffer_128{"vm_stack_buffer", script_stack_small, 64, true};
entity_pool stack_buffer_284{"vm_stack_buffer", script_stack_default, 32, true};
entity_pool stack_buffer_512{"vm_stack_buffer", script_stack_large, 32, true};
// Only 2 per block, so the largest stacks cost 2048 bytes of elements per block.
entity_pool stack_buffer_1024{"vm_stack_buffer", script_stack_largest, 2, true};

// Stays true for the rest of the process; nothing here resets it.
std::atomic<bool> set_up{false};

}  // namespace

// Matches exact capacities and does not round up. The same lookup serves taking a block and giving
// it back, so a stack has to keep the capacity its block was taken with.
entity_pool* vm_stack_buffer_pool(int32_t capacity) {
  switch (capacity) {
    case script_stack_small: return &stack_buffer_128;
    case script_stack_default: return &stack_buffer_284;
    case script_stack_large: return &stack_buffer_512;
    case script_stack_largest: return &stack_buffer_1024;
    default: return nullptr;
  }
}

void vm_pools_setup() {
  // The exchange returns the old value, so even when threads call together only one of them sees
  // false and grows the pools.
  if (set_up.exchange(true)) return;
  garbage_collection_element_pool.grow(2);
  vm_thread_local_ref_counted_element_pool.grow(1);
  script_instance_allocated_stuff_record_pool.grow(2);
  // 20 blocks of 80 make room for 1600 instances.
  script_instance_pool.grow(20);
  script_instance_callback_node_pool.grow(4);
  vm_thread_pool.grow(2);
  vm_thread_flow_stack_element_pool.grow(1);
  // 4 blocks of 64 give 256 small stacks; the next three lines add 32, 64 and 2 of the larger
  // ones.
  stack_buffer_128.grow(4);
  stack_buffer_284.grow(1);
  stack_buffer_512.grow(2);
  stack_buffer_1024.grow(1);
  // The size classes keep their own block counts next to their pools.
  fixed_so_data_block_32::pool.grow(fixed_so_data_block_32::setup_blocks);
  fixed_so_data_block_128::pool.grow(fixed_so_data_block_128::setup_blocks);
  fixed_so_data_block_512::pool.grow(fixed_so_data_block_512::setup_blocks);
  fixed_so_data_block_1400::pool.grow(fixed_so_data_block_1400::setup_blocks);
  fixed_so_data_block_3000::pool.grow(fixed_so_data_block_3000::setup_blocks);
  script_object_ref_counted_simple_mutex_pool.grow(2);
}
