/*
 * Keeps live spawn items around the hero at the level the pacing table asks for. Each frame the
 * pacing sets the wanted numbers, far items are removed and open places are filled from the pools;
 * a started item waits in new_items until it activates and moves to live_items. The active counts
 * must follow these lists, since the wanted numbers are compared with them. A spawn position sits
 * in the owned list, which frees it, or the borrowed list, which just forgets it; while a respawn
 * record holds it, it is in neither.
 */
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

#include <algorithm>
#include <cstdlib>

#include "core/strings/string_hash.h"
#include "script/events/brisc_library_parameter_event.h"
#include "script/events/script_event_raise.h"
#include "script/vm/instances/script_instance.h"
#include "entity/events/event_registry.h"
#include "world/missions/mission_manager.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/peds/cross_spawn_state.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/collectible_orbs.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/spawn_tables/placement/spawn_position_search.h"
#include "world/peds/spawn_tables/tables/spawn_table_images.h"
#include "entity/model/services/game_state.h"

// Gives a position back. An owned one is unlisted before it is deleted, so the list never holds a
// dead pointer, and callers must not use it afterwards. A borrowed one is just unlisted and its
// memory left alone; one in neither list is ignored.
void spawn_table_manager::release_position(reserved_spawn_position* at) {
  auto owned = std::find(owned_positions.begin(), owned_positions.end(), at);
  if (owned != owned_positions.end()) {
    owned_positions.erase(owned);
    delete at->claim;
    at->claim = nullptr;
    at->release_members();
    delete at;
    return;
  }
  auto borrowed = std::find(borrowed_positions.begin(), borrowed_positions.end(), at);
  if (borrowed != borrowed_positions.end()) borrowed_positions.erase(borrowed);
}

// For a position held by a respawn record and so in neither list. A borrowed one then needs
// nothing; an owned one is listed again, because release_position frees only what it finds in
// owned_positions.
void spawn_table_manager::release_respawn_position(reserved_spawn_position* at, bool borrowed) {
  if (at == nullptr) return;
  const bool listed = std::find(owned_positions.begin(), owned_positions.end(), at) != owned_positions.end() ||
                      std::find(borrowed_positions.begin(), borrowed_positions.end(), at) != borrowed_positions.end();
  // Listed again only to be freed: a record's time-out must not leak it.
  if (!listed && borrowed) return;
  if (!listed) owned_positions.push_back(at);
  release_position(at);
}

// Measures on the ground plane, leaving height out, and skips the position itself, since it may
// already be listed. Offsets of 50 and 70 give 7400 and block the position; 54 and 72 give exactly
// 8100, which counts as clear.
bool spawn_table_manager::is_position_clear(const reserved_spawn_position* at) const {
  constexpr float clear_distance_sq = 8100.0f;  // 90²
  for (const auto* list : {&owned_positions, &borrowed_positions})
    for (const reserved_spawn_position* p : *list) {
      if (p == at) continue;
      const float dx = p->position.x - at->position.x, dz = p->position.z - at->position.z;
      if (dx * dx + dz * dz < clear_distance_sq) return false;
    }
  return true;
}

