/*
 * Chooses which spawn items may appear, holds them in pools and keeps the state that spawned
 * scripts ask to save. Loading indexes the global tables by name into registries, and the rules of
 * the neighborhood tables then fill or empty the pools through those registries. Quests and
 * missions add their own items on top, and the choice of quest giver drives the requests for giver
 * packs. Pools and registries hold plain pointers into the loaded tables, so they must be emptied
 * when the tables are released. Respawn records, pending and saved script state, and the pacing
 * override are owned here and deleted here.
 */
#include "world/peds/spawn_tables/tables/spawn_table_selection.h"

#include <algorithm>
#include <cstring>

#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "resources/packs/resource_context.h"
#include "script/vm/instances/script_instance.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_queries.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/collectible_orbs.h"
#include "world/peds/spawn_tables/placement/no_spawn_zones.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/tables/state_condition.h"
#include "entity/model/services/game_state.h"

namespace {

// Names compare exactly: same length, same bytes.
bool same_name(const mString& a, const char* b, size_t b_length) {
  // The length test comes first, so memcmp never reads past the end of the shorter string.
  return static_cast<size_t>(a.length()) == b_length && std::memcmp(a.c_str(), b, b_length) == 0;
}
bool same_name(const mString& a, const mString& b) {
  return same_name(a, b.c_str(), static_cast<size_t>(b.length()));
}

// A rule, pacing table or zone set without a condition applies unconditionally.
bool holds(state_condition* condition) { return condition == nullptr || condition->evaluate(); }

template <class T>
bool holds_item_named(const std::vector<T*>& pool, const mString& name) {
  // Null entries are tolerated and never match.
  for (const T* item : pool)
    if (item != nullptr && same_name(item->name, name)) return true;
  return false;
}

// Erases each entry with the name, keeps the order of the rest and leaves null entries in place.
template <class T>
void erase_items_named(std::vector<T*>& pool, const mString& name) {
  pool.erase(std::remove_if(pool.begin(), pool.end(),
                            [&](const T* item) { return item != nullptr && same_name(item->name, name); }),
             pool.end());
}

// Compares pointers, not names, and takes out a single entry, so an item pushed twice is still in
// the pool after one removal. An absent item changes nothing.
template <class T>
void erase_first(std::vector<T*>& pool, const T* item) {
  auto it = std::find(pool.begin(), pool.end(), item);
  if (it != pool.end()) pool.erase(it);
}

// The script pack a mission item brings with it: a scripted item's script
// name, null for a static item, a meta item (it names no script of its own)
// or an empty name, and null while there is no pack memory to ask.
const char* script_pack_of(const static_spawn_item* item) {
  // A null result also covers a missing memory manager, so callers that get a pack name back may
  // use the manager without a check of their own.
  if (g_mission_memory_manager == nullptr || !item->is_scripted() || item->is_meta()) return nullptr;
  const mString& name = static_cast<const scripted_spawn_item*>(item)->script_name;
  return name.empty() ? nullptr : name.c_str();
}

// The mission the pack is kept for: the running one, none between missions.
const char* running_mission_name() {
  const char* name = g_mission_manager != nullptr ? g_mission_manager->get_running_mission_name() : nullptr;
  return name != nullptr ? name : "";
}

// The live limit of a scripted item (0: none); meta items keep their own.
uint32_t live_limit_of(const static_spawn_item* item) {
  // Neither cast is checked at run time: the caller must already know the item is scripted, as
  // update_quest_share does.
  if (item->is_meta()) return static_cast<const meta_spawn_item*>(item)->max_active;
  return static_cast<const scripted_spawn_item*>(item)->max_active;
}

// Takes the getter as a member pointer, so one null check on the manager serves the neighborhood,
// set and meta names alike.
mString name_from_region_spawn_manager(mString (region_spawn_manager::*get)() const) {
  return g_region_spawn_manager != nullptr ? (g_region_spawn_manager->*get)() : mString();
}

}  // namespace

spawn_table_selection::~spawn_table_selection() {
  // The registries belong with the tables; they must not point here once
  // the selection is gone.
  if (tables != nullptr && tables->registries[0] == &items) tables->registries[0] = tables->registries[1] =
      tables->registries[2] = nullptr;
  for (spawn_respawn_record* r : respawn_records) {
    delete r->saved_state;
    delete r;
  }
  for (auto& entry : pending_saves) delete entry.second;
  for (auto& entry : saved_state_by_item) delete entry.second;
  delete pacing_override;
  destroy_collectible_orbs(orb_entities);
}

