/*
 * Implements small helpers for counting uses under an owner word, chaining block lists per thread,
 * and testing entity interfaces or releasing query buffers. A block list must be registered and
 * ended on the same thread, since the chain head is thread-local and ending a list searches only
 * the calling thread's chain.
 */
#include "ai/pathfinding/pathfinding_utilities.h"

#include "core/locks/recursive_lock.h"
#include "core/memory/pool_allocator.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_base.h"
#include "entity/searches/entity_query.h"
#include "win32/win_kernel.h"

void locked_use_count_increment(locked_use_count* use) {
  const uint32_t id = recursive_lock_thread_id();
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&use->owner);
  // Only the owner writes its own id there, so reading the halves apart can
  // show our id only when we hold the word.
  if (__atomic_load_n(&words[0], __ATOMIC_ACQUIRE) == id && __atomic_load_n(&words[1], __ATOMIC_RELAXED) == 0) {
    __atomic_add_fetch(&use->count, 1u, __ATOMIC_SEQ_CST);
    return;
  }
  for (;;) {
    // Reset on each try, because a failed exchange overwrites expected with the owner it saw;
    // kept, that value could match another thread's id and take over its hold.
    uint64_t expected = 0;
    if (__atomic_compare_exchange_n(&use->owner, &expected, static_cast<uint64_t>(id), false, __ATOMIC_SEQ_CST,
                                    __ATOMIC_SEQ_CST))
      break;
    Sleep(0);
  }
  __atomic_add_fetch(&use->count, 1u, __ATOMIC_SEQ_CST);
  uint64_t held = id;
  __atomic_compare_exchange_n(&use->owner, &held, static_cast<uint64_t>(0), false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
}

uint32_t locked_use_count_decrement(locked_use_count* use) {
  return __atomic_sub_fetch(&use->count, 1u, __ATOMIC_SEQ_CST);
}

thread_block_list*& thread_block_lists() {
  static thread_local thread_block_list* first = nullptr;
  return first;
}

void thread_block_list_register(thread_block_list* list) {
  list->next_of_thread = thread_block_lists();
  thread_block_lists() = list;
}

void block_list_scope_end(thread_block_list* list) {
  if (list->active != 0) {
    for (void* block = list->head; block != nullptr;) {
      // The link lives in the block itself, so it must be read before the block is freed.
      void* next = *static_cast<void**>(block);
      list->allocator->free(block);
      block = next;
    }
    list->head = nullptr;
    list->counters[0] = 0;
    list->counters[1] = 0;
    list->active = 0;
  }
  // link points at the pointer that leads to each list, so the thread's head and a next_of_thread
  // field are unlinked alike: in a chain A, B, removing A sets the head to B.
  for (thread_block_list** link = &thread_block_lists(); *link != nullptr; link = &(*link)->next_of_thread) {
    if (*link == list) {
      *link = list->next_of_thread;
      break;
    }
  }
}

uint32_t* count_callback(void*, void*, uint32_t* counter) {
  ++*counter;
  return counter;
}

bool entity_has_switch_interface(const entity_base* entity) {
  return entity != nullptr && entity->interfaces != nullptr && entity->interfaces->has(interface_type_switch_obj);
}

void entity_query_buffer_scope_end(entity_query_buffer_scope* scope) {
  entity_query_buffer_release(scope->index, scope->big != 0);
}
