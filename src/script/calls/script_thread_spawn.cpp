/*
 * Turns a function number or signature hash into a script thread with its arguments stacked, then
 * leaves it to the script manager or runs it at once. The starts here all end in
 * script_thread_spawn, which stacks the receiver before anything else. The two calls that take
 * records gather them into a script_arg_list, push the values behind the receiver and only then
 * reach script_thread_run_now_if, because the function reads its arguments from that stack.
 */
#include "script/calls/script_thread_spawn.h"

#include "entity/model/keld_base.h"
#include "script/calls/script_calls.h"
#include "script/executable/script_executable_format.h"
#include "script/executable/script_signature.h"
#include "script/script_controller.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// The "__global" instance of the executable the instance's class lies in.
script_instance* executable_global_instance(const script_instance* instance) {
  // A null instance is normal here: the callback look-up passes its own instance in unchecked, and
  // that is null without an entity.
  if (instance == nullptr || instance->object == nullptr || instance->object->executable == nullptr) return nullptr;
  const script_object* globals = instance->object->executable->globals_object_address();
  return globals != nullptr ? globals->global_instance : nullptr;
}

}  // namespace

vm_thread* script_thread_spawn(int32_t function_index, script_instance* instance, uint32_t owner_word) {
  if (instance == nullptr || function_index < 0 || instance->object == nullptr) return nullptr;
  script_function* function = instance->object->get_function(function_index);
  if (function == nullptr) return nullptr;
  vm_thread* thread = vm_thread_create(instance, function);
  if (thread == nullptr) return nullptr;
  thread->owner_word = owner_word;
  // The global script object's functions take no receiver.
  if (instance != script_global_instance())
    script_thread_push_word(thread, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance)));
  return thread;
}

vm_thread* script_thread_spawn_for_entity(int32_t function_index, script_instance* instance,
                                          const entity_base* entity) {
  return script_thread_spawn(function_index, instance, script_owner_word_of(entity));
}

vm_thread* script_thread_spawn_by_signature(uint32_t signature_hash, script_instance* instance, uint32_t owner_word) {
  const int32_t index = script_instance_find_function(signature_hash, instance);
  // Number 0 is a valid function, so only a negative index means not found.
  return index >= 0 ? script_thread_spawn(index, instance, owner_word) : nullptr;
}

vm_thread* spawn_entity_script_callback_by_name(entity_base* entity, uint32_t signature_hash) {
  const uint32_t owner_word = script_owner_word_of(entity);
  script_instance* own = entity != nullptr ? script_hero().entity_script_instance(entity) : nullptr;
  script_instance* const places[] = {own, executable_global_instance(own)};
  // The first place that has the function hides the later ones. Once found, a thread that cannot
  // be made gives null and the search does not go on.
  for (script_instance* instance : places) {
    const int32_t index = script_instance_find_function(signature_hash, instance);
    if (index >= 0) return script_thread_spawn(index, instance, owner_word);
  }
  // The number comes from the global object but is used on the global instance, so both must be of
  // the same class. No receiver is pushed on this path.
  const int32_t index = script_object_find_function(signature_hash, script_global_object());
  return index >= 0 ? script_thread_spawn(index, script_global_instance(), owner_word) : nullptr;
}

bool script_thread_push_entity(vm_thread* thread, const keld_base* entity) {
  // A null entity still takes up one word, which keeps later arguments in place.
  return script_thread_push_word(thread, entity != nullptr ? entity->handle : 0);
}

bool script_push_argument(vm_thread* thread, uint32_t type_code, const void* value) {
  if (thread == nullptr) return false;
  const uint32_t bytes = script_argument_stack_size(type_code);
  if (bytes == 0) return true;
  // A record without a value still takes its place, so the arguments after
  // it are where the function reads them.
  static const uint8_t zeros[12] = {};
  // The zero block has 12 bytes, so a type with a larger stack size could not be pushed without a
  // value.
  return script_stack_push(&thread->stack, value != nullptr ? value : zeros, bytes);
}

namespace {

// The records up to the first null one or the first of type code 0.
script_arg_list collect_arguments(const script_argument_record* const records[script_call_argument_limit]) {
  script_arg_list list{};
  for (uint32_t i = 0; records != nullptr && i < script_call_argument_limit; ++i) {
    const script_argument_record* record = records[i];
    // A null record ends the list, unlike a record whose value is null: from a1, null, a3 only a1
    // is kept.
    if (record == nullptr || record->type_code == script_argument_none) break;
    list.append(*record);
  }
  return list;
}

}  // namespace

bool call_script_function_with_vectors(entity_base* entity, uint32_t signature_hash,
                                       const script_argument_record* const records[script_call_argument_limit]) {
  vm_thread* thread = spawn_entity_script_callback_by_name(entity, signature_hash);
  if (thread == nullptr) return false;
  collect_arguments(records).push_onto(thread);
  // With false the thread is not run here, so the true below says only that it was started.
  script_thread_run_now_if(thread, false);
  return true;
}

bool script_arg_list::append(const script_argument_record& record) {
  if (count >= script_call_argument_limit) return false;
  // Only the pointer to the value is copied, so the value must stay alive until push_onto has run.
  records[count++] = record;
  return true;
}

void script_arg_list::push_onto(vm_thread* thread) const {
  for (uint32_t i = 0; i < count && i < script_call_argument_limit; ++i)
    script_push_argument(thread, records[i].type_code, records[i].value);
}

bool run_entity_script_callback(entity_base* entity, uint32_t signature_hash, const script_argument_record* a1,
                                const script_argument_record* a2, const script_argument_record* a3,
                                const script_argument_record* a4, const script_argument_record* a5,
                                const script_argument_record* a6, const script_argument_record* a7,
                                const script_argument_record* a8) {
  vm_thread* thread = spawn_entity_script_callback_by_name(entity, signature_hash);
  if (thread == nullptr) return false;
  const script_argument_record* const records[script_call_argument_limit] = {a1, a2, a3, a4, a5, a6, a7, a8};
  collect_arguments(records).push_onto(thread);
  // False can therefore also come from the run itself, after the function was found and started.
  return script_thread_run_now_if(thread, true);
}
