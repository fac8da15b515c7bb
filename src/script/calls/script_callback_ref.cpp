/*
 * Looks up a script function by its signature text and later starts it as a new thread on an
 * instance the caller names. bind comes first, because it fills the function index and the packed
 * argument kinds that the calls read. A call then spawns the thread, pushes the arguments and only
 * after that runs it. The table versions resolve the shadow handle under the table's lock before
 * they use a reference.
 */
#include "script/calls/script_callback_ref.h"

#include <cstring>

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "script/calls/script_calls.h"
#include "script/executable/script_signature.h"

namespace {

// The number of arguments a signature text lists between its parentheses.
uint32_t listed_arguments(const char* signature) {
  const char* open = signature != nullptr ? std::strchr(signature, '(') : nullptr;
  if (open == nullptr) return 0;
  uint32_t commas = 0;
  bool any = false;
  for (const char* c = open + 1; *c != '\0' && *c != ')'; ++c) {
    if (*c == ',') ++commas;
    else if (*c != ' ' && *c != '\t') any = true;
  }
  // One comma separates two arguments and blanks alone count as none: "f(num,num)" gives 2, "f( )"
  // gives 0.
  return any || commas != 0 ? commas + 1 : 0;
}

}  // namespace

bool script_callback_ref::bind(const char* signature, const script_instance* instance) {
  kinds = 0;
  // The kinds are packed four bits an argument into one word: a ninth
  // argument has no place, and a call could never pass it.
  if (listed_arguments(signature) > script_call_argument_limit) {
    debug_printf("script callback '%s': more than %u arguments\n", signature, script_call_argument_limit);
    signature_hash = 0;
    function_index = -1;
    return false;
  }
  signature_hash = signature != nullptr ? compute_string_hash(signature) : 0;
  function_index = script_instance_find_function(signature_hash, instance);
  if (function_index < 0) {
    signature_hash = 0;
    return false;
  }
  script_signature_type_code(signature, &kinds);
  return true;
}

void script_callback_ref::push_arguments(vm_thread* thread, uint32_t packed_kinds,
                                         const script_argument_record* records) {
  if (thread == nullptr || records == nullptr) return;
  // The kinds only decide how many records are read; the pushed type is the record's own. With
  // kinds 0x21 the four-bit groups are 1, 2, then 0, so records 0 and 1 are pushed and the loop
  // stops.
  for (uint32_t i = 0; i < script_call_argument_limit && ((packed_kinds >> (4 * i)) & 0xF) != 0; ++i)
    script_push_argument(thread, records[i].type_code, records[i].value);
}

vm_thread* script_callback_ref::start(script_instance* instance, uint32_t owner_word,
                                     const script_argument_record* records) const {
  if (instance == nullptr || function_index < 0) return nullptr;
  vm_thread* thread = script_thread_spawn(function_index, instance, owner_word);
  if (thread != nullptr) push_arguments(thread, kinds, records);
  return thread;
}

bool script_callback_ref::call(script_instance* instance, uint32_t owner_word,
                               const script_argument_record* records) const {
  vm_thread* thread = start(instance, owner_word, records);
  if (thread == nullptr) return false;
  script_thread_run_now(thread);
  return true;
}

bool script_callback_ref::call_with_result(script_instance* instance, uint32_t owner_word, void* result,
                                           const script_argument_record* records) const {
  vm_thread* thread = start(instance, owner_word, records);
  if (thread == nullptr) return false;
  // This run is not forced as it is in call, so the runner may refuse it; the answer is still
  // true, since it only tells that a thread was made.
  script_thread_run_with_word(thread, result);
  return true;
}

namespace {

script_instance* table_instance(uint32_t shadow_handle) {
  // The word read through the shadow is the instance's address in 32 bits; 0, for a handle that no
  // longer resolves, becomes the null the callers test.
  return reinterpret_cast<script_instance*>(static_cast<uintptr_t>(entity_handle_get_id(shadow_handle)));
}

}  // namespace

bool script_callback_table::call(uint32_t index, const script_argument_record* records) {
  // Held through the run, so no other thread can change refs between the index check and the call.
  // script_callback_set::call already holds it, which needs a recursive lock.
  recursive_lock_guard guard(&lock);
  if (index >= refs.size()) return false;
  script_instance* instance = table_instance(shadow_handle);
  if (instance == nullptr) return false;
  return refs[index].call(instance, owner_word, records);
}

bool script_callback_table::call_with_result(uint32_t index, void* result, const script_argument_record* records) {
  recursive_lock_guard guard(&lock);
  if (index >= refs.size()) return false;
  script_instance* instance = table_instance(shadow_handle);
  if (instance == nullptr) return false;
  return refs[index].call_with_result(instance, owner_word, result, records);
}