namespace {

// The respawn records' reach and wait, constants rather than the figures.
constexpr float respawn_distance_sq = 90000.0f;  // 300²
constexpr float respawn_time_out = 5.0f;
constexpr float friendly_despawn_sq = 22500.0f;      // 150²
constexpr float pack_leaving_despawn_sq = 5625.0f;   // 75²

// Wider than between_missions: a mission set in populating_mission also lets city life run. The
// quest quota asks between_missions instead, so it stays unfilled during such a mission.
bool populating() {
  if (g_region_spawn_manager != nullptr && g_region_spawn_manager->populating_mission != 0) return true;
  return g_mission_manager == nullptr || g_mission_manager->is_between_missions();
}

bool between_missions() { return g_mission_manager == nullptr || g_mission_manager->is_between_missions(); }

// The point the hero's city life is measured from: twice the lookahead
// ahead of him, on the ground plane. False without a hero.
bool reference_point(const spawn_table_manager& m, vector3d& out) {
  spawn_search_view view;
  if (!spawn_search_view_of_hero(view)) return false;
  const float ahead = 2.0f * m.lookahead_distance;
  out = vector3d(view.hero.x + view.forward.x * ahead, 0.0f, view.hero.z + view.forward.z * ahead);
  return true;
}

void raise_number(bool completed, uint32_t serial) {
  const script_event_args_num n{static_cast<float>(serial)};
  if (completed)
    raise_script_library_event<brisc_sle_CITY_LIFE_COMPLETED_t>(0, n);
  else
    raise_script_library_event<brisc_sle_CITY_LIFE_DESPAWNED_t>(0, n);
}

// Always-on and friendly items take no place in a quota, while an item without an owner does. The
// removal paths ask this before they lower an active count.
bool counted(const active_spawn_item* item) {
  return item->owner == nullptr || (!item->owner->is_always_on() && !item->owner->is_friendly());
}

bool take(std::vector<reserved_spawn_position*>& v, reserved_spawn_position* at) {
  auto it = std::find(v.begin(), v.end(), at);
  if (it == v.end()) return false;
  v.erase(it);
  return true;
}

// The quota split: a quest share of the total, at least one place when the
// share is not 0, and the rest ambient.
void split(spawn_table_selection& s) {
  // The product is cut to a whole number: 10 wanted at a share of 0.25 gives 2 quest and 8
  // ambient; 3 wanted gives 0, raised to 1, and 2 ambient.
  uint32_t q = static_cast<uint32_t>(static_cast<float>(s.total_wanted) * s.quest_share);
  if (s.quest_unlimited == 0) q = std::min(q, s.quest_limit);
  if (q == 0 && s.quest_share != 0.0f) q = 1;
  s.wanted_quest = q;
  s.wanted_ambient = s.total_wanted - q;
}

// Fractions of the pacing table that would divide by nothing count as whole:
// a ramp of no time is over at once, a rest after no completions is reached
// at once.
float ramp_ratio(float timer, float ramp_time) { return ramp_time > 0.0f ? timer / ramp_time : 1.0f; }
float completion_ratio(uint32_t completions, uint32_t to_rest) {
  return to_rest != 0 ? static_cast<float>(completions) / static_cast<float>(to_rest) : 0.0f;
}

}  // namespace

void spawn_table_manager::frame_advance(float dt) {
  update_collectible_orbs(selection.orb_entities, collectibles_disabled != 0);
  frame_trace("spawn_table_manager::frame_advance", dt);
  // The givers before the gate: a giver's pack is chosen in missions too.
  selection.update_nearest_quest_giver();
  if (!populating()) return;
  // The order lets one frame do the whole turn: pacing sets the quotas, despawning frees places,
  // filling uses them, and an item that is ready at once goes live before the frame ends.
  update_pacing(dt);
  despawn_far_items();
  fill_quotas(dt);
  promote_started_items();
}

