/*
 * Keeps the loaded packs in step with the spawn tables of the hero's neighbourhood.
 * update_pack_selection compares the wanted lists with the current ones, moves outdated records to
 * to_unload and raises request flags; frame_advance serves those flags one state at a time. Loads
 * and unloads are only asked of the mission memory manager, and later frames check residency to
 * see what came of them. A record belongs to one of five lists, which own it and decide what
 * happens to it next. Spawn items share records by pack name and register as their users.
 */
#include "world/peds/spawn_tables/regions/region_pack_manager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/peds/cross_spawn_state.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/regions/neighborhood_info.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_images.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/tables/state_condition.h"
#include "world/peds/summon_manager.h"

region_pack_manager* g_region_pack_manager = nullptr;

namespace {

// The priority the manager's unloads ask for: any tag.
constexpr int32_t unload_priority = mission_memory_manager::any_tag;

// A missing memory manager counts as idle, so step_unload can still drain its list without one.
bool service_busy() { return g_mission_memory_manager != nullptr && g_mission_memory_manager->is_loading(); }

// Gates two things: taking up a list entry whose condition now holds, and releasing a record that
// lost its last user.
bool between_missions() { return g_mission_manager == nullptr || g_mission_manager->is_between_missions(); }

// The lengths are compared first, so memcmp never reads past the shorter text.
bool same_text(const mString& a, const mString& b) {
  return a.length() == b.length() && std::memcmp(a.c_str(), b.c_str(), static_cast<size_t>(a.length())) == 0;
}

extra_pack_record* last_named(const std::vector<extra_pack_record*>& v, const mString& pack) {
  for (auto it = v.rbegin(); it != v.rend(); ++it)
    if (same_text((*it)->pack_name, pack)) return *it;
  return nullptr;
}

// Takes out the pointer without deleting the record; the caller then owns it.
bool erase_one(std::vector<extra_pack_record*>& v, extra_pack_record* r) {
  auto it = std::find(v.begin(), v.end(), r);
  if (it == v.end()) return false;
  v.erase(it);
  return true;
}

bool contains(const std::vector<extra_pack_record*>& v, const extra_pack_record* r) {
  return std::find(v.begin(), v.end(), r) != v.end();
}

// The records change owner here. Clearing the source keeps each one in a single list, since a
// record in two lists would be deleted twice.
void move_all(std::vector<extra_pack_record*>& from, std::vector<extra_pack_record*>& to) {
  to.insert(to.end(), from.begin(), from.end());
  from.clear();
}

bool holds(state_condition* c) { return c == nullptr || c->evaluate(); }

// The last entry of a pack definition whose condition holds.
name_triple_rule* last_holding_entry(spawn_item_collection* def) {
  name_triple_rule* chosen = nullptr;
  if (def == nullptr) return nullptr;
  // There is no early exit, so a later holding entry replaces an earlier one. With entries {no
  // condition, false, true} the third is chosen; with {no condition, false, false} the first is,
  // so an unconditional first entry acts as the default.
  for_each_record(def->name_triple_rules, [&](name_triple_rule& r) {
    if (holds(r.condition)) chosen = &r;
  });
  return chosen;
}

spawn_table_selection* selection() {
  return g_spawn_table_manager != nullptr ? &g_spawn_table_manager->selection : nullptr;
}

// Raised by retire_slots when live items have to leave, and lowered by step_unload once to_unload
// is empty.
void set_quota_blocked(bool on) {
  if (g_spawn_table_manager != nullptr) g_spawn_table_manager->quota_blocked = on ? 1 : 0;
}

// The neighbourhood set's two slot sizes in KB: the first two words of the
// set's 16 stored bytes (0 and 0 without a set).
void set_slot_sizes(uint32_t* a, uint32_t* b) {
  *a = *b = 0;
  const neighborhood_set* set = g_region_spawn_manager != nullptr ? g_region_spawn_manager->current_set : nullptr;
  if (set == nullptr) return;
  // Copied rather than read through a cast pointer, because the words lie in a plain byte array.
  std::memcpy(a, set->stored_12, 4);
  std::memcpy(b, set->stored_12 + 4, 4);
}

}  // namespace

