#include "script/hooks/script_vm_hooks.h"

#include <atomic>
#include <cstring>

#include "core/strings/crc32.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/keld_base.h"
#include "resources/resource_key.h"
#include "resources/packs/resource_context.h"
#include "script/calls/script_executable_services.h"
#include "script/events/script_event_callback_services.h"
#include "script/events/script_event_raise.h"
#include "script/script_controller.h"
#include "script/script_instance_shadow.h"
#include "script/registry/script_native_classes.h"
#include "script/registry/script_native_registry.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_linker.h"
#include "script/vm/interpreter/vm_execute.h"

namespace {

// ---- the script manager's hooks ----

// Around each executable's run (6 and 7) the executable's pack slot is the
// current resource context, so whatever its threads load or look up
// resolves in their own pack. Both resource locks are held from 6 to 7:
// the lock order is the manager's lock, its hook lock, then
// resource_system_lock and resource_context_lock (script_manager.h keeps the
// whole order and its one main-thread exception, a pack's unload).
void notify(uint32_t event, script_executable* executable, uintptr_t word) {
  switch (event) {
    case script_notify_unloading:
      if (g_script_controller != nullptr)
        remove_script_event_callbacks_of_executable(g_script_controller->handle, executable);
      break;
    case script_notify_before_run:
      recursive_lock_enter(&resource_system_lock);
      recursive_lock_enter(&resource_context_lock);
      resource_context_push(reinterpret_cast<resource_pack_slot*>(word));
      break;
    case script_notify_after_run:
      resource_context_end(nullptr);
      break;
    default:
      break;
  }
}

// The resource of the type and name hash in the current pack context; the
// out word gets the slot that held it.
void* find_in_context(uint32_t name_hash, uint32_t type, uint32_t* out_word) {
  resource_pack_slot* slot = nullptr;
  void* found = resource_find(resource_key(name_hash, type), nullptr, &slot);
  if (out_word != nullptr) *out_word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot));
  return found;
}

script_executable* find_executable(resource_key key, uint32_t* out_word) {
  return static_cast<script_executable*>(find_in_context(key.name, script_executable_type, out_word));
}

script_var_container* find_var_file(resource_key key, uint32_t* out_word, bool game) {
  return static_cast<script_var_container*>(
      find_in_context(key.name, game ? script_game_vars_type : script_shared_vars_type, out_word));
}

// Handed over with the others and never called.
bool kept_false() { return false; }
bool kept_true() { return true; }

// ---- the link: every pair of texts names nothing ----

uint32_t resolve_pair(const char*, const char*) { return 0; }

// ---- the instance hooks ----

void instance_created(script_instance*) {}
void instance_destroyed(script_instance* instance) { script_instance_drop_shadow(instance); }

// ---- the interpreter's event hooks ----
// The callback operations hold vm_callback_lock around hooks of callbacks;
// the registry takes its own locks inside.

void remove_global_callbacks(vm_thread*, uint32_t signature_hash) {
  remove_script_event_callbacks_by_signature(0, signature_hash);
}

void remove_global_callback_by_id(vm_thread*, uint32_t id) { remove_script_event_callback_by_id(0, id); }

void remove_instance_callbacks(vm_thread*, uint32_t signature_hash, script_instance* recipient) {
  if (recipient == nullptr) return;
  if (script_instance_shadow* shadow = script_instance_ensure_shadow(recipient))
    remove_script_event_callbacks_by_signature(shadow->handle, signature_hash);
}

void remove_instance_callback_by_id(vm_thread*, uint32_t id, script_instance* recipient) {
  if (recipient == nullptr) return;
  if (script_instance_shadow* shadow = script_instance_ensure_shadow(recipient))
    remove_script_event_callback_by_id(shadow->handle, id);
}

uint32_t add_global_callback(vm_thread*, uint32_t event, script_instance* instance, script_function* function,
                             const void* block, bool once) {
  return add_script_event_callback(event, 0, instance, function, block, once);
}

uint32_t add_instance_callback(vm_thread*, uint32_t event, script_instance* recipient, script_instance* instance,
                               script_function* function, const void* block, bool once) {
  if (recipient == nullptr) return 0;
  script_instance_shadow* shadow = script_instance_ensure_shadow(recipient);
  if (shadow == nullptr || shadow->handle == 0) return 0;
  return add_script_event_callback(event, shadow->handle, instance, function, block, once);
}

// Any object with a live handle can hear: world entities, and the script
// controller that scripts wait on for its button events.
uint32_t add_entity_callback(vm_thread*, uint32_t event, entity_handle recipient, script_instance* instance,
                             script_function* function, const void* block, bool once) {
  keld_base* object = entity_from_handle(recipient);
  if (object == nullptr) return 0;
  return add_script_event_callback(event, object->handle, instance, function, block, once);
}

// ---- the link hooks the machine keeps ----

mString empty_name_text() { return mString(); }

std::atomic<uint32_t> library_signature_word{0};      // 0: not computed yet
std::atomic<uint32_t> library_signature_natives{0};   // the native total it was computed over

}  // namespace

uint32_t script_event_id_of_text(const char* text, uint32_t* out_id) {
  const char* colon = text != nullptr ? std::strrchr(text, ':') : nullptr;
  const uint32_t id = compute_string_hash(colon != nullptr ? colon + 1 : text);
  if (out_id != nullptr) *out_id = id;
  return id;
}

uint32_t script_library_signature() {
  uint32_t native_total = 0;
  for (uint32_t c = 0; c < script_native_class_total; ++c) native_total += script_native_count(c);
  // The word kept is the one computed over the places named so far: tables
  // handed over since then name more, and the words are taken afresh.
  uint32_t kept = library_signature_word.load();
  if (kept != 0 && library_signature_natives.load() == native_total) return kept;
  // The words: the list's format, the class total, the native total, then
  // the native count of each class in class order.
  constexpr uint32_t list_format = 1;
  crc32_accumulator crc{0xFFFFFFFFu};
  crc.add(list_format);
  crc.add(script_native_class_total);
  crc.add(native_total);
  for (uint32_t c = 0; c < script_native_class_total; ++c) crc.add(script_native_count(c));
  kept = crc.value | 1u;
  library_signature_natives.store(native_total);
  library_signature_word.store(kept);
  return kept;
}

void install_script_vm_hooks() {
  script_manager_create();
  if (g_script_manager != nullptr)
    g_script_manager->set_hooks(notify, find_executable, find_var_file, kept_false, kept_false, kept_false,
                                kept_false, kept_true);
  set_script_resolve_pair_hook(resolve_pair);
  set_script_link_kept_hooks({script_event_id_of_text, script_library_signature, empty_name_text});
  set_script_instance_hooks(instance_created, instance_destroyed);
  // Actors' entity scripts, before the first actor is set up, and the script
  // side of the registry's script callbacks, before any is added.
  install_actor_script_services();
  vm_event_hooks hooks = {};
  script_event_raise_hooks(&hooks);
  hooks.remove_global_callbacks = remove_global_callbacks;
  hooks.remove_global_callback_by_id = remove_global_callback_by_id;
  hooks.remove_instance_callbacks = remove_instance_callbacks;
  hooks.remove_instance_callback_by_id = remove_instance_callback_by_id;
  hooks.add_global_callback = add_global_callback;
  hooks.add_instance_callback = add_instance_callback;
  hooks.add_entity_callback = add_entity_callback;
  vm_set_event_hooks(hooks);
}

void remove_script_vm_hooks() {
  remove_actor_script_services();
}