void spawn_table_manager::update_pacing(float dt) {
  spawn_table_selection& s = selection;
  if (s.tables == nullptr) return;
  // Ahead of the pause check, so the pool items are updated even while the pacing timers stand.
  s.update_pool_items(dt);
  const spawn_pacing_table* t = s.pacing_table_in_force();
  // The timed pacing stands still while the game is paused.
  if (t == nullptr || game_paused()) return;
  s.city_life_timer += dt;
  // During a mission the timer runs on past 75, so the event comes at the first pacing update
  // after the mission ends. A completed item sets the timer back to 0.
  if (s.city_life_timer >= 75.0f && between_missions()) {
    raise_event(string_hash("LONG_TIME_LAST_CITY_LIFE").value, 0);
    s.city_life_timer = 0.0f;
  }
  s.spawn_interval_timer += dt;
  if (s.pacing_state == 0)
    s.ramp_timer += dt;
  else
    s.phase_timer += dt;
  // Unsigned, so the table must have max_count no lower than min_count.
  const uint32_t span = t->max_count - t->min_count;
  if (s.pacing_state == 0) {
    // With counts of 2 to 7 and a ramp of 10, a timer of 4 gives 2 + 5 * 0.4 = 4.
    s.total_wanted = t->min_count + static_cast<uint32_t>(static_cast<float>(span) * ramp_ratio(s.ramp_timer, t->ramp_time));
    if (s.total_wanted > t->max_count) s.total_wanted = t->max_count;
    split(s);
    if (s.ramp_timer >= t->ramp_time || s.completions != 0) {
      // The ramp timer is taken no further than the ramp, so a long frame
      // does not start pressure below where build-up stood.
      const float ramp = t->ramp_time > 0.0f ? std::min(s.ramp_timer, t->ramp_time) : s.ramp_timer;
      // Turns the unfinished part of the ramp into completions already made. With 4 completions to
      // rest and the ramp cut short at 5 of 10, completions becomes 4 - 2 = 2; for counts of 2 to
      // 7 the next update then wants 7 - 2 = 5. A full ramp gives 0 completions and so the
      // maximum.
      s.completions = t->completions_to_rest -
                      static_cast<uint32_t>(static_cast<float>(t->completions_to_rest) * ramp_ratio(ramp, t->ramp_time));
      s.ramp_timer = 0.0f;
      s.pacing_state = 1;
    }
  } else if (s.pacing_state == 1) {
    // Several completions in one frame may take the total past the minimum
    // (below zero even): it is compared signed, stops at the minimum, and
    // rest begins.
    const int64_t drop = static_cast<int64_t>(static_cast<float>(span) *
                                              completion_ratio(s.completions, t->completions_to_rest));
    // For counts of 2 to 7 and 4 completions to rest, 3 completions lower the total by 3 (3.75
    // cut) to 4; the fourth lowers it by 5 to the minimum.
    const int64_t total = static_cast<int64_t>(t->max_count) - drop;
    const bool at_min = total <= static_cast<int64_t>(t->min_count);
    s.total_wanted = at_min ? t->min_count : std::min(static_cast<uint32_t>(total), t->max_count);
    split(s);
    if (at_min) {
      s.completions = 0;
      s.phase_timer = 0.0f;
      s.pacing_state = 2;
    } else if (s.phase_timer >= t->hold_time && s.total_wanted < t->max_count) {
      // Reached when hold_time passes without a completion, each of which zeroes phase_timer, and
      // the total is below the maximum. At the maximum there is nothing to build up, so pressure
      // simply goes on.
      const uint32_t whole = t->completions_to_rest != 0 ? s.completions / t->completions_to_rest : 0;
      s.ramp_timer = static_cast<float>(whole) * t->ramp_time;
      s.completions = 0;
      s.phase_timer = 0.0f;
      s.pacing_state = 0;
    }
  }
  // Not an else: when pressure has just ended, rest takes hold in the same update. The ramp timer
  // has been 0 since build-up ended, so the next ramp starts from min_count.
  if (s.pacing_state == 2) {
    s.total_wanted = t->min_count;
    split(s);
    if (s.phase_timer >= t->rest_time) {
      s.phase_timer = 0.0f;
      s.pacing_state = 0;
    }
  }
}

// A script that no live item owns changes nothing. The item is not removed here, just marked, and
// despawn_far_items makes no respawn record for a marked item. Zeroing phase_timer starts the hold
// anew.
void spawn_table_manager::record_city_life_success(const script_instance* instance) {
  spawn_table_selection& s = selection;
  for (active_spawn_item* item : s.live_items) {
    if (item == nullptr || !item->owns_script_instance(instance)) continue;
    item->set_despawn_requested(true);
    ++s.completions;
    s.phase_timer = 0.0f;
    s.city_life_timer = 0.0f;
    raise_number(true, item->serial);
    return;
  }
}