// ---- live item entry points ----

bool region_pack_mark_pack_leaving(active_spawn_item* item) {
  // An always-on item stays: its pack is asked for again as it respawns.
  if (item == nullptr || (item->owner != nullptr && item->owner->is_always_on())) return false;
  // Only a mark: the item stays in the live list, and region_pack_any_pack_leaving keeps answering
  // true until it is gone from there.
  item->pack_leaving = 1;
  return true;
}

bool region_pack_any_pack_leaving() {
  const spawn_table_selection* s = selection();
  if (s == nullptr) return false;
  for (const active_spawn_item* item : s->live_items)
    if (item != nullptr && item->pack_leaving != 0) return true;
  return false;
}

// The item is deleted at the end, so the pack records must have dropped it beforehand, as
// release_live_items does through remove_user.
void region_pack_unlist_live_item(active_spawn_item* item) {
  if (item == nullptr) return;
  // Its saved data goes with it, while its instance still names it.
  if (g_spawn_table_manager != nullptr) g_spawn_table_manager->selection.forget_persistence_of(item);
  // The record is going anyway: the item leaves no pack record of its own.
  item->release(false);
  if (g_spawn_table_manager != nullptr) g_spawn_table_manager->unlist_live_item(item);
  // No list holds it any more, so it is destroyed here, and a cross-
  // neighbourhood item whose live instance it was forgets it.
  cross_spawns_forget_live_item(item);
  delete item;
}

// ---- construction ----

region_pack_manager::region_pack_manager() {
  // layout only ever points at layout_empty or layout_built and owns neither. A failed allocation
  // leaves it null, which its readers test for.
  layout_empty = new (std::nothrow) pack_layout();
  layout = layout_empty;
}

region_pack_manager::~region_pack_manager() {
  for (auto* v : {&waiting_optional, &optional_loaded, &required, &table_packs, &to_unload}) {
    for (extra_pack_record* r : *v) delete r;
    v->clear();
  }
  delete layout_built;
  delete layout_empty;
}

// An empty name is never resident, so loops that wait for residency have to skip records without a
// pack name.
bool region_pack_manager::is_resident(const mString& pack) {
  return g_mission_memory_manager != nullptr && !pack.empty() && g_mission_memory_manager->is_pack_held(pack.c_str());
}

// No result is passed back; callers ask is_resident on a later pass and request again if the pack
// is still absent.
void region_pack_manager::request_load(const mString& pack, int32_t slot) {
  if (g_mission_memory_manager == nullptr || pack.empty()) return;
  g_mission_memory_manager->load_pack(pack.c_str(), slot, mission_memory_manager::mission_partition);
}

void region_pack_manager::request_unload(const mString& pack) {
  if (g_mission_memory_manager == nullptr || pack.empty()) return;
  g_mission_memory_manager->unload_pushed_or_mission_pack(pack.c_str(), unload_priority);
}

// ---- the frame ----

void region_pack_manager::frame_advance(float dt) {
  frame_trace("region_pack_manager::frame_advance", dt);
  // The idle step runs even while the memory service is busy, since it mostly just picks the next
  // state; the optional load it may start makes its own busy test.
  if (state == state_idle) {
    step_idle();
    return;
  }
  // The other states hold still during a load, so each of their passes sees the outcome of the
  // request before it.
  if (service_busy()) return;
  switch (state) {
    case state_unload: step_unload(); break;
    case state_load_lists: step_load_lists(); break;
    case state_required: step_required(); break;
    case state_layout:
      if (g_mission_memory_manager != nullptr && layout != nullptr) g_mission_memory_manager->apply_slot_layout(layout->words);
      layout_request = 0;
      state = state_idle;
      break;
    case state_swap: step_swap(); break;
    default: state = state_idle; break;
  }
}

