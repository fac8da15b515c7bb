/*
 * Runs the summons a player or script can call in: it reads the progression resource that
 * describes them, works out which are unlocked and available, and drives the one that is out
 * through its script. Stages fill the unlocked list, and frame_advance narrows that list to the
 * available one by meter, recharge, situation and alignment. A call sets current and call_pending;
 * later frames request the pack, load its script and create the instance. From then on the meter
 * drains until an end is requested. The lists and current point into the loaded progression, so it
 * must outlive their use.
 */
#include "world/peds/summon_manager.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/record_vector_unmash.h"
#include "resources/packs/resource_context.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_thread_spawn.h"
#include "script/executable/script_executable_format.h"
#include "script/script_manager.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/tables/state_condition.h"
#include "entity/model/services/game_state.h"

summon_manager* g_summon_manager = nullptr;

namespace {

// A failed or absent read leaves a null pointer, which holds() takes as a condition that is met.
void read_condition(state_condition*& condition, mash_info& info, void* owner, uint32_t section) {
  condition = nullptr;
  if (!info.ok()) return;
  if (!unmash_optional_condition(info, owner, section, &condition)) condition = nullptr;
}

void release_condition(state_condition*& condition) {
  if (condition != nullptr) condition->release();
  condition = nullptr;
}

void unmash_names(mash_string_array& names, mash_info& info, void* owner, uint32_t section) {
  names.owns_elements = 1;
  names.unmash_count(info, owner, section);
  names.unmash(info, owner, section);
}

// A stage or level without a condition holds.
bool holds(state_condition* c) { return c == nullptr || c->evaluate(); }

std::string text_of(const mString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

// The summon's name does double duty: its hash is the key of the script executable, and
// start_summon uses the same name to find the pack that holds it.
resource_key executable_key(const summon_descriptor& d) {
  return resource_key(compute_string_hash(d.name.c_str()), script_executable_type);
}

}  // namespace

// ---- the resource ----

void summon_progression::unmash(mash_info& info, void* owner, uint32_t section) {
  (void)owner;
  // The order of the reads is the layout of the resource: stages before descriptors, and within a
  // stage the condition, then the names to add, then those to remove. A read moved out of turn
  // would take another field's data.
  stages.owns_elements = 1;
  unmash_record_vector(stages, info, section, 4, [&](summon_stage& s) {
    read_condition(s.condition, info, &s, section);
    unmash_names(s.add, info, &s, section);
    unmash_names(s.remove, info, &s, section);
  });
  descriptors.owns_elements = 1;
  unmash_record_vector(descriptors, info, section, 4, [&](summon_descriptor& d) {
    d.name.unmash(info, &d, section);
    unmash_record_vector(d.levels, info, section, 4, [&](summon_level& l) {
      l.name.unmash(info, &l, section);
      read_condition(l.condition, info, &l, section);
    });
  });
}

// The descriptor and level names counted here are the ones release_members finalizes, and the
// conditions whose strings are counted are released there, so the two functions must be changed
// together.
void summon_progression::post_unmash() {
  name_word = 0;
  for (uint32_t i = 0; i < stages.count; ++i)
    if (summon_stage* s = stages.data[i]; s != nullptr && s->condition != nullptr) s->condition->count_strings();
  for (uint32_t i = 0; i < descriptors.count; ++i) {
    summon_descriptor* d = descriptors.data[i];
    if (d == nullptr) continue;
    d->name.count_instance();
    // The run-time fields start afresh whatever the data holds.
    d->level = 0;
    // Starting at the full recharge time makes a summon callable at once; after a use, end_now
    // puts it back to 0.
    d->recharge = d->recharge_time;
    for (uint32_t k = 0; k < d->levels.count; ++k) {
      summon_level* l = d->levels.data[k];
      if (l == nullptr) continue;
      l->name.count_instance();
      if (l->condition != nullptr) l->condition->count_strings();
    }
  }
}

// Works from the inside out: what a level or descriptor holds is let go before its record goes,
// since the callbacks still need the record.
void summon_progression::release_members() {
  release_record_vector(descriptors, [](summon_descriptor& d) {
    release_record_vector(d.levels, [](summon_level& l) {
      release_condition(l.condition);
      l.name.finalize();
    });
    d.name.finalize();
  });
  release_record_vector(stages, [](summon_stage& s) {
    s.remove.clear();
    s.add.clear();
    release_condition(s.condition);
  });
}

void install_summon_progression_handler() {
  resource_handler_table_set(summon_progression_resource_type,
                             &make_resource_handler<mashable_resource_handler<summon_progression>>);
}

// ---- the manager ----

summon_manager::summon_manager() { platform::call_log_record("engine", "summon_manager::summon_manager"); }

summon_manager::~summon_manager() {
  platform::call_log_record("engine", "summon_manager::~summon_manager");
  // kill_script finds the executable to unload through current, which is therefore left set until
  // it has run.
  kill_script();
}

void summon_manager::clear() {
  platform::call_log_record("engine", "summon_manager::clear");
  end_request = 1;
  end_now();
}

void summon_manager::start() {}

void summon_manager::load() {
  void* found = resource_find(resource_key(compute_string_hash("global"), summon_progression_resource_type), nullptr,
                              nullptr);
  load_from(static_cast<summon_progression*>(found));
}

// The three containers hold pointers into the previous progression, so they are emptied before
// anything can follow one. The forced records hold names instead and survive a reload. A null
// progression is accepted: the lists stay empty and frame_advance returns early.
void summon_manager::load_from(summon_progression* p) {
  progression = p;
  names.clear();
  unlocked.clear();
  available.clear();
  if (p == nullptr) return;
  for (uint32_t i = 0; i < p->descriptors.count; ++i) {
    summon_descriptor* d = p->descriptors.data[i];
    // A later summon of a name already taken does not replace the first.
    if (d != nullptr) names.emplace(text_of(d->name), d);
  }
}

summon_descriptor* summon_manager::find(const char* name) const {
  if (name == nullptr) return nullptr;
  auto it = names.find(name);
  return it != names.end() ? it->second : nullptr;
}

// Replays the stages in order from an empty list, so the result depends on the conditions as they
// stand now and not on earlier calls. Within a stage removal comes before adding, which lets one
// stage replace the whole list: if stage 0 adds A and B, and stage 1 removes "ALL" and adds C,
// only C is left.
void summon_manager::update_progression() {
  unlocked.clear();
  if (progression == nullptr) return;
  for (uint32_t i = 0; i < progression->stages.count; ++i) {
    summon_stage* s = progression->stages.data[i];
    if (s == nullptr || !holds(s->condition)) continue;
    for (uint32_t k = 0; k < s->remove.count; ++k) {
      const mString* n = s->remove.data[k];
      if (n == nullptr) continue;
      // Exact: "all" or "All" removes only summons of that name.
      if (std::strcmp(n->c_str(), "ALL") == 0) {
        // Clears what has been unlocked so far; names added by this stage or a later one still get
        // in.
        unlocked.clear();
        break;
      }
      unlocked.erase(std::remove_if(unlocked.begin(), unlocked.end(),
                                    [n](const summon_descriptor* d) { return d->name == n->c_str(); }),
                     unlocked.end());
    }
    for (uint32_t k = 0; k < s->add.count; ++k) {
      const mString* n = s->add.data[k];
      if (n == nullptr) continue;
      summon_descriptor* d = find(n->c_str());
      if (d == nullptr) continue;
      // A summon added by two stages keeps its first place, so it is listed once.
      if (std::find(unlocked.begin(), unlocked.end(), d) == unlocked.end()) unlocked.push_back(d);
    }
  }
  for (summon_descriptor* d : unlocked) {
    // The last level whose condition holds wins, even past one that fails: with levels 0 and 2
    // holding and 1 failing, the result is 2. When none holds it is 0.
    d->level = 0;
    for (uint32_t k = 0; k < d->levels.count; ++k)
      if (d->levels.data[k] != nullptr && holds(d->levels.data[k]->condition)) d->level = k;
  }
}

bool summon_manager::meter_full() const {
  const mission_game_services& game = mission_game();
  const float lo = game.meter_min(0), hi = game.meter_max(0);
  // An empty or inverted range counts as not full, which also keeps the division below from
  // dividing by zero. With a range of 0 to 200, a value of 150 gives 0.75 and is not full; 200
  // gives 1.0 and is.
  if (hi - lo <= 0.0f) return false;
  return (game.meter_value(0) - lo) / (hi - lo) >= 1.0f;
}

bool summon_manager::situation_allows(const summon_descriptor& d, bool traversing, bool low, bool other) const {
  // Traversing and low can be true together, and then either flag is enough. The caller sets other
  // only when both are false, so a summon that allows just other is refused to a hero who is low.
  return (d.allow_traversing != 0 && traversing) || (d.allow_low != 0 && low) || (d.allow_other != 0 && other);
}

// Rebuilds the available list and advances the recharge times. It reads near_giver, so
// frame_advance must set that first.
void summon_manager::update_availability(float dt) {
  if (progression == nullptr) return;
  const mission_game_services& game = mission_game();
  // A positive value of meter 1 selects the summons whose alignment flag is 1; zero or less
  // selects those with 0.
  const uint8_t alignment = game.meter_value(1) > 0.0f ? 1 : 0;
  const bool traversing = game.hero_traversing();
  bool low = false;
  if (entity* hero = game_hero_entity()) {
    vector3d at{0.0f, 0.0f, 0.0f};
    hero->get_abs_position(at);
    low = at.y <= low_height;
  }
  const bool other = !traversing && !low;
  // The list is cleared before the early return, so nothing can be picked near a quest giver,
  // while summons are disabled or while one is out. The return also skips the code below it:
  // recharging stops and no availability event is raised in that time.
  available.clear();
  if (near_giver != 0 || enabled == 0 || current != nullptr) return;

  const bool full = meter_full();
  if (all_forbidden == 0) {
    for (summon_descriptor* d : unlocked) {
      const bool forbidden = std::any_of(forced.begin(), forced.end(), [d](const forced_record& f) {
        return f.allowed == 0 && d->name == f.name.c_str();
      });
      if (forbidden) continue;
      if (full && situation_allows(*d, traversing, low, other) && d->recharge >= d->recharge_time &&
          d->alignment_flag == alignment)
        available.push_back(d);
    }
  }
  // Adds the summons forced by name, which need not be unlocked but must still meet the meter,
  // situation, recharge and alignment tests. This pass does not look at all_forbidden: forbidding
  // "all" and then allowing one name leaves just that summon.
  if (full) {
    for (const forced_record& f : forced) {
      if (f.allowed == 0) continue;
      summon_descriptor* d = find(f.name.c_str());
      if (d == nullptr) continue;
      if (std::find(available.begin(), available.end(), d) != available.end()) continue;
      // The first listed summon the situation refuses ends the pass.
      if (!situation_allows(*d, traversing, low, other)) break;
      if (d->recharge >= d->recharge_time && d->alignment_flag == alignment) available.push_back(d);
    }
  }
  // Recharges locked summons as well as unlocked ones. Since this comes after the lists are built,
  // a summon that reaches its time in this call becomes available in the next.
  for (uint32_t i = 0; i < progression->descriptors.count; ++i) {
    summon_descriptor* d = progression->descriptors.data[i];
    if (d != nullptr && d->recharge < d->recharge_time) d->recharge += dt;
  }
  // Keeps the index inside the list for the call-in code in frame_advance. An empty list also
  // gives 0, so users must test for empty before indexing.
  if (selected < 0 || selected >= static_cast<int32_t>(available.size())) selected = 0;
  event_timer += dt;
  if (event_timer > availability_event_period) {
    event_timer = 0.0f;
    raise_event(compute_string_hash(available.empty() ? "SUMMON_UNAVAILABLE" : "SUMMON_AVAILABLE"), 0);
  }
}

// Stops the instance before unloading the executable it runs from, and drops the pointers to both.
// The unload needs current for its key, so callers clear current afterwards. It can be called when
// nothing is running.
void summon_manager::kill_script() {
  if (instance != nullptr) script_thread_kill(instance, false);
  instance = nullptr;
  thread = nullptr;
  object = nullptr;
  if (executable != nullptr && current != nullptr && g_script_manager != nullptr)
    g_script_manager->unload_executable(executable_key(*current), true);
  executable = nullptr;
}

// Drops the summon without the rest of end_now: the recharge time, the request flags and the
// region pack manager are left as they were.
void summon_manager::release_summon() {
  kill_script();
  current = nullptr;
}

// Clears the request flags even when no summon is out, so an old end request cannot cut off the
// next call.
void summon_manager::end_now() {
  scripted_call = 0;
  end_request = 0;
  call_pending = 0;
  if (current != nullptr) {
    kill_script();
    stored_actor = 0;
    // The summon must now recharge from nothing. With a recharge_time of 30, it is ready again
    // once the dt values counted by update_availability add up to 30.
    current->recharge = 0.0f;
    current = nullptr;
    if (g_region_pack_manager != nullptr) g_region_pack_manager->request_summon_pack(nullptr);
  }
}

// Takes several frames: frame_advance calls it again as long as call_pending is set. The first
// call loads the executable, and a later one, once that has started, creates the instance.
void summon_manager::start_summon() {
  if (g_script_manager == nullptr || current == nullptr) return;
  const resource_key key = executable_key(*current);
  worldly_pack_slot* pack = find_named_pack(current->name.c_str());
  // The executable is loaded and looked up in the context of the summon's own pack.
  resource_context_scope scope(pack);
  if (executable == nullptr) {
    g_script_manager->load_script_executable(key, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pack)));
    executable = g_script_manager->find_executable(key);
    if (executable == nullptr) {
      debug_printf("summon '%s': no script executable of that name in its pack\n", current->name.c_str());
      return;
    }
  }
  // Returning here leaves call_pending set, so the next frame tries again until the executable has
  // started.
  if ((executable->flags & script_executable_started) == 0 || instance != nullptr) return;
  object = g_script_manager->find_object(key, compute_string_hash("SUMMON_OBJECT"));
  if (object == nullptr) {
    // Nothing could ever run it: end the call-in so the summons come back.
    debug_printf("summon '%s': its script has no SUMMON_OBJECT\n", current->name.c_str());
    end_request = 1;
    return;
  }
  vm_thread* t = nullptr;
  instance = script_object_create_instance(current->name.c_str(), object, &t, 0, 0);
  thread = t;
  if (t != nullptr) {
    // The level goes to the script as a number.
    const float level = static_cast<float>(current->level);
    // The level is the script's argument and has to be on the thread's stack before the thread
    // first runs.
    script_thread_push_value(t, &level);
    script_thread_run_now(t);
  }
  ending = 0;
  // Ends the retries; from the next frame on, frame_advance takes its drain branch instead.
  call_pending = 0;
}