void spawn_table_manager::despawn_far_items() {
  vector3d r;
  if (!reference_point(*this, r)) return;
  auto& live = selection.live_items;
  for (auto it = live.begin(); it != live.end();) {
    active_spawn_item* item = *it;
    static_spawn_item* owner = item->owner;
    // despawn_always_on lifts this protection for one removal; it is cleared again below once the
    // item goes.
    if (owner != nullptr && owner->is_always_on() && owner->despawn_always_on == 0) {
      ++it;
      continue;
    }
    // Later choices win: the default distance, 300 after reset, then 150 for a friendly owner that
    // does not use the default, then 75 when the item's pack is leaving, whoever the owner is.
    float radius_sq = despawn_distance * despawn_distance;
    if (owner != nullptr && owner->is_friendly() && !owner->uses_default_despawn_distance())
      radius_sq = friendly_despawn_sq;
    if (item->pack_leaving != 0) radius_sq = pack_leaving_despawn_sq;
    if (!item->should_despawn(r.x, r.y, r.z, radius_sq, item->pack_leaving != 0)) {
      ++it;
      continue;
    }
    if (item->script != nullptr && owner != nullptr && owner->requeue_on_despawn != 0 &&
        !item->is_despawn_requested() && item->position != nullptr) {
      auto* record = new spawn_respawn_record();
      record->position = item->position;
      // take unlists the position without freeing it, and the flag notes which list had it, so the
      // record can later list it again in the right one or free it.
      if (take(owned_positions, item->position))
        record->position_was_borrowed = 0;
      else if (take(borrowed_positions, item->position))
        record->position_was_borrowed = 1;
      record->item = owner;
      record->counted_as_quest = item->counted_as_quest;
      record->instance_name = item->script->name_hash;
      // The record holds the position now: the live item's release must not
      // give it back.
      item->position = nullptr;
      selection.respawn_records.push_back(record);
    }
    if (owner != nullptr) owner->despawn_always_on = 0;
    raise_number(false, item->serial);
    // The item is deleted after remove_live_item, which still reads its owner and quota flag. The
    // iterator returned is the next item, so the loop does not advance it itself.
    it = remove_live_item(live, item, true);
    delete item;
  }
}

// Records age even without a hero, but restart only near the reference point. The time-out is
// checked first, so a record past its limit is freed and not tried again.
void spawn_table_manager::update_respawn_records(float dt) {
  vector3d r;
  const bool hero = reference_point(*this, r);
  auto& records = selection.respawn_records;
  for (auto it = records.begin(); it != records.end();) {
    spawn_respawn_record* record = *it;
    record->age += dt;
    const float time_out = record->saved_state != nullptr ? record->saved_state->number : respawn_time_out;
    if (record->age >= time_out) {
      release_respawn_position(record->position, record->position_was_borrowed != 0);
      delete record->saved_state;
      delete record;
      it = records.erase(it);
      continue;
    }
    if (hero && record->item != nullptr && record->position != nullptr) {
      const float dx = record->position->position.x - r.x, dz = record->position->position.z - r.z;
      if (dx * dx + dz * dz < respawn_distance_sq) {
        // Outside both lists while the item starts: a failed start then
        // leaves the position to the record, which keeps trying.
        active_spawn_item* item = record->item->spawn(record->position);
        if (item != nullptr) {
          (record->position_was_borrowed != 0 ? borrowed_positions : owned_positions).push_back(record->position);
          // Set before counted is asked, which reads the owner to decide whether the item takes a
          // quota place.
          item->owner = record->item;
          item->counted_as_quest = record->counted_as_quest;
          if (counted(item)) ++(record->counted_as_quest != 0 ? selection.active_quest : selection.active_ambient);
          selection.new_items.push_back(item);
          if (record->saved_state != nullptr) {
            // A serial is never reused, but a stale entry must not leak.
            auto [at, fresh] = selection.saved_state_by_item.try_emplace(item->serial, record->saved_state);
            if (!fresh) {
              delete at->second;
              at->second = record->saved_state;
            }
          }
          // The saved state, if there was one, now belongs to saved_state_by_item, so the record
          // goes without freeing it.
          delete record;
          it = records.erase(it);
          continue;
        }
      }
    }
    ++it;
  }
}

