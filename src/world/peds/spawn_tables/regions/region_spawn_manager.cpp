/*
 * Ties the spawning side of the population to the place where the hero stands. A region that loads
 * gets a spawn interface and an entry keyed by the hash of its name; each frame the hero's
 * position leads to a region, the region to an entry, and the entry to a neighbourhood of the set
 * in force. When tracking changes that result, the spawn table selection is updated before the
 * spawn table, summon and region pack managers run their frames. Those managers sit behind
 * process-wide pointers that may be null. No neighbourhood is matched until refresh_neighborhood
 * has put a set in force.
 */
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"

#include <new>

#include "ai/civilian/attraction_points.h"
#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_world_services.h"
#include "resources/resource_key.h"
#include "resources/packs/resource_context.h"
#include "script/events/brisc_library_parameter_event.h"
#include "script/events/script_event_raise.h"
#include "world/peds/spawn_tables/regions/neighborhood_info.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/spawn_records.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/summon_manager.h"
#include "world/streaming/regions/region.h"
#include "entity/model/services/game_state.h"

namespace {

constexpr int32_t hero_spectacle_kind = 1;
constexpr float hero_spectacle_radius = 25.0f;
constexpr uint32_t global_interface_missing = 1u;
constexpr int32_t spawn_table_pacing_at_start = 80;

// The key of the region table. Regions whose names hash alike share one entry, and r must not be
// null, so the callers test it first.
uint32_t name_hash_of(const region* r) { return compute_string_hash(r->name.c_str()); }

mString name_or_empty(const mString* name) { return name != nullptr ? *name : mString(); }

}  // namespace

region_spawn_manager* g_region_spawn_manager = nullptr;
spawn_data_persistence* g_spawn_data_persistence = nullptr;

spawn_table_manager* g_spawn_table_manager = nullptr;

region_spawn_manager::region_spawn_manager() {
  platform::call_log_record("engine", "region_spawn_manager::region_spawn_manager");
  if (entity_world().pack_building_mode()) return;
  // A manager made while another one's managers live (a test's second
  // manager) uses those and leaves them to their maker.
  if (g_spawn_table_manager == nullptr) {
    // A failed allocation leaves the pointer null and the made flag false, so the destructor skips
    // it and the null tests before the later calls apply.
    g_spawn_table_manager = new (std::nothrow) spawn_table_manager();
    made_spawn_table_manager = g_spawn_table_manager != nullptr;
  }
  if (g_region_pack_manager == nullptr) {
    g_region_pack_manager = new (std::nothrow) region_pack_manager();
    made_region_pack_manager = g_region_pack_manager != nullptr;
  }
  if (g_summon_manager == nullptr) {
    g_summon_manager = new (std::nothrow) summon_manager();
    made_summon_manager = g_summon_manager != nullptr;
  }
  // Only a manager made here gets the starting pacing; one that was already alive keeps the value
  // it has.
  if (made_spawn_table_manager) g_spawn_table_manager->pacing = spawn_table_pacing_at_start;
}

region_spawn_manager::~region_spawn_manager() {
  platform::call_log_record("engine", "region_spawn_manager::~region_spawn_manager");
  if (made_spawn_table_manager) {
    // Spawns and selection are cleared while the region pack and summon managers made here still
    // exist, since both are deleted further down. In pack-building mode no made flag was set, so
    // all three blocks are skipped.
    g_spawn_table_manager->despawn_all();
    g_spawn_table_manager->selection.reset();
    delete g_spawn_table_manager;
    g_spawn_table_manager = nullptr;
  }
  if (made_region_pack_manager) {
    delete g_region_pack_manager;
    g_region_pack_manager = nullptr;
  }
  if (made_summon_manager) {
    delete g_summon_manager;
    g_summon_manager = nullptr;
  }
  // The debris zones outlive district loads, not the spawning side.
  clear_debris_zones();
}

