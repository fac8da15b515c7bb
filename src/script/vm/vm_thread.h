#pragma once
// A script thread: one running call of a script function, with its own value
// stack. The stack's owner field points back at the thread, which is how a
// native function finds the thread it runs on.
//
// TODO(script): provisional. The full record (132 bytes, pool "vm_thread")
// adds the program counter, the interpreter's state, the call frames, the
// decoded instruction, "this", the resumed flag, the owner word, the
// inherited float, the id, the tracked items and the links of the instance's
// thread list after the stack, and keeps the fault mark in its spare bits;
// creation, the runners (which end a faulted thread) and the kill operations
// come with it.

#include <cstddef>
#include <cstdint>

#include "script/vm/script_stack.h"
#include "script/vm/vm_pools.h"

class script_instance;
struct script_function;

struct vm_thread {
  script_instance* instance;  // the instance whose function the thread runs
  script_function* function;  // the function the thread was started on
  vm_thread* caller;          // the thread that started this one, or null
  script_stack stack;         // owner = this thread
  uint32_t faulted;           // set by vm_fault; the runner ends the thread
};
static_assert(offsetof(vm_thread, stack) == 12, "the stack follows instance, function and caller");
static_assert(sizeof(vm_thread) <= vm_thread_bytes, "a thread fits its pool's elements");