void spawn_table_manager::fill_quotas(float dt) {
  if (!populating()) return;
  if (g_mission_memory_manager != nullptr && g_mission_memory_manager->is_loading()) return;
  if (g_region_pack_manager != nullptr && g_region_pack_manager->state != region_pack_manager::state_idle &&
      g_region_pack_manager->suspended == 0)
    return;
  // Without a hero there is nowhere to spawn or respawn.
  spawn_search_view view;
  if (!spawn_search_view_of_hero(view)) return;
  update_respawn_records(dt);
  spawn_table_selection& s = selection;
  const spawn_pacing_table* t = s.pacing_table_in_force();
  // The interval gates just the random picks; the standing items below are tried in any case. The
  // timer restarts even if no pick starts anything, so a failed round waits a full interval.
  if (quota_blocked == 0 && t != nullptr && !(t->spawn_interval > s.spawn_interval_timer)) {
    s.spawn_interval_timer = 0.0f;
    // The unsigned difference is read as signed: 3 wanted with 5 active gives -2 and so no rounds.
    // Each round is a single try.
    const int32_t ambient_rounds = static_cast<int32_t>(s.wanted_ambient - s.active_ambient);
    for (int32_t i = 0; i < ambient_rounds; ++i)
      if (s.active_ambient < s.wanted_ambient && spawn_random_from(s.ambient_pool) != nullptr) ++s.active_ambient;
    if (between_missions()) {
      const int32_t quest_rounds = static_cast<int32_t>(s.wanted_quest - s.active_quest);
      for (int32_t i = 0; i < quest_rounds; ++i) {
        if (s.active_quest >= s.wanted_quest) continue;
        active_spawn_item* item = spawn_random_from(s.quest_pool);
        if (item == nullptr) continue;
        item->counted_as_quest = 1;
        ++s.active_quest;
      }
    }
    // Makes as many random picks as the pool has items, so one may come up twice and another not
    // at all. No active count is raised, in line with counted.
    for (size_t i = 0; i < s.friendly_pool.size(); ++i) spawn_random_from(s.friendly_pool);
  }
  spawn_standing_items(dt);
}

active_spawn_item* spawn_table_manager::spawn_random_from(const std::vector<static_spawn_item*>& pool) {
  const size_t n = pool.size();
  if (n == 0) return nullptr;
  const size_t i = n > 1 ? static_cast<size_t>(rand()) % n : 0;
  static_spawn_item* item = pool[i];
  if (item == nullptr) return nullptr;
  active_spawn_item* live = item->spawn(nullptr);
  if (live != nullptr) selection.new_items.push_back(live);
  return live;
}

void spawn_table_manager::spawn_standing_items(float dt) {
  if (game_paused()) return;
  spawn_table_selection& s = selection;
  auto stand = [&](static_spawn_item* item) {
    if (item == nullptr) return;
    if (active_spawn_item* live = item->spawn(nullptr)) s.new_items.push_back(live);
  };
  // These are tried in missions too, whenever populating allows it; the lists after the check wait
  // until no mission runs.
  for (static_spawn_item* item : s.always_on_items) stand(item);
  if (!between_missions()) return;
  for (static_spawn_item* item : s.quest_always_on_items) stand(item);
  // By index: a live item's end may reach back into the selection.
  for (auto* list : {&s.cross_neighborhood_items, &s.quest_cross_neighborhood_items})
    for (size_t i = 0; i < list->size(); ++i)
      if ((*list)[i] != nullptr) cross_spawn_stand(*(*list)[i], dt);
}