// Picks one state per frame; its work begins on the next frame. The order matters: unloading comes
// before the layout change, and that before the loads, so old packs are asked to leave before the
// slots are rearranged and filled. While suspended, load and required requests stay pending and
// optional packs are not tried.
void region_pack_manager::step_idle() {
  if (suspended != 0) {
    if (unload_request != 0) state = state_unload;
    else if (layout_request != 0) state = state_layout;
    else if (swap_request != 0) state = state_swap;
    return;
  }
  if (swap_request != 0) {
    state = state_swap;
  } else if (wait_release != 0) {
    // Holds the unload back until the marked items have left the live list. Clearing the flag
    // takes this frame, so unloading starts on a later one.
    if (!region_pack_any_pack_leaving()) wait_release = 0;
  } else if (unload_request != 0) {
    state = state_unload;
  } else if (layout_request != 0) {
    state = state_layout;
  } else if (load_request != 0) {
    state = state_load_lists;
  } else if (required_request != 0) {
    state = state_required;
  } else {
    load_waiting_optional_pack();
  }
}

// Handles the front record only. A resident pack with live items takes two passes: the first
// destroys the items, the second asks for the unload and deletes the record. The request flag
// falls once the list is empty.
void region_pack_manager::step_unload() {
  if (to_unload.empty()) {
    set_quota_blocked(false);
    unload_request = 0;
    state = state_idle;
    return;
  }
  extra_pack_record* r = to_unload.front();
  if (unload_record_pack(r)) {
    to_unload.erase(to_unload.begin());
    delete r;
  }
}

void region_pack_manager::release_live_items(extra_pack_record* r) {
  // Each item leaves every record and the selection's lists; whoever takes
  // a live item out of a list destroys it.
  while (!r->live_items.empty()) {
    // The front is read anew on each turn because remove_user shrinks this vector, which would
    // invalidate an iterator.
    active_spawn_item* item = r->live_items.front();
    // The false also strips the records in to_unload, where this one normally sits. An item may
    // use several records, and one left behind would hold a dangling pointer after the delete
    // below.
    remove_user(item, false);
    // remove_user took every occurrence; a record outside the lists keeps
    // none either.
    r->live_items.erase(std::remove(r->live_items.begin(), r->live_items.end(), item), r->live_items.end());
    region_pack_unlist_live_item(item);
  }
}

// True means the caller may erase and delete the record; false means it must be tried again on a
// later pass.
bool region_pack_manager::unload_record_pack(extra_pack_record* r) {
  if (service_busy()) return false;
  if (is_resident(r->pack_name)) {
    if (!r->live_items.empty()) {
      // The pack itself goes on a later pass, once nothing uses it.
      release_live_items(r);
      return false;
    }
    request_unload(r->pack_name);
    return true;
  }
  release_live_items(r);
  return true;
}

// Answers true while something is still missing, and asks for one pack per call. With packs A, B
// and C and only A resident, it asks for B, on a later pass for C, and then returns false. A null
// list counts as complete.
bool region_pack_manager::load_list_entry(name_triple_rule* list, int32_t slot) {
  if (list == nullptr) return false;
  name_triple* missing = nullptr;
  for_each_record(list->triples, [&](name_triple& t) {
    // The null test keeps the first missing entry, as the walk cannot stop early. Entries without
    // a pack name are passed over, since they would never become resident and the load would never
    // finish.
    if (missing == nullptr && !t.first.empty() && !is_resident(t.first)) missing = &t;
  });
  if (missing == nullptr) return false;
  // An entry already asked for keeps its one record: the load is asked
  // again and counted as a retry.
  extra_pack_record* r = nullptr;
  for (extra_pack_record* t : table_packs)
    if (same_text(t->pack_name, missing->first) && same_text(t->second_name, missing->third)) r = t;
  if (r != nullptr) {
    ++load_retries;
  } else {
    r = new extra_pack_record();
    r->item_name_hash = compute_string_hash(missing->second.c_str());
    r->pack_name = missing->first;
    r->second_name = missing->third;
    r->slot = slot;
    table_packs.push_back(r);
    ++table_requests;
  }
  request_load(r->pack_name, r->slot);
  return true;
}