// Runs a function of the summon's object on its instance; false when the
// object has none of that signature.
static bool run_summon_function(script_object* object, script_instance* instance, const char* signature) {
  if (object == nullptr || instance == nullptr) return false;
  // The hash is of the whole signature, parentheses included, as in "SUMMON_END()"; the bare name
  // would give a different hash.
  const int32_t index = script_object_find_function(compute_string_hash(signature), object);
  if (index < 0) return false;
  vm_thread* t = script_thread_spawn(index, instance, 0);
  if (t != nullptr) script_thread_run_now(t);
  return true;
}

// One frame in a fixed order: distance to the quest giver, availability, controls, then the state
// of the current summon, and last the player's input. Input comes last so that it picks from the
// list built in this same frame.
void summon_manager::frame_advance(float dt) {
  frame_trace("summon_manager::frame_advance", dt);
  if (game_paused() || progression == nullptr) return;
  const mission_game_services& game = mission_game();

  near_giver = 0;
  if (g_spawn_table_manager != nullptr && g_region_pack_manager != nullptr && g_region_pack_manager->giver_lock == 0) {
    const quest_giver_record* g = g_spawn_table_manager->selection.nearest_quest_giver;
    entity* hero = game_hero_entity();
    if (g != nullptr && hero != nullptr) {
      vector3d at{0.0f, 0.0f, 0.0f};
      hero->get_abs_position(at);
      const float dx = at.x - g->cached_position.x, dy = at.y - g->cached_position.y,
                  dz = at.z - g->cached_position.z;
      // Compares squared distances, which saves a square root; a hero at exactly giver_radius
      // counts as near.
      near_giver = dx * dx + dy * dy + dz * dz <= giver_radius * giver_radius ? 1 : 0;
    }
  }
  // A blocked frame ends a summon the player called in: being near a quest giver blocks it, and so
  // does the dismiss control below.
  bool blocked = near_giver != 0;

  update_availability(dt);
  special_cooldown = std::max(0.0f, special_cooldown - dt);

  float call_value = 0.0f, next_value = 0.0f, previous_value = 0.0f, dismiss_value = 0.0f;
  // The four controls are read before any branch, so each gets its dt in every frame that reaches
  // this point, whatever the summon is doing.
  const bool next_down = game.update_control(control_next_id, dt, &next_value);
  const bool call_down = game.update_control(control_call_id, dt, &call_value);
  const bool dismiss_down = game.update_control(control_dismiss_id, dt, &dismiss_value);
  const bool previous_down = game.update_control(control_previous_id, dt, &previous_value);
  if (dismiss_down) blocked = true;

  const bool scene = g_cut_scene_player != nullptr && g_cut_scene_player->playing;
  const bool modal = game.front_end_modal();
  // A cutscene or modal screen ends the summon directly, without running its SUMMON_END().
  if (current != nullptr && (scene || modal)) end_request = 1;

  region_pack_manager* packs = g_region_pack_manager;
  // Ending and calling in both make requests of the region pack manager, so they wait while a swap
  // is running or requested. An end request stays set until then, and the meter does not drain
  // meanwhile.
  const bool slot_busy = packs != nullptr && (packs->state == region_pack_manager::state_swap || packs->swap_request != 0);
  if (!slot_busy) {
    // An end request is handled before a pending call, so a call cancelled while its pack is
    // loading never starts.
    if (end_request != 0) {
      end_now();
    } else if (call_pending != 0) {
      if (current == nullptr) {
        end_request = 1;
      } else {
        call_timer += dt;
        const bool resident = region_pack_manager::is_resident(current->name);
        const bool idle = g_mission_memory_manager == nullptr || !g_mission_memory_manager->is_loading();
        // Asks for the pack when it is not resident and mission memory is idle. The comparison
        // with summon_current keeps a request already taken up from being repeated each frame.
        if (!resident && idle && packs != nullptr && packs->summon_current != current) {
          packs->request_summon_pack(current);
        } else if (call_timer >= 0.0f && packs != nullptr && packs->summon_current == current && resident) {
          start_summon();
        }
      }
    } else if (instance != nullptr && ending == 0 && scripted_call == 0) {
      // Only a summon the player called in drains the meter; one called by a script is also not
      // ended by a blocked frame. With a drain_rate of 10 and a dt of 0.5, a meter at 12 drops to
      // 7, while one at 4 comes to -1 and the summon ends.
      const float v = game.meter_value(0) - current->drain_rate * dt;
      if (v > 0.0f && !blocked) {
        game.set_meter(0, v);
      } else {
        // Dismissed: the meter keeps what it had.
        if (!blocked) game.set_meter(0, v);
        if (run_summon_function(object, instance, "SUMMON_END()")) {
          // The script now has time to finish: ending stops the drain and keeps SUMMON_END() from
          // being run again, and the summon stays until an end request arrives, for example
          // through end_summon.
          ending = 1;
        } else {
          end_request = 1;
        }
      }
    }
  }

  // Returns only after the state step above, so the end request made for a scene or modal screen
  // is still handled while input is ignored.
  if (scene || modal) return;
  if (call_down && near_giver == 0 && enabled != 0 && call_value > 0.25f) {
    if (instance == nullptr) {
      if (current == nullptr && call_pending == 0 && !available.empty()) {
        raise_event(compute_string_hash("SUMMON_ACTIVATED"), 0);
        // The index is in range because update_availability has checked it against this list
        // earlier in the frame.
        current = available[static_cast<size_t>(selected)];
        call_pending = 1;
        call_timer = 0.0f;
      }
    } else if (special_cooldown <= 0.0f && current != nullptr && game.meter_value(0) >= current->special_cost) {
      // The script deducts the cost itself (deduct_special_cost).
      if (script_object_find_function(compute_string_hash("SUMMON_SPECIAL_MOVE()"), object) >= 0) {
        // The cooldown starts only once the function is known to exist, so a summon without a
        // special move does not use it up.
        special_cooldown = special_cooldown_time;
        run_summon_function(object, instance, "SUMMON_SPECIAL_MOVE()");
      }
    }
  }
  const int32_t count = static_cast<int32_t>(available.size());
  if (call_down) {
    select_latch = 0;
  } else if (next_down || previous_down) {
    // A press of 0.5 or more moves the selection in each frame the control reports it; a lighter
    // one moves it once and then latches until release. At 0.3 for three frames, the selection
    // moves one place.
    const bool full_press = (next_down ? next_value : previous_value) >= 0.5f;
    const bool move = full_press || select_latch == 0;
    if (!full_press) select_latch = 1;
    if (move) selected += next_down ? 1 : -1;
    // Wraps at both ends: with three summons, 2 goes on to 0 and 0 goes back to 2. An empty list
    // gives 0.
    if (selected >= count) selected = 0;
    if (selected < 0) selected = count > 0 ? count - 1 : 0;
  } else {
    select_latch = 0;
  }
}

