#pragma once
// The natives that need nothing above the script machine: vector math, the
// math and random numbers, text tests and hashes, development options, the
// plain delay and the count of a function's threads. Each is a class
// derived from script_library_function, made by its factory for the slot of
// its full name; the registry puts them in place at start-up.

#include <cstdint>
#include <span>

class script_library_class;
class script_library_function;

// Makes a body for `owner` (null: an object of no list, to replace a slot's
// object in place), the shape of the registry's factories.
using script_core_native_factory = script_library_function* (*)(script_library_class* owner);

template <class native>
script_library_function* script_core_native_make(script_library_class* owner) {
  return new native(owner);
}

struct script_core_native {
  const char* name;  // the full name, "slf__sqrt__num__t"
  script_core_native_factory make;
};

// Every body of this library, by topic.
std::span<const script_core_native> script_vector_natives();
std::span<const script_core_native> script_math_natives();
std::span<const script_core_native> script_text_natives();
std::span<const script_core_native> script_option_natives();
std::span<const script_core_native> script_wait_natives();

// All of them, and one by its full name (null when this library has none).
std::span<const script_core_native> script_core_natives();
const script_core_native* script_core_native_find(const char* name);
