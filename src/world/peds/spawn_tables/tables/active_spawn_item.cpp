/*
 * Runs the life of spawned items: waiting for their packs, starting their script, creating
 * entities, deciding when they may go and giving everything back. Activation is polled: it answers
 * false until the packs are resident and the script executable has started, then creates the
 * script instance. Release undoes this in reverse, ending the script before its executable is let
 * go and handing the position back to the owner. The meta and extra pack variants do their own
 * part first and then pass on to the scripted item. Pack records are shared, so an item only
 * withdraws as a user of them.
 */
#include "world/peds/spawn_tables/tables/active_spawn_item.h"

#include <algorithm>

#include <cstdlib>

#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/services/game_state.h"
#include "script/events/brisc_library_parameter_event.h"
#include "script/events/script_event_raise.h"
#include "world/peds/stored_entities.h"
#include "world/peds/spawn_tables/regions/flag_collections.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "entity/model/entity_base.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "script/calls/script_calls.h"
#include "script/executable/script_executable_format.h"
#include "script/script_manager.h"
#include "world/peds/spawn_tables/regions/neighborhood_info.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/spawn_tables/placement/spawn_position_search.h"

namespace {

// One counter for the whole process. The value is handed out before the increment, so the first
// item gets 0.
uint32_t city_life_serial = 0;

// The radius of the sphere about a tracked point that the view test asks.
constexpr float view_radius = 2.0f;

float tracked_distance_sq(const vector3d& at, float px, float py, float pz) {
  const float dx = at.x - px, dz = at.z - pz;
  return dx * dx + py * py + dz * dz;
}

std::string key_of(const mString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

// The downcast is valid only after is_scripted() has said yes; an owner of another kind comes back
// as null, just like no owner.
const scripted_spawn_item* scripted_owner(const static_spawn_item* owner) {
  return owner != nullptr && owner->is_scripted() ? static_cast<const scripted_spawn_item*>(owner) : nullptr;
}

// The owner's script executable by the hash of its script name.
resource_key script_key(const scripted_spawn_item& owner) {
  // Loading, finding and unloading all build their key here, so they address the same executable
  // as long as the owner's script name stays unchanged.
  return resource_key(compute_string_hash(owner.script_name.c_str()), script_executable_type);
}

// A record nothing uses any more goes back for unloading, but only between
// missions: a mission keeps what it brought in (the pack manager's rule).
void leave(extra_pack_record* r, active_spawn_item* item) {
  if (r == nullptr) return;
  if (g_region_pack_manager != nullptr) {
    g_region_pack_manager->remove_user(r, item);
    return;
  }
  // Without a pack manager the item is simply struck from the record's users, wherever it is
  // listed; the record itself stays.
  r->live_items.erase(std::remove(r->live_items.begin(), r->live_items.end(), item), r->live_items.end());
}

}  // namespace

uint32_t city_life_next_serial() { return city_life_serial++; }

bool live_item_record_resident(const extra_pack_record* r) {
  if (r == nullptr) return false;
  // A record without a pack name has nothing to look up and counts as resident only while the pack
  // manager is suspended.
  if (r->pack_name.empty()) return g_region_pack_manager != nullptr && g_region_pack_manager->suspended != 0;
  return region_pack_manager::is_resident(r->pack_name);
}

// ---- base ----

active_spawn_item::active_spawn_item() : serial(city_life_next_serial()) {}

active_spawn_item::~active_spawn_item() { important_entities.clear(); }

// An item without a position, such as one whose release has handed it back to the owner, reports
// the origin.
vector3d active_spawn_item::get_position() const {
  return position != nullptr ? position->position : vector3d(0.0f, 0.0f, 0.0f);
}

// The limit is given squared: 300 units come in as 90000. An item without a position goes only
// when forced, and one exactly at the limit stays.
bool active_spawn_item::should_despawn(float px, float py, float pz, float squared_distance,
                                       bool check_visibility) const {
  if (forced_despawn != 0) return true;
  return position != nullptr && tracked_distance_sq(position->position, px, py, pz) > squared_distance;
}

// ---- scripted ----

active_scripted_spawn_item::active_scripted_spawn_item() = default;

active_scripted_spawn_item::~active_scripted_spawn_item() {
  named_positions.clear();
  entities.clear();
  flag_pack_groups.clear();
}

void active_scripted_spawn_item::set_named_position(const mString& n, const vector3d& at) {
  // A name set again moves its point instead of adding a second one, so the despawn test tracks
  // only the latest place.
  named_positions.insert_or_assign(key_of(n), at);
}

void active_scripted_spawn_item::collect_flag_sets(std::vector<mString>* out) const {
  if (out == nullptr) return;
  // Names are appended in group order behind what the list already holds, and a collection that
  // several records use appears once for each.
  for (const flag_pack_group& g : flag_pack_groups)
    for (const extra_pack_record* r : g.records)
      if (r != nullptr) out->push_back(r->second_name);
}

bool active_scripted_spawn_item::should_despawn(float px, float py, float pz, float squared_distance,
                                                bool check_visibility) const {
  // Starts from yes, and each tracked point can only veto it, by being in view or nearer than the
  // limit. The item therefore stays while one point is still relevant, and an item with no named
  // position and no living entity may go at once.
  bool answer = true;
  const spawn_view_tests* view = spawn_view_tests_get();
  auto track = [&](const vector3d& at) {
    if (check_visibility && view != nullptr && view->in_view(at, view_radius)) answer = false;
    if (tracked_distance_sq(at, px, py, pz) < squared_distance) answer = false;
  };
  for (const auto& [n, at] : named_positions) track(at);
  for (uint32_t handle : entities) {
    entity_base* e = entity_base_from_handle(handle);
    // A handle whose entity is gone no longer resolves; skipping it keeps a dead entity from
    // holding the item.
    if (e == nullptr) continue;
    vector3d at;
    e->get_abs_position(at);
    track(at);
  }
  // The forced flag is applied last and overrides both vetoes, so a forced item goes even in full
  // view.
  return forced_despawn != 0 ? true : answer;
}

void active_scripted_spawn_item::for_each_record(void (*fn)(extra_pack_record*, active_spawn_item*)) {
  // Group records are passed on as they stand, so the callback has to cope with a null one; the
  // script pack is passed only when there is one.
  for (flag_pack_group& g : flag_pack_groups)
    for (extra_pack_record* r : g.records) fn(r, this);
  if (script_pack != nullptr) fn(script_pack, this);
}

void active_scripted_spawn_item::spawn_entities(uint32_t count, std::vector<entity_base*>* out, const mString* n) {
  if (out == nullptr || n == nullptr) return;
  const flag_pack_group* selected = nullptr;
  extra_pack_record* chosen = nullptr;
  for (const flag_pack_group& g : flag_pack_groups) {
    // Groups are tried in order, and within a group the requirement is compared before the
    // records. A record found in an earlier group is kept and used even if a later group's
    // requirement matches as well.
    if (g.requirement == n->c_str()) {
      selected = &g;
      break;
    }
    if (chosen == nullptr)
      for (extra_pack_record* r : g.records)
        if (r != nullptr && r->second_name == n->c_str()) {
          chosen = r;
          break;
        }
  }
  // A name that is neither a requirement nor a record's collection makes
  // nothing.
  if (selected == nullptr && chosen == nullptr) return;
  worldly_pack_slot* pack = script_pack != nullptr ? find_named_pack(script_pack->pack_name.c_str()) : nullptr;
  // The scope covers the whole creation loop, so each entity is made in the context of the
  // script's pack.
  resource_context_scope scope(pack);
  const spawn_table_selection* s = g_spawn_table_manager != nullptr ? &g_spawn_table_manager->selection : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    // A record picked by its collection name serves all the entities. A group picked by its
    // requirement draws anew for each one: with 3 records, a random value of 7 takes index 1.
    extra_pack_record* r = chosen;
    if (r == nullptr) {
      const size_t k = selected->records.size();
      if (k == 0) break;
      r = k == 1 ? selected->records[0] : selected->records[static_cast<size_t>(rand()) % k];
    }
    // A null record or a failed creation uses up its turn, so the caller can receive fewer
    // entities than it asked for.
    if (r == nullptr) continue;
    entity_base* e = world_create_entity_by_name(g_game_state.world_entities, r->item_name_hash, 1);
    if (e == nullptr) continue;
    raise_script_library_event<brisc_sle_MISSION_SPAWN_CREATED_t>(0, {e->handle});
    const flag_collection_base* fc = s != nullptr ? s->flag_collections.find(r->second_name.c_str()) : nullptr;
    // The cast holds only for a collection that is not meta, so is_meta() has to be asked before
    // store is read.
    if (fc != nullptr && !fc->is_meta() && static_cast<const entity_flag_collection*>(fc)->store != 0 &&
        g_stored_entity_manager != nullptr && owner != nullptr)
      g_stored_entity_manager->register_stored_entity(
          e->handle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(owner->script_executable)),
          static_cast<uint32_t>(reinterpret_cast<uintptr_t>(script)));
    out->push_back(e);
  }
}

