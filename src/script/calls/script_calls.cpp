/*
 * Gives game code null-tolerant helpers over the script manager, script objects, instances and
 * threads. The usual path finds an object by hash, finds or creates a named instance, and gets
 * back a constructor thread that has not been run here. The caller pushes arguments on that thread
 * and then hands it to one of the run helpers. The global object and instance are the only state
 * kept here, in two atomic words.
 */
#include "script/calls/script_calls.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/keld_base.h"
#include "script/executable/script_executable_format.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// Set after the master executable has started and read from job workers
// that start callbacks, so each word is read and written whole.
std::atomic<script_object*> global_object_word{nullptr};
std::atomic<script_instance*> global_instance_word{nullptr};

// snprintf reports the length it wanted, not what it stored. For size 8, a result of 12 gives 7
// and a result of 7 stays 7. Size 0 is answered first because size - 1 would wrap.
size_t cut_length(int written, size_t size) {
  if (written < 0 || size == 0) return 0;
  return static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
}

// Passing null for a %s is undefined, so the name builders print an empty text instead.
const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

script_object* script_find_object(uint32_t object_name_hash, const char* executable_name, resource_key key) {
  if (g_script_manager == nullptr) return nullptr;
  // Only the name part of the caller's key is replaced, in this function's own copy; a null or
  // empty executable name sets it to 0.
  key.name = executable_name != nullptr && executable_name[0] != '\0' ? compute_string_hash(executable_name) : 0;
  return g_script_manager->find_object(key, object_name_hash);
}

int32_t script_object_find_function(uint32_t signature_hash, script_object* object) {
  if (object == nullptr) return -1;
  const int32_t index = object->find_function_by_signature(signature_hash);
  // Folds every negative answer into -1, the value that marks an unbound script_callback_ref.
  return index < 0 ? -1 : index;
}

int32_t script_instance_find_function(uint32_t signature_hash, const script_instance* instance) {
  return instance != nullptr ? script_object_find_function(signature_hash, instance->object) : -1;
}

script_instance* script_object_find_instance(uint32_t name_hash, const script_object* object) {
  return object != nullptr ? object->find_instance(name_hash) : nullptr;
}

size_t script_entity_instance_name(char* out, size_t size, uint32_t owner_id, const char* object_name) {
  if (out == nullptr) return 0;
  // Owner id 0x2a and "grenade" give "0x0000002a_grenade". Instances are found again by the hash
  // of this text, so a change of format or a cut changes which one is found.
  return cut_length(std::snprintf(out, size, "0x%08x_%s", owner_id, text_or_empty(object_name)), size);
}

size_t script_als_state_instance_name(char* out, size_t size, uint32_t owner_id, const char* object_name,
                                      uint32_t state_hash) {
  if (out == nullptr) return 0;
  // Owner id 0x2a, object "walk" and state hash 0xbeef give
  // "ALS_STATE_0x0000002a_walk_0x0000beef".
  return cut_length(
      std::snprintf(out, size, "ALS_STATE_0x%08x_%s_0x%08x", owner_id, text_or_empty(object_name), state_hash), size);
}

size_t script_web_instance_name(char* out, size_t size, uint32_t owner_id, const char* object_name, int32_t number) {
  if (out == nullptr) return 0;
  // The number is signed and not padded: 3 ends the name in "_3", -1 in "__1" only if the minus
  // sign were replaced, so it stays "_-1".
  return cut_length(std::snprintf(out, size, "0x%08x_%s_%d", owner_id, text_or_empty(object_name), number), size);
}

uint32_t script_owner_word_of(const entity_base* entity) {
  // An actor keeps the pack slot it was loaded from; other entities, and
  // actors made at run time, have none.
  if (entity == nullptr || !entity->is_actor()) return 0;
  // The is_actor test above must come first, since the cast itself checks nothing. The slot's
  // address is narrowed to 32 bits, so it must fit there for the word to turn back into the same
  // pointer.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(static_cast<const actor*>(entity)->pack_slot));
}

script_instance* script_object_create_instance(const char* instance_name, script_object* object,
                                               vm_thread** out_thread, uint32_t owner_word, int32_t flags) {
  // Cleared before the checks, so a caller that tests the thread sees null on every early return.
  if (out_thread != nullptr) *out_thread = nullptr;
  if (object == nullptr || object->executable == nullptr) return nullptr;
  vm_thread* constructor = nullptr;
  script_instance* instance = object->create_instance(instance_name, nullptr, &constructor, flags);
  // Set before the thread is handed back, so the owner word is in place when the caller runs it. A
  // null constructor is allowed, and the instance is returned all the same.
  if (constructor != nullptr) constructor->owner_word = owner_word;
  if (out_thread != nullptr) *out_thread = constructor;
  return instance;
}

