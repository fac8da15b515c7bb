#pragma once
// The instructions that reach beyond the value stack, out of the
// interpreter's loop: thread starts and kills (vm_ops_threads.cpp), and
// instances, callbacks, events, dynamic arrays and references
// (vm_ops_objects.cpp). Each reads the decoded instruction from the thread
// (opcode, kind, operand, value bytes; the stack top as the instruction
// started) and answers how the run goes on.

#include <cstdint>

struct vm_thread;
struct script_function;
struct script_ref_item;
class script_instance;

// The checks of a word taken from the stack or the code before the machine
// follows it, shared by every instruction that does; each faults the thread
// with `what` in its report when the word fails.
// An element of the instance pool: a number or a stray word used as an
// instance reference is not followed.
bool vm_names_an_instance(vm_thread* thread, const script_instance* instance, const char* what);
// A live array of the session's table (a string's item is none), or null.
script_ref_item* vm_live_array(vm_thread* thread, uint32_t word, const char* what);
// The text a word names: a string of the session's table, or bytes up to a
// terminating zero that can all be read; null for a null word or one that
// names no text (both faulted).
const char* vm_readable_text(vm_thread* thread, uint32_t word, const char* what);
// The `bytes` at `address` lie in variables the thread reaches, as the
// machine follows a reference a place holds: its stack below the top, the
// member variables of the instances it acts for, the global instances of its
// executable, a global variable file.
bool vm_reaches_variables(vm_thread* thread, const void* address, uint32_t bytes, const char* what);
// The linked function of the decoded instruction: only a function operand's
// kind carries one (a callback's kinds 17 to 19 when `callback`); any other
// kind's word is a number or an index, never an address. Null, with a fault,
// for another kind; null without one for a function operand of 0.
script_function* vm_operand_function(vm_thread* thread, const char* what, bool callback = false);

enum class vm_step : uint8_t {
  next,     // go on with the next instruction
  ended,    // the running thread ends (vm_execute answers true)
  waiting,  // the run stops for this frame (vm_execute answers false)
};

// Threads.
vm_step vm_op_start_thread(vm_thread* thread);                   // 8
vm_step vm_op_start_thread_on(vm_thread* thread);                // 9
vm_step vm_op_kill_threads(vm_thread* thread);                   // 17
vm_step vm_op_kill_function_threads_of(vm_thread* thread);       // 42
vm_step vm_op_kill_threads_tree(vm_thread* thread);              // 43
vm_step vm_op_kill_function_threads_tree_of(vm_thread* thread);  // 44
vm_step vm_op_push_is_alive(vm_thread* thread);                  // 97

// Instances: push kinds 26, 31, 34, 35 and pop_store kind 26.
vm_step vm_op_push_instance(vm_thread* thread);
vm_step vm_op_pop_store_instance(vm_thread* thread);
vm_step vm_op_destroy_when_idle(vm_thread* thread);  // 66

// Callbacks and events.
vm_step vm_op_add_callback(vm_thread* thread);      // 36 to 41
vm_step vm_op_remove_callbacks(vm_thread* thread);  // 70, 71
vm_step vm_op_raise_event(vm_thread* thread);       // 65, 72

// Dynamic arrays.
vm_step vm_op_new_array(vm_thread* thread);  // 57, 58, 107
vm_step vm_op_release_array(vm_thread* thread);  // 59, 106
vm_step vm_op_array_append(vm_thread* thread);   // 60
vm_step vm_op_array_pop(vm_thread* thread);      // 61
vm_step vm_op_array_size(vm_thread* thread);     // 62
vm_step vm_op_array_clear(vm_thread* thread);    // 64

// References of strings and arrays: 100 to 105.
vm_step vm_op_references(vm_thread* thread);
