/*
 * Answers script calls about the running population by finding the live item that owns the calling
 * script instance, or that carries a given serial, and then reading or changing it. Mission
 * category records sit beside the live items in the same selection and take ids from
 * city_life_next_serial, so one id can name either kind. The managers are globals that may be
 * absent; the functions then do nothing or give an empty, zero or false answer. The later
 * functions work on cross-neighbourhood items, region pack records and quest givers in the same
 * way.
 */
#include "world/peds/population_services.h"

#include <algorithm>
#include <cstring>

#include "ai/pathfinding/navmesh/region_points.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/peds/cross_spawn_state.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/spawn_tables/placement/spawn_position_search.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "entity/model/services/game_state.h"

namespace {

// Points into the manager and is null while there is none, so callers test it before use.
spawn_table_selection* selection() { return g_spawn_table_manager != nullptr ? &g_spawn_table_manager->selection : nullptr; }

// Every running live item, in the manager's order (the starting ones are
// not live to the scripts yet).
template <class FN>
void for_each_live_item(FN fn) {
  spawn_table_selection* s = selection();
  if (s == nullptr) return;
  // The callback runs inside the loop over the list, so it must not add items to live_items or
  // remove them.
  for (active_spawn_item* item : s->live_items)
    if (item != nullptr) fn(item);
}

active_spawn_item* live_item_with_serial(uint32_t serial) {
  active_spawn_item* found = nullptr;
  for_each_live_item([&](active_spawn_item* item) {
    // The walk has no early exit, so the null test is what keeps the first match.
    if (found == nullptr && item->serial == serial) found = item;
  });
  return found;
}

bool lists_category(const active_spawn_item* item, const char* category) {
  if (item->owner == nullptr) return false;
  const mash_string_list& names = item->owner->categories;
  // The match is exact and case-sensitive, and null names are skipped.
  for (uint32_t i = 0; i < names.size(); ++i)
    if (names[i] != nullptr && std::strcmp(names[i]->c_str(), category) == 0) return true;
  return false;
}

}  // namespace

// Only the running items: a script's first run, inside its item's start
// (the item still among the starting ones), finds no live item and gets the
// defaults.
active_spawn_item* population_live_item_of(const script_instance* caller) {
  spawn_table_selection* s = selection();
  if (s == nullptr || caller == nullptr) return nullptr;
  // Stops at the first owner. The flag-set and despawn functions walk the list themselves because
  // they act on every item that owns the caller.
  for (active_spawn_item* item : s->live_items)
    if (item != nullptr && item->owns_script_instance(caller)) return item;
  return nullptr;
}

vector3d population_spawn_position(const script_instance* caller) {
  const active_spawn_item* item = population_live_item_of(caller);
  // Without a live item the answer is the origin, which a caller cannot tell from an item that
  // really stands there.
  return item != nullptr ? item->get_position() : vector3d(0.0f, 0.0f, 0.0f);
}

