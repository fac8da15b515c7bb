#pragma once
// The natives that need nothing above the script machine: vector math, the
// math and random numbers, text tests and hashes, development options, the
// plain delay and the count of a function's threads. Each is a class
// derived from script_library_function, made by its factory for the place
// its table row gives; the script machine's set-up installs them before the
// registry makes the library.

#include <cstdint>
#include <span>

#include "script/registry/script_native_registry.h"

// The table entry of a body class at its place.
template <class native>
constexpr script_core_native script_native_entry(script_native_slot at) {
  return {at, script_native_make<native>};
}

// Every body of this library, by topic.
std::span<const script_core_native> script_vector_natives();
std::span<const script_core_native> script_math_natives();
std::span<const script_core_native> script_text_natives();
std::span<const script_core_native> script_option_natives();
std::span<const script_core_native> script_wait_natives();
std::span<const script_core_native> script_mutex_natives();

// A script thread is going away: the event waits it is parked in give back
// their waiters and counting callbacks (the machine calls this from every
// thread's teardown). The second answers how many waiters are held.
struct vm_thread;
void script_wait_natives_thread_ending(const vm_thread* thread);
uint32_t script_wait_natives_waiters_held();

// All of them, and one by its full name (null when this library has none).
std::span<const script_core_native> script_core_natives();
const script_core_native* script_core_native_find(const char* name);

// Hands each topic's table to the registry (script_native_install_table):
// every place gets its body, for this registration and every later one. A
// row whose place holds another name is reported; the others are installed
// all the same.
void install_script_core_natives();