void region_spawn_manager::level_init(const char* level_name, void* level_pack) {
  if (g_spawn_table_manager != nullptr) g_spawn_table_manager->load(level_name, level_pack);
  if (g_summon_manager != nullptr) g_summon_manager->load();
  neighborhoods = static_cast<neighborhood_interface*>(resource_find(
      resource_key(compute_string_hash("neighborhoods"), neighborhood_interface_resource_type), nullptr, nullptr));
  // Dropping the entry index together with the table keeps refresh_neighborhood from using a
  // cleared slot for the old level's region. The global interface and the district cache are not
  // touched.
  current_region = nullptr;
  current_entry = -1;
  for (int32_t i = 0; i < region_entry_count; ++i) {
    entry_interface[i] = nullptr;
    entry_name_hash[i] = 0;
    entry_region[i] = nullptr;
  }
}

int32_t region_spawn_manager::add_region_entry(region_spawn_interface* spawn_interface, uint32_t name_hash,
                                               region* r) {
  for (int32_t i = 0; i < region_entry_count; ++i) {
    // An entry is free when its interface is null; the hash does not count. Duplicate names are
    // not looked for, which is why get_region_interface searches before it adds.
    if (entry_interface[i] != nullptr) continue;
    entry_interface[i] = spawn_interface;
    entry_name_hash[i] = name_hash;
    entry_region[i] = r;
    return i;
  }
  return -1;
}

region_spawn_interface* region_spawn_manager::on_region_loaded(region* r) {
  if (r == nullptr) return nullptr;
  // The global interface comes first because the builder is handed this manager and can answer
  // with it, as it does for regions without data of their own. A failed lookup sets the flag, so
  // later regions do not repeat it.
  if (global_interface == nullptr && (flags & global_interface_missing) == 0) load_global_interface();
  return get_region_interface(r);
}

region_spawn_interface* region_spawn_manager::get_region_interface(region* r) {
  if (r == nullptr) return nullptr;
  const uint32_t h = name_hash_of(r);
  // The interface test keeps free entries out of the match, as their hash is 0 and could otherwise
  // equal h.
  for (int32_t i = 0; i < region_entry_count; ++i)
    if (entry_name_hash[i] == h && entry_interface[i] != nullptr) return entry_interface[i];
  region_spawn_interface* built = region_spawn_interface_build(this, h, r->name.c_str());
  if (built == nullptr) return nullptr;
  add_region_entry(built, h, r);  // a ninth region is served but not recorded
  return built;
}

region_spawn_interface* region_spawn_manager::load_global_interface() {
  if (global_interface == nullptr) {
    global_interface = region_spawn_interface_build(this, compute_string_hash("global"), "global");
    if (global_interface == nullptr) flags |= global_interface_missing;
  }
  return global_interface;
}

void region_spawn_manager::on_region_unloaded(const region* r) {
  if (r != nullptr) clear_region_entries(name_hash_of(r));
}

void region_spawn_manager::clear_region_entries(uint32_t hash) {
  for (int32_t i = 0; i < region_entry_count; ++i) {
    // The loop goes on after a match, since add_region_entry lets one name fill several entries.
    // With the names north, south, north it frees entries 0 and 2 and leaves 1.
    if (entry_name_hash[i] != hash) continue;
    if (i == current_entry) {
      current_entry = -1;
      current_region = nullptr;
    }
    entry_interface[i] = nullptr;
    entry_name_hash[i] = 0;
    entry_region[i] = nullptr;
  }
}

region_spawn_interface* region_spawn_manager::district_interface_cache_find(const char* name,
                                                                           interface_builder build) {
  const char* text = name != nullptr ? name : "";
  const uint32_t hash = compute_string_hash(text);
  for (int32_t i = 0; i < 2; ++i) {
    // A slot holding null is no hit, so a name whose build failed is built again on the next
    // request.
    if (district_cache_hash[i] == hash && district_cache_interface[i] != nullptr) {
      district_cache_last = i;
      return district_cache_interface[i];
    }
  }
  // The slot after the one used last is overwritten, so a name just hit survives the next miss.
  // From the initial -1 the first miss takes (-1 + 1) % 2 = 0 and the second takes 1.
  const int32_t at = (district_cache_last + 1) % 2;
  district_cache_interface[at] = build != nullptr ? build(hash, text) : region_spawn_interface_build(this, hash, text);
  district_cache_hash[at] = hash;
  district_cache_last = at;
  return district_cache_interface[at];
}

