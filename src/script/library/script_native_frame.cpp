#include "script/library/script_native_frame.h"

#include <cstring>

#include "script/script_number.h"
#include "script/vm/interpreter/vm_fault.h"

const uint8_t* script_native_pop_optional(script_stack* stack, uint32_t object_bytes, std::span<const uint8_t> slots,
                                          int32_t* count) {
  *count = 0;
  const uint32_t depth = script_stack_depth(stack);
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
  for (int32_t i = 0; i < n; ++i) bytes += slots[i] * script_slot_bytes;
  if (bytes > depth - script_slot_bytes) {
    vm_fault(stack->owner, "native: %d optional arguments need %u bytes, the stack holds %u", n,
             static_cast<unsigned>(bytes), static_cast<unsigned>(depth - script_slot_bytes));
    return nullptr;
  }
  stack->top -= script_slot_bytes + bytes;
  *count = n;
  return stack->top;
}
