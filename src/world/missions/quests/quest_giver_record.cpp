/*
 * Ties a giver's loaded descriptor to the live record that tracks its entity, its chosen location
 * and its last known position. Once the descriptor is loaded, create makes the record, picks a
 * location and adds the record to the spawn table manager's list. From there spawn_entity and
 * despawn_entity make and remove the entity, while choose_location moves the giver from place to
 * place. Descriptor and record point at each other, so release_members has to cut both links
 * before the locations are destroyed.
 */
#include "world/missions/quests/quest_giver_record.h"

#include <cstring>
#include <new>

#include "common/call_log.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "core/debug/debug.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/spawn_tables/spawn_records.h"
#include "world/missions/quests/quest_giver_location.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_markers.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

// While this is null, quest_giver_offers_quest answers false for every giver.
quest_giver_offer_test offer_test = nullptr;

// A location as the giver's list stores it. A class whose registered size
// is below the location base's would have the base's fields fixed up past
// its own bytes, over the next object: refused before its fix-up runs, as
// is a class the registry does not hold at all (the reader's own check).
quest_giver_location_item* read_location(mash_info& info, void* owner, uint32_t section) {
  // Padding goes first so that the hash is peeked where the object starts. The copy does not
  // advance the section, so mash_read_object begins at the same place.
  info.skip_padding(section);
  if (!info.ok()) return nullptr;
  uint32_t hash = 0;
  if (info.room(section) >= sizeof(hash)) {
    std::memcpy(&hash, info.here(section), sizeof(hash));
    const mash_class_entry* entry = mash_class_registry::find(hash);
    if (entry == nullptr || entry->vtable == nullptr) {
      debug_printf("quest giver location: class 0x%08x is not a registered class; the quest list is refused\n", hash);
    } else if (entry->size < sizeof(quest_giver_location_item)) {
      // The base is 36 bytes: a class registered with 32 is refused, while the away kind, at
      // exactly 36, passes.
      debug_printf("quest giver location: class 0x%08x is %u bytes, below the location's %u; the quest list is refused\n",
                   hash, entry->size, static_cast<unsigned>(sizeof(quest_giver_location_item)));
      info.fail(mash_fault_class_too_large);
      return nullptr;
    }
  }
  return mash_read_object<quest_giver_location_item>(info, owner, section);
}

}  // namespace

// ---- the descriptor ----

void quest_giver_descriptor::unmash(mash_info& info, void* owner, uint32_t section) {
  locations.owns_elements = 1;
  // The count has to be read before the slots, since the slot reader is given locations.count.
  locations.unmash_count(info, this, section);
  locations.data = mash_ptr_slots_unmash<quest_giver_location_item>(
      info, section, locations.count, [&] { return read_location(info, this, section); });
  locations.capacity = locations.count;
  // Measured before the texts are read, so the extent ends with the last location.
  locations.in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(&locations));
  name.unmash(info, this, section);
  display_name.unmash(info, this, section);
  text_a.unmash(info, this, section);
  text_b.unmash(info, this, section);
  conversation.unmash(info, this, section);
  intro_text.unmash(info, this, section);
  greeting_text.unmash(info, this, section);
  hero_goodbye_text.unmash(info, this, section);
  giver_goodbye_text.unmash(info, this, section);
  // Both point at objects made at run time, so whatever the image holds here is dropped.
  marker_record = nullptr;
  record = nullptr;
}

void quest_giver_descriptor::post_unmash() {
  for (mString* s : {&name, &display_name, &text_a, &text_b, &conversation, &intro_text, &greeting_text,
                     &hero_goodbye_text, &giver_goodbye_text})
    s->count_instance();
  locations.post_unmash_elements();
  marker_record = nullptr;
  record = nullptr;
}