void region_spawn_manager::frame_advance(float dt) {
  frame_trace("region_spawn_manager::frame_advance", dt);
  // Tracking runs first so that a selection changed by the hero's move is in place when the spawn
  // table manager works this frame.
  track_hero_region();
  // The spawn table manager's part: the hero's spectacle point and the
  // hero damage of the spawn tables, then its own frame.
  update_hero_spectacle_point();
  if (hero_damage != 0) spawn_table_manager_hero_damage_tick(dt, true, game_hero_entity());
  if (g_spawn_table_manager != nullptr) g_spawn_table_manager->frame_advance(dt);
  if (g_summon_manager != nullptr) g_summon_manager->frame_advance(dt);
  if (g_region_pack_manager != nullptr) g_region_pack_manager->frame_advance(dt);
}

void region_spawn_manager::track_hero_region() {
  frame_trace("region_spawn_manager::track_hero_region");
  entity* hero = game_hero_entity();
  if (hero == nullptr) return;
  vector3d at(0.0f, 0.0f, 0.0f);
  hero->get_abs_position(at);
  region* r = find_district_for_point(at, current_region);
  if (r == nullptr) {
    // Outside every district only the region is dropped; current_entry and the neighbourhoods
    // stay. The null region makes the shortcut below fail, so the next district the hero enters is
    // matched afresh.
    current_region = nullptr;
    return;
  }
  // The hero stays in a region that has its entry: it is kept, so the
  // neighbourhood's conditions are checked again only when the region
  // changes or the mission, quest and pack code refresh it themselves.
  if (r == current_region && current_entry >= 0) return;
  // A region without an entry counts as no region, and the match is then tried again every frame
  // until the region has one.
  current_region = match_region_entry(r) > -1 ? r : nullptr;
}

int32_t region_spawn_manager::match_region_entry(region* r) {
  current_entry = -1;
  if (r == nullptr) return current_entry;
  const uint32_t h = name_hash_of(r);
  for (int32_t i = 0; i < region_entry_count; ++i) {
    if (entry_name_hash[i] != h) continue;
    current_entry = i;
    // Without a set in force the entry is still found, but no neighbourhood is looked up; the
    // first set has to come from a direct call to refresh_neighborhood. The three old pointers are
    // kept so that the selection is updated only when one of them differs afterwards.
    if (current_set != nullptr) {
      const neighborhood_set* set = current_set;
      const neighborhood_definition* hood = current_neighborhood;
      const neighborhood_definition* meta = current_meta_neighborhood;
      refresh_neighborhood();
      if ((set != current_set || hood != current_neighborhood || meta != current_meta_neighborhood) &&
          g_spawn_table_manager != nullptr)
        g_spawn_table_manager->selection.update_for_neighborhood();
    }
    break;
  }
  return current_entry;
}