bool active_scripted_spawn_item::try_activate() { return activate_script(); }

// Meant to be called again until it answers true, and not after that: a pass that gets beyond the
// checks creates a new script instance.
bool active_scripted_spawn_item::activate_script() {
  // Every flag pack is looked at before the script pack decides, so the
  // order of the answers is the packs', not the first one missing.
  bool flags_loaded = true;
  const bool suspended = g_region_pack_manager != nullptr && g_region_pack_manager->suspended != 0;
  for (const flag_pack_group& g : flag_pack_groups)
    for (const extra_pack_record* r : g.records) {
      if (r == nullptr) continue;
      // While the pack manager is suspended, a flag record without a pack name does not hold the
      // item back.
      if (r->pack_name.empty() && suspended) continue;
      if (!region_pack_manager::is_resident(r->pack_name)) flags_loaded = false;
    }
  if (!live_item_record_resident(script_pack)) return false;
  if (!flags_loaded) return false;

  scripted_spawn_item* item = owner != nullptr && owner->is_scripted() ? static_cast<scripted_spawn_item*>(owner) : nullptr;
  if (item == nullptr || g_script_manager == nullptr) return false;
  const resource_key key = script_key(*item);
  // The script name serves twice, as the name of the pack and, hashed, as the key of the
  // executable inside it.
  resource_pack_slot* pack = find_named_pack(item->script_name.c_str());
  // The request is made once per item however often activation is tried, so that the single unload
  // in release balances it.
  if (executable_requested == 0) {
    {
      resource_context_scope scope(pack);
      // A second live item of the same script only adds a reference.
      g_script_manager->load_script_executable(key, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pack)));
    }
    item->script_executable = g_script_manager->find_executable(key);
    executable_requested = 1;
  }
  auto* executable = static_cast<script_executable*>(item->script_executable);
  // The executable may be known but not yet started; the item then waits for a later call, with
  // its request remembered.
  if (executable == nullptr || (executable->flags & script_executable_started) == 0) return false;

  {
    resource_context_scope scope(pack);
    script_object* object = g_script_manager->find_object(key, compute_string_hash(city_life_object_class));
    item->script_class = object;
    // An executable without the class still activates the item: it runs no
    // script and goes by distance alone.
    if (object != nullptr) {
      vm_thread* thread = nullptr;
      // The instance and its thread are stored before the thread runs, so code that the script
      // reaches in its first run already finds them on the item.
      script = script_object_create_instance(name.c_str(), object, &thread, 0, 0);
      start_thread = thread;
      if (thread != nullptr) script_thread_run_now(thread);
    }
  }

  const region_spawn_manager* rsm = g_region_spawn_manager;
  // These point into the neighbourhood records instead of copying the centre, and are null when
  // there is no current neighbourhood. They are taken once, at activation, and do not follow a
  // later change.
  neighborhood_center = rsm != nullptr && rsm->current_neighborhood != nullptr ? &rsm->current_neighborhood->center : nullptr;
  meta_neighborhood_center =
      rsm != nullptr && rsm->current_meta_neighborhood != nullptr ? &rsm->current_meta_neighborhood->center : nullptr;
  return true;
}

