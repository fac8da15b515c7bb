/*
 * Keeps a registry of entities that scripts own, grouped by a type key and mapping each handle to
 * its owner's executable and instance words. Conversion and destroy requests only join queues;
 * frame_advance carries them out, after the periodic sweep has dropped entries whose entity no
 * longer resolves. Both kinds of request depend on the owner record, so an entity must be
 * registered before either has an effect. A conversion makes a new entity at the source's
 * position, registers it under the same owner and then tells scripts through an event.
 */
#include "world/peds/stored_entities.h"

#include <utility>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/game_state.h"
#include "interfaces/script_data_interface.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "script/events/brisc_library_parameter_event.h"
#include "script/events/script_event_raise.h"
#include "script/vm/instances/script_instance.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

stored_entity_manager* g_stored_entity_manager = nullptr;

namespace {

// Script-created entities and converted ones belong to the mission pack's
// partition while it has a slot.
constexpr uint32_t mission_pack_partition = 3;

// The family is looked up or added on the first call and the pointer is reused after that.
entity_id_family* script_entity_family() {
  static entity_id_family* family = entity_id_family_find_or_add(mString("SCRIPT_ENT"));
  return family;
}

// The VM's word on the instance: only a live one is touched.
script_instance* live_instance(uint32_t word) {
  void* address = reinterpret_cast<void*>(static_cast<uintptr_t>(word));
  return script_instance_is_alive(address) ? static_cast<script_instance*>(address) : nullptr;
}

}  // namespace

uint32_t misc_entity_type_key() {
  static const uint32_t key = compute_string_hash("misc_entity_type");
  return key;
}

stored_entity_manager::stored_entity_manager() { registry_[misc_entity_type_key()]; }

// The key comes from the entity's current script data, not from a stored copy. Registration and
// lookup both go through here, so an entry is found only while the entity yields the key it was
// registered under. A missing entity, no script data, no Combat_ID or an empty one all give the
// misc key.
uint32_t stored_entity_manager::type_key_of(uint32_t handle) {
  static const uint32_t combat_id = compute_string_hash("Combat_ID");
  static const uint32_t empty = compute_string_hash("");
  const entity_base* e = entity_base_from_handle(handle);
  const script_data_interface* data = e != nullptr ? entity_script_data(e) : nullptr;
  if (data != nullptr && data->values.has(combat_id)) {
    const char* text = data->values.get_string(combat_id, "", nullptr);
    const uint32_t key = compute_string_hash(text != nullptr ? text : "");
    if (key != empty) return key;
  }
  return misc_entity_type_key();
}

void stored_entity_manager::register_stored_entity(uint32_t handle, uint32_t owner_executable,
                                                   uint32_t owner_instance) {
  if (entity_base_from_handle(handle) == nullptr || owner_executable == 0 || owner_instance == 0) return;
  // Registering a handle again under the same key replaces its owner; a new type key gets its
  // group here.
  registry_[type_key_of(handle)][handle] = {owner_executable, owner_instance};
}

const stored_entity_owner* stored_entity_manager::find_owner_record(uint32_t handle) const {
  if (entity_base_from_handle(handle) == nullptr) return nullptr;
  auto group = registry_.find(type_key_of(handle));
  if (group == registry_.end()) return nullptr;
  auto it = group->second.find(handle);
  return it != group->second.end() ? &it->second : nullptr;
}

void stored_entity_manager::request_conversion(const char* type_name, uint32_t handle) {
  const stored_entity_owner* owner = find_owner_record(handle);
  if (owner == nullptr) return;
  // The owner is copied into the request, so the conversion no longer needs the source's registry
  // entry.
  conversions_.push_back({type_name != nullptr ? type_name : "", *owner, handle});
}

void stored_entity_manager::request_destroy(uint32_t handle, float delay_seconds) {
  destroys_.push_back({handle, delay_seconds});
}

// Entries whose entity has gone are still counted until the next sweep.
uint32_t stored_entity_manager::stored_count() const {
  uint32_t n = 0;
  for (const auto& [key, group] : registry_) n += static_cast<uint32_t>(group.size());
  return n;
}

uint32_t stored_entity_manager::stored_count(uint32_t type_key) const {
  auto group = registry_.find(type_key);
  return group != registry_.end() ? static_cast<uint32_t>(group->second.size()) : 0;
}