// ---- loading ----

void spawn_table_selection::load_tables() {
  // Detaches from the old tables while the pointer to them is still held. The test on the first
  // registry leaves alone any tables that another selection has registered with.
  if (tables != nullptr && tables->registries[0] == &items)
    tables->registries[0] = tables->registries[1] = tables->registries[2] = nullptr;
  // If no such resource is found, tables stays null, the registries stay empty, and the look-ups
  // and updates that test it return early.
  tables = static_cast<spawn_table_interface*>(
      resource_get_by_type(nullptr, spawn_table_resource_type, compute_string_hash("global")));
  items.clear();
  spawn_point_lists.clear();
  flag_collections.clear();
  if (tables != nullptr) build_registries();
  // A second load must not leave the first load's orbs behind.
  destroy_collectible_orbs(orb_entities);
  create_collectible_orbs(orb_entities);
}

// Rebuilds the three name indexes from scratch, so calling it again does not double the entries.
// References whose resource is null are skipped.
void spawn_table_selection::build_registries() {
  items.clear();
  spawn_point_lists.clear();
  flag_collections.clear();
  if (tables == nullptr) return;
  for_each_record(tables->static_item_collections, [this](spawn_table_reference& ref) {
    auto* collection = static_cast<static_spawn_item_collection*>(ref.resource);
    if (collection == nullptr) return;
    for (static_spawn_item* item : collection->items) items.add(item);
  });
  for_each_record(tables->spawn_point_collections, [this](spawn_table_reference& ref) {
    auto* collection = static_cast<spawn_point_list_collection*>(ref.resource);
    // The address of the list inside the table data is registered, not a copy, so this registry
    // must be cleared before that data goes away.
    if (collection != nullptr) for_each_record(collection->lists, [this](spawn_point_list& l) { spawn_point_lists.add(&l); });
  });
  for (flag_collection_base* c : tables->flag_collections) flag_collections.add(c);
  // Tells the tables which registries point into them. The order of the slots matters:
  // spawn_tables_released casts slot 0, 1 and 2 back to these same three types.
  tables->registries[0] = &items;
  tables->registries[1] = &spawn_point_lists;
  tables->registries[2] = &flag_collections;
}

// Breaks the links in both directions: first the registries that index the released tables are
// emptied, then the tables forget the registries.
void spawn_tables_released(spawn_table_interface& released) {
  if (released.registries[0] != nullptr) static_cast<spawn_item_registry*>(released.registries[0])->clear();
  if (released.registries[1] != nullptr) static_cast<spawn_point_list_registry*>(released.registries[1])->clear();
  if (released.registries[2] != nullptr) static_cast<flag_collection_registry*>(released.registries[2])->clear();
  // The pools point into the released items too: a selection of these
  // tables forgets them, so that nothing reads the freed data until the
  // next level's tables load.
  if (g_spawn_table_manager != nullptr) {
    spawn_table_selection& s = g_spawn_table_manager->selection;
    if (s.tables == &released) {
      // With tables null, the later teardown and load steps no longer write to the released
      // tables.
      s.tables = nullptr;
      s.clear_pools();
      s.quest_pool.clear();
      s.quest_always_on_items.clear();
      s.quest_cross_neighborhood_items.clear();
      s.current_pacing_table = nullptr;
      s.current_no_spawn_set = nullptr;
    }
  }
  released.registries[0] = released.registries[1] = released.registries[2] = nullptr;
}

// ---- choosing the tables ----