void quest_giver_descriptor::release_members() {
  // The record must not outlive the locations it points into.
  if (record != nullptr) {
    // Done while the location and the record are both alive, so the giver's AI loses its tether or
    // waypoints before the location goes.
    if (record->location != nullptr) record->location->location_release(*record);
    record->location = nullptr;
    if (g_spawn_table_manager != nullptr) g_spawn_table_manager->selection.remove_quest_giver_record(this);
    // The removal is given this descriptor, so the link is tested again rather than assumed to
    // have outlived the call.
    if (record != nullptr) record->entry = nullptr;
    record = nullptr;
  }
  destroy_quest_giver_marker(this);
  locations.owns_elements = 1;
  locations.clear();
  // The texts go in the reverse of the order they were loaded in.
  for (mString* s : {&giver_goodbye_text, &hero_goodbye_text, &greeting_text, &intro_text, &conversation, &text_b,
                     &text_a, &display_name, &name})
    s->finalize();
}

// ---- the record ----

quest_giver_record* quest_giver_record::create(quest_giver_descriptor* entry) {
  // Without an entry, a manager or memory the answer is null and nothing has been linked.
  if (entry == nullptr || g_spawn_table_manager == nullptr) return nullptr;
  auto* r = new (std::nothrow) quest_giver_record;
  if (r == nullptr) return nullptr;
  r->entry = entry;
  if (entity* e = r->giver_entity()) e->get_abs_position(r->cached_position);
  // This needs entry to be set, and comes after the entity's position is read because it may
  // overwrite cached_position with the location's.
  if (r->location == nullptr) r->choose_location();
  g_spawn_table_manager->selection.quest_givers.push_back(r);
  entry->record = r;
  return r;
}

// The handle is resolved on each call, so a caller must not keep the result across a despawn. A
// handle that finds no object, or one that is not an entity, gives null.
entity* quest_giver_record::giver_entity() const {
  keld_base* object = entity_from_handle(giver_handle);
  return object != nullptr && object->is_entity() ? static_cast<entity*>(object) : nullptr;
}

void quest_giver_record::set_giver_entity(entity* e) { giver_handle = e != nullptr ? e->handle : 0; }

void quest_giver_record::choose_location() {
  if (entry == nullptr) return;
  // If the conditions answer true, false, true, the third location is chosen. If none holds, this
  // stays null, and the old location is released without a successor.
  quest_giver_location_item* chosen = nullptr;
  // Every condition is tested every time: a later location overrides an
  // earlier one as the story moves on.
  for (quest_giver_location_item* l : entry->locations)
    if (l != nullptr && l->holds()) chosen = l;
  // Leaving here when nothing changed keeps a patrol's waypoints from being added a second time.
  if (chosen == location) return;
  // The old location is released before the new one is applied, because both act on the same AI
  // and a late release would wipe the new tether or route.
  if (location != nullptr) location->location_release(*this);
  location = chosen;
  if (location != nullptr) {
    location->location_apply(*this, true);
    location->location_position(cached_position);
  }
}

vector3d quest_giver_record::get_position() {
  // A living entity refreshes the cache; without one, the last known position is answered.
  if (entity* e = giver_entity()) e->get_abs_position(cached_position);
  return cached_position;
}

vector3d quest_giver_record::get_facing() {
  entity* e = giver_entity();
  if (e != nullptr && e->world_po != nullptr) {
    // Row 3 of the matrix is the position and row 2 the facing. Asking for the facing therefore
    // refreshes the cached position as well.
    const auto& m = e->world_po->m;
    cached_position = vector3d(m[3][0], m[3][1], m[3][2]);
    return vector3d(m[2][0], m[2][1], m[2][2]);
  }
  if (location != nullptr) return location->location_facing();
  return vector3d(1.0f, 0.0f, 0.0f);
}

