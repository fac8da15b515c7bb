#pragma once
// What every native body of this library does with its frame: pop its
// arguments through the checked drop (a call that finds fewer bytes than its
// arguments faults the thread and the body finishes without touching
// anything), read them upward from the new top, push one result.

#include <cstdint>

#include "core/math/vector3d.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/script_value.h"
#include "script/vm/interpreter/vm_thread.h"

// Lowers the top by `bytes` and answers where the arguments begin (the new
// top); null, with the thread faulted, when the stack holds less.
inline const uint8_t* script_native_pop_arguments(script_stack* stack, uint32_t bytes) {
  if (!script_stack_drop(stack, static_cast<int32_t>(bytes))) return nullptr;
  return stack->top;
}

// The script instance that owns the calling thread; null outside a thread.
inline script_instance* script_native_caller(const script_stack* stack) {
  return stack != nullptr && stack->owner != nullptr ? stack->owner->instance : nullptr;
}

inline float script_native_num(const uint8_t* arguments, uint32_t offset) {
  return script_slot_read<float>(arguments + offset);
}
inline uint32_t script_native_word(const uint8_t* arguments, uint32_t offset) {
  return script_slot_read<uint32_t>(arguments + offset);
}
inline vector3d script_native_vector(const uint8_t* arguments, uint32_t offset) {
  return script_slot_read<vector3d>(arguments + offset);
}
inline const char* script_native_str(const uint8_t* arguments, uint32_t offset) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(script_native_word(arguments, offset)));
}

inline void script_native_push_vector(script_stack* stack, const vector3d& value) {
  script_stack_push(stack, &value, script_vector3d_bytes);
}
inline void script_native_push_bool(script_stack* stack, bool value) {
  script_stack_push_num(stack, script_num_from_bool(value));
}

// 1 while the call is a repeat of one that answered "not finished".
inline bool script_native_resumed(const script_stack* stack) {
  return stack->owner != nullptr && stack->owner->resumed != 0;
}