void region_spawn_manager::refresh_neighborhood() {
  if (neighborhoods == nullptr) return;
  const neighborhood_set* chosen = nullptr;
  const mash_record_vector<neighborhood_set>& sets = neighborhoods->sets;
  for (uint32_t i = 0; i < sets.count; ++i) {
    const neighborhood_set* set = sets.data[i];
    // The search does not stop here, so the last set that holds wins. If none holds, chosen stays
    // null and the set in force is cleared below.
    if (set != nullptr && set->holds()) chosen = set;
  }
  if (chosen != current_set) {
    // The old neighbourhoods belong to the old set, so they go with it. A definition of the same
    // name in the new set is another object and therefore raises the event again.
    current_set = chosen;
    current_neighborhood = nullptr;
    current_meta_neighborhood = nullptr;
  }
  // With no valid entry the lookup is skipped, and unless the set has just changed, the last
  // neighbourhood stays in force.
  if (current_set == nullptr || current_entry < 0 || current_entry >= region_entry_count) return;
  const region* r = entry_region[current_entry];
  if (r == nullptr) return;
  const neighborhood_definition* hood =
      neighborhood_set_find_neighborhood(current_set, r->name.c_str(), r->strip_name_hash);
  // Definitions are compared by address. Moving from a neighbourhood to a region in no definition
  // raises the event once with an empty text; a change of the meta neighbourhood alone raises
  // nothing.
  if (hood != current_neighborhood) {
    current_neighborhood = hood;
    raise_script_library_event<brisc_sle_NEIGHBORHOOD_CHANGED_t>(0, {hood != nullptr ? hood->name.c_str() : ""});
  }
  current_meta_neighborhood = neighborhood_set_find_meta_neighborhood(current_set, r->name.c_str(), r->strip_name_hash);
}

mString region_spawn_manager::get_neighborhood_name() const {
  return name_or_empty(current_neighborhood != nullptr ? &current_neighborhood->name : nullptr);
}
mString region_spawn_manager::get_meta_neighborhood_name() const {
  return name_or_empty(current_meta_neighborhood != nullptr ? &current_meta_neighborhood->name : nullptr);
}
mString region_spawn_manager::get_neighborhood_set_name() const {
  return name_or_empty(current_set != nullptr ? &current_set->name : nullptr);
}

void region_spawn_manager::update_hero_spectacle_point() {
  entity* hero = game_hero_entity();
  if (hero == nullptr) return;
  const bool spectacle = current_settings != nullptr && current_settings->spectacle != 0;
  // The kind doubles as the mark that a point was made: once it is 1, wanted is false and the
  // later frames of the phase return early. Since wanted is computed before the removal below, a
  // refresh takes the point away in one frame and the next frame adds the new one.
  const bool wanted = spectacle && hero_spectacle_point_kind != hero_spectacle_kind;
  // A point held after the settings stopped wanting one goes too; otherwise
  // it would outlive its phase until the next refresh.
  const bool phase_over = !spectacle && hero_spectacle_point_index != -1;
  if (!wanted && hero_spectacle_refresh == 0 && !phase_over) return;
  vector3d at(0.0f, 0.0f, 0.0f);
  hero->get_abs_position(at);
  if (hero_spectacle_point_index != -1) {
    // The point is found again through its entity and kind (they reuse their
    // slot) before it goes.
    if (hero_spectacle_point_kind != -1)
      hero_spectacle_point_index = mission_ui().spectacle_add_point_of_interest(
          at, hero_spectacle_point_kind, 0.1f, 1.0f, hero->handle, 0.0f);
    mission_ui().spectacle_remove_point(hero_spectacle_point_index);
    hero_spectacle_point_index = -1;
    hero_spectacle_point_kind = -1;
  }
  if (wanted) {
    hero_spectacle_point_kind = hero_spectacle_kind;
    hero_spectacle_point_index = mission_ui().spectacle_add_point_of_interest(
        at, hero_spectacle_kind, hero_spectacle_radius, 1.0f, hero->handle, 0.0f);
  }
}

void spawn_table_selector_reselect() {
  // Recorded as the restore's last step, which the save flow's tests read.
  stub_call("spawn_table_selector_reselect");
  // Nothing is compared here, so the tables are selected again even when the neighbourhood is the
  // same as before.
  if (g_spawn_table_manager != nullptr) g_spawn_table_manager->selection.update_for_neighborhood();
}

// The spectacle points are the AI's civilian attractions, below this area:
// the defaults call them, which is what the game does.
const service_default_declared region_spawn_add_point_declared{mission_ui, "spectacle_add_point_of_interest",
                                                               "the AI's spectacle points answer"};
const service_default_declared region_spawn_remove_point_declared{mission_ui, "spectacle_remove_point",
                                                                  "the AI's spectacle points answer"};
