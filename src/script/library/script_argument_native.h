#pragma once
// The body class of a native made of one function over its arguments: the
// call pops its argument bytes through the checked drop and runs the
// function over them (a call that finds too few bytes has faulted the
// thread and runs nothing); the function pushes any result itself.

#include <cstdint>

#include "script/library/script_core_natives.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

template <uint32_t bytes, auto run>
class script_argument_native final : public script_library_function {
 public:
  explicit script_argument_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, bytes);
    if (at != nullptr) run(stack, at);
    return true;
  }
};

// Its table entry at the native's place.
template <uint32_t bytes, auto run>
constexpr script_core_native script_argument_entry(script_native_slot at) {
  return script_native_entry<script_argument_native<bytes, run>>(at);
}