void region_pack_manager::step_load_lists() {
  // The neighbourhood is refreshed before the selection, so that the selection is updated for the
  // region the hero is in now.
  if (g_region_spawn_manager != nullptr) g_region_spawn_manager->refresh_neighborhood();
  if (spawn_table_selection* s = selection()) s->update_for_neighborhood();
  bool complete = true;
  // Without slots in the layout, lists a and b load with slot -1, as list c does.
  const bool has_blocks = layout != nullptr && layout->count() >= 1;
  if (list_a != nullptr && load_request != 0 && load_list_entry(list_a, has_blocks ? slot_a : -1)) complete = false;
  // List b is started only when a has nothing missing, and c only after both, so one pack at most
  // is asked for per pass.
  if (complete && list_b != nullptr && load_request != 0 && load_list_entry(list_b, has_blocks ? slot_b : -1))
    complete = false;
  if (list_c != nullptr) {
    if (!complete) return;
    if (load_request != 0 && load_list_entry(list_c, -1)) return;
    if (service_busy()) return;
  } else if (!complete) {
    return;
  }
  // Cleared first because update_pack_selection returns at once while it is set. That call may
  // raise it again for a newly chosen list, and the idle step then comes back here.
  load_request = 0;
  update_pack_selection();
  state = state_idle;
}

// One request per pass, repeated until each named record is resident; only then is the flag
// cleared.
void region_pack_manager::step_required() {
  for (extra_pack_record* r : required) {
    if (r->pack_name.empty() || is_resident(r->pack_name)) continue;
    request_load(r->pack_name, -1);
    return;
  }
  if (service_busy()) return;
  required_request = 0;
  state = state_idle;
}

// The character slot holds either a summon or a quest giver. The occupant goes first, then a
// requested summon comes in, and a requested giver only if no summon is wanted. Each branch
// returns, so a swap is spread over many frames, and swap_request falls only when the new
// character's pack is resident or nothing is left to do.
void region_pack_manager::step_swap() {
  if (summon_current != nullptr) {
    if (is_resident(summon_current->name)) {
      if (g_summon_manager != nullptr) g_summon_manager->release_summon();
      request_unload(summon_current->name);
    } else {
      // Reached on the pass after the pack has gone; the pointer is kept until then so that the
      // unload can be asked for again.
      summon_current = nullptr;
    }
    return;
  }
  if (giver_current != nullptr) {
    // A giver without an entry yields an empty name, which is never resident, so it is dropped
    // straight away.
    const mString pack = giver_current->entry != nullptr ? giver_current->entry->name : mString();
    if (is_resident(pack)) {
      // The entity is removed first, and the unload of its pack is asked for only on a pass that
      // finds no entity.
      if (giver_current->giver_entity() != nullptr) {
        giver_current->despawn_entity();
      } else {
        // TODO(ui): the conversation menu closes first unless it reports
        // itself held, but what holds it is not known and the menu keeps no
        // such report, so it is not closed here.
        request_unload(pack);
      }
    } else {
      giver_current = nullptr;
    }
    return;
  }
  if (summon_requested != nullptr) {
    if (is_resident(summon_requested->name)) {
      summon_current = summon_requested;
      summon_requested = nullptr;
      // A requested giver stays noted here: it is loaded by a later swap, when the summon has
      // left.
      swap_request = 0;
      state = state_idle;
    } else {
      request_load(summon_requested->name, -1);
    }
    return;
  }
  // With the lock set the giver is not loaded, and the swap ends below.
  if (giver_requested != nullptr && giver_lock == 0) {
    const mString pack = giver_requested->entry != nullptr ? giver_requested->entry->name : mString();
    if (is_resident(pack)) {
      giver_current = giver_requested;
      giver_requested = nullptr;
      swap_request = 0;
      if (giver_current->giver_entity() == nullptr) giver_current->spawn_entity();
      state = state_idle;
    } else {
      request_load(pack, -1);
    }
    return;
  }
  swap_request = 0;
  state = state_idle;
}