void stored_entity_manager::sweep() {
  // Empty type maps stay: their keys come back with the next entity.
  for (auto& [key, group] : registry_)
    for (auto it = group.begin(); it != group.end();)
      it = entity_from_handle(it->first) == nullptr ? group.erase(it) : std::next(it);
}

void stored_entity_manager::frame_advance(float dt) {
  if (sweep_countdown_ <= 0.0f) {
    sweep();
    sweep_countdown_ = sweep_period;
  } else {
    sweep_countdown_ -= dt;
  }

  // Taken out first: a CONVERT_SPAWNED handler may ask for more, which wait
  // for the next frame.
  std::vector<conversion_request> conversions;
  conversions.swap(conversions_);
  for (const conversion_request& request : conversions) convert(request);

  // By index: destroying an entity may queue further requests behind.
  for (size_t i = 0; i < destroys_.size();) {
    destroy_request& request = destroys_[i];
    // A delay of 0.05 with steps of 0.02 leaves 0.03, 0.01, then about -0.01, so the request runs
    // on the third frame. A delay of zero or less runs on the first pass.
    request.delay -= dt;
    if (request.delay > 0.0f) {
      ++i;
      continue;
    }
    // Copied before the erase, which ends the use of the request reference. The index stays put
    // because the next request moves into this place.
    const uint32_t handle = request.handle;
    destroys_.erase(destroys_.begin() + static_cast<std::ptrdiff_t>(i));
    entity_base* e = entity_base_from_handle(handle);
    const stored_entity_owner* owner = e != nullptr ? find_owner_record(handle) : nullptr;
    // An entity that is gone or was never registered is left alone, and its request is dropped.
    if (owner == nullptr) continue;
    // The instance lets go of the handle before the entity is destroyed.
    if (script_instance* instance = live_instance(owner->instance))
      instance->remove_owned(script_owned_kind_referenced_entities, handle);
    world_destroy_entity(g_game_state.world_entities, e);
  }
}

void stored_entity_manager::convert(const conversion_request& request) {
  uint32_t id = 0;
  // Without an id the request is lost, as it has already left the queue.
  if (script_entity_family() == nullptr || entity_id_family_next_id(&id, script_entity_family(), "") == nullptr)
    return;
  // Both locks are held until the function returns, including while the event is raised.
  recursive_lock_guard system(&resource_system_lock);
  recursive_lock_guard context(&resource_context_lock);
  worldly_pack_slot* mission_slot = resource_partition_first_slot(mission_pack_partition);
  if (mission_slot != nullptr) resource_context_push(mission_slot);

  entity_base* made = world_create_entity_with_id(g_game_state.world_entities,
                                                  compute_string_hash(request.type_name.c_str()), &id, 1);
  if (made == nullptr) {
    // No entity took the id, so it is removed from the registry again.
    entity_id_registry_remove(&id);
  } else {
    entity_base* source = entity_base_from_handle(request.source);
    // Used when the source disappeared between the request and this frame; the new entity is still
    // made and registered.
    vector3d at(-999.0f, -999.0f, -999.0f);
    if (source != nullptr) source->get_abs_position(at);
    made->set_abs_position(at);
    entity_mark_moved(made->handle);
    made->flags |= script_created_entity_flag;
    if (script_instance* instance = live_instance(request.owner.instance))
      instance->add_owned(script_owned_kind_referenced_entities, made->handle);
    register_stored_entity(made->handle, request.owner.executable, request.owner.instance);
    // Every live item that runs the owner instance keeps the new entity
    // too, so it holds the item by distance as the old one did.
    if (g_spawn_table_manager != nullptr && request.owner.instance != 0)
      for (active_spawn_item* live : g_spawn_table_manager->selection.live_items)
        if (live != nullptr &&
            live->owns_script_instance(reinterpret_cast<const script_instance*>(uintptr_t{request.owner.instance})))
          live->add_entity(made->handle);
    // Raised last, so a handler sees the new entity placed, registered and owned. The source is
    // not destroyed here; that takes a request of its own.
    if (source != nullptr)
      raise_script_library_event<brisc_sle_CONVERT_SPAWNED_t>(source->handle, {made->handle});
  }
  // Pops only what was pushed above, under the same test, so the context stack stays balanced even
  // when creation failed.
  if (mission_slot != nullptr) resource_context_pop();
}