// Only records the request, so the instance is still alive when this returns; frame_advance does
// the ending.
void summon_manager::end_summon() { end_request = 1; }

// Looks the name up among all loaded summons, so the summon need not be unlocked, recharged or
// covered by the meter. The call is dropped if another is pending or out.
void summon_manager::call_in_summon(const char* name) {
  if (mission_game().storage_request_pending()) return;
  if (instance != nullptr || current != nullptr || call_pending != 0) return;
  summon_descriptor* d = find(name);
  if (d == nullptr) return;
  current = d;
  // Exempts this summon from the meter drain in frame_advance; end_now clears it.
  scripted_call = 1;
  call_pending = 1;
  call_timer = 0.0f;
}

void summon_manager::deduct_special_cost() {
  if (current == nullptr) return;
  const mission_game_services& game = mission_game();
  game.set_meter(0, game.meter_value(0) - current->special_cost);
}

void summon_manager::force_availability(const char* name, bool allowed) {
  if (progression == nullptr || name == nullptr) return;
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // "all" is matched in any case and sets a flag of its own. Other names are stored as given,
  // because the lowered copy might not match the summon's name.
  if (lower == "all") {
    all_forbidden = allowed ? 0 : 1;
    return;
  }
  forced.push_back({std::string(name), static_cast<uint8_t>(allowed ? 1 : 0)});
}