// Starts one optional load at most per call. Records that are resident, of unknown size or too
// large for the free space keep their place in the waiting list.
void region_pack_manager::load_waiting_optional_pack() {
  if (g_mission_memory_manager == nullptr || service_busy()) return;
  for (auto it = waiting_optional.begin(); it != waiting_optional.end(); ++it) {
    extra_pack_record* r = *it;
    if (is_resident(r->pack_name)) continue;
    uint32_t sizes[2] = {0, 0};
    if (!g_mission_memory_manager->pack_sizes(r->pack_name.c_str(), sizes)) continue;
    // Slot -2 means either table slot, so three tries are the maximum: with both tables present
    // and slots 0 and 1, the order is 0, 1, -1. Any other slot is tried first and then -1.
    int32_t tries[3];
    int n = 0;
    if (r->slot == -2) {
      if (region_pack_a_def != nullptr) tries[n++] = slot_a;
      if (region_pack_b_def != nullptr) tries[n++] = slot_b;
    } else {
      tries[n++] = r->slot;
    }
    tries[n++] = -1;
    for (int i = 0; i < n; ++i) {
      // The free space must exceed the size; an exact fit is refused.
      if (g_mission_memory_manager->free_space(tries[i]) <= sizes[0]) continue;
      request_load(r->pack_name, tries[i]);
      // The slot really used is stored, because retire_slots finds records by it.
      r->slot = tries[i];
      // Erasing invalidates the iterator, so the function has to return without continuing the
      // loop.
      waiting_optional.erase(it);
      optional_loaded.push_back(r);
      return;
    }
  }
}

// ---- the selection ----

bool region_pack_manager::retire_slots(int32_t s0, int32_t s1, int32_t s2) {
  // A record is retired when its slot equals any of the three arguments. Each caller here passes
  // -1 at least once, so records outside the slots always go too; the load_request raised with it
  // walks the lists again and brings back what is still wanted. Waiting records are left alone.
  bool marked = false;
  for (auto* v : {&table_packs, &optional_loaded, &required}) {
    for (auto it = v->begin(); it != v->end();) {
      extra_pack_record* r = *it;
      if (r->slot != s0 && r->slot != s1 && r->slot != s2) {
        ++it;
        continue;
      }
      // The call stands to the left of the "or", so each item is marked even after one has already
      // set the result.
      for (active_spawn_item* item : r->live_items) marked = region_pack_mark_pack_leaving(item) || marked;
      to_unload.push_back(r);
      it = v->erase(it);
    }
  }
  // If no item was marked there is nothing to wait for, and the unload may start at once.
  if (marked) {
    set_quota_blocked(true);
    wait_release = 1;
  }
  return marked;
}