void spawn_table_selection::update_for_neighborhood() {
  if (tables == nullptr) return;
  // Givers choose their location even during a mission; only the pools below wait until no mission
  // is running.
  for (quest_giver_record* g : quest_givers)
    if (g != nullptr) g->choose_location();
  if (g_mission_manager == nullptr || !g_mission_manager->is_between_missions()) return;
  // The rules below build on empty pools. The quest pools are not touched, but friendly quest
  // items share friendly_pool with the ambient ones and so are dropped here too.
  clear_pools();
  const mString name = name_from_region_spawn_manager(&region_spawn_manager::get_neighborhood_name);
  if (name.empty()) {
    // Outside every neighbourhood: its packs go and nothing is drawn.
    if (g_region_pack_manager != nullptr) g_region_pack_manager->retire_all(false);
    return;
  }
  if (g_region_pack_manager != nullptr) g_region_pack_manager->update_pack_selection();

  bool changed = false;
  // A neighborhood without a table of its own is no error: the set and meta tables below still
  // apply.
  if (spawn_item_collection* t = find_spawn_table(name.c_str())) {
    changed = apply_item_rules(*t) || changed;
    // The last table that holds wins; with none the previous one stays.
    for_each_record(t->pacing_tables, [&](spawn_pacing_table& p) {
      if (!holds(p.condition)) return;
      current_pacing_table = &p;
      changed = true;
    });
    for_each_record(t->no_spawn_sets, [&](no_spawn_set& s) {
      if (!holds(s.condition)) return;
      current_no_spawn_set = &s;
      changed = true;
    });
  }
  // The call must stand left of the ||. The other way round, a rule that held earlier would
  // short-circuit the expression and this table's rules would never run.
  if (spawn_item_collection* t = find_neighborhood_set_spawn_table()) changed = apply_item_rules(*t) || changed;
  if (spawn_item_collection* t = find_meta_neighborhood_spawn_table()) changed = apply_item_rules(*t) || changed;
  // Any rule that held changes what comes back: no despawned item waits for
  // the hero any more, however near he is.
  if (changed) drop_respawn_records();
  // Runs after the respawn records are dealt with and its result is ignored, so these rules alone
  // never drop the records.
  if (spawn_item_collection* t = find_spawn_table("cross_neighborhood_hard_coded")) apply_item_rules(*t);
  // The pools were emptied: the running quests' items come back.
  if (g_quest_manager != nullptr) add_active_quest_items(*g_quest_manager);
}

// Applies each rule that holds, in table order, so later rules see the pools as earlier ones left
// them. Returns whether at least one held, even if it altered no pool.
bool spawn_table_selection::apply_item_rules(spawn_item_collection& table) {
  bool any = false;
  for_each_record(table.item_rules, [&](item_set_rule& rule) {
    if (!holds(rule.condition)) return;
    // Removal comes before adding. A rule that removes ALL and adds A and B therefore leaves just
    // A and B, whereas the reverse order would leave nothing.
    remove_table_items(rule.remove_names);
    add_table_items(rule.add_names);
    any = true;
  });
  return any;
}

void spawn_table_selection::add_table_items(const mash_string_list& names) {
  for (uint32_t i = 0; i < names.count; ++i) {
    const mString* name = names.data[i];
    if (name == nullptr) continue;
    // Only the ambient pool is asked: a random item that rolled true may
    // stand there already and is still a candidate again.
    if (holds_item_named(ambient_pool, *name)) continue;
    // The tables refer to items by name, and a name that is not in the registry is skipped.
    static_spawn_item* item = items.find(name->c_str());
    if (item == nullptr) continue;
    // The first matching kind decides the pool: a random item that is also friendly becomes a
    // candidate, not a friendly entry. Ambient and cross-neighborhood items are kept single; the
    // other lists take repeated entries.
    if (item->is_random()) {
      random_candidates.push_back(item);
    } else if (item->is_cross_neighborhood()) {
      auto* cross = static_cast<cross_neighborhood_spawn*>(item);
      if (std::find(cross_neighborhood_items.begin(), cross_neighborhood_items.end(), cross) ==
          cross_neighborhood_items.end())
        cross_neighborhood_items.push_back(cross);
    } else if (item->is_friendly()) {
      friendly_pool.push_back(item);
    } else if (item->is_always_on()) {
      always_on_items.push_back(item);
    } else {
      ambient_pool.push_back(item);
    }
  }
}