void summon_manager::reset_mission_overrides() {
  forced.clear();
  all_forbidden = 0;
  enabled = 1;
}

void summon_manager::summon_meter_on_damage(bool dealt, int32_t amount) {
  // Damage moves the meter only while a summon is current. Dealing 20 at 0.5 per point adds 10;
  // amounts of zero or less are ignored, so a negative one cannot reverse the effect.
  if (amount <= 0 || current == nullptr) return;
  const mission_game_services& game = mission_game();
  if (dealt)
    game.add_to_meter(0, static_cast<float>(amount) * current->meter_per_damage_dealt);
  else
    game.subtract_from_meter(0, static_cast<float>(amount) * current->meter_per_damage_taken);
}

bool summon_manager::is_summon_summoned(const char* name) const {
  // True from the moment a call is accepted, before the pack is loaded or the script runs.
  return current != nullptr && name != nullptr && current->name == name;
}

const summon_descriptor* summon_manager::get_available(int32_t i) const {
  // The index refers to the list as last rebuilt, so it should not be kept from one frame to the
  // next.
  if (i < 0 || i >= get_summon_count()) return nullptr;
  return available[static_cast<size_t>(i)];
}

bool summon_manager::is_current_summon(int32_t i) const {
  const summon_descriptor* d = get_available(i);
  return d != nullptr && d == current;
}

// The id is the position in the progression's descriptors, matched by pointer. Unlike an index
// into the available or unlocked list, it stays the same while that progression is loaded.
int32_t summon_manager::summon_id(const summon_descriptor* d) const {
  if (d == nullptr || progression == nullptr) return -1;
  for (uint32_t i = 0; i < progression->descriptors.count; ++i)
    if (progression->descriptors.data[i] == d) return static_cast<int32_t>(i);
  return -1;
}

const summon_descriptor* summon_manager::get_unlocked(int32_t i) const {
  // Positions follow the order of unlocking and can shift whenever update_progression runs.
  if (i < 0 || static_cast<size_t>(i) >= unlocked.size()) return nullptr;
  return unlocked[static_cast<size_t>(i)];
}
