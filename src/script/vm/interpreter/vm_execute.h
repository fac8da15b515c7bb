#pragma once
// The interpreter: runs one script thread's instructions from its program
// counter until the thread ends, yields for the frame, or waits in a native
// function. Every instruction is decoded afresh from the code words into the
// thread's decoded-instruction fields; locals are addressed from the current
// stack top. A fault (vm_fault.h) ends the thread at the next instruction
// boundary.

#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "entity/handles/entity_handle.h"

class script_instance;
struct script_function;
struct vm_thread;

// True when the thread has ended (its outermost function returned, a kill
// instruction hit it, or it faulted); false when it must run again later.
bool vm_execute(vm_thread* thread);

#if defined(RUVADE_SCRIPT_STEP_LIMIT)
// The fuzz build only: every jump, call and return that the interpreter
// takes on this OS thread spends a step, and a run with none left faults its
// thread, so hostile code that loops or recurses for ever still ends. The
// engine's own build has no such count on its hot path.
void vm_set_steps_left(uint32_t steps);
#endif

// The ten event hooks the game installs; the interpreter only fixes what it
// passes them. Argument blocks lie just above the calling thread's stack top
// and are valid only during the call. A hook left null is not called (an add
// then answers 0).
struct vm_event_hooks {
  void (*raise_global_event)(vm_thread* thread, uint32_t event, const void* block, uint32_t bytes);
  void (*raise_instance_event)(vm_thread* thread, uint32_t event, script_instance* recipient, const void* block,
                               uint32_t bytes);
  void (*raise_entity_event)(vm_thread* thread, uint32_t event, entity_handle recipient, const void* block,
                             uint32_t bytes);
  void (*remove_global_callbacks)(vm_thread* thread, uint32_t signature_hash);
  void (*remove_global_callback_by_id)(vm_thread* thread, uint32_t id);
  void (*remove_instance_callbacks)(vm_thread* thread, uint32_t signature_hash, script_instance* recipient);
  void (*remove_instance_callback_by_id)(vm_thread* thread, uint32_t id, script_instance* recipient);
  uint32_t (*add_global_callback)(vm_thread* thread, uint32_t event, script_instance* instance,
                                  script_function* function, const void* block, bool once);
  uint32_t (*add_instance_callback)(vm_thread* thread, uint32_t event, script_instance* recipient,
                                    script_instance* instance, script_function* function, const void* block,
                                    bool once);
  uint32_t (*add_entity_callback)(vm_thread* thread, uint32_t event, entity_handle recipient,
                                  script_instance* instance, script_function* function, const void* block,
                                  bool once);
};

void vm_set_event_hooks(const vm_event_hooks& hooks);
const vm_event_hooks& vm_installed_event_hooks();

// Held around every read or write of a game or shared global variable.
extern recursive_lock vm_global_variable_lock;
// Held around callback additions and removals.
extern recursive_lock vm_callback_lock;