void spawn_table_selection::remove_table_items(const mash_string_list& names) {
  for (uint32_t i = 0; i < names.count; ++i) {
    const mString* name = names.data[i];
    if (name == nullptr) continue;
    // ALL ends the pass, so names after it are not read. It only empties the pools; live items are
    // not despawned on this path.
    if (*name == "ALL") {
      clear_pools();
      return;
    }
    // Ambient and random items just stop being candidates, and those already in the world stay.
    // For the three kinds below, the live items are despawned as well, before the pool loses the
    // pointers needed to find them.
    erase_items_named(ambient_pool, *name);
    erase_items_named(random_candidates, *name);
    for (static_spawn_item* item : always_on_items)
      if (item != nullptr && same_name(item->name, *name)) despawn_live_items_of(item, true);
    erase_items_named(always_on_items, *name);
    for (cross_neighborhood_spawn* item : cross_neighborhood_items)
      if (item != nullptr && same_name(item->name, *name)) {
        despawn_live_items_of(item, true);
        clear_cross_neighborhood_markers(item, false);
      }
    erase_items_named(cross_neighborhood_items, *name);
    for (static_spawn_item* item : friendly_pool)
      if (item != nullptr && same_name(item->name, *name)) despawn_live_items_of(item, true);
    erase_items_named(friendly_pool, *name);
  }
}

void spawn_table_selection::clear_pools() {
  ambient_pool.clear();
  random_candidates.clear();
  always_on_items.clear();
  cross_neighborhood_items.clear();
  friendly_pool.clear();
}

// Also drops the quest lists, and takes the markers of cross-neighborhood items down first, since
// the item pointers are lost once the lists are cleared. The ambient and friendly pools are left
// as they are.
void spawn_table_selection::clear_all_pools() {
  for (cross_neighborhood_spawn* item : quest_cross_neighborhood_items) clear_cross_neighborhood_markers(item, true);
  quest_cross_neighborhood_items.clear();
  for (cross_neighborhood_spawn* item : cross_neighborhood_items) clear_cross_neighborhood_markers(item, true);
  cross_neighborhood_items.clear();
  always_on_items.clear();
  random_candidates.clear();
  quest_pool.clear();
  quest_always_on_items.clear();
}

void spawn_table_selection::update_pool_items(float dt) {
  if (tables == nullptr) return;
  // By index: the pool the candidates join is another vector, but an item
  // may be listed more than once here.
  for (size_t i = 0; i < random_candidates.size(); ++i) {
    // A random item joins the ambient pool when its update returns true, and it remains a
    // candidate afterwards. Always-on items are updated too, but their result is not used.
    static_spawn_item* item = random_candidates[i];
    if (item != nullptr && item->update(dt)) ambient_pool.push_back(item);
  }
  for (static_spawn_item* item : always_on_items)
    if (item != nullptr) item->update(dt);
}

// Borrowed positions must go back to the manager before the record that names them is deleted,
// along with the flag telling whether they were borrowed.
void spawn_table_selection::drop_respawn_records() {
  for (spawn_respawn_record* r : respawn_records) {
    if (g_spawn_table_manager != nullptr && r->position != nullptr)
      g_spawn_table_manager->release_respawn_position(r->position, r->position_was_borrowed != 0);
    delete r->saved_state;
    delete r;
  }
  respawn_records.clear();
}

// Finds live items by their owner pointer, in both the settled and the newly spawned list. It does
// nothing unless this is the manager's own selection, because the removal goes through that
// manager.
void spawn_table_selection::despawn_live_items_of(const static_spawn_item* item, bool count_as_quest) {
  if (g_spawn_table_manager == nullptr || &g_spawn_table_manager->selection != this) return;
  for (auto* list : {&live_items, &new_items})
    for (auto it = list->begin(); it != list->end();) {
      active_spawn_item* live = *it;
      if (live->owner != item) {
        ++it;
        continue;
      }
      // The removal returns the iterator to go on from, as the old one is no longer valid. The
      // item is deleted only afterwards, since the removal still takes it as an argument.
      it = g_spawn_table_manager->remove_live_item(*list, live, count_as_quest);
      delete live;
    }
}

void spawn_table_selection::clear_cross_neighborhood_markers(cross_neighborhood_spawn* item, bool remove_markers) {
  // The item keeps no markers-placed byte: its update places the markers
  // again whenever they no longer match its points, so only the removal
  // has anything to do.
  if (item != nullptr && remove_markers) item->remove_markers();
}

// ---- the quest system's and the missions' items ----

