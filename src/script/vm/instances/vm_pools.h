#pragma once
// The named pools that every small record of the script machine comes from
// (threads, call frames, stack blocks, instances, list nodes). They live for
// the process; the script manager's constructor makes their set-up blocks,
// sized so that the first missions run without growing any pool. Every pool
// grows when it runs dry and takes its own lock around each take and give,
// so threads run on job workers share them safely.
//
// The five size-class pools of variable blocks are fixed_so_data_block's
// (fixed_so_data_block.h).

#include <cstdint>

#include "entity/model/entity_pool.h"

// Element bytes of the records the pools hold; each record asserts its size
// against these.
inline constexpr uint32_t garbage_collection_element_bytes = 16;
inline constexpr uint32_t vm_thread_local_ref_counted_element_bytes = 20;
inline constexpr uint32_t script_instance_allocated_stuff_record_bytes = 180;
inline constexpr uint32_t script_instance_bytes = 112;
inline constexpr uint32_t script_instance_callback_node_bytes = 8;
inline constexpr uint32_t vm_thread_bytes = 132;
inline constexpr uint32_t vm_thread_flow_stack_element_bytes = 12;
inline constexpr uint32_t script_object_ref_counted_simple_mutex_bytes = 24;

extern entity_pool garbage_collection_element_pool;              // owned-object nodes of instances
extern entity_pool vm_thread_local_ref_counted_element_pool;     // tracked-item nodes of threads
extern entity_pool script_instance_allocated_stuff_record_pool;  // owned-object records of instances
extern entity_pool script_instance_pool;                         // script instances
extern entity_pool script_instance_callback_node_pool;           // callback nodes of instances
extern entity_pool vm_thread_pool;                               // script threads
extern entity_pool vm_thread_flow_stack_element_pool;            // call frames
extern entity_pool script_object_ref_counted_simple_mutex_pool;  // object lock records

// The stack-block pool of a capacity of the growth ladder (128, 284, 512 or
// 1024), or null for any other.
entity_pool* vm_stack_buffer_pool(int32_t capacity);

// Makes the set-up blocks of every pool, in order: the seven record pools,
// the four stack-block pools, the five size-class pools, then the lock
// records. Only the first call does anything.
void vm_pools_setup();
