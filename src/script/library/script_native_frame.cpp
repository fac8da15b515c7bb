/*
 * Gives natives checked access to their frame: raw argument words become pointers only after the
 * machine's own checks, and optional arguments are popped as one block. A null answer covers both
 * an absent value and a refused one; only the fault on the thread tells them apart. The owner slot
 * feeds a scoped resource context, and the camera check compares the thread's stamp with the
 * holder's.
 */
#include "script/library/script_native_frame.h"

#include <cstring>

#include "script/script_number.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/interpreter/vm_ops.h"
#include "script/script_controller.h"

script_ref_item* script_native_array(script_stack* stack, const uint8_t* arguments, uint32_t offset) {
  const uint32_t word = script_native_word(arguments, offset);
  return word != 0 ? vm_live_array(stack->owner, word, "a native call") : nullptr;
}

script_instance* script_native_instance(script_stack* stack, const uint8_t* arguments, uint32_t offset) {
  auto* instance = reinterpret_cast<script_instance*>(static_cast<uintptr_t>(script_native_word(arguments, offset)));
  if (instance == nullptr || vm_names_an_instance(stack->owner, instance, "a native call")) return instance;
  return nullptr;
}

uint8_t* script_native_variable(script_stack* stack, uint32_t word, uint32_t bytes) {
  auto* variable = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(word));
  if (variable == nullptr || vm_reaches_variables(stack->owner, variable, bytes, "a variable taken by a native"))
    return variable;
  return nullptr;
}

const uint8_t* script_native_pop_optional(script_stack* stack, uint32_t object_bytes, std::span<const uint8_t> slots,
                                          int32_t* count) {
  *count = 0;
  const uint32_t depth = script_stack_depth(stack);
  // Tested first because the later depth - script_slot_bytes is unsigned and would wrap on a stack
  // holding less than one slot.
  if (depth < script_slot_bytes) {
    vm_fault(stack->owner, "native: no optional-argument count on the stack");
    return nullptr;
  }
  float n_slot;
  std::memcpy(&n_slot, stack->top - script_slot_bytes, script_slot_bytes);
  const int32_t n = script_number_to_int(n_slot);
  if (n < 0 || static_cast<uint32_t>(n) > slots.size()) {
    vm_fault(stack->owner, "native: optional-argument count %d outside 0 to %u", n,
             static_cast<unsigned>(slots.size()));
    return nullptr;
  }
  uint32_t bytes = object_bytes;
  // With slots {1, 3}, a 4-byte object and n = 2, this gives 4 + 4 + 12 = 20 bytes, not counting
  // the count slot.
  for (int32_t i = 0; i < n; ++i) bytes += slots[i] * script_slot_bytes;
  if (bytes > depth - script_slot_bytes) {
    vm_fault(stack->owner, "native: %d optional arguments need %u bytes, the stack holds %u", n,
             static_cast<unsigned>(bytes), static_cast<unsigned>(depth - script_slot_bytes));
    return nullptr;
  }
  // The top moves only once every check has passed. The result points at the object, with the
  // optional arguments from object_bytes upward; they now lie above the top, so read them before
  // pushing a result.
  stack->top -= script_slot_bytes + bytes;
  *count = n;
  return stack->top;
}

resource_pack_slot* script_native_owner_slot(const script_stack* stack) {
  const uint32_t owner_word = stack->owner != nullptr ? stack->owner->owner_word : 0;
  if (owner_word == 0 || script_native_resumed(stack)) return nullptr;
  return reinterpret_cast<resource_pack_slot*>(static_cast<uintptr_t>(owner_word));
}

script_native_owner_context::script_native_owner_context(const script_stack* stack) {
  // Without a slot the optional stays empty, so there is no scope to end when this object is
  // destroyed.
  if (resource_pack_slot* slot = script_native_owner_slot(stack)) scope_.emplace(slot);
}

bool script_native_debug_camera_allows(const script_stack* stack, const void* entity) {
  const void* camera = script_hero().debug_camera_entity();
  if (entity == nullptr || camera == nullptr || entity != camera) return true;
  return script_native_camera_stamp(stack) == script_hero().debug_camera_held_stamp();
}