void region_pack_manager::update_pack_selection() {
  stub_call("region_pack_manager::update_pack_selection");
  // A list being loaded is not exchanged midway; step_load_lists calls again when it has finished.
  if (load_request != 0) return;
  spawn_table_selection* s = selection();
  spawn_item_collection* d = s != nullptr ? s->find_neighborhood_spawn_table() : nullptr;
  if (d == nullptr) {
    if (list_c != nullptr) {
      list_c = nullptr;
      retire_all(false);
      load_request = 1;
      unload_request = 1;
    }
  } else {
    name_triple_rule* c = last_holding_entry(d);
    // During a mission list_c keeps its old value, so the difference is seen again on the next
    // call after the mission.
    if (c != list_c && between_missions()) {
      list_c = c;
      retire_slots(-1, -1, -1);
      load_request = 1;
      unload_request = 1;
    }
  }
  spawn_item_collection* a = s != nullptr ? s->find_neighborhood_set_spawn_table() : nullptr;
  spawn_item_collection* b = s != nullptr ? s->find_meta_neighborhood_spawn_table() : nullptr;
  uint32_t ka = 0, kb = 0;
  set_slot_sizes(&ka, &kb);
  // The slot layout and the entries of a and b are looked at only when one of the two tables has
  // changed.
  if (a != region_pack_a_def || b != region_pack_b_def) {
    region_pack_a_def = a;
    region_pack_b_def = b;
    // New sizes mean new slots, so all packs have to leave before the layout can be exchanged.
    if (ka != size_a_kb || kb != size_b_kb) {
      size_a_kb = ka;
      size_b_kb = kb;
      delete layout_built;
      layout_built = new (std::nothrow) pack_layout();
      slot_a = slot_b = -1;
      // Slots are numbered in order of presence, and words[0] holds their count. With both tables
      // and sizes of 2048 and 1024 KB the words are 2, 2097152, 1048576, with slot_a 0 and slot_b
      // 1. Without a, slot_b becomes 0 and the words are 1, 1048576.
      if (layout_built != nullptr) {
        uint32_t n = 0;
        if (a != nullptr) {
          slot_a = static_cast<int32_t>(n);
          layout_built->words[1 + n++] = size_a_kb << 10;
        }
        if (b != nullptr) {
          slot_b = static_cast<int32_t>(n);
          layout_built->words[1 + n++] = size_b_kb << 10;
        }
        layout_built->words[0] = n;
      }
      retire_all(true);
      unload_request = load_request = layout_request = 1;
      // Until this line layout may still point at the deleted layout, so nothing above it in this
      // block may read it. A failed allocation falls back to the empty layout, with both slots at
      // -1.
      layout = layout_built != nullptr ? layout_built : layout_empty;
    }
    // With neither table there is nothing to reserve. If the sizes changed as well, the layout
    // just built has no slots and is replaced here by the empty one.
    if (a == nullptr && b == nullptr && layout != layout_empty) {
      list_a = list_b = nullptr;
      slot_a = slot_b = -1;
      retire_all(true);
      unload_request = load_request = layout_request = 1;
      delete layout_built;
      layout_built = nullptr;
      layout = layout_empty;
    }
    if (region_pack_a_def == nullptr) {
      list_a = nullptr;
    } else {
      name_triple_rule* x = last_holding_entry(region_pack_a_def);
      if (x != list_a && between_missions()) {
        list_a = x;
        // A new entry for a retires both slots, while a new one for b, below, spares slot a.
        retire_slots(slot_a, slot_b, -1);
        unload_request = 1;
        load_request = 1;
      }
    }
    if (region_pack_b_def == nullptr) {
      list_b = nullptr;
    } else {
      name_triple_rule* x = last_holding_entry(region_pack_b_def);
      if (x != list_b && between_missions()) {
        list_b = x;
        retire_slots(slot_b, -1, -1);
        unload_request = 1;
        load_request = 1;
      }
    }
  }
  // The built layout is kept aside, and set_suspended restores it on resuming.
  if (suspended != 0) layout = layout_empty;
}

// Empties the four working lists but raises no unload_request; that is left to the callers. With
// characters set, the character slot is cleared too.
void region_pack_manager::retire_all(bool characters) {
  stub_call("region_pack_manager::retire_all", characters ? "1" : "0");
  for (auto* v : {&waiting_optional, &optional_loaded, &required, &table_packs}) move_all(*v, to_unload);
  table_requests = 0;
  if (!characters) return;
  spawn_table_selection* s = selection();
  if (giver_current != nullptr) {
    // The request is dropped, so the swap unloads the current giver and brings no other in.
    swap_request = 1;
    giver_requested = nullptr;
    if (s != nullptr) s->nearest_quest_giver = nullptr;
  } else if (giver_requested != nullptr && swap_request != 0) {
    // A swap was already under way, so this giver's pack may have arrived. Making it the current
    // one lets step_swap unload it, or simply forget it if it is not resident. Summons are handled
    // the same way below.
    giver_current = giver_requested;
    giver_requested = nullptr;
    if (s != nullptr) s->nearest_quest_giver = nullptr;
  }
  if (summon_current != nullptr) {
    summon_requested = nullptr;
    swap_request = 1;
  } else if (summon_requested != nullptr && swap_request != 0) {
    summon_current = summon_requested;
    summon_requested = nullptr;
  }
}

// Forgets the choices without moving any record. The current characters stay set, so that the
// requested swap can unload them.
void region_pack_manager::clear_selection() {
  list_c = nullptr;
  region_pack_a_def = region_pack_b_def = nullptr;
  list_a = list_b = nullptr;
  giver_requested = nullptr;
  summon_requested = nullptr;
  swap_request = 1;
}

