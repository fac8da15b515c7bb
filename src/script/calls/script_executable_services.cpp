#include "script/calls/script_executable_services.h"

#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_thread_spawn.h"
#include "script/events/script_event_callback_services.h"
#include "script/executable/script_executable_format.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"

namespace {

// The slot the executable lies in, or null. The caller holds the resource
// locks (and has pushed the slot, when there is one).
resource_pack_slot* find_packed(resource_key key, resource_pack_slot* slot, bool* found) {
  resource_pack_slot* where = nullptr;
  const void* object = slot != nullptr ? slot->get_resource(key, nullptr, &where) : resource_find(key, nullptr, &where);
  *found = object != nullptr;
  return where != nullptr ? where : slot;
}

// The pack an actor was loaded from, where its executables are looked up;
// null for other entities and for actors made at run time, whose
// executables are looked up in the current resource context.
resource_pack_slot* pack_slot_of(const entity_base* entity) {
  return entity != nullptr && entity->is_actor() ? static_cast<const actor*>(entity)->pack_slot : nullptr;
}

}  // namespace

resource_key script_executable_key(const char* name) {
  resource_key key;
  resource_key::from_file_name(key, name != nullptr ? name : "", script_executable_resource_type);
  return key;
}

bool acquire_script_executable_by_key(resource_key key, resource_key* found_key, resource_pack_slot* slot) {
  script_manager* manager = g_script_manager;
  if (manager == nullptr) return false;
  // The manager's lock comes before the resource locks (script_manager.h).
  recursive_lock_guard manager_guard(&manager->lock);
  resource_context_scope scope(slot);
  bool found = false;
  resource_pack_slot* where = find_packed(key, slot, &found);
  if (!found) return false;
  if (found_key != nullptr) *found_key = key;
  // The manager keeps the pack slot as the executable's owner word.
  const uint32_t owner_word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(where));
  if (manager->load_script_executable(key, 0, owner_word))
    return manager->start_executable(key, 0, manager->get_last_frame_time(), false);
  // Loaded before (its count raised now), or refused by the load.
  return manager->is_loaded(key);
}

bool load_script_executable_in(const char* name, resource_key* key_out, resource_pack_slot* slot) {
  script_manager* manager = g_script_manager;
  if (manager == nullptr) return false;
  const resource_key key = script_executable_key(name);
  recursive_lock_guard manager_guard(&manager->lock);
  resource_context_scope scope(slot);
  bool found = false;
  resource_pack_slot* where = find_packed(key, slot, &found);
  if (!found) return false;
  if (key_out != nullptr) *key_out = key;
  const uint32_t owner_word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(where));
  manager->load_script_executable(key, 0, owner_word);
  return manager->is_loaded(key);
}

bool acquire_script_executable(const char* name, resource_key* key_out, const entity_base* entity) {
  return acquire_script_executable_in(name, key_out, pack_slot_of(entity));
}

bool acquire_script_executable_in(const char* name, resource_key* key_out, resource_pack_slot* slot) {
  return acquire_script_executable_by_key(script_executable_key(name), key_out, slot);
}

bool release_script_executable_by_key(resource_key key, resource_pack_slot* slot) {
  script_manager* manager = g_script_manager;
  if (manager == nullptr) return false;
  // The manager's lock comes before the resource locks (script_manager.h).
  recursive_lock_guard manager_guard(&manager->lock);
  resource_context_scope scope(slot);
  bool found = false;
  find_packed(key, slot, &found);
  if (!found) return false;
  manager->unload_executable(key, true);
  return true;
}

bool release_script_executable(const char* name, const entity_base* entity) {
  return release_script_executable_in(name, pack_slot_of(entity));
}

bool release_script_executable_in(const char* name, resource_pack_slot* slot) {
  return release_script_executable_by_key(script_executable_key(name), slot);
}

// ---- actors' entity scripts ----

namespace {

// The acquire files an executable under the second hash 0, while an actor
// names its script with the second hash of the pack that holds it: the
// actor's key is asked first, then the acquire's.
uint32_t registered_second_hash(resource_key key, uint32_t second_hash) {
  return second_hash != 0 && !g_script_manager->is_loaded(key, second_hash) ? 0 : second_hash;
}

script_instance* spawn_entity_script(actor* a, resource_key key, uint32_t object_hash, uint32_t second_hash) {
  if (a == nullptr || g_script_manager == nullptr) return nullptr;
  resource_pack_slot* slot = a->extension != nullptr ? a->extension->script_pack : nullptr;
  if (!acquire_script_executable_by_key(key, nullptr, slot)) return nullptr;
  const uint32_t second = registered_second_hash(key, second_hash);
  script_object* object = g_script_manager->find_object(key, object_hash, second);
  vm_thread* constructor = nullptr;
  script_instance* instance =
      object != nullptr ? script_thread_spawn_by_name("__enx", object, &constructor, a, 1) : nullptr;
  if (instance == nullptr) {
    // Nothing will release the reference the acquire took.
    g_script_manager->unload_executable(key, false, second);
    return nullptr;
  }
  script_thread_push_entity(constructor, a);
  script_thread_run_now_if(constructor, true);
  return instance;
}

void destroy_entity_script(script_instance* instance) {
  if (instance != nullptr && instance->object != nullptr) instance->object->destroy_instance(instance, true);
}

void unload_entity_executable(uint32_t name_hash, uint32_t second_hash) {
  if (g_script_manager == nullptr || name_hash == 0) return;
  const resource_key key(name_hash, script_executable_type);
  g_script_manager->unload_executable(key, false, registered_second_hash(key, second_hash));
}

void pause_entity_script(script_instance* instance) {
  if (instance != nullptr) instance->pause();
}

void unpause_entity_script(script_instance* instance) {
  if (instance != nullptr) instance->unpause();
}

}  // namespace

void install_actor_script_services() {
  actor_script_services services{};
  services.spawn_entity_script = spawn_entity_script;
  services.destroy_instance = destroy_entity_script;
  services.unload_executable = unload_entity_executable;
  services.pause = pause_entity_script;
  services.unpause = unpause_entity_script;
  script_callback_answers(services);
  actor_script.install(services);
}

void remove_actor_script_services() { actor_script.reset(); }