script_instance* script_thread_spawn_by_name(const char* instance_name, script_object* object,
                                             vm_thread** out_thread, const entity_base* entity, int32_t flags) {
  return script_object_create_instance(instance_name, object, out_thread, script_owner_word_of(entity), flags);
}

void script_instance_restart(script_instance* instance, vm_thread** out_thread) {
  if (out_thread != nullptr) *out_thread = nullptr;
  if (instance == nullptr || instance->object == nullptr) return;
  // Rebuilds the instance in place and hands back the new thread without running it; the caller
  // pushes the arguments first.
  instance->object->rebuild_instance(instance, nullptr, out_thread);
}

bool script_thread_run_now(vm_thread* thread) {
  if (thread == nullptr) return false;
  // The last argument forces the run, even while the instance is executing another thread. The
  // record may be back in its pool afterwards, so a later use should go through the thread's id.
  vm_thread_run_one(thread->instance, thread, true);
  return true;
}

bool script_thread_run_now_if(vm_thread* thread, bool condition) {
  if (thread == nullptr) return false;
  // A false condition also answers true: the result only tells that there was a thread, not that
  // it ran.
  return condition ? script_thread_run_now(thread) : true;
}

bool script_thread_run_to_end(vm_thread* thread) {
  if (thread == nullptr) return false;
  vm_thread_run_to_end(thread->instance, thread, true);
  return true;
}

// Without force the runner refuses a thread whose instance is executing
// another one: nothing runs and nothing is copied, which the caller sees as
// its default left in place.
bool script_thread_run_with_word(vm_thread* thread, void* result) {
  if (thread == nullptr) return false;
  // A null result passes size 0, so the thread runs and its value is dropped. True does not prove
  // that *result was written, so the caller should preset it.
  vm_thread_run_one_with_result(thread->instance, thread, false, result, result != nullptr ? 4 : 0);
  return true;
}

bool script_thread_run_with_vector3d(vm_thread* thread, vector3d* result) {
  if (thread == nullptr) return false;
  // The same unforced run as for a word, but with room for 12 bytes.
  vm_thread_run_one_with_result(thread->instance, thread, false, result, result != nullptr ? 12 : 0);
  return true;
}

void script_thread_kill(script_instance* instance, bool deferred) {
  if (instance == nullptr) return;
  // The deferred form only leaves a request with the instance and needs no object; the other
  // destroys it through its object at once.
  if (deferred) instance->request_destroy();
  else if (instance->object != nullptr) instance->object->destroy_instance(instance, true);
}

bool script_thread_is_alive(const vm_thread* thread, uint32_t thread_id, const script_instance* instance) {
  if (thread == nullptr || instance == nullptr) return false;
  // The instance's list is asked first: a thread record that went back to
  // its pool may already carry another thread's id.
  return vm_thread_is_alive(instance, thread_id) && thread->id == thread_id;
}

bool script_thread_kill_if_alive(vm_thread* thread, uint32_t thread_id, script_instance* instance) {
  // The id must be the one kept from the thread's start. If id 7 was kept and the record now
  // carries 9, the check fails and thread 9 is left running.
  if (!script_thread_is_alive(thread, thread_id, instance)) return false;
  vm_thread_kill(instance, thread);
  return true;
}

uint32_t entity_handle_get_id(uint32_t handle) {
  // Before the handle table exists no handle resolves.
  if (g_entity_handle_table.slots == nullptr) return 0;
  const keld_base* object = entity_from_handle(handle);
  if (object == nullptr) return 0;
  uint32_t word;
  // Reads the four bytes right behind the keld_base part, so the handle must name an object that
  // keeps a word there. For a script shadow, the callback table takes that word as the instance's
  // address.
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(object) + sizeof(keld_base), sizeof word);
  return word;
}

void script_set_global_object(script_object* object, script_instance* instance) {
  // The object is stored before the instance. A reader that loads a new instance first and the
  // object after it therefore sees the object stored with it, or a later one.
  global_object_word.store(object, std::memory_order_release);
  global_instance_word.store(instance, std::memory_order_release);
}

void script_clear_global_object() { script_set_global_object(nullptr, nullptr); }

script_object* script_global_object() { return global_object_word.load(std::memory_order_acquire); }

script_instance* script_global_instance() { return global_instance_word.load(std::memory_order_acquire); }

script_instance* script_instance_restart_or_spawn(const char* instance_name, script_object* object,
                                                  vm_thread** out_thread, const entity_base* entity, int32_t flags) {
  if (out_thread != nullptr) *out_thread = nullptr;
  script_instance* instance =
      object != nullptr ? script_object_find_instance(compute_string_hash(instance_name), object) : nullptr;
  // The entity and the flags matter only when a new instance is made. On both paths the thread
  // comes back not yet run.
  if (instance != nullptr) {
    script_instance_restart(instance, out_thread);
    return instance;
  }
  return script_thread_spawn_by_name(instance_name, object, out_thread, entity, flags);
}