void active_scripted_spawn_item::leave_records() {
  for (flag_pack_group& g : flag_pack_groups)
    for (extra_pack_record* r : g.records) leave(r, this);
  leave(script_pack, this);
}

bool active_scripted_spawn_item::release(bool leave_packs) {
  // Destroying the instance ends its threads, the start thread among them.
  if (script != nullptr) script_thread_kill(script, false);
  start_thread = nullptr;
  script = nullptr;
  // The instance has to be gone by now, as its code belongs to the executable. The flag limits the
  // unload to an item that made a request, and clearing it keeps a second release from dropping
  // another reference.
  if (executable_requested != 0) {
    const scripted_spawn_item* item = scripted_owner(owner);
    if (item != nullptr && g_script_manager != nullptr) g_script_manager->unload_executable(script_key(*item), true);
    executable_requested = 0;
  }
  if (owner != nullptr) {
    // The owner needs the position to give it back, so the pointer is cleared only after the call.
    owner->on_active_item_ended(position);
    position = nullptr;
  }
  if (leave_packs) leave_records();
  return true;
}

// ---- meta ----

bool active_meta_spawn_item::release(bool leave_packs) {
  // The meta item is told with a null position, because the position itself goes back through the
  // owner in the scripted release.
  if (meta != nullptr) meta->on_active_item_ended(nullptr);
  return active_scripted_spawn_item::release(leave_packs);
}

// ---- extra pack ----

bool active_extra_pack_item::try_activate() {
  // Having no extra pack is no obstacle, unlike a missing script pack, which keeps activation from
  // succeeding.
  if (extra_pack != nullptr && !live_item_record_resident(extra_pack)) return false;
  return activate_script();
}

bool active_extra_pack_item::release(bool leave_packs) {
  // The extra record is left here because the scripted release knows only the groups and the
  // script pack. Without leave_packs the pointer stays, and the item remains a user of the record.
  if (leave_packs && extra_pack != nullptr) {
    leave(extra_pack, this);
    extra_pack = nullptr;
  }
  return active_scripted_spawn_item::release(leave_packs);
}

void active_extra_pack_item::for_each_record(void (*fn)(extra_pack_record*, active_spawn_item*)) {
  // The extra pack comes first, then the group records and the script pack, so a callback sees
  // each record the item may be using.
  if (extra_pack != nullptr) fn(extra_pack, this);
  active_scripted_spawn_item::for_each_record(fn);
}

bool active_meta_spawn_item_extra_pack::release(bool leave_packs) {
  // The meta item hears of the end before the extra pack and the script are let go, the same order
  // as for a meta item without an extra pack.
  if (meta != nullptr) meta->on_active_item_ended(nullptr);
  return active_extra_pack_item::release(leave_packs);
}
