/*
 * Loads a world's mission script, decides which of its mission headers are on offer, and keeps the
 * lists, the selection and the screen marker in step with that. load_world_missions runs the
 * script until its headers are filled in, then links child missions to their parents.
 * refresh_eligibility walks the headers with eligible_mission_visitor, which collects or withdraws
 * them, and files the new ones in small batches. The mh_filed bit ties a header to its place in a
 * list, so code that adds or removes an entry has to change both. From the lists,
 * check_start_points prepares a launch and select_poi picks the marker's target.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "render/city/view/world_view.h"
#include "resources/resource_key.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/resource_context.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_thread_spawn.h"
#include "script/events/brisc_library_parameter_event.h"
#include "script/events/script_event_raise.h"
#include "script/script_controller.h"
#include "script/script_manager.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/mission_header.h"
#include "world/missions/mission_manager.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/streaming/regions/region.h"
#include "entity/model/services/game_state.h"

namespace {

// Written with the leading underscore that load_world_missions puts before a world name, so the
// two hashes can be compared directly.
constexpr const char* default_world_key_name = "_rovuvura";
constexpr const char* marker_clone_template = "itm_markgen_clone";
constexpr int32_t marker_clone_initial = 88;
constexpr int32_t marker_clone_grow = 4;
constexpr uint32_t all_missions_achievement = 66;
// Added to the height of a header's position, so the marker floats above the spot: a header at
// height 10 gets its marker at 11.6.
constexpr float marker_height = 1.6f;
constexpr float marker_near_sq = 1600.0f;  // 40 units
// Starts of a world or district executable that may still have live
// threads: a script that never settles is cut off here and reported
// instead of holding the frame for ever.
constexpr int32_t synchronous_start_budget = 256;
// Refreshes in a row that refresh_eligibility_fully makes at most; each
// handles up to 33 new headers, so this covers any executable that fits the
// instance pool.
constexpr int32_t full_refresh_limit = 4096;

// Left squared to spare the root; callers compare it with a squared radius, or take the root
// themselves when they need the distance.
float distance_sq(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

entity* hero_entity() { return game_hero_entity(); }

// Row 3 of the world matrix holds the translation. An entity without such a matrix is asked for
// its position instead.
vector3d position_of(const entity_base* e) {
  if (e->world_po != nullptr) return vector3d(e->world_po->m[3][0], e->world_po->m[3][1], e->world_po->m[3][2]);
  vector3d p;
  e->get_abs_position(p);
  return p;
}

// Starts the executable once and then again while it has live threads, at
// most `budget` starts. False (reported) when it still had threads then.
bool start_until_settled(script_executable* exe, resource_key key, const char* what) {
  script_manager* m = g_script_manager;
  if (m == nullptr || exe == nullptr) return false;
  m->start_executable(key, 0, 0.0f, false);
  // The count begins at 1 for the start made just above. With a budget of 256 the loop gives up
  // when i reaches 256, after exactly 256 starts.
  for (int32_t i = 1; exe->has_threads(); ++i) {
    if (i >= synchronous_start_budget) {
      debug_printf("mission manager: %s still has live threads after %d starts, given up\n", what,
                   synchronous_start_budget);
      return false;
    }
    m->start_executable(key, 0, 0.0f, false);
  }
  return true;
}

// The first instance's first two numbers of the generated header object:
// (version, count); count 3 unless the version is 2 or more.
void generated_header_numbers(script_executable* exe, float* version, int32_t* count) {
  *version = 0.0f;
  *count = 3;
  script_object* object = nullptr;
  // Runs to the end without a break, so the last object with the name wins if there are several.
  for (uint32_t i = 0; i < exe->objects.count; ++i)
    if (exe->objects[i] != nullptr && exe->objects[i]->name_hash == compute_string_hash(mission_generated_header_name))
      object = exe->objects[i];
  if (object == nullptr) return;
  // The global instance is preferred; the first ordinary one serves when there is none.
  script_instance* instance = object->global_instance != nullptr ? object->global_instance : object->instances.first;
  const uint8_t* words = instance != nullptr ? instance->member(0, 8) : nullptr;
  if (words == nullptr) return;
  float numbers[2];
  // Copies the eight bytes out as two floats, which avoids reading float values through a byte
  // pointer.
  std::memcpy(numbers, words, sizeof numbers);
  *version = numbers[0];
  if (numbers[0] >= 2.0f) {
    // A count that is no number of starts (negative, not a number, or more
    // starts than the budget allows) is cut to what the budget allows.
    const float c = numbers[1];
    *count = c >= 0.0f && c <= static_cast<float>(synchronous_start_budget) ? static_cast<int32_t>(c)
             : c > 0.0f                                                       ? synchronous_start_budget
                                                                              : 0;
    if (!(c >= 0.0f && c <= static_cast<float>(synchronous_start_budget)))
      debug_printf("mission manager: generated header count %g cut to %d starts\n", static_cast<double>(c), *count);
  }
}

// ---- the marker clone pool's hooks ----

void marker_clone_acquired(uint32_t handle) {
  // The pool hands over a handle and not a pointer, so the object is looked up anew and may be
  // gone or be of another kind.
  keld_base* object = entity_from_handle(handle);
  if (object == nullptr || !object->is_entity_base()) return;
  auto* e = static_cast<entity_base*>(object);
  e->set_visible(true, false);
  script_instance* instance = script_hero().entity_script_instance(e);
  // An instance that still has threads is left running; a second start would put two scripts on
  // one marker.
  if (instance == nullptr || instance->has_threads()) return;
  vm_thread* thread =
      script_thread_spawn_by_signature(compute_string_hash("__enx(entity)"), instance, 0);
  if (thread == nullptr) return;
  // The signature takes one entity, which has to be on the thread's stack before the thread runs.
  script_thread_push_entity(thread, e);
  script_thread_run_now(thread);
}

void marker_clone_parked(uint32_t handle) {
  keld_base* object = entity_from_handle(handle);
  if (object == nullptr || !object->is_entity_base()) return;
  auto* e = static_cast<entity_base*>(object);
  script_instance* instance = script_hero().entity_script_instance(e);
  // The script is stopped before the clone is moved away, so it does not go on working on a parked
  // marker.
  if (instance != nullptr && instance->has_threads()) script_thread_kill(instance, false);
  e->set_abs_position(vector3d(-999.0f, -999.0f, -999.0f));
  e->set_visible(false, false);
}

// ---- the zoom map's callbacks ----

void on_poi_selected(event*, uint32_t, uint32_t data) {
  // The event's data word carries the manager's address, put there by register_map_callbacks.
  reinterpret_cast<mission_manager*>(static_cast<uintptr_t>(data))->select_poi();
}

void on_poi_unselected(event*, uint32_t, uint32_t data) {
  reinterpret_cast<mission_manager*>(static_cast<uintptr_t>(data))->unselect_poi();
}

// Declared ahead for check_start_points; the body follows in a later block of this unnamed
// namespace.
void place_marker(const vector3d& target);

// The requirements are a list ended by the first 0. A positive number asks for an entry that is
// not 0, a negative one for an entry that is not above 0. With 12, -7, 0 the entry 12 must be set
// and the entry 7 must not be. Because 0 ends the list, index 0 cannot be required.
bool offered_in_requirements(const mission_manager& m, const mission_header_data& h) {
  const bool missions = (h.flags & mh_requires_missions) != 0;
  // One flag picks the table for the whole list; a header that carries both requirement flags is
  // checked against the mission counts.
  for (int32_t i = 0; i < mission_header_requirement_count; ++i) {
    const float v = h.requirements[i];
    if (v == 0.0f) break;
    const int32_t index = static_cast<int32_t>(v);
    if (v > 0.0f) {
      const float entry = missions ? m.mission_count_at(index) : m.upgrade_value_at(index);
      if (entry == 0.0f) return false;
    } else {
      const float entry = missions ? m.mission_count_at(-index) : m.upgrade_value_at(-index);
      if (entry > 0.0f) return false;
    }
  }
  return true;
}

}  // namespace

// Both ends belong to the window. A start later than the end means a window across midnight: from
// 79200 (22:00) to 21600 (6:00), 82800 lies inside and 43200 outside. The clock is compared as
// passed, without being reduced to a single day.
bool mission_header_in_window(const mission_header_data& h, uint32_t clock_seconds) {
  if (h.window_start <= h.window_end) return h.window_start <= clock_seconds && clock_seconds <= h.window_end;
  return clock_seconds >= h.window_start || clock_seconds <= h.window_end;
}

// ---- visitors ----

bool mission_header_visitor::accept(script_object* object) {
  // The hash is computed at the first call and kept, as this test runs for each object of a walk.
  static const uint32_t header_hash = compute_string_hash(mission_header_class_name);
  return object != nullptr && object->name_hash == header_hash;
}

// Tests one header against the present state and returns early at the first condition that fails.
// A header that passes goes to collected_headers, whether it is filed already or not;
// refresh_eligibility sorts out the new ones afterwards.
uint32_t eligible_mission_visitor::visit(script_instance* instance) {
  mission_header_data* h = mission_header_of(instance);
  if (h == nullptr) return 0;
  const uint32_t f = h->flags;
  const bool start_point = (f & mh_start_point) != 0;
  // A failed condition also takes back a header filed by an earlier refresh, so the lists shrink
  // during the walk and not in a separate pass.
  const auto reject = [&] {
    if ((h->flags & mh_filed) != 0) manager.withdraw_header(instance);
    return 0u;
  };
  // A child mission stays off the lists until its parent opens it, see unlock_child.
  if ((f & mh_child) != 0 && (f & mh_parent_allows) == 0) return reject();
  if ((f & (start_point ? mh_one_time_start_point : mh_one_time_map)) != 0 &&
      manager.mission_count_at(mission_header_script_index(*h)) >= 1.0f)
    return reject();
  if ((f & mh_offer_query) != 0 && offer_value <= 1) return reject();
  if ((f & mh_clock_window) != 0 && !mission_header_in_window(*h, manager.clock_seconds)) return reject();
  // Both height tests are strict, so a hero exactly at the limit passes either of them.
  if ((f & mh_below_height) != 0 && hero_position.y > mission_header_height_limit) return reject();
  if ((f & mh_above_height) != 0 && hero_position.y < mission_header_height_limit) return reject();
  // Start points near the place where the last mission ended are held back unless exempt. Two
  // separate flags choose the measure: the distance to the end position against the start point's
  // own radius, or the district that contains it.
  if (start_point && (f & mh_exempt_last_mission) == 0) {
    if ((manager.flags & mf_near_end_position) != 0 &&
        distance_sq(manager.end_position, h->position) < h->radius * h->radius)
      return reject();
    if ((manager.flags & mf_in_end_region) != 0 && manager.end_region != nullptr &&
        find_district_for_point(h->position, nullptr) == manager.end_region)
      return reject();
  }
  if ((f & (mh_requires_missions | mh_requires_upgrades)) != 0 && !offered_in_requirements(manager, *h))
    return reject();
  manager.collected_headers.push_back(instance);
  // A refresh that stopped at its 33 before filing a queued header finds it
  // eligible again on the next walk: it is queued once.
  if ((f & mh_queue_at_once) != 0 && (f & mh_filed) == 0 &&
      std::find(manager.request_queue.begin(), manager.request_queue.end(), instance) == manager.request_queue.end())
    manager.request_queue.push_back(instance);
  return 0;
}

// A header may count as a mission and as an activity at once and then enters both tallies. A count
// above 0 in the mission table means done.
uint32_t tally_mission_and_activity_member_visitor::visit(script_instance* instance) {
  const mission_header_data* h = mission_header_of(instance);
  if (h == nullptr) return 0;
  const bool done = manager.mission_count_at(mission_header_script_index(*h)) > 0.0f;
  if ((h->flags & mh_counts_mission) != 0) {
    ++missions;
    if (done) ++missions_done;
  }
  if ((h->flags & mh_counts_activity) != 0) {
    ++activities;
    if (done) ++activities_done;
  }
  return 0;
}

// Files the headers that are to be listed from the beginning. Children wait for unlock_child and
// start points go to their own list, so both are passed over here; the child bit must therefore be
// set before this walk.
uint32_t fixup_mission_header_visitor::visit(script_instance* instance) {
  const mission_header_data* h = mission_header_of(instance);
  if (h != nullptr && (h->flags & mh_always_listed) != 0 && (h->flags & (mh_child | mh_start_point)) == 0)
    manager.file_eligible(instance);
  return 0;
}

// Turns the child's name into a pointer to its header instance and marks that header as a child.
// An empty name, an unknown one, or an instance without header data leaves the pointer null.
uint32_t fixup_mission_header_children_visitor::visit(script_instance* instance) {
  mission_header_data* h = mission_header_of(instance);
  if (h == nullptr) return 0;
  const char* name = h->child_name;
  if (name == nullptr || name[0] == '\0') {
    h->child = nullptr;
    return 0;
  }
  script_instance* child = nullptr;
  // The search runs in the manager's world_executable, so that has to be assigned before this
  // visitor walks.
  if (manager.world_executable != nullptr) {
    child = manager.world_executable->find_instance(compute_string_hash(mission_header_class_name),
                                                    compute_string_hash(name));
  }
  mission_header_data* c = mission_header_of(child);
  if (c == nullptr) child = nullptr;
  h->child = child;
  if (c != nullptr) {
    c->flags |= mh_child;
    if (manager.mission_count_at(mission_header_script_index(*h)) >= 0.0f) c->flags |= mh_parent_allows;
  }
  return 0;
}

// ---- loading ----

void mission_manager::load_world_missions(const char* world_name, resource_pack_slot* slot) {
  if (world_name == nullptr) return;
  const std::string key_name = std::string("_") + world_name;
  world_executable_key = string_hash(key_name.c_str());
  // The pool is made once, at the first load of this world, and kept for later loads; other worlds
  // do not create it.
  if (world_executable_key.value == compute_string_hash(default_world_key_name) && marker_clone_pool == nullptr) {
    marker_clone_pool = new parked_entity_pool();
    marker_clone_pool->init(marker_clone_template, marker_clone_initial, marker_clone_grow, marker_clone_acquired,
                            marker_clone_parked, marker_clone_parked, nullptr);
  }

  script_manager* m = g_script_manager;
  if (m == nullptr) return;
  const resource_key key(world_executable_key.value, script_executable_type);
  // Only the look-up and the load need the pack as the current context; the
  // starts below take the script manager's lock, which comes first.
  {
    resource_context_scope scope(slot);
    // With a slot given, the executable has to come from that pack; without one, the script
    // manager is asked whether it has it. If it is missing the function returns here, before the
    // lists of the world loaded so far are touched.
    if (slot != nullptr) {
      uint32_t size = 0;
      resource_pack_slot* found = nullptr;
      if (slot->get_resource(key, &size, &found) == nullptr) return;
    } else if (!m->has_executable(key_name.c_str())) {
      return;
    }
  }
  if (m->is_loaded(key)) {
    // The lists point into the old executable's instances.
    eligible_list.clear();
    start_point_list.clear();
    collected_headers.clear();
    request_queue.clear();
    selected_entry = mission_entry{};
    world_executable = nullptr;
    // Runs after the lists are emptied, since their entries would otherwise point at instances
    // that no longer exist.
    m->unload_executable_now(key, true);
  }
  {
    resource_context_scope scope(slot);
    m->load_script_executable(key, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot)));
  }
  script_executable* exe = m->find_executable(key);
  if (exe == nullptr) return;

  const char* what = key_name.c_str();
  // A world script that never settles gives no missions.
  const auto give_up = [&] {
    m->unload_executable_now(key, false);
    world_executable = nullptr;
  };
  // The script has to settle before generated_header_numbers reads values from its instances.
  if (!start_until_settled(exe, key, what)) return give_up();

  float version = 0.0f;
  int32_t count = 3;
  generated_header_numbers(exe, &version, &count);
  // Below version 5 the script gets a plain number of further starts, 3 when the version is below
  // 2. From version 5 on it has to settle, run its init function, take the counted starts and
  // settle again.
  if (version < 5.0f) {
    for (int32_t i = 0; i < count; ++i) m->start_executable(key, 0, 0.0f, false);
  } else {
    if (!start_until_settled(exe, key, what)) return give_up();
    script_object* globals = exe->globals_object_address();
    script_instance* global = globals != nullptr ? globals->global_instance : nullptr;
    // For a world called bayside the signature is "bayside_init_all_data()". The thread is only
    // spawned here; the starts that follow give it its turns.
    const std::string init = std::string(world_name) + "_init_all_data()";
    if (global != nullptr) script_thread_spawn_by_signature(compute_string_hash(init.c_str()), global, 0);
    for (int32_t i = 0; i < count; ++i) m->start_executable(key, 0, 0.0f, false);
    if (!start_until_settled(exe, key, what)) return give_up();
  }
  // Set after the starts have settled. Until then refresh_eligibility finds null and returns, so
  // half-filled headers are not put on offer.
  world_executable = exe;

  // The order matters: this walk sets the child bits, and the walk after it skips headers that
  // have them.
  fixup_mission_header_children_visitor children(*this);
  children.walk(world_executable);
  fixup_mission_header_visitor listed(*this);
  listed.walk(world_executable);
}

// ---- eligibility ----

void mission_manager::refresh_eligibility() {
  // Makes one pass: collect the eligible headers, then announce and file the new ones up to the
  // batch limit.
  if (state == ms_starting || world_executable == nullptr) return;
  entity* hero = hero_entity();
  if (hero == nullptr) return;
  // Cleared before the walk, so the bit is set afterwards only if this pass ran into its limit.
  flags &= ~mf_eligibility_continue;
  // The hero's player interface answers 0 to the offer query, which keeps
  // bit-22 headers off the map.
  const int32_t offer_value = 0;
  collected_headers.clear();
  eligible_mission_visitor visitor(*this, position_of(hero), offer_value);
  visitor.walk(world_executable);

  int32_t handled = 0;
  // By index: filing never touches collected_headers.
  for (size_t i = 0; i < collected_headers.size(); ++i) {
    script_instance* instance = collected_headers[i];
    mission_header_data* h = mission_header_of(instance);
    // Headers filed earlier do not count towards the batch, so repeated refreshes get further each
    // time.
    if (h == nullptr || (h->flags & mh_filed) != 0) continue;
    // Tested when one more new header turns up, so a batch that just fits does not ask for
    // another. With 70 new headers and 33 to a batch, three refreshes handle 33, 33 and 4.
    if (handled == headers_per_refresh) {
      flags |= mf_eligibility_continue;
      return;
    }
    ++handled;
    raise_script_library_event<brisc_sle_MISSION_ELIGIBLE_t>(
        0, {instance->name_hash, static_cast<float>(mission_header_script_index(*h))});
    // The event's callbacks may have changed the header; read it again.
    h = mission_header_of(instance);
    if (h == nullptr) continue;
    // The visitor has already put this header in request_queue; the filed bit alone keeps it from
    // being announced again, and it enters neither list.
    if ((h->flags & mh_queue_at_once) != 0) {
      h->flags |= mh_filed;
      continue;
    }
    // Children are numbered in the order in which they come on offer.
    if ((h->flags & mh_child) != 0) h->sequence_number = next_sequence_number++;
    if ((h->flags & mh_start_point) == 0) {
      // Does nothing if a callback of the event has filed the header in the meantime; the start
      // point branch makes the same test itself.
      file_eligible(instance);
    } else if ((h->flags & mh_filed) == 0) {
      h->flags |= mh_filed;
      start_point_list.push_back(mission_entry{-1, instance});
    }
  }
}

// Repeats the batches until none is left over. The limit also ends the loop when a refresh returns
// before it clears the flag, as it does without a hero.
void mission_manager::refresh_eligibility_fully() {
  if (state == ms_starting) return;
  for (int32_t i = 0; i < full_refresh_limit; ++i) {
    refresh_eligibility();
    if ((flags & mf_eligibility_continue) == 0) return;
  }
}

// Entries are made without a map icon (-1); the zoom map reads the lists
// and numbers the icons it shows. Which icon the zoom map shows for an
// entry is not known, so no entry gets one and each keeps -1.
void mission_manager::file_eligible(script_instance* header) {
  mission_header_data* h = mission_header_of(header);
  // The filed bit keeps a header from entering the list twice, so callers need not check it.
  if (h == nullptr || (h->flags & mh_filed) != 0) return;
  h->flags |= mh_filed;
  eligible_list.push_back(mission_entry{-1, header});
  // The header remembers its place in eligible_list; remove_entry has to renew this number when it
  // moves an entry.
  h->list_index = static_cast<int32_t>(eligible_list.size()) - 1;
}

namespace {

// Removes the header's entry from the list: its bits 16 and 17 go, its map
// icon goes, a selection of it is cleared, and the last entry takes its
// place (with its list index, for eligible_list).
void remove_entry(mission_manager& m, std::vector<mission_entry>& list, script_instance* header, bool indexed) {
  mission_header_data* h = mission_header_of(header);
  auto it = std::find_if(list.begin(), list.end(), [&](const mission_entry& e) { return e.header == header; });
  // The bits go even if no entry is found, so the header can be filed again.
  if (h != nullptr) h->flags &= ~(mh_filed | mh_withdraw_unfiled);
  if (it == list.end()) return;
  if (it->poi_id != -1) mission_ui().zoom_map_remove_icon(it->poi_id);
  // Deselects on the map as well, since the map may still show the entry as selected.
  if (m.selected_entry.header == header) m.clear_selection(true);
  const size_t index = static_cast<size_t>(it - list.begin());
  // Removing index 1 of five entries moves entry 4 into its place and shortens the list to four,
  // so the order of the list is not kept. When the last entry itself is removed there is nothing
  // to move.
  if (index + 1 != list.size()) {
    list[index] = list.back();
    if (indexed)
      if (mission_header_data* moved = mission_header_of(list[index].header)) moved->list_index = static_cast<int32_t>(index);
  }
  list.pop_back();
}

}  // namespace

// The first matching kind decides what withdrawal means, so the order of the tests counts. An
// always-listed header keeps its entry and its filed bit and loses just the map icon, even if it
// carries other kind bits.
void mission_manager::withdraw_header(script_instance* header) {
  mission_header_data* h = mission_header_of(header);
  if (h == nullptr) return;
  if ((h->flags & mh_always_listed) != 0) {
    for (mission_entry& e : eligible_list) {
      if (e.header != header) continue;
      if (e.poi_id != -1) mission_ui().zoom_map_remove_icon(e.poi_id);
      e.poi_id = -1;
    }
  } else if ((h->flags & mh_start_point) != 0) {
    remove_entry(*this, start_point_list, header, false);
  } else if ((h->flags & mh_queue_at_once) != 0) {
    // Clearing the bit lets a later refresh announce the header again. A request already in
    // request_queue stays there.
    h->flags &= ~mh_filed;
  } else if ((h->flags & (mh_filed | mh_withdraw_unfiled)) != 0) {
    remove_entry(*this, eligible_list, header, true);
  }
}

// ---- start points, selection and the marker ----

void mission_manager::check_start_points() {
  // Skipped while a mission runs or is about to start, so that a second start point cannot
  // overwrite the pending record.
  if ((flags & (mf_launch_pending | mf_restart_pending)) != 0 || state == ms_in_mission) return;
  const mission_header_data* selected = mission_header_of(selected_entry.header);
  if (selected != nullptr && (selected->flags & mh_start_point) != 0 && poi_marker) {
    // The marker of a start point stands on its position.
    place_marker(selected->position);
  }
  entity* hero = hero_entity();
  if (hero == nullptr) return;
  const vector3d at = position_of(hero);
  for (const mission_entry& e : start_point_list) {
    const mission_header_data* h = mission_header_of(e.header);
    // The hero has to be strictly inside the radius. Where start points overlap, the first in the
    // list is taken, as the function returns after one launch is prepared.
    if (h == nullptr || distance_sq(at, h->position) >= h->radius * h->radius) continue;
    // The launch is only noted here: the pending record is filled and the flags are raised for the
    // manager to act on.
    fill_run_record(e.header, pending);
    flags |= mf_launch_pending | mf_started_by_trigger;
    checkpoint_number = 0;
    return;
  }
}

void mission_manager::register_map_callbacks() {
  const uint32_t self = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
  // 0xFFFFFFFF stands for not registered, so calling this function again adds no second callback;
  // poi_marker guards the marker in the same way.
  if (poi_selected_callback == 0xFFFFFFFFu)
    poi_selected_callback =
        add_global_event_callback(compute_string_hash("ZOOM_MAP_POI_SELECTED"), on_poi_selected, self, false);
  if (poi_unselected_callback == 0xFFFFFFFFu)
    poi_unselected_callback =
        add_global_event_callback(compute_string_hash("ZOOM_MAP_POI_UNSELECTED"), on_poi_unselected, self, false);
  if (!poi_marker) {
    mission_ui().marker_create();
    poi_marker = true;
  }
}

void mission_manager::select_poi() {
  const int32_t id = mission_ui().zoom_map_selected_id();
  if (id < 0) return;
  // Passes false because the map has just made a new selection, which must not be undone.
  clear_selection(false);
  // Entries without an icon hold -1 and cannot match, because negative ids were turned away above.
  const auto find = [id](const std::vector<mission_entry>& list) -> const mission_entry* {
    for (const mission_entry& e : list)
      if (e.poi_id == id) return &e;
    return nullptr;
  };
  const mission_entry* found = find(start_point_list);
  if (found == nullptr) found = find(eligible_list);
  if (found == nullptr) return;
  // A copy, so the selection does not depend on where the entry stands when remove_entry reorders
  // the list.
  selected_entry = *found;
  mission_ui().marker_set_shown(true);
  last_destination_time = real_seconds;
  // Places the marker at once for an ordinary mission; for a start point this returns early and
  // check_start_points does the placing.
  update_map_marker();
}

// The map has already dropped its selection when this event arrives, so it is not told again.
void mission_manager::unselect_poi() { clear_selection(false); }

void mission_manager::clear_selection(bool deselect_on_map) {
  // Deselecting on the map raises the unselect event, which comes back here.
  if ((flags & mf_clearing_selection) != 0) return;
  flags |= mf_clearing_selection;
  // Emptied before the ui calls, so code they reach finds no selection.
  selected_entry = mission_entry{};
  mission_ui().marker_set_shown(false);
  if (deselect_on_map) mission_ui().zoom_map_clear_selection();
  flags &= ~mf_clearing_selection;
}

namespace {

// Places the marker over a world point: its place on the virtual screen
// through the current view, the hero's distance to it, whether it shows and
// the two flags the widget draws by.
void place_marker(const vector3d& target) {
  const matrix4x4& cam = g_world_view.camera;
  const vector3d camera_at(cam.m[3][0], cam.m[3][1], cam.m[3][2]);
  const vector3d camera_x(cam.m[0][0], cam.m[0][1], cam.m[0][2]);
  vector4 v(target.x, target.y, target.z, 1.0f);
  // View first, then projection: the second expects a point already in the camera's space.
  // Dividing by w afterwards gives the screen position, and a w of 0 gives 0 instead of a division
  // by zero.
  v = vector4_transform(v, render_view_matrix());
  v = vector4_transform(v, render_projection_matrix());
  // The projection reports whether the point lies in front of the eye.
  const bool in_front = v.w > 0.0f;
  const float sx = v.w != 0.0f ? v.x / v.w : 0.0f;
  const float sy = v.w != 0.0f ? v.y / v.w : 0.0f;

  entity* hero = hero_entity();
  // Without a hero the distance is measured from the camera, and the world's upward axis replaces
  // the hero's.
  const vector3d hero_at = hero != nullptr ? position_of(hero) : camera_at;
  vector3d hero_y(0.0f, 1.0f, 0.0f);
  if (hero != nullptr && hero->world_po != nullptr)
    hero_y = vector3d(hero->world_po->m[1][0], hero->world_po->m[1][1], hero->world_po->m[1][2]);
  const float distance = std::sqrt(distance_sq(hero_at, target));
  char text[16];
  // The fraction is cut off, so 39.9 units read "39".
  std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(distance));

  // Beyond 40 units from the camera the marker shows without a line check; nearer, the check
  // decides. The short circuit spares the check for far targets.
  const bool visible =
      distance_sq(camera_at, target) > marker_near_sq || mission_ui().poi_line_check(camera_at, target);
  // camera x axis cross the hero's up axis
  const vector3d side(camera_x.y * hero_y.z - camera_x.z * hero_y.y, camera_x.z * hero_y.x - camera_x.x * hero_y.z,
                      camera_x.x * hero_y.y - camera_x.y * hero_y.x);
  const vector3d to(target.x - camera_at.x, target.y - camera_at.y, target.z - camera_at.z);
  // The cross product gives a direction along the ground, and the sign of the dot product tells on
  // which side of the camera the target lies. With camera x (1, 0, 0) and up (0, 1, 0) it is (0,
  // 0, 1), so a target 5 units towards negative z gives -5 and counts as behind.
  const bool behind = to.x * side.x + to.y * side.y + to.z * side.z < 0.0f;
  mission_ui().marker_place(sx, sy, distance, text, visible, behind, in_front);
}

}  // namespace

void mission_manager::update_map_marker() {
  if ((flags & mf_launch_pending) != 0 || state == ms_in_mission || !poi_marker) return;
  const mission_header_data* h = mission_header_of(selected_entry.header);
  // The marker of a start point is placed by check_start_points, without the added height.
  if (h == nullptr || (h->flags & mh_start_point) != 0) return;
  place_marker(vector3d(h->position.x, h->position.y + marker_height, h->position.z));
}

void mission_manager::draw_map_marker() {
  if (state == ms_in_mission || selected_entry.header == nullptr || !poi_marker) return;
  mission_ui().marker_draw();
}

// ---- the tally, districts and children ----

void mission_manager::tally_missions() {
  if (world_executable == nullptr) return;
  tally_mission_and_activity_member_visitor tally(*this);
  tally.walk(world_executable);
  // Activities are tallied as well but have no say in the award.
  if (tally.missions_done == tally.missions) achievement_tracker::get()->award(all_missions_achievement);
}

// Finds the district's counterpart of a world header: it lives in the district's own script and
// bears the same instance name. The result is null while that script still has starts outstanding,
// unless flush is set, which makes those starts at once.
script_instance* mission_manager::find_district_instance(script_instance* header, bool flush) {
  const mission_header_data* h = mission_header_of(header);
  if (h == nullptr || h->district_script == nullptr) return nullptr;
  const uint32_t key = compute_string_hash(h->district_script);
  side_script_record* record = nullptr;
  for (int32_t i = 0; i < side_script_count && i < max_side_scripts; ++i)
    if (side_scripts[i].executable != nullptr && side_scripts[i].key.value == key) record = &side_scripts[i];
  if (record == nullptr) return nullptr;
  script_manager* m = g_script_manager;
  if (flush && m != nullptr && (record->countdown > 0 || record->executable->has_threads())) {
    const resource_key rkey(key, script_executable_type);
    // A countdown of 3 means three starts still due. They are made here before the script is run
    // until it settles, and the countdown is zeroed so they are not repeated.
    for (int32_t i = 0; i < record->countdown && i < synchronous_start_budget; ++i)
      m->start_executable(rkey, 0, 0.0f, false);
    record->countdown = 0;
    if (!start_until_settled(record->executable, rkey, h->district_script)) return nullptr;
  }
  if (record->countdown != 0) return nullptr;
  return record->executable->find_instance(compute_string_hash(mission_district_class_name), header->name_hash);
}

// Opens or closes the child of the running mission according to how that mission went. It does
// nothing outside a mission, as the running header would then not be the one that has just been
// decided.
void mission_manager::unlock_child(bool succeeded) {
  if (state != ms_in_mission) return;
  mission_header_data* running_header = mission_header_of(running.header);
  script_instance* child = running_header != nullptr ? running_header->child : nullptr;
  if (mission_header_data* c = mission_header_of(child)) {
    if (succeeded) {
      c->flags |= mh_parent_allows;
      // An always-listed child was passed over when the world was loaded, so it is filed here
      // without waiting for a refresh batch.
      if ((c->flags & mh_always_listed) != 0) file_eligible(child);
    } else {
      // A start point child is not withdrawn here. With its permission gone, the refresh below
      // rejects it and takes it off its list.
      if ((c->flags & (mh_start_point | mh_filed)) == mh_filed) withdraw_header(child);
      c->flags &= ~mh_parent_allows;
    }
  }
  // Runs for both outcomes, and after the bits are changed, so the walk judges the child by its
  // new state.
  refresh_eligibility();
}
