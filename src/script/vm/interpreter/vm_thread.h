#pragma once
// A script thread: one running call of a script function, with its own value
// stack, program counter and call frames. Threads belong to a script instance
// and stand in its thread list in creation order; they are run cooperatively
// by the runners below, one after another, never as OS threads. The stack's
// owner field points back at the thread, which is how a native function
// finds the thread it runs on.
//
// A thread that faults (vm_fault.h) is ended by its runner at the next
// instruction boundary, like a thread whose function returned.

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/instances/vm_pools.h"

class script_instance;
struct script_function;
struct script_object;
struct script_ref_item;
struct vm_thread;
struct vm_thread_list;

// A call frame: where to go back to and the caller's "this".
struct vm_thread_flow_stack_element {
  const uint16_t* return_address;
  script_instance* saved_this;
  vm_thread_flow_stack_element* next;  // the older frame
};
static_assert(sizeof(vm_thread_flow_stack_element) == vm_thread_flow_stack_element_bytes);

struct vm_tracked_item_list;

// A string or array the thread releases when it ends.
struct vm_thread_local_ref_counted_element {
  script_ref_item* item;
  uint32_t flags;  // vm_tracked_* below
  vm_tracked_item_list* list;
  vm_thread_local_ref_counted_element* previous;
  vm_thread_local_ref_counted_element* next;
};
static_assert(sizeof(vm_thread_local_ref_counted_element) == vm_thread_local_ref_counted_element_bytes);

inline constexpr uint32_t vm_tracked_holds_reference = 0x1;
inline constexpr uint32_t vm_tracked_string_array = 0x4;
inline constexpr uint32_t vm_tracked_value_array = 0x8;

struct vm_tracked_item_list {
  vm_thread_local_ref_counted_element* first;
  vm_thread_local_ref_counted_element* last;
  int32_t count;
};

// Address modes of the next read or write through a place.
inline constexpr uint32_t vm_mode_direct = 0;
inline constexpr uint32_t vm_mode_indexed = 1;
inline constexpr uint32_t vm_mode_indexed_through = 2;
inline constexpr uint32_t vm_mode_reference = 3;
inline constexpr uint32_t vm_mode_array_element = 4;

// Run-state marks. A runner marks the thread it is inside; a kill that
// reaches a thread that is running further up the same OS thread's call
// stack (started from a native, or from a nested run of another instance)
// cannot free it under its runner's feet, so it stops the thread at its next
// instruction, as a fault would (without a report), and its runner ends it.
inline constexpr uint16_t vm_run_running = 0x1;
inline constexpr uint16_t vm_run_end_requested = 0x2;

struct vm_thread {
  script_instance* instance;  // the instance whose function the thread runs
  script_function* function;  // the function the thread was started on
  vm_thread* caller;          // the thread that started this one, or null
  script_stack stack;         // owner = this thread
  const uint16_t* pc;         // next instruction; null once the outermost function returned
  uint32_t address_mode;      // vm_mode_*
  int16_t element_size;
  uint16_t faulted;           // set by vm_fault, or by a kill that reached the running thread: the
                              // interpreter stops at the next instruction and the runner ends it
  float index;
  vm_thread_flow_stack_element* frames;  // newest first; null in the outermost function
  // The decoded current instruction.
  uint32_t opcode;
  uint32_t kind;
  uint32_t operand;
  const uint16_t* table;  // kinds 16 and 33
  uint16_t trailing;      // kind 16: the default offset
  uint16_t run_state;     // vm_run_*: the runners' own marks
  uint32_t value_bytes;   // 0, 4, 8 or 12
  script_instance* this_instance;  // current "this"
  uint32_t resumed;       // 1 while a native call is being repeated
  uint32_t owner_word;    // set by game code that starts a thread for an entity
  float inherited_float;  // a started thread takes its starter's
  uint32_t id;
  vm_tracked_item_list tracked;
  vm_thread_list* owning_list;  // the instance's thread list
  vm_thread* previous;
  vm_thread* next;
  // The threads this one started that still name it as caller, in creation
  // order (a ring through their sibling links), so a thread that goes away
  // clears its callers' links wherever they are, in this instance or another.
  vm_thread* callees;
  vm_thread* sibling_previous;
  vm_thread* sibling_next;
};
static_assert(offsetof(vm_thread, stack) == 12, "the stack follows instance, function and caller");
static_assert(offsetof(vm_thread, pc) == 32);
static_assert(offsetof(vm_thread, frames) == 48);
static_assert(offsetof(vm_thread, this_instance) == 76);
static_assert(offsetof(vm_thread, id) == 92);
static_assert(offsetof(vm_thread, tracked) == 96);
static_assert(offsetof(vm_thread, owning_list) == 108);
static_assert(offsetof(vm_thread, trailing) == 68);
static_assert(offsetof(vm_thread, value_bytes) == 72);
static_assert(offsetof(vm_thread, callees) == 120);
static_assert(sizeof(vm_thread) == vm_thread_bytes);