void spawn_table_manager::promote_started_items() {
  auto& fresh = selection.new_items;
  std::vector<active_spawn_item*> waiting;
  // try_activate must not change new_items, which is being walked. Items that are not ready keep
  // their order and are tried again next time.
  for (active_spawn_item* item : fresh) {
    if (item->try_activate())
      selection.live_items.push_back(item);
    else
      waiting.push_back(item);
  }
  fresh.swap(waiting);
}

// Releases an item and takes it out of the list, but leaves the deletion to the caller. Returns
// the place after it, or the end if it was not listed. The count stops at 0, because one step
// below would wrap to 4294967295.
std::vector<active_spawn_item*>::iterator spawn_table_manager::remove_live_item(std::vector<active_spawn_item*>& list,
                                                                               active_spawn_item* item,
                                                                               bool count_as_quest) {
  selection.forget_persistence_of(item);
  // The caller destroys it: a cross-neighbourhood item must not keep it.
  cross_spawns_forget_live_item(item);
  item->release(true);
  if (g_region_pack_manager != nullptr) g_region_pack_manager->remove_user(item, false);
  if (counted(item)) {
    uint32_t& active = item->counted_as_quest != 0 && count_as_quest ? selection.active_quest : selection.active_ambient;
    if (active > 0) --active;
  }
  auto it = std::find(list.begin(), list.end(), item);
  return it != list.end() ? list.erase(it) : it;
}

// Drops the pointers alone: the item is neither released nor deleted, so whoever calls this still
// has it to deal with.
void spawn_table_manager::unlist_live_item(active_spawn_item* item) {
  auto& live = selection.live_items;
  auto it = std::find(live.begin(), live.end(), item);
  if (it != live.end()) {
    live.erase(it);
    if (counted(item)) {
      uint32_t& active = item->counted_as_quest != 0 ? selection.active_quest : selection.active_ambient;
      if (active > 0) --active;
    }
  }
  auto& fresh = selection.new_items;
  fresh.erase(std::remove(fresh.begin(), fresh.end(), item), fresh.end());
}

void spawn_table_manager::despawn_all() {
  for (auto* list : {&selection.live_items, &selection.new_items})
    while (!list->empty()) {
      // Takes the front each time, so no iterator is held while a release runs.
      active_spawn_item* item = list->front();
      remove_live_item(*list, item, true);
      delete item;
    }
  selection.active_quest = 0;
  selection.active_ambient = 0;
}

// Markers go first, while the lists still name the cross-neighbourhood items, and live items go
// before the pools are cleared, because their removal reads the owners.
void spawn_table_manager::reset() {
  for (cross_neighborhood_spawn* item : selection.quest_cross_neighborhood_items)
    if (item != nullptr) item->remove_markers();
  for (cross_neighborhood_spawn* item : selection.cross_neighborhood_items)
    if (item != nullptr) item->remove_markers();
  despawn_all();
  selection.clear_pools();
  selection.reset();
  spawn_min_distance = 90.0f;
  spawn_max_distance = 200.0f;
  despawn_distance = 300.0f;
  lookahead_distance = 24.0f;
  collectibles_disabled = 0;
  selection.mission_categories.clear();
  // A mission that locked the quest giver away gives him back: the pack
  // change starts, and the nearest giver is asked for again.
  if (g_region_pack_manager != nullptr && g_region_pack_manager->giver_lock != 0) {
    g_region_pack_manager->set_quest_giver_lock(false);
    // A refused request forgets the giver, so that he does not stay chosen without his pack being
    // on the way.
    if (selection.nearest_quest_giver != nullptr &&
        !g_region_pack_manager->request_quest_giver_pack(selection.nearest_quest_giver))
      selection.nearest_quest_giver = nullptr;
  }
  selection.set_pacing_override(false, 0, 0, 0.0f, 0.0f, 0.0f, 0);
  distance_override_enabled = 0;
}
