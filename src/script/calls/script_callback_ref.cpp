#include "script/calls/script_callback_ref.h"

#include "core/strings/string_hash.h"
#include "script/calls/script_calls.h"
#include "script/executable/script_signature.h"

bool script_callback_ref::bind(const char* signature, const script_instance* instance) {
  kinds = 0;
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
  script_thread_run_with_word(thread, result);
  return true;
}

namespace {

script_instance* table_instance(uint32_t shadow_handle) {
  return reinterpret_cast<script_instance*>(static_cast<uintptr_t>(entity_handle_get_id(shadow_handle)));
}

}  // namespace

bool script_callback_table::call(uint32_t index, const script_argument_record* records) {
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