// Creation (under the object's lock record and the instance lock): the stack
// size by the instance's and the function's flags, pc at the function's code,
// a new id, appended to the instance's list; object flag 0x10 and executable
// flag 0x8000 set so the next run pass visits it. Null when a pool is dry.
vm_thread* vm_thread_create(script_instance* instance, script_function* function);
// As vm_thread_create, then the block pushed and its reference-counted values
// tracked (a reference added, registered with the new thread).
vm_thread* vm_thread_create_with_args(script_instance* instance, script_function* function, const void* block,
                                      uint32_t bytes);
// Names `caller` as the thread that started `thread` (null: none), keeping
// the caller's list of the threads it started.
void vm_thread_set_caller(vm_thread* thread, vm_thread* caller);

// The runners hold the object's lock record and the instance lock. Nothing
// runs while the executable's linking is deferred or it is suspended, nor
// while the instance is paused unless forced, nor while the instance is
// already executing one of its threads unless forced (a nested run). A
// destruction of the instance asked for during the run is carried out when
// the outermost run returns. A faulted thread is ended like a finished one.
void vm_thread_run_all(script_instance* instance, bool force);
bool vm_thread_run_one(script_instance* instance, vm_thread* thread, bool force);
// As vm_thread_run_one; when the thread finished (and did not fault), the
// result_bytes just below its stack top are copied to `result` first. A stack
// that holds fewer bytes copies nothing and is reported.
bool vm_thread_run_one_with_result(script_instance* instance, vm_thread* thread, bool force, void* result,
                                   uint32_t result_bytes);
// Bounded: a thread still unfinished after vm_run_to_end_limit runs is
// killed with a report (false). False at once when the instance may not run.
bool vm_thread_run_to_end(script_instance* instance, vm_thread* thread, bool force);
inline constexpr uint32_t vm_run_to_end_limit = 8192;

// What the game keeps for a script thread beyond the machine's own records
// (locks the thread's natives took on its behalf): let go whenever the
// thread ends, by returning, by a fault or by a kill. Called with the
// thread's id still set, before its stack goes.
struct vm_thread_end_services {
  void (*thread_ending)(const vm_thread* thread);
};
extern service_table<vm_thread_end_services> vm_thread_end;

// Unlinks and destroys the thread; answers the thread that followed it.
vm_thread* vm_thread_destroy(script_instance* instance, vm_thread* thread);
// Tears down a thread already unlinked (callbacks with code 1, tracked items
// released, frames freed, stack released, caller links cleared) and returns
// it to its pool.
void vm_thread_teardown(script_instance* instance, vm_thread* thread);
// The kills. A thread that is running (its runner further up the call stack)
// is not destroyed but ended by its runner when its run returns.
void vm_thread_kill(script_instance* instance, vm_thread* thread);
// Every thread of the instance whose function has the same kill key, but
// `except`.
void vm_thread_kill_function(script_instance* instance, const script_function* function, const vm_thread* except);
// Null function: every thread but `except`; answers whether `except` is in
// the list. With a function: those with its kill key (but `except`) with
// their descendants; answers whether `except` was one of the descendants.
bool vm_thread_kill_matching(script_instance* instance, const script_function* function, const vm_thread* except);
// The thread's descendants (within its instance) and then the thread, but
// `except`; answers whether `except` was one of the descendants.
bool vm_thread_kill_tree(script_instance* instance, vm_thread* thread, const vm_thread* except);
bool vm_thread_is_alive(const script_instance* instance, uint32_t id);
// The instance's thread with that id, or null (also for a null instance).
vm_thread* vm_thread_find(const script_instance* instance, uint32_t id);
// The pc moves by the object's word +48 (bit 0 cleared), a signed byte count.
void vm_thread_skip_prologue(vm_thread* thread, const script_object* object);
// Depth 0: the current "this"; n >= 1: the n-th frame's saved "this", newest
// first; -1: the current one, else the newest non-null saved one.
script_instance* vm_thread_get_this(const vm_thread* thread, int32_t depth);
void vm_thread_track_item(vm_thread* thread, script_ref_item* item, uint32_t release_flags);
void vm_thread_untrack_item(vm_thread* thread, script_ref_item* item);

// The last id handed out (ids start at 1).
uint32_t vm_thread_last_id();