void spawn_table_selection::add_quest_item(const char* name) {
  // Sorts by kind like add_table_items but without a random case, and does not look for
  // duplicates: adding a name twice gives two entries.
  static_spawn_item* item = items.find(name);
  if (item == nullptr) return;
  if (item->is_cross_neighborhood())
    quest_cross_neighborhood_items.push_back(static_cast<cross_neighborhood_spawn*>(item));
  else if (item->is_friendly())
    friendly_pool.push_back(item);
  else if (item->is_always_on())
    quest_always_on_items.push_back(item);
  else
    quest_pool.push_back(item);
  update_quest_share();
}

void spawn_table_selection::remove_quest_item(const char* name) {
  if (name == nullptr) return;
  const size_t length = std::strlen(name);
  auto named = [&](const static_spawn_item* i) { return i != nullptr && same_name(i->name, name, length); };
  // Only the first match leaves quest_pool, so a name added twice needs two removals there. The
  // always-on and cross-neighborhood lists lose every entry of that name at once.
  auto first = std::find_if(quest_pool.begin(), quest_pool.end(), named);
  if (first != quest_pool.end()) quest_pool.erase(first);
  for (static_spawn_item* item : quest_always_on_items)
    if (named(item) && item->is_always_on()) despawn_live_items_of(item, false);
  quest_always_on_items.erase(std::remove_if(quest_always_on_items.begin(), quest_always_on_items.end(), named),
                              quest_always_on_items.end());
  for (cross_neighborhood_spawn* item : quest_cross_neighborhood_items)
    if (named(item)) {
      despawn_live_items_of(item, false);
      clear_cross_neighborhood_markers(item, true);
    }
  quest_cross_neighborhood_items.erase(
      std::remove_if(quest_cross_neighborhood_items.begin(), quest_cross_neighborhood_items.end(), named),
      quest_cross_neighborhood_items.end());
  // A friendly quest item stays in the friendly pool until the pools clear.
  update_quest_share();
}

// Must run after each change to the quest lists, because the share and limits are stored, not
// worked out on demand.
void spawn_table_selection::update_quest_share() {
  quest_share = quest_pool.empty() ? 0.0f : 0.5f;
  uint32_t limit = 0;
  uint8_t unlimited = 0;
  auto count = [&](const std::vector<static_spawn_item*>& list) {
    for (const static_spawn_item* item : list) {
      if (item == nullptr || !item->is_scripted()) continue;
      // Example: scripted items with limits 2 and 0 plus one cross-neighborhood item give
      // quest_limit 2 + 0 + 1 = 3, and the 0 sets quest_unlimited to 1.
      const uint32_t most = live_limit_of(item);
      limit += most;
      if (most == 0) unlimited = 1;
    }
  };
  count(quest_pool);
  count(quest_always_on_items);
  quest_limit = limit + static_cast<uint32_t>(quest_cross_neighborhood_items.size());
  quest_unlimited = unlimited;
}

// Puts the item in the ambient pool whatever its kind, and asks for its script pack only if that
// pack is not held yet.
void spawn_table_selection::push_mission_item(const char* name) {
  static_spawn_item* item = items.find(name);
  if (item == nullptr) return;
  ambient_pool.push_back(item);
  const char* pack = script_pack_of(item);
  if (pack != nullptr && !g_mission_memory_manager->holds_script_pack(pack))
    g_mission_memory_manager->load_script_pack(running_mission_name(), pack, 1);
}

// Undoes one push: releases the script pack if it is held and takes one entry of the item out of
// the ambient pool.
void spawn_table_selection::pop_mission_item(const char* name) {
  static_spawn_item* item = items.find(name);
  if (item == nullptr) return;
  const char* pack = script_pack_of(item);
  if (pack != nullptr && g_mission_memory_manager->holds_script_pack(pack))
    g_mission_memory_manager->release_script_pack(running_mission_name(), pack, 1);
  erase_first(ambient_pool, item);
}

// A null pacing_override means no override. Switching on again reuses the existing table and
// overwrites its values, so the pointer stays the same until the override is switched off.
void spawn_table_selection::set_pacing_override(bool on, uint32_t min_count, uint32_t max_count, float ramp_time,
                                                float rest_time, float hold_time, uint32_t completions_to_rest) {
  if (!on) {
    delete pacing_override;
    pacing_override = nullptr;
    return;
  }
  if (pacing_override == nullptr) pacing_override = new spawn_pacing_table{};
  pacing_override->min_count = min_count;
  pacing_override->max_count = max_count;
  pacing_override->ramp_time = ramp_time;
  pacing_override->rest_time = rest_time;
  pacing_override->spawn_interval = 0.0f;
  pacing_override->hold_time = hold_time;
  pacing_override->completions_to_rest = completions_to_rest;
}

