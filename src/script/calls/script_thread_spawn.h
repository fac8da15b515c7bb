#pragma once
// Starting script threads from game code and handing them their arguments.
// A thread started here does not run until the script manager's next frame
// or until its caller runs it (script_calls.h). Arguments are pushed after
// the start, first argument first, through the script_thread_push_* forms of
// script_stack.h and script_thread_push_entity below.

#include <cstdint>

#include "core/base/service_table.h"

class entity_base;
class keld_base;
class script_instance;
struct vm_thread;

// A thread on the function of that number in the instance's class, the
// owner word stored in it and, unless the instance is the global instance,
// the instance pushed as its first argument. Null for a null instance or a
// negative number, or when no thread can be made.
vm_thread* script_thread_spawn(int32_t function_index, script_instance* instance, uint32_t owner_word);
// With the owner word of the entity (0 without one).
vm_thread* script_thread_spawn_for_entity(int32_t function_index, script_instance* instance,
                                          const entity_base* entity);
// On the function with that signature hash; null when the class lacks it.
vm_thread* script_thread_spawn_by_signature(uint32_t signature_hash, script_instance* instance, uint32_t owner_word);
// The function looked up, in this order, in the entity's own script
// instance, in the global instance of that instance's executable and in the
// global script object, and started on the first that has it with the
// entity's owner word (0 without an entity). Null when none has it.
vm_thread* spawn_entity_script_callback_by_name(entity_base* entity, uint32_t signature_hash);

// Pushes the object's handle, or 0 for a null one; false without a thread.
bool script_thread_push_entity(vm_thread* thread, const keld_base* entity);

// One argument handed to a call: a type code of the argument type table
// (script_signature.h) and where its value lies; the third word is the
// caller's and is not read.
struct script_argument_record {
  uint32_t type_code;
  const void* value;
  uint32_t reserved;
};
static_assert(sizeof(script_argument_record) == 12);

inline constexpr uint32_t script_call_argument_limit = 8;

// Pushes the value with the stack size of its type code (zeros for a null
// value; nothing for code 0 or a code the table lacks). False without a
// thread or when it does not fit.
bool script_push_argument(vm_thread* thread, uint32_t type_code, const void* value);

// The arguments of one call: up to eight records copied in order, then
// their count.
struct script_arg_list {
  script_argument_record records[script_call_argument_limit];
  uint32_t count;

  // Copies the record behind the last one; false (nothing copied) when the
  // list is full.
  bool append(const script_argument_record& record);
  // Pushes each record's value with its type's stack size, in order.
  void push_onto(vm_thread* thread) const;
};
static_assert(sizeof(script_arg_list) == 100);

// Starts the entity's script function of that signature hash
// (spawn_entity_script_callback_by_name), pushes the arguments a1, a2, ... up
// to the first null record or the first of type code 0, and runs the thread
// at once. False when the entity has no such function; else the run's answer.
bool run_entity_script_callback(entity_base* entity, uint32_t signature_hash, const script_argument_record* a1,
                                const script_argument_record* a2, const script_argument_record* a3,
                                const script_argument_record* a4, const script_argument_record* a5,
                                const script_argument_record* a6, const script_argument_record* a7,
                                const script_argument_record* a8);

// Starts the function of that signature hash for the entity (or in the
// global script object without one: spawn_entity_script_callback_by_name),
// pushes the values of the records in order up to the first null record or
// the first of type code 0, at most eight, each with its type's stack size,
// and leaves the thread to the script manager's frame. False when no thread
// was started.
bool call_script_function_with_vectors(entity_base* entity, uint32_t signature_hash,
                                       const script_argument_record* const records[script_call_argument_limit]);