vector3d population_neighborhood_center(const script_instance* caller, bool meta) {
  const active_spawn_item* item = population_live_item_of(caller);
  if (item == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  const vector3d* centre = meta ? item->meta_neighborhood_center : item->neighborhood_center;
  // Either centre may be null even when the item exists, and then reads as the origin too.
  return centre != nullptr ? *centre : vector3d(0.0f, 0.0f, 0.0f);
}

void population_current_flag_sets(const script_instance* caller, std::vector<std::string>& out) {
  if (caller == nullptr) return;
  for_each_live_item([&](active_spawn_item* item) {
    if (!item->owns_script_instance(caller)) return;
    std::vector<mString> sets;
    // Each item fills a fresh list, and its strings are copied into out, which is appended to and
    // not cleared.
    item->collect_flag_sets(&sets);
    for (const mString& set : sets) out.emplace_back(set.c_str());
  });
}

void population_get_entities(const script_instance* caller, uint32_t count, const char* name,
                             std::vector<entity_base*>& out) {
  active_spawn_item* item = population_live_item_of(caller);
  if (item == nullptr) return;
  const mString wanted(name != nullptr ? name : "");
  item->spawn_entities(count, &out, &wanted);
}

void population_update_point_of_interest(const script_instance* caller, const char* name, const vector3d& at) {
  active_spawn_item* item = population_live_item_of(caller);
  if (item != nullptr) item->set_named_position(mString(name != nullptr ? name : ""), at);
}

bool population_spawn_point_wall_data(const script_instance* caller, vector3d out[3]) {
  const active_spawn_item* item = population_live_item_of(caller);
  if (item == nullptr || item->position == nullptr) return false;
  // The cast gives null both for a missing claim and for a claim of another type, so one test
  // covers the two.
  const auto* claim = dynamic_cast<const region_point_claim*>(item->position->claim);
  if (claim == nullptr || claim->point == nullptr) return false;
  // Only the low four bits are the kind; a value of 0x23, for instance, is compared as 3.
  const uint32_t kind = claim->point->kind & 0xF;
  if (kind != region_point_kind_wall && kind != region_point_kind_hand_selected_wall) return false;
  // The static cast relies on the kind test above: only the two wall kinds are read as a
  // region_wall_point.
  const auto* wall = static_cast<const region_wall_point*>(claim->point);
  // Nine consecutive floats make three vectors; k = 1 reads extra[3] to extra[5]. On every false
  // return out is left as it was.
  for (int k = 0; k < 3; ++k) out[k] = vector3d(wall->extra[3 * k], wall->extra[3 * k + 1], wall->extra[3 * k + 2]);
  return true;
}

void population_force_despawn(const script_instance* caller) {
  if (caller == nullptr) return;
  for_each_live_item([&](active_spawn_item* item) {
    if (!item->owns_script_instance(caller)) return;
    item->forced_despawn = 1;
    item->set_despawn_requested(true);
  });
}

void population_flag_always_on_for_despawn(const script_instance* caller) {
  if (caller == nullptr) return;
  for_each_live_item([&](active_spawn_item* item) {
    if (!item->owns_script_instance(caller) || item->owner == nullptr) return;
    // The flag is set on the item's owner, not on the live item, so it holds for whatever else
    // shares that owner. Owners of other types are passed over silently.
    if (dynamic_cast<always_on_scripted_spawn_item*>(item->owner) != nullptr) item->owner->despawn_always_on = 1;
  });
}

// Only running items count: an item still starting, or the id of a mission category record,
// answers false.
bool population_is_valid_spawn(uint32_t serial) { return live_item_with_serial(serial) != nullptr; }

void population_categories_of(uint32_t serial, std::vector<std::string>& out) {
  const active_spawn_item* item = live_item_with_serial(serial);
  if (item == nullptr || item->owner == nullptr) return;
  const mash_string_list& names = item->owner->categories;
  for (uint32_t i = 0; i < names.size(); ++i)
    if (names[i] != nullptr) out.emplace_back(names[i]->c_str());
}

void population_city_life_of_category(const char* category, std::vector<uint32_t>& out) {
  spawn_table_selection* s = selection();
  if (s == nullptr || category == nullptr) return;
  // Live serials come first and mission record ids after them, in one list. Callers pass either
  // kind back to population_important_entity.
  for_each_live_item([&](active_spawn_item* item) {
    if (lists_category(item, category)) out.push_back(item->serial);
  });
  // Uses find and not the index operator, so that asking about an unknown category does not create
  // it.
  auto found = s->mission_categories.find(category);
  if (found == s->mission_categories.end()) return;
  for (const mission_category_record& r : found->second) out.push_back(r.id);
}

void population_create_mission_category(const script_instance* caller, const char* name) {
  spawn_table_selection* s = selection();
  if (s == nullptr || name == nullptr) return;
  // The index operator creates the category on first use.
  std::vector<mission_category_record>& records = s->mission_categories[name];
  // One record per owner in a category: a repeated call keeps the existing record, with its id and
  // registered entities.
  for (const mission_category_record& r : records)
    if (r.owner == caller) return;
  mission_category_record record;
  // population_important_entity tries live items first, so an id equal to a live serial would hide
  // this record.
  record.id = city_life_next_serial();
  record.owner = caller;
  records.push_back(std::move(record));
}

void population_register_important_entity(const script_instance* caller, const char* name, uint32_t handle) {
  spawn_table_selection* s = selection();
  if (s == nullptr || name == nullptr) return;
  // A live item takes the handle alone; the caller's mission records are reached only when it has
  // no live item. Registering a name again overwrites its handle.
  if (active_spawn_item* item = population_live_item_of(caller)) {
    item->important_entities[name] = handle;
    return;
  }
  // The handle goes into every record the caller owns, so it can be found through the id of any of
  // its categories.
  for (auto& [category, records] : s->mission_categories)
    for (mission_category_record& r : records)
      if (r.owner == caller) r.important_entities[name] = handle;
}

uint32_t population_important_entity(uint32_t id, const char* name) {
  spawn_table_selection* s = selection();
  if (s == nullptr || name == nullptr) return 0;
  // A live item settles the answer even when the name is unknown to it. The index operator then
  // adds the name with a zero value, so this lookup can grow the map.
  if (active_spawn_item* item = live_item_with_serial(id)) return item->important_entities[name];
  uint32_t result = 0;
  for (auto& [category, records] : s->mission_categories)
    for (mission_category_record& r : records)
      if (r.id == id) result = r.important_entities[name];
  return result;
}

// ---- cross-neighbourhood items ----

bool population_cross_spawn_active() {
  const spawn_table_selection* s = selection();
  return s != nullptr && (!s->cross_neighborhood_items.empty() || !s->quest_cross_neighborhood_items.empty());
}

// ---- safe-zone walls ----

void population_set_safe_zone_wall_index(const script_instance* caller, uint32_t index) {
  cross_neighborhood_spawn* item = cross_spawn_of_script(caller);
  if (item != nullptr) item->run_state().current_stage = index;
}

int32_t population_safe_zone_wall_index(const script_instance* caller) {
  // -1 means that the script has no cross-neighbourhood item, which keeps it apart from stage 0.
  const cross_neighborhood_spawn* item = cross_spawn_of_script(caller);
  return item != nullptr ? static_cast<int32_t>(item->state->current_stage) : -1;
}

void population_save_safe_zone_wall_percentages(const script_instance* caller, const std::vector<float>& fractions) {
  cross_neighborhood_spawn* item = cross_spawn_of_script(caller);
  if (item == nullptr) return;
  cross_spawn_state& s = item->run_state();
  s.timers.clear();
  // Fractions become time left: with a stage time of 40, 0.25 is stored as 10. If 3 fractions are
  // saved for 5 points, the last two timers get the full 40.
  for (float f : fractions) s.timers.push_back(f * item->stage_time);
  // The countdown walks the timers by point: a save made before the points
  // changed must neither leave points without a timer nor keep timers
  // past the last point. The points it does not cover start a full stage.
  // An empty save still empties them (the markers refill them at their
  // full time when they are placed again).
  if (!fractions.empty()) s.timers.resize(s.points.size(), item->stage_time);
}

// The inverse of the save above: 10 left of a stage time of 40 reads as 0.25. Values are appended
// to out.
void population_safe_zone_wall_percentages(const script_instance* caller, std::vector<float>& out) {
  const cross_neighborhood_spawn* item = cross_spawn_of_script(caller);
  if (item == nullptr) return;
  // Without a stage time nothing counts down: every wall reads as spent.
  for (float left : item->state->timers) out.push_back(item->stage_time != 0.0f ? left / item->stage_time : 0.0f);
}

void population_register_entity(const char* item_name, const char* flag_collection) {
  if (g_region_spawn_manager == nullptr || g_region_pack_manager == nullptr || item_name == nullptr) return;
  region_pack_manager& packs = *g_region_pack_manager;
  // Records are matched by name hash alone. A second registration of the same name is ignored, its
  // flag collection included, and is not counted, so a single unregister undoes any number of
  // registers.
  const uint32_t hash = compute_string_hash(item_name);
  for (const extra_pack_record* r : packs.table_packs)
    if (r != nullptr && r->item_name_hash == hash) return;
  auto* record = new extra_pack_record();
  record->item_name_hash = hash;
  record->second_name = mString(flag_collection != nullptr ? flag_collection : "");
  record->slot = -1;
  // The list holds the record by raw pointer and owns it from here; population_unregister_entity
  // deletes it.
  packs.table_packs.push_back(record);
  ++packs.table_requests;
}

void population_unregister_entity(const char* item_name) {
  if (g_region_spawn_manager == nullptr || g_region_pack_manager == nullptr || item_name == nullptr) return;
  region_pack_manager& packs = *g_region_pack_manager;
  const uint32_t hash = compute_string_hash(item_name);
  for (auto it = packs.table_packs.begin(); it != packs.table_packs.end();) {
    extra_pack_record* r = *it;
    if (r == nullptr || r->item_name_hash != hash) {
      ++it;
      continue;
    }
    // erase returns the next position, so the loop must not advance again. The record was fetched
    // into r beforehand, because the iterator can no longer reach it for the delete.
    it = packs.table_packs.erase(it);
    // Keeps the count in step with the list, and the guard stops it from passing below zero.
    if (packs.table_requests > 0) --packs.table_requests;
    delete r;
  }
}

bool find_nearest_quest_giver_spot(vector3d& position, vector3d& facing) {
  spawn_table_selection* s = selection();
  if (s == nullptr) return false;
  entity* hero = game_hero_entity();
  if (hero == nullptr) return false;
  vector3d at;
  hero->get_abs_position(at);
  quest_giver_record* best = nullptr;
  float best_sq = 0.0f;
  for (quest_giver_record* r : s->quest_givers) {
    if (r == nullptr || r->location == nullptr) continue;
    if (r->entry != nullptr && r->entry->special != 0) continue;
    // Comes before the present test, so the cached position is refreshed even for a giver that is
    // then passed over. A giver without an entity keeps its last cached position.
    if (entity* e = r->giver_entity()) e->get_abs_position(r->cached_position);
    const float dx = r->cached_position.x - at.x, dz = r->cached_position.z - at.z;
    // Squared ground distance: height is ignored, and comparing squares needs no root.
    const float d = dx * dx + dz * dz;
    if (r->present == 0) continue;
    // The null test lets the first candidate in, since best_sq starts at 0. On a tie the earlier
    // record stays.
    if (best == nullptr || d < best_sq) {
      best = r;
      best_sq = d;
    }
  }
  if (best == nullptr) return false;
  const vector3d f = best->get_facing();
  // The spot lies 3 along the giver's facing and looks back at it: a giver at (10, 0, 10) facing
  // (0, 0, 1) gives position (10, 0, 13) and facing (0, 0, -1). Both outputs are written only on
  // success.
  facing = vector3d(-f.x, -f.y, -f.z);
  position = vector3d_add_scaled(best->get_position(), f, 3.0f);
  return true;
}