// ---- the quest givers ----

void spawn_table_selection::update_nearest_quest_giver() {
  // Without a hero there is no distance to measure, so the previous choice stands.
  entity* hero = game_hero_entity();
  if (hero == nullptr) return;
  vector3d at(0.0f, 0.0f, 0.0f);
  hero->get_abs_position(at);
  // A negative value means no giver has been accepted yet, as a squared distance cannot be below
  // zero.
  float best = -1.0f;
  quest_giver_record* nearest = nullptr;
  for (quest_giver_record* g : quest_givers) {
    if (g == nullptr || g->location == nullptr) continue;
    if (g->entry != nullptr && g->entry->special != 0) {
      // A special giver stands in the world only while it has a quest to
      // give, and is never the one whose pack is chosen.
      if (quest_giver_offers_quest(g->entry)) {
        if (g->giver_entity() == nullptr && g->present != 0) g->spawn_entity();
      } else if (g->giver_entity() != nullptr) {
        g->despawn_entity();
      }
      continue;
    }
    // Height is ignored and the square root is not needed for comparing. With the hero at x 0, z
    // 0, a giver at x 3, z 4 scores 25 and beats one at x 6, z 0 with 36. On a tie the earlier one
    // stays.
    const vector3d p = g->get_position();
    const float dx = p.x - at.x;
    const float dz = p.z - at.z;
    const float d2 = dx * dx + dz * dz;
    if ((best < 0.0f || d2 < best) && g->present != 0) {
      best = d2;
      nearest = g;
    }
  }
  if (region_pack_manager* packs = g_region_pack_manager) {
    // Leaving here, or at the pending swap below, also skips the assignment at the end, so
    // nearest_quest_giver keeps its old value and the next call tries again.
    if (packs->giver_lock != 0) return;
    // No request is made for a giver whose pack is already current or on its way. A null nearest,
    // when no giver qualifies, is compared and requested like the others.
    if (nearest != packs->giver_current && nearest != packs->giver_requested) {
      if (packs->swap_request != 0) return;
      packs->request_quest_giver_pack(nearest);
    }
  }
  nearest_quest_giver = nearest;
}

void spawn_table_selection::remove_quest_giver_record(quest_giver_descriptor* entry) {
  if (entry == nullptr || entry->record == nullptr) return;
  // The record is deleted only if it is found in the list. Its pointers in nearest_quest_giver and
  // in the descriptor are reset, so neither is left dangling.
  auto it = std::find(quest_givers.begin(), quest_givers.end(), entry->record);
  if (it == quest_givers.end()) return;
  if (nearest_quest_giver == *it) nearest_quest_giver = nullptr;
  delete *it;
  quest_givers.erase(it);
  entry->record = nullptr;
}

// ---- look-ups ----

spawn_item_collection* spawn_table_selection::find_spawn_table(const char* name) const {
  if (tables == nullptr || name == nullptr) return nullptr;
  const size_t length = std::strlen(name);
  spawn_item_collection* found = nullptr;
  for_each_record(tables->item_collections, [&](spawn_table_reference& ref) {
    auto* t = static_cast<spawn_item_collection*>(ref.resource);
    // The walk cannot stop early, so the test on found makes the first table with the name win
    // over later ones.
    if (found == nullptr && t != nullptr && same_name(t->neighborhood, name, length)) found = t;
  });
  return found;
}

spawn_item_collection* spawn_table_selection::find_neighborhood_spawn_table() const {
  if (tables == nullptr) return nullptr;
  // The temporary string lives until the end of the full expression, so its c_str() stays valid
  // throughout the call.
  return find_spawn_table(name_from_region_spawn_manager(&region_spawn_manager::get_neighborhood_name).c_str());
}
spawn_item_collection* spawn_table_selection::find_neighborhood_set_spawn_table() const {
  if (tables == nullptr) return nullptr;
  return find_spawn_table(name_from_region_spawn_manager(&region_spawn_manager::get_neighborhood_set_name).c_str());
}
spawn_item_collection* spawn_table_selection::find_meta_neighborhood_spawn_table() const {
  if (tables == nullptr) return nullptr;
  return find_spawn_table(name_from_region_spawn_manager(&region_spawn_manager::get_meta_neighborhood_name).c_str());
}

