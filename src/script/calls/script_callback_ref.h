#pragma once
// A script callback as game code keeps it: found once by its signature text
// in a script instance's class and called later with arguments. A reference
// holds no instance: the caller names the instance at each call, and sets of
// references sort and search by the signature hash.

#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "script/calls/script_thread_spawn.h"

class script_instance;
struct vm_thread;

struct script_callback_ref {
  uint32_t signature_hash = 0;  // 0 when the function was not found
  int32_t function_index = -1;  // in the instance's class; -1 none
  uint32_t kinds = 0;           // the argument type codes, 4 bits each, the first lowest

  // Finds the function of that signature text in the instance's class and,
  // when found, parses its argument kinds; answers whether it was found.
  bool bind(const char* signature, const script_instance* instance);
  // Pushes, for each argument of the packed kinds in order (up to the first
  // kind 0), the value its record points to with its record's type size.
  static void push_arguments(vm_thread* thread, uint32_t packed_kinds, const script_argument_record* records);
  // Starts the function on the instance with the owner word, pushes the
  // arguments and runs the thread at once; answers whether a thread was made.
  bool call(script_instance* instance, uint32_t owner_word, const script_argument_record* records) const;
  // The same, and when the thread finishes in that run its 4-byte result is
  // copied to *result (left as the caller preset it otherwise).
  bool call_with_result(script_instance* instance, uint32_t owner_word, void* result,
                        const script_argument_record* records) const;

 private:
  // The thread of the function with its arguments pushed, not yet run; null
  // when the function is unbound or no thread could be made.
  vm_thread* start(script_instance* instance, uint32_t owner_word, const script_argument_record* records) const;
};
static_assert(sizeof(script_callback_ref) == 12);

// The callbacks of one script instance, which the table names by its shadow's
// handle so that a destroyed instance is never called.
struct script_callback_table {
  std::vector<script_callback_ref> refs;
  uint32_t shadow_handle = 0;
  uint32_t owner_word = 0;
  recursive_lock lock{};

  // Under the table's lock: when the index lies within the table and the
  // shadow handle still resolves, calls that reference with the shadow's
  // instance and the table's owner word; false otherwise.
  bool call(uint32_t index, const script_argument_record* records);
  // call, with the function's 4-byte result copied to *result when it
  // finishes at once; true when it ran.
  bool call_with_result(uint32_t index, void* result, const script_argument_record* records);
};