void quest_giver_record::spawn_entity() {
  // Recorded in the engine's call log, so the order of spawns, swaps and
  // despawns can be checked.
  platform::call_log_record("engine", "quest_giver_spawn_entity");
  // The location supplies the facing used below, and a giver already in the world is left alone,
  // so repeated calls do not make a second entity.
  if (entry == nullptr || location == nullptr || giver_entity() != nullptr) return;
  const char* name = entry->name.c_str();
  // The giver's pack (named after it) holds its template while the region
  // packs keep it; a giver spawned without one finds it where the world
  // looks for templates.
  mString template_name(name);
  const int n = template_name.length();
  // One trailing star is dropped for the template only: "guard*" looks for the template "guard",
  // while the pack and the entity id use the full name.
  if (n > 0 && name[n - 1] == '*') template_name = template_name.slice(0, n - 1);
  // Both guards last to the end of the function, so the location and talk calls below also run
  // under these locks.
  recursive_lock_guard system(&resource_system_lock);
  recursive_lock_guard context(&resource_context_lock);
  resource_partition* characters = resource_partition_get(mission_memory_manager::mission_partition);
  worldly_pack_slot* pack = characters != nullptr ? characters->find_loaded_slot(compute_string_hash(name)) : nullptr;
  if (pack != nullptr) resource_context_push(pack);
  const uint32_t id = spawn_location_entity_id(name);
  entity_base* made = world_create_entity_with_id(g_game_state.world_entities,
                                                  compute_string_hash(template_name.c_str()), &id, 1);
  // Popped under the same test as the push and before the failure check, so the context stack is
  // balanced on every way out.
  if (pack != nullptr) resource_context_pop();
  if (made == nullptr || !made->is_entity()) {
    debug_printf("quest giver %s: no entity template \"%s\" to make it from; the giver does not appear\n", name,
                 template_name.c_str());
    // No handle to a wrong kind of object is kept, so it has to be destroyed here.
    if (made != nullptr) world_destroy_entity(g_game_state.world_entities, made);
    return;
  }
  auto* e = static_cast<entity*>(made);
  matrix4x4 po;
  if (e->world_po != nullptr)
    po = *e->world_po;
  else
    po.set_identity();
  po.m[3][0] = cached_position.x;
  po.m[3][1] = cached_position.y;
  po.m[3][2] = cached_position.z;
  // The look-at call takes a point, not a direction, so the facing is added to the position: at
  // (10, 0, 5) facing (1, 0, 0) the target is (11, 0, 5).
  const vector3d facing = location->location_facing();
  matrix4x4_look_at(po, vector3d(cached_position.x + facing.x, cached_position.y + facing.y,
                                 cached_position.z + facing.z));
  matrix4x4_orthonormalize(po);
  e->set_rel_po(po);
  // The handle must be set before location_apply, which finds the entity through it.
  set_giver_entity(e);
  location->location_apply(*this, true);
  if (g_quest_manager == nullptr) return;
  g_quest_manager->talk.register_quest_giver_entity(e, entry->special);
  if (!entry->conversation.empty()) g_quest_manager->talk.attach_quest_conversation(e, entry->conversation.c_str(), 0);
}

void quest_giver_record::despawn_entity() {
  // When the entity is already gone, only the stale handle is left to clear.
  if (giver_entity() == nullptr) {
    giver_handle = 0;
    return;
  }
  // Its trigger, prompt and conversation go before the entity does.
  entity* e = giver_entity();
  platform::call_log_record("engine", "quest_giver_record::despawn_entity");
  if (g_quest_manager != nullptr) g_quest_manager->talk.unregister_quest_giver_entity(e);
  // Cleared before the destruction, so giver_entity answers null to anything that runs during it.
  giver_handle = 0;
  world_destroy_entity(g_game_state.world_entities, e);
}

bool quest_giver_offers_quest(const quest_giver_descriptor* entry) {
  return entry != nullptr && offer_test != nullptr && offer_test(entry);
}

// Replaces the test set before; passing null takes it away.
void quest_giver_set_offer_test(quest_giver_offer_test test) { offer_test = test; }