bool spawn_table_selection::is_in_no_spawn_zone(const vector3d& point) const {
  // The zones held directly apply whatever set is chosen; the current set, picked by neighborhood,
  // can only add to them.
  if (no_spawn_zones.any_contains(point)) return true;
  if (current_no_spawn_set == nullptr) return false;
  for (uint32_t i = 0; i < current_no_spawn_set->zones.count; ++i) {
    const no_spawn_base* zone = current_no_spawn_set->zones[i];
    if (zone != nullptr && zone->contains(point)) return true;
  }
  return false;
}

// ---- persistence of spawn item scripts ----

void spawn_table_selection::persistence_start_save(uint32_t caller, float number) {
  auto* record = new spawn_persistence_record();
  record->number = number;
  // try_emplace leaves an existing entry alone, so an unfinished earlier save is deleted and
  // replaced by hand. save_value does the same for a value saved twice under one name.
  auto [it, fresh] = pending_saves.try_emplace(caller, record);
  if (!fresh) {
    delete it->second;
    it->second = record;
  }
}

void spawn_table_selection::persistence_save_value(uint32_t caller, const char* name, persistence_data_base* value) {
  auto pending = pending_saves.find(caller);
  // Ownership of value passes in on every path. Without an open save it is deleted at once, so the
  // caller must not use it after the call.
  if (pending == pending_saves.end() || name == nullptr) {
    delete value;
    return;
  }
  auto& values = pending->second->values;
  auto [it, fresh] = values.try_emplace(mString(name), value);
  if (!fresh) {
    delete it->second;
    it->second = value;
  }
}

void spawn_table_selection::persistence_end_save(uint32_t caller) {
  for (spawn_respawn_record* r : respawn_records) {
    // Only the first respawn record with this instance name gets the data. If none matches, the
    // pending save stays where it is.
    if (r->instance_name != caller) continue;
    auto pending = pending_saves.find(caller);
    if (pending == pending_saves.end()) return;
    // The later save wins; the earlier one would otherwise be lost unowned.
    delete r->saved_state;
    // Ownership moves to the respawn record, so the map entry is erased without deleting what it
    // points to.
    r->saved_state = pending->second;
    pending_saves.erase(pending);
    return;
  }
}

namespace {

const active_spawn_item* listed_item_of(const spawn_table_selection& s, uint32_t serial) {
  for (const auto* list : {&s.live_items, &s.new_items})
    for (const active_spawn_item* item : *list)
      if (item != nullptr && item->serial == serial) return item;
  return nullptr;
}

}  // namespace

// Saved state is keyed by item serial, while scripts identify themselves by instance. The serial
// is therefore resolved to a listed item first, and that item is asked whether it owns the
// instance.
bool spawn_table_selection::persistence_has_data(const script_instance* caller) const {
  for (const auto& entry : saved_state_by_item) {
    const active_spawn_item* item = listed_item_of(*this, entry.first);
    if (item != nullptr && item->owns_script_instance(caller)) return true;
  }
  return false;
}

persistence_data_base* spawn_table_selection::persistence_get_value(const script_instance* caller, const char* name) {
  if (name == nullptr) return nullptr;
  for (auto& entry : saved_state_by_item) {
    const active_spawn_item* item = listed_item_of(*this, entry.first);
    if (item == nullptr || !item->owns_script_instance(caller)) continue;
    // The map keeps ownership of the returned value. Looking up a name that was not saved inserts
    // a null entry and returns null.
    return entry.second->values[mString(name)];
  }
  return nullptr;
}

// Drops both forms of state for the item: what is saved under its serial and what is still pending
// under its script's name hash. An item without a script can only have the first.
void spawn_table_selection::forget_persistence_of(const active_spawn_item* item) {
  if (item == nullptr) return;
  auto saved = saved_state_by_item.find(item->serial);
  if (saved != saved_state_by_item.end()) {
    delete saved->second;
    saved_state_by_item.erase(saved);
  }
  if (item->script == nullptr) return;
  auto pending = pending_saves.find(item->script->name_hash);
  if (pending != pending_saves.end()) {
    delete pending->second;
    pending_saves.erase(pending);
  }
}
