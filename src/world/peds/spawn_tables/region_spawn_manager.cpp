/*
 * Keeps the table of loaded regions, a two-entry cache of district spawn interfaces and the hero's
 * point of interest. The constructor creates the shared g_spawn_table_manager and the destructor
 * deletes it. On a frame, frame_advance first brings the hero's point in line with the current
 * settings and then, while hero_damage is set, runs the damage tick. The hero and the spectacle
 * points are reached through the region_spawn service table, so a test can install its own
 * functions there.
 */
#include "world/peds/spawn_tables/region_spawn_manager.h"

#include <new>

#include "ai/civilian/attractions/attraction_points.h"
#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_world_services.h"
#include "world/peds/spawn_tables/spawn_records.h"
#include "world/peds/spawn_tables/spawn_table_manager.h"
#include "world/streaming/regions/region.h"

namespace {

// Built in a constant expression because region_spawn is constinit. The lambdas capture nothing,
// which lets them convert to the plain function pointers the table holds.
constexpr region_spawn_services spawn_defaults = [] {
  region_spawn_services s = answering_nothing<region_spawn_services>();
  s.spectacle_add_point_of_interest = [](const vector3d& at, int32_t kind, float radius, float time,
                                         entity_handle who, float shrink) -> int32_t {
    return spectacle_add_point_of_interest(at.x, at.y, at.z, static_cast<uint32_t>(kind), radius, time, who, shrink);
  };
  s.spectacle_remove_point = [](int32_t index) { spectacle_remove_point_of_interest(index); };
  return s;
}();

// Doubles as the marker of a point already requested: update_hero_spectacle_point wants a new one
// only while the stored kind differs from this.
constexpr int32_t hero_spectacle_kind = 1;
constexpr float hero_spectacle_radius = 25.0f;

}  // namespace

constinit service_table<region_spawn_services> region_spawn{spawn_defaults};

region_spawn_manager* g_region_spawn_manager = nullptr;
spawn_data_persistence* g_spawn_data_persistence = nullptr;

spawn_table_manager* g_spawn_table_manager = nullptr;

region_spawn_manager::region_spawn_manager() {
  platform::call_log_record("engine", "region_spawn_manager::region_spawn_manager");
  // In pack building mode no table manager is made, so g_spawn_table_manager can stay null for the
  // whole run. It is also null when the nothrow allocation fails.
  if (entity_world().pack_building_mode()) return;
  if (g_spawn_table_manager == nullptr) g_spawn_table_manager = new (std::nothrow) spawn_table_manager();
}

region_spawn_manager::~region_spawn_manager() {
  platform::call_log_record("engine", "region_spawn_manager::~region_spawn_manager");
  delete g_spawn_table_manager;
  g_spawn_table_manager = nullptr;
  // The debris zones outlive district loads, not the spawning side.
  clear_debris_zones();
}

int32_t region_spawn_manager::add_region_entry(region_spawn_interface* spawn_interface, uint32_t name_hash,
                                               region* r) {
  for (int32_t i = 0; i < region_entry_count; ++i) {
    // A null interface alone marks an entry as free; the hash and region are not looked at. The
    // same name may therefore fill several entries.
    if (entry_interface[i] != nullptr) continue;
    entry_interface[i] = spawn_interface;
    entry_name_hash[i] = name_hash;
    entry_region[i] = r;
    return i;
  }
  return -1;
}

void region_spawn_manager::on_region_unloaded(const region* r) {
  // The name is hashed here, so the region's name text must still be readable when this is called.
  if (r != nullptr) clear_region_entries(compute_string_hash(r->name.c_str()));
}

void region_spawn_manager::clear_region_entries(uint32_t hash) {
  // Runs over the whole table without stopping at the first match, since one name can hold several
  // entries, such as 0 and 2.
  for (int32_t i = 0; i < region_entry_count; ++i) {
    if (entry_name_hash[i] != hash) continue;
    entry_interface[i] = nullptr;
    entry_name_hash[i] = 0;
    entry_region[i] = nullptr;
  }
}

region_spawn_interface* region_spawn_interface_build(uint32_t, const char*) { return nullptr; }

region_spawn_interface* region_spawn_manager::district_interface_cache_find(const char* name,
                                                                           interface_builder build) {
  const char* text = name != nullptr ? name : "";
  const uint32_t hash = compute_string_hash(text);
  for (int32_t i = 0; i < 2; ++i) {
    // The null test keeps an entry whose build gave nothing from answering as a hit; it also rules
    // out the initial entries, whose hash is 0.
    if (district_cache_hash[i] == hash && district_cache_interface[i] != nullptr) {
      district_cache_last = i;
      return district_cache_interface[i];
    }
  }
  // Replaces the entry not used last. From the initial -1 the first miss fills entry 0; after a
  // hit on entry 0 the next miss goes to entry 1.
  const int32_t at = (district_cache_last + 1) % 2;
  district_cache_interface[at] = build != nullptr ? build(hash, text) : nullptr;
  district_cache_hash[at] = hash;
  district_cache_last = at;
  return district_cache_interface[at];
}

void region_spawn_manager::frame_advance(float dt) {
  frame_trace("region_spawn_manager::frame_advance", dt);
  update_hero_spectacle_point();
  if (hero_damage != 0) spawn_table_manager_hero_damage_tick(dt, true, region_spawn().hero());
}

void region_spawn_manager::update_hero_spectacle_point() {
  entity* hero = region_spawn().hero();
  if (hero == nullptr) return;
  const bool spectacle = current_settings != nullptr && current_settings->spectacle != 0;
  // Computed before the removal below resets the kind. On a refresh with a point held it is false,
  // so this frame only removes; the next one sees kind -1 and adds the point again.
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
      hero_spectacle_point_index = region_spawn().spectacle_add_point_of_interest(
          at, hero_spectacle_point_kind, 0.1f, 1.0f, hero->handle, 0.0f);
    region_spawn().spectacle_remove_point(hero_spectacle_point_index);
    hero_spectacle_point_index = -1;
    // Back to -1 so that a later frame whose settings want a point sees a differing kind and makes
    // one.
    hero_spectacle_point_kind = -1;
  }
  if (wanted) {
    hero_spectacle_point_kind = hero_spectacle_kind;
    hero_spectacle_point_index = region_spawn().spectacle_add_point_of_interest(
        at, hero_spectacle_kind, hero_spectacle_radius, 1.0f, hero->handle, 0.0f);
  }
}

void spawn_table_selector_reselect() { stub_call("spawn_table_selector_reselect"); }
