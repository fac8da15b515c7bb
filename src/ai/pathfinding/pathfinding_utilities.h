#pragma once
// Small routines that the locomotion, behaviour and world code call and
// that sit with the pathfinding code: a counted use of a lockable object,
// the end of a thread's block list, a counting callback, the switch
// interface test and the end of an entity query buffer's use.

#include <cstddef>
#include <cstdint>

class allocator_base;
class entity_base;

// A use count behind an owner word: the owning thread's id in the low half
// (0 when free), then the count.
struct locked_use_count {
  alignas(8) uint64_t owner;
  uint32_t count;
  uint32_t pad;
};
static_assert(sizeof(locked_use_count) == 16);
static_assert(offsetof(locked_use_count, count) == 8);

// Adds one use. A thread that holds the owner word only counts (and keeps
// holding it); any other takes the word from 0 (yielding between tries),
// counts and gives the word back.
void locked_use_count_increment(locked_use_count* use);
// Takes one use without the owner word; the new count.
uint32_t locked_use_count_decrement(locked_use_count* use);

// A list of blocks that a thread registers: each block's first word links
// the next; the thread chains its lists from a head of its own.
struct thread_block_list {
  void* head;
  uint32_t counters[2];
  allocator_base* allocator;  // frees the blocks
  thread_block_list* next_of_thread;
  uint8_t active;
  uint8_t pad[3];
};
static_assert(sizeof(thread_block_list) == 24);

// The calling thread's first list (null when it has none).
thread_block_list*& thread_block_lists();
// Puts the list at the front of the calling thread's chain.
void thread_block_list_register(thread_block_list* list);
// The end of a list's scope: an active list frees its blocks through its
// allocator and is cleared (head, both counters, active byte); then, active
// or not, it leaves the calling thread's chain (a list not in the chain
// leaves the chain as it is).
void block_list_scope_end(thread_block_list* list);

// Adds one to the counter; hands the counter back (the visit callbacks'
// shape: two arguments that are not looked at, then the context).
uint32_t* count_callback(void* unused_a, void* unused_b, uint32_t* counter);

// True when the entity's interface table holds a switch interface (its
// presence bit of type 5).
bool entity_has_switch_interface(const entity_base* entity);

// The use of one shared entity-search result buffer.
struct entity_query_buffer_scope {
  uint32_t index;
  uint8_t big;
  uint8_t pad[3];
};
// Gives the scope's buffer back.
void entity_query_buffer_scope_end(entity_query_buffer_scope* scope);