void region_pack_manager::set_suspended(bool on) {
  // A repeated call with the same value must not retire the packs again.
  if ((suspended != 0) == on) return;
  retire_all(false);
  unload_request = 1;
  layout_request = 1;
  if (on) {
    layout = layout_empty;
    // Lists are not loaded while suspended; resuming raises the flag again, so that they are
    // walked from the start.
    load_request = 0;
    suspended = 1;
  } else {
    layout = layout_built != nullptr ? layout_built : layout_empty;
    suspended = 0;
    load_request = 1;
  }
}

// ---- the character slot ----

bool region_pack_manager::request_quest_giver_pack(quest_giver_record* g) {
  // True means the giver is current or noted as requested; false means it was refused and the
  // caller may ask again later.
  if (giver_lock != 0) return false;
  if (g == giver_current || g == giver_requested) return true;
  if (swap_request != 0) return false;
  giver_requested = g;
  // While a summon holds the slot the giver is only noted, and loads once the summon goes.
  if (summon_current == nullptr) swap_request = 1;
  return true;
}

bool region_pack_manager::request_summon_pack(const summon_pack_descriptor* s) {
  // A null summon gives the slot back and is accepted even during a swap.
  if (s != nullptr && (s == summon_requested || s == summon_current || swap_request != 0)) return false;
  summon_requested = s;
  // Remembers the giver across the summon. With giver G present and summon S requested, G is
  // unloaded and S loaded; a later null request unloads S and G is loaded again.
  if (giver_current != nullptr) giver_requested = giver_current;
  swap_request = 1;
  return true;
}

void region_pack_manager::set_quest_giver_lock(bool on) {
  if ((giver_lock != 0) == on) return;
  giver_lock = on ? 1 : 0;
  // A swap already under way is left to finish with its requests intact. Otherwise the requested
  // giver is dropped, whether the lock is being set or cleared, and a current giver is swapped
  // out.
  if (swap_request != 0) return;
  giver_requested = nullptr;
  if (summon_current == nullptr) swap_request = 1;
}

// ---- queries ----

bool region_pack_manager::is_summon_pack_loaded() const {
  return summon_current != nullptr && is_resident(summon_current->name);
}

bool region_pack_manager::is_pack_loaded(const summon_pack_descriptor* s) const {
  return s != nullptr && is_resident(s->name);
}

bool region_pack_manager::is_item_pack_ready(const extra_pack_record* r) const {
  if (r == nullptr) return false;
  // Records without a pack name, such as those register_entity makes, count as ready only during
  // suspension.
  if (suspended != 0 && r->pack_name.empty()) return true;
  return is_resident(r->pack_name);
}

// Leaves out load, swap and required requests; is_settled is the stricter test.
bool region_pack_manager::has_pending_work() const {
  return state != state_idle || unload_request != 0 || layout_request != 0;
}

bool region_pack_manager::is_settled() const {
  if (state != state_idle || unload_request != 0 || layout_request != 0 || swap_request != 0) return false;
  // The idle step does not serve the remaining flags while suspended, so waiting for them would
  // not end.
  if (suspended != 0) return true;
  return load_request == 0 && required_request == 0 && wait_release == 0;
}

// ---- spawn items' records ----

extra_pack_record* region_pack_manager::request_optional(const mString& pack, int32_t slot) {
  // Null means "not now", and the caller may ask again. The returned record still belongs to the
  // manager.
  if (has_pending_work()) return nullptr;
  if (suspended != 0) {
    if (extra_pack_record* r = last_named(optional_loaded, pack)) return r;
    auto* r = new extra_pack_record();
    r->pack_name = pack;
    r->slot = -1;
    // Goes straight among the loaded records, as no optional load is started during suspension.
    optional_loaded.push_back(r);
    return r;
  }
  if (load_request != 0) return nullptr;
  if (extra_pack_record* r = last_named(optional_loaded, pack)) return r;
  if (extra_pack_record* r = last_named(waiting_optional, pack)) return r;
  // A pack on its way out gets no new record until the old one has been deleted.
  if (last_named(to_unload, pack) != nullptr) return nullptr;
  auto* r = new extra_pack_record();
  r->pack_name = pack;
  r->slot = slot;
  waiting_optional.push_back(r);
  return r;
}

