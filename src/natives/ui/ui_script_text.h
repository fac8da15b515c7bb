#pragma once
// What the text natives of the UI share: the shown text of a text id and
// the call form of the natives that take any number of values after their
// fixed arguments.

#include <cstdint>
#include <span>

#include "core/strings/mstring.h"
#include "script/library/script_core_natives.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

// The localised text of the id with its button tokens named by their keys
// while the keyboard is in use, then formatted with the values
// (format_script_text). A text that comes out as exactly "$" is the empty
// text: the table holds "$" where a line is meant to show nothing.
mString ui_script_text(int32_t text_id, std::span<const uint32_t> values);
// The same over a script array's values (an empty array, or none, formats
// nothing).
mString ui_script_text_of_array(int32_t text_id, const script_ref_item* array);

// A variadic call: the script pushes, above the arguments, the number of
// argument slots that follow the first `leading` slots (a num). The native
// lowers the stack by all of them; `at` is the first argument and `slots`
// the leading slots and the counted ones together. A count below 0, or more
// slots than the stack holds, faults the thread through the checked drop and
// runs nothing; a call with fewer slots than the native's fixed arguments
// consumes them and does nothing else.
struct ui_variadic_call {
  const uint8_t* at;
  uint32_t slots;
  // The values after the fixed arguments (`fixed` slots from `at`, the
  // leading ones included).
  std::span<const uint32_t> values_after(uint32_t fixed) const;
};

const uint8_t* ui_pop_variadic(script_stack* stack, uint32_t leading, uint32_t* slots);

template <uint32_t leading, uint32_t fixed, auto run>
class ui_variadic_native final : public script_library_function {
 public:
  explicit ui_variadic_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    uint32_t slots = 0;
    const uint8_t* at = ui_pop_variadic(stack, leading, &slots);
    if (at != nullptr && slots >= fixed) run(stack, ui_variadic_call{at, slots});
    return true;
  }
};

// `fixed`: the slots of the fixed arguments, the leading ones included.
template <uint32_t leading, uint32_t fixed, auto run>
constexpr script_core_native ui_variadic_entry(script_native_slot at) {
  return script_native_entry<ui_variadic_native<leading, fixed, run>>(at);
}

// Consumes a variadic call's arguments and does nothing else.
inline void ui_variadic_ignore(script_stack*, ui_variadic_call) {}
