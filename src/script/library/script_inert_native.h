#pragma once
// The body of a native that does nothing in this game but must still be
// there under its name, because compiled executables call it: it removes
// its slots from the stack (through the checked drop, so a short stack
// faults the thread and nothing is pushed) and pushes one fixed result, or
// nothing. Every inert native of the library is one of these few bodies.

#include <cstdint>

#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"

enum class script_inert_result : uint8_t {
  none,
  empty_str,  // a new empty script string, as every str result is
  zero_word,  // a 32-bit 0: no object
  zero_num,   // the num 0.0
  is_set,     // the num 1.0 when the one slot read is not 0, else 0.0
};

namespace script_inert_detail {

template <script_inert_result result>
void push_fixed(script_stack* stack, const uint8_t* at) {
  if constexpr (result == script_inert_result::empty_str) {
    script_native_push_str(stack, "");
  } else if constexpr (result == script_inert_result::zero_word) {
    script_stack_push_word(stack, 0);
  } else if constexpr (result == script_inert_result::zero_num) {
    script_stack_push_num(stack, 0.0f);
  } else if constexpr (result == script_inert_result::is_set) {
    script_native_push_bool(stack, script_native_word(at, 0) != 0);
  }
}

}  // namespace script_inert_detail

// The table entry of an inert native of `slots` four-byte slots.
template <uint32_t slots, script_inert_result result>
constexpr script_core_native script_inert_entry(script_native_slot at) {
  static_assert(result != script_inert_result::is_set || slots == 1, "the test reads the one slot it removes");
  return script_argument_entry<slots * script_slot_bytes, script_inert_detail::push_fixed<result>>(at);
}
