#include "script/calls/script_executable_services.h"

#include "resources/packs/resource_context.h"
#include "resources/packs/resource_pack_slot.h"
#include "script/calls/script_calls.h"
#include "script/script_manager.h"

namespace {

// The slot the executable lies in, or null. The caller holds the resource
// locks (and has pushed the slot, when there is one).
resource_pack_slot* find_packed(resource_key key, resource_pack_slot* slot, bool* found) {
  resource_pack_slot* where = nullptr;
  const void* object = slot != nullptr ? slot->get_resource(key, nullptr, &where) : resource_find(key, nullptr, &where);
  *found = object != nullptr;
  return where != nullptr ? where : slot;
}

// TODO(entity): the entity's pack slot; entity_base does not keep it yet, so
// an entity's executables are looked up in the current resource context.
resource_pack_slot* pack_slot_of(const entity_base* entity) {
  (void)entity;
  return nullptr;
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