extra_pack_record* region_pack_manager::request_required(const mString& pack, int32_t slot) {
  if (has_pending_work()) return nullptr;
  if (extra_pack_record* r = last_named(required, pack)) return r;
  auto* r = new extra_pack_record();
  r->pack_name = pack;
  if (suspended != 0) {
    r->slot = -1;
    required.push_back(r);
    return r;
  }
  if (last_named(to_unload, pack) != nullptr) {
    // The new record is in no list yet, so nothing else would free it.
    delete r;
    return nullptr;
  }
  // A required pack makes room: every item pack goes first.
  for (auto* v : {&waiting_optional, &optional_loaded, &required}) move_all(*v, to_unload);
  // The idle step serves this flag before required_request, so the unloads are asked for before
  // the required pack is.
  unload_request = 1;
  required_request = 1;
  r->slot = slot;
  required.push_back(r);
  return r;
}

void region_pack_manager::release_record(extra_pack_record* r) {
  // Table packs do not leave for want of users; they go when their slot is retired. A record
  // already in to_unload must not be added twice, as it would be deleted twice.
  if (r == nullptr || contains(table_packs, r) || contains(to_unload, r)) return;
  erase_one(waiting_optional, r);
  erase_one(optional_loaded, r);
  erase_one(required, r);
  to_unload.push_back(r);
  unload_request = 1;
}

void region_pack_manager::add_user(extra_pack_record* r, active_spawn_item* item) {
  if (r != nullptr) r->live_items.push_back(item);
}

void region_pack_manager::remove_user(extra_pack_record* r, active_spawn_item* item) {
  if (r == nullptr) return;
  r->live_items.erase(std::remove(r->live_items.begin(), r->live_items.end(), item), r->live_items.end());
  // During a mission an unused record keeps its pack.
  if (r->live_items.empty() && between_missions()) release_record(r);
}

// Only takes the item out of the records and releases none of them, so release_live_items can call
// it while step_unload still holds the front of to_unload.
bool region_pack_manager::remove_user(active_spawn_item* item, bool keep_unloading) {
  bool found = false;
  auto strip = [&](std::vector<extra_pack_record*>& v) {
    for (extra_pack_record* r : v) {
      auto end = std::remove(r->live_items.begin(), r->live_items.end(), item);
      if (end != r->live_items.end()) found = true;
      r->live_items.erase(end, r->live_items.end());
    }
  };
  strip(waiting_optional);
  strip(optional_loaded);
  strip(table_packs);
  strip(required);
  if (!keep_unloading) strip(to_unload);
  return found;
}

// The record names no pack. It sits in table_packs so that collect_flag_packs finds the entity's
// flag collection under slot -1.
extra_pack_record* region_pack_manager::register_entity(const mString& name, const mString& flag_collection) {
  auto* r = new extra_pack_record();
  r->item_name_hash = compute_string_hash(name.c_str());
  r->second_name = flag_collection;
  r->slot = -1;
  table_packs.push_back(r);
  ++table_requests;
  return r;
}

void region_pack_manager::unregister_entity(extra_pack_record* r) {
  // A record that retire_slots or retire_all has moved on is no longer in table_packs; step_unload
  // deletes it instead.
  if (!erase_one(table_packs, r)) return;
  // retire_all resets the counter, so the test keeps it from dropping below zero.
  if (table_requests != 0) --table_requests;
  delete r;
}

int32_t region_pack_manager::collect_flag_packs(const mash_string_list& requirements,
                                                std::vector<flag_pack_match>* groups) const {
  const spawn_table_selection* s = selection();
  // -2 reports that the table packs are not settled enough to be searched.
  if (s == nullptr || has_pending_work() || load_request != 0) return -2;
  std::vector<flag_pack_source> sources;
  sources.reserve(table_packs.size());
  // The text pointers are borrowed from the records, so the sources may not outlive this call.
  for (const extra_pack_record* r : table_packs) sources.push_back({r->second_name.c_str(), r->slot});
  // The leading :: selects the free function; without it the name would find this member.
  return ::collect_flag_packs(s->flag_collections, requirements, sources.data(),
                              static_cast<uint32_t>(sources.size()), groups);
}
