/*
 * Drives missions with a state machine that update steps once per frame. Between missions it
 * refreshes what is on offer and picks a launch, then it readies packs and act, loads the script,
 * watches the flag word for failure, success or end, and tears the mission down. A handler waits
 * by returning without changing state, so everything ahead of its wait runs again each frame. A
 * launch or restart requested midway stays as a bit in flags until the between-missions state acts
 * on it. The handlers share the world helpers in the second unnamed namespace, and the getters
 * answer from the running record.
 */
#include "world/missions/mission_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/game_sound.h"
#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/civilian/attraction_points.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/pool/traffic_shared.h"
#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/locks/recursive_lock.h"
#include "core/options/program_options.h"
#include "entity/events/event_registry.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "hero/interface/hero_frame.h"
#include "hero/progression/meter_manager.h"
#include "resources/resource_key.h"
#include "script/executable/script_executable_format.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/cutscenes/toa_cutscene.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/mission_state.h"
#include "world/missions/objectives/mission_progression_data.h"
#include "world/objects/city_shape/glass_house.h"
#include "world/objects/finger_of_god.h"
#include "world/peds/cross_spawn_ui.h"
#include "world/peds/crowd/ped_manager.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/placement/spawn_zone_registries.h"
#include "world/peds/summon_manager.h"
#include "world/zombies/zombie_manager.h"
#include "world/streaming/regions/region.h"
#include "entity/model/services/game_state.h"

mission_manager* g_mission_manager = nullptr;

namespace {

// A plain function without captures, so its address can sit in the service table as a function
// pointer.
void record_remove(uint32_t marker) { stub_call("quest_marker_remove", std::to_string(marker)); }

void record_message(const char* text, float display_time, int32_t tag, int32_t line, float timing_a, float timing_b,
                    uint32_t colour) {
  // Holds the numeric arguments only. snprintf cuts them at 63 characters if they run longer,
  // while the message text is joined outside the buffer and keeps its full length.
  char args[64];
  std::snprintf(args, sizeof args, " %s %d %d %s %s %08X", stub_arg(display_time).c_str(), tag, line,
                stub_arg(timing_a).c_str(), stub_arg(timing_b).c_str(), static_cast<unsigned>(colour));
  // A null text is logged as an empty one, since building a std::string from a null pointer is
  // undefined.
  stub_call("mission_hud.message_box_add", std::string(text != nullptr ? text : "") + args);
}

void record_zoom_map_refresh() { stub_call("mission_hud.zoom_map_refresh_collectibles"); }

// Built at compile time by a lambda called on the spot, so the table below can be
// constant-initialised and is usable before any static constructor runs. It starts from members
// that answer nothing and replaces those where a caller needs a definite answer or where the call
// should leave a record.
constexpr mission_ui_services ui_defaults = [] {
  mission_ui_services s = answering_nothing<mission_ui_services>();
  // Option 1 is the one state_failure_dialog_wait takes as retry, so with these defaults a failed
  // mission is retried and never quit.
  s.chosen_dialog_option = [] { return int32_t{1}; };
  s.zoom_map_selected_id = [] { return int32_t{-1}; };
  s.refresh_quest_page = [] { stub_call("quest_page_refresh"); };
  // The fog markers': the marker object's members answer nothing (null,
  // skipped) but the icon, which is recorded, and the tracker and map point,
  // which are none; the quest givers' members answer nothing but the
  // removal, which is recorded.
  s.move_map_point = nullptr;
  s.show = nullptr;
  s.set_requires_senses = nullptr;
  s.set_wpt_widget_active = nullptr;
  s.release = nullptr;
  s.set_target_icon = [](uint32_t entity, int32_t icon) {
    stub_call("UIFrontEnd::SetTargetIcon", std::to_string(entity) + " " + std::to_string(icon));
  };
  // TODO(ui): without the interface a marker has no tracker or map point.
  s.make_tracker = [](uint32_t) { return finger_of_god::no_tracker; };
  s.add_map_point = [](const vector3d&) { return -1; };
  s.remove_fog_finger_of_god = record_remove;
  // The cross-neighbourhood spawns': no map slot, option 1 chosen.
  s.add_cross_map_point = [](const vector3d&, int32_t, bool) { return no_map_slot; };
  s.dialog_selection = [] { return int32_t{1}; };
  // The HUD's: the collectible calls are recorded.
  s.message_box_add = record_message;
  s.zoom_map_refresh_collectibles = record_zoom_map_refresh;
  // The spawn manager's: the AI's spectacle points; no district (42).
  s.spectacle_add_point_of_interest = [](const vector3d& at, int32_t kind, float radius, float time,
                                         entity_handle who, float shrink) -> int32_t {
    // An adapter: it spreads the vector into three floats and turns the signed kind into the
    // unsigned one that the AI function takes.
    return spectacle_add_point_of_interest(at.x, at.y, at.z, static_cast<uint32_t>(kind), radius, time, who, shrink);
  };
  s.spectacle_remove_point = [](int32_t index) { spectacle_remove_point_of_interest(index); };
  s.district_of_region = [](uint32_t) -> int32_t { return 42; };
  return s;
}();

// The callback ids' value before they are registered.
constexpr uint32_t invalid_callback = 0xFFFFFFFFu;
// The battle check's reach (100 units), the last-mission area's (300).
constexpr float battle_distance_sq = 10000.0f;
// Squared, like the battle reach, so the checks compare squared lengths and need no square root:
// 300 * 300 = 90000.
constexpr float near_end_distance_sq = 90000.0f;
// Settled frames the restart path waits for before it places the hero again.
constexpr int32_t restart_settle_needed = 30;
// The failure dialog's texts: title with the hero dead, title otherwise,
// retry, quit.
constexpr uint32_t text_failed_dead = 3234;
constexpr uint32_t text_failed = 311;
constexpr uint32_t text_retry = 347;
constexpr uint32_t text_quit = 344;

}  // namespace

constinit service_table<mission_ui_services> mission_ui{ui_defaults};

// Reserves room in the lists up front and derives the starting act. The reserves are no limits, as
// the lists can still grow past them.
mission_manager::mission_manager() {
  platform::call_log_record("engine", "mission_manager::mission_manager");
  eligible_list.reserve(20);
  start_point_list.reserve(20);
  collected_headers.reserve(40);
  // The act the game starts in; a loaded save's act overwrites the option.
  act_index = option_starting_act.value;
  // current_act stops at 2 while act_index keeps the full number: an option of 3 gives act_index 3
  // and current_act 2. Only the upper side is clamped.
  current_act = act_index > 2 ? 2 : act_index;
}

// Takes back the two zoom-map callbacks if they were registered, so that no event can reach the
// manager after it is gone, then frees the clone pool, which the manager owns.
mission_manager::~mission_manager() {
  platform::call_log_record("engine", "mission_manager::~mission_manager");
  // The id still holds the invalid value when state_starting never got as far as registering, and
  // then there is nothing to remove.
  if (poi_selected_callback != invalid_callback)
    remove_event_callbacks(poi_selected_callback, string_hash("ZOOM_MAP_POI_SELECTED").value, 0);
  if (poi_unselected_callback != invalid_callback)
    remove_event_callbacks(poi_unselected_callback, string_hash("ZOOM_MAP_POI_UNSELECTED").value, 0);
  poi_selected_callback = poi_unselected_callback = invalid_callback;
  delete marker_clone_pool;
  marker_clone_pool = nullptr;
}

void mission_manager::place_hero() {
  stub_call("mission_manager::place_hero");
  request_hero_start_restart();
}

// ---- the frame ----

void mission_manager::update(float dt) {
  frame_trace("mission_manager::update", dt);
  // The act and time-of-day machines poll packs and the sound-bank loader:
  // they step whatever the game is doing.
  act_step_frame();
  // Stepped outside the play test below on purpose: state_launch_prepare waits for act_step to
  // return to 0, and that progress must not depend on the mission states.
  time_of_day_step_frame();

  // While the game is paused, out of play or without its clock variable, neither the timers nor
  // the state machine moves, so a waiting state simply resumes later.
  if (!game_paused() && clock_var != nullptr && mission_game().in_play()) {
    bool whole_second = false;
    // The remainder is carried over. With 0.9 stored and a dt of 2.5 the sum is 3.4: this frame
    // counts one second and leaves 2.4, and the following frames count the others one at a time.
    real_fraction += dt;
    // One real second per frame at most: a long frame is not made up in one go.
    if (real_fraction >= 1.0f) {
      ++real_seconds;
      // The script variable is a float copy of the integer counter. The counter stays the master,
      // so the copy gathers no rounding error.
      if (real_timer_var != nullptr) *real_timer_var = static_cast<float>(real_seconds);
      real_fraction -= 1.0f;
      whole_second = true;
    }
    clock_step(frame_timer.elapsed_seconds());
    if (whole_second) {
      battle_check();
      last_mission_area_check();
      run_side_scripts();
    }
    // The state is read once here, so a handler that changes it hands over on the next frame and
    // two handlers never run in the same one.
    switch (state) {
      case ms_starting: state_starting(dt); break;
      case ms_between_missions: state_between_missions(dt); break;
      case ms_launch_prepare: state_launch_prepare(); break;
      case ms_launch_load: state_launch_load(); break;
      case ms_in_mission: state_in_mission(); break;
      case ms_after_mission_capture: state_after_mission_capture(); break;
      case ms_after_mission_leave_area: state_after_mission_leave_area(); break;
      case ms_teardown: state_teardown(); break;
      case ms_unload_wait: state_unload_wait(); break;
      case ms_restart_teleport: state_restart_teleport(); break;
      case ms_restart_settle: state_restart_settle(); break;
      case ms_failure_dialog_open: state_failure_dialog_open(); break;
      case ms_failure_dialog_wait: state_failure_dialog_wait(); break;
      // Spends one frame before the report. From the success bit on, the frames go pause, report,
      // then back to in-mission, where a pending end bit can start the teardown.
      case ms_success_pause: state = ms_success_report; break;
      case ms_success_report:
        // A success the finished screen already reported is not told twice.
        if (finished_screen_shown == 0 && g_quest_manager != nullptr)
          g_quest_manager->on_mission_succeeded(running.name.c_str());
        // Returning to the in-mission state lets state_in_mission look at mf_mission_ended next,
        // which it tests after the success bit.
        flags &= ~mf_ending;
        state = ms_in_mission;
        break;
      default: break;
    }
  }
  // Restarted every frame, so paused and non-play time never reaches the clock.
  frame_timer.restart();
}

// ---- the whole-second tasks ----

void mission_manager::battle_check() {
  // Without a hero the check leaves in_battle as it was and raises no event.
  entity* hero = game_hero_entity();
  if (hero == nullptr) return;
  vector3d hero_position;
  hero->get_abs_position(hero_position);
  bool battle = false;
  combat_target_inode* target = ai_combat_target_of(ai_core_of(hero));
  engagement_list* engaged = target != nullptr ? target->get_engagement() : nullptr;
  if (engaged != nullptr) {
    // Held for the whole walk, because the slots between the two pointers must not change while
    // they are read.
    recursive_lock_guard hold(&engaged->lock);
    // Ends at the first engaged actor within reach, since one is enough. Empty slots and slots
    // without an actor are passed over.
    for (combat_target_inode** it = engaged->slots; it != engaged->end && !battle; ++it) {
      actor* a = *it != nullptr ? (*it)->get_actor() : nullptr;
      if (a == nullptr) continue;
      vector3d p;
      a->get_abs_position(p);
      battle = vector3d_length_squared(vector3d_sub(p, hero_position)) <= battle_distance_sq;
    }
  }
  // Events are raised on a change only: entering needs in_battle 0 and a near target, leaving
  // needs 1 and none. A battle that goes on raises nothing further.
  if (in_battle == 0 && battle) {
    in_battle = 1;
    hero->raise_event(string_hash("BATTLE_MODE_ENTERED").value);
  } else if (in_battle == 1 && !battle) {
    in_battle = 0;
    hero->raise_event(string_hash("BATTLE_MODE_EXITED").value);
  }
}

void mission_manager::last_mission_area_check() {
  // Both bits are set together by record_end_position and dropped separately here, each when its
  // own condition ends, so the work stops once both are gone.
  if ((flags & (mf_in_end_region | mf_near_end_position)) == 0) return;
  entity* hero = game_hero_entity();
  if (hero == nullptr) return;
  if ((flags & mf_in_end_region) != 0) {
    // The end region counts as loaded while one of the side scripts still belongs to it. A null
    // end_region matches nothing, so its bit is dropped at the first check.
    bool loaded = false;
    for (int32_t i = 0; i < side_script_count && i < max_side_scripts && end_region != nullptr; ++i)
      loaded = loaded || side_scripts[i].district == end_region;
    if (!loaded) {
      flags &= ~mf_in_end_region;
      end_region = nullptr;
    }
  }
  if ((flags & mf_near_end_position) != 0) {
    vector3d p;
    hero->get_abs_position(p);
    // Strictly greater, so a hero exactly 300 units away still counts as near.
    if (vector3d_length_squared(vector3d_sub(p, end_position)) > near_end_distance_sq) {
      flags &= ~mf_near_end_position;
      end_position = vector3d(0.0f, 0.0f, 0.0f);
    }
  }
}

// ---- the state handlers ----

namespace {

entity* the_hero() { return game_hero_entity(); }

// Reads the third row of the hero's world matrix, the same row orient_hero writes the facing into.
// Without a hero or matrix it answers +z, so callers get a unit direction and need no test.
vector3d hero_forward(entity* hero) {
  if (hero == nullptr || hero->world_po == nullptr) return vector3d(0.0f, 0.0f, 1.0f);
  return vector3d(hero->world_po->m[2][0], hero->world_po->m[2][1], hero->world_po->m[2][2]);
}

// The hero turned to face the direction with world up, where he stands.
void orient_hero(entity* hero, const vector3d& facing) {
  if (hero == nullptr) return;
  // A zero direction stays unusable after normalising, so the hero keeps the heading he has.
  vector3d z = vector3d_unit(facing);
  if (z.length_squared() == 0.0f) return;
  const vector3d up(0.0f, 1.0f, 0.0f);
  // Cross products of up, z and x give a right-handed frame. Facing (0,0,1) gives x = (1,0,0) and
  // y = (0,1,0), the identity. For a sloping direction y tilts with it and x stays level.
  vector3d x = vector3d_unit(vector3d_cross(up, z));
  if (x.length_squared() == 0.0f) return;  // straight up or down: no heading to take
  vector3d y = vector3d_cross(z, x);
  vector3d at;
  hero->get_abs_position(at);
  matrix4x4 po;
  po.set_identity();
  // The position goes into the fourth row. It was read from the hero just before, so setting the
  // whole matrix turns him without moving him.
  const vector3d rows[4] = {x, y, z, at};
  for (int r = 0; r < 4; ++r) {
    po.m[r][0] = rows[r].x;
    po.m[r][1] = rows[r].y;
    po.m[r][2] = rows[r].z;
  }
  hero->set_abs_po(po);
}

// The camera behind the hero: 2 up, 2 back along his forward axis.
void place_camera_behind_hero(entity* hero, bool snap) {
  if (hero == nullptr) return;
  vector3d at;
  hero->get_abs_position(at);
  // With the hero at (10,0,10) facing (0,0,1) the camera goes to (10,2,8). The hero's own position
  // is passed along as the second point.
  vector3d camera = vector3d_add_scaled(vector3d_add(at, vector3d(0.0f, 2.0f, 0.0f)), hero_forward(hero), -2.0f);
  mission_game().place_camera(camera, at, snap);
}

// Called on every waiting frame of the launch and unload states, so it must stay harmless when
// repeated.
void reset_population_for_mission() {
  if (g_spawn_table_manager != nullptr) g_spawn_table_manager->reset();
  // As zombie_suspend(0) does: a mission starts and ends with the crowd free
  // to place its impostors again.
  if (g_zombie_manager != nullptr) g_zombie_manager->suspended = 0;
}

// The forced availabilities, all-forbidden and summons enabled of the
// mission before go.
void reset_summon_overrides() {
  if (g_summon_manager != nullptr) g_summon_manager->reset_mission_overrides();
}

// The ally summon ended; true while its pack is still resident.
bool summon_pack_still_resident() {
  // Ending the summon does not wait for its pack. Callers return while this is true and ask again
  // on the next frame.
  if (g_summon_manager != nullptr && g_summon_manager->is_summon_running()) g_summon_manager->end_summon();
  return g_region_pack_manager != nullptr && g_region_pack_manager->is_summon_pack_loaded();
}

void stop_cut_scene_player() {
  if (g_cut_scene_player == nullptr) return;
  // The flag is cleared and published before the player is stopped, so readers of the published
  // value already see false during the stop.
  g_cut_scene_player->playing = false;
  g_cut_scene_player->publish_playing();
  g_cut_scene_player->stop(nullptr);
}

void reselect_spawn_tables() {
  if (g_region_spawn_manager == nullptr) return;
  // The neighborhood is refreshed first, because the table selection that follows is made for it.
  g_region_spawn_manager->refresh_neighborhood();
  if (g_spawn_table_manager != nullptr) g_spawn_table_manager->selection.update_for_neighborhood();
}

// True only for an unlabelled run whose header derives from the mission header class and has
// mh_keep_black_screen set. Anything else lets state_unload_wait lift the black screen.
bool header_keeps_black_screen(const mission_run_record& run) {
  if (!run.label.empty() || run.header == nullptr) return false;
  const uint32_t base = string_hash("mission_header_instance_base").value;
  bool is_header = false;
  // Climbs from the header's own class through its parents, so a script class derived from the
  // header base is accepted too. The layout is read only after this match.
  for (const script_object* o = run.header->object; o != nullptr && !is_header; o = o->parent_object())
    is_header = o->name_hash == base;
  if (!is_header) return false;
  // Offset 60 must stay equal to the offset of flags in mission_header_data. The member call is
  // asked for 4 bytes there, and a null answer counts as the bit being clear.
  const uint8_t* word = run.header->member(60, 4);
  if (word == nullptr) return false;
  uint32_t header_flags;
  std::memcpy(&header_flags, word, 4);
  return (header_flags & (1u << 24)) != 0;
}

// The restart path's placing: the hero to the position, facing the way
// given, the camera behind him.
void place_hero_at(const vector3d& position, const vector3d& facing, bool snap) {
  // The teleport must come first: orient_hero and the camera placing both start from the position
  // the hero has by then.
  hero_world().teleport_hero(position, false, true);
  entity* hero = the_hero();
  orient_hero(hero, facing);
  place_camera_behind_hero(hero, snap);
}

}  // namespace

void mission_manager::state_starting(float dt) {
  // The frame that uses up the delay still returns, so the move to the between-missions state
  // comes one frame later.
  if (startup_delay > 0.0f) {
    startup_delay -= dt;
    return;
  }
  // Makes the first between-missions frame select the spawn tables and region packs, as it does
  // after each unload.
  flags |= mf_entered_between_missions;
  startup_delay = 1.0f;
  state = ms_between_missions;
  refresh_eligibility_fully();
  register_map_callbacks();
}

void mission_manager::state_between_missions(float dt) {
  refresh_timer += dt;
  reminder_countdown = std::max(0.0f, reminder_countdown - dt);
  finished_screen_shown = 0;
  // One-time work on entry. The bit is cleared at once, so the frames that follow skip it.
  if ((flags & mf_entered_between_missions) != 0) {
    flags &= ~mf_entered_between_missions;
    if (g_region_spawn_manager != nullptr) {
      if (g_spawn_table_manager != nullptr) g_spawn_table_manager->selection.update_for_neighborhood();
      if (g_region_pack_manager != nullptr) g_region_pack_manager->update_pack_selection();
    }
  }
  // Handled before refreshes and launches, so a restart wins over a launch that is pending at the
  // same time. That launch keeps its bit and is looked at again once the hero has settled.
  if ((flags & mf_restart_pending) != 0) {
    mission_ui().black_screen_on(0.0f, 0, 45.0f);
    flags &= ~mf_restart_pending;
    refresh_timer = 0.0f;
    state = ms_restart_teleport;
    return;
  }
  // Below one second the whole part is 0, a multiple of 30: the refresh
  // runs every frame until a second has gone by without one.
  const uint32_t whole = static_cast<uint32_t>(refresh_timer);
  // Nothing is refreshed while a launch is pending, which leaves the offered lists alone until the
  // mission has been taken.
  if ((whole % 30 == 0 || (flags & mf_eligibility_continue) != 0) && !is_launch_pending()) {
    refresh_eligibility();
    refresh_timer = 0.0f;
  }
  set_glass_house_level(1.0f);
  if (!is_launch_pending() && request_queue.empty() && final_mission_done == 0) {
    // Unsigned differences: a load that brings a smaller real_seconds makes
    // them huge, and the reminders fire at once.
    struct reminder {
      const char* event;
      uint32_t* time;
      uint32_t interval;
    };
    const reminder reminders[3] = {
        {"LAST_MISSION_LONG_TIME_AGO", &last_mission_time, last_mission_interval},
        {"LAST_SUCCESSFUL_MISSION_LONG_TIME_AGO", &last_success_time, last_success_interval},
        {"LAST_SELECTED_ZOOM_MAP_DESTINATION_LONG_TIME_AGO", &last_destination_time, last_destination_interval},
    };
    for (const reminder& r : reminders) {
      // Strictly more than the interval: with 700 seconds now, 100 stored and an interval of 500,
      // the difference of 600 fires. Storing the present time starts the wait anew, and several
      // reminders may fire in one frame.
      if (real_seconds - *r.time > r.interval) {
        raise_event(string_hash(r.event).value, 0);
        *r.time = real_seconds;
        reminder_countdown = 10.0f;
      }
    }
  }
  if (!is_launch_pending()) {
    // For the ten seconds after a reminder the start points are not checked, so walking into one
    // starts nothing. A queued request is not held up by this.
    if (reminder_countdown > 0.0f && request_queue.empty()) {
      update_map_marker();
      return;
    }
    if (!request_queue.empty()) {
      script_instance* header = request_queue.front();
      // Taken off the queue before it is started, so a header that does not lead to a launch is
      // not tried again on every frame.
      request_queue.pop_front();
      start_from_queue(header);
    } else {
      update_map_marker();
      check_start_points();
    }
  }
  // Asked again after the queue and the start points, so a launch raised by either is taken over
  // in the same frame. From here on the handlers read running, not pending.
  if (is_launch_pending()) {
    running = pending;
    wait_frames = 0;
    state = ms_launch_prepare;
  } else if (final_mission_done != 0) {
    if (game_paused()) mission_game().unpause();
    mission_game().open_final_screen();
    final_mission_done = 0;
  }
}

// Runs each frame until its waits are over, in order: the summon's pack, the region packs, a
// running act change, then the mission's own act. Only then is the launch booked, once, because
// the state changes right after it.
void mission_manager::state_launch_prepare() {
  update_map_marker();
  ++wait_frames;
  if (summon_pack_still_resident()) return;
  if (g_region_pack_manager != nullptr) {
    // Suspended before the test, so no new region pack work should begin while the work in hand
    // drains.
    g_region_pack_manager->set_suspended(true);
    if (!g_region_pack_manager->is_settled() || g_region_pack_manager->has_pending_work()) return;
  }
  reset_population_for_mission();
  reset_summon_overrides();
  if (act_step != 0) return;
  // A negative act means none was found for the mission, and the launch goes on in the present
  // act. Otherwise a differing act starts a change and this state is kept, so the act_step test
  // above waits for it.
  const int32_t act = find_mission_act(running.name.c_str());
  if (act >= 0 && act != act_index) {
    set_current_act(act, false);
    return;
  }
  launch_bookkeeping();
  wait_frames = 0;
  state = ms_launch_load;
}

void mission_manager::state_launch_load() {
  update_map_marker();
  ++wait_frames;
  if (g_mission_memory_manager != nullptr && g_mission_memory_manager->is_loading()) return;
  mission_game().hero_drop_held();
  if (g_region_pack_manager != nullptr) {
    g_region_pack_manager->set_suspended(true);
    // Checked again although the preparation already waited, since work may have come up in the
    // frames between.
    if (g_region_pack_manager->has_pending_work()) return;
  }
  reset_population_for_mission();
  reset_summon_overrides();
  // A false answer keeps the state, so the load is tried again on the next frame and everything
  // above it is repeated.
  if (!launch_load_executable()) return;
  wait_frames = 0;
  if (is_launch_pending()) {
    flags &= ~mf_launch_pending;
    state = ms_in_mission;
  }
  entity* hero = the_hero();
  // Without a hero the checkpoint is saved at the origin, facing +z through hero_forward's
  // fallback.
  vector3d at(0.0f, 0.0f, 0.0f);
  if (hero != nullptr) hero->get_abs_position(at);
  save_checkpoint(at, hero_forward(hero), static_cast<float>(checkpoint_number));
}

// Handles one bit per frame and clears only that one, so bits set together are dealt with over
// several frames.
void mission_manager::state_in_mission() {
  // The dialog first, then the success, then the end: a success is reported
  // (13, 14) before the tear-down.
  if ((flags & mf_show_failure_dialog) != 0) {
    flags &= ~mf_show_failure_dialog;
    state = ms_failure_dialog_open;
  } else if ((flags & mf_succeeded) != 0) {
    flags &= ~mf_succeeded;
    state = ms_success_pause;
  } else if ((flags & mf_mission_ended) != 0) {
    flags &= ~mf_mission_ended;
    // The wait for the hero to leave the area is skipped when another launch is pending, as the
    // next mission should not depend on his walking away.
    state = (!is_launch_pending() && (flags & mf_wait_leave_area) != 0) ? ms_after_mission_capture : ms_teardown;
    raise_event(string_hash("MISSION_TERMINATED").value, 0);
  }
}

// Where the hero stands as a mission ends; without a hero the zero vector
// and no region (and neither area bit).
void mission_manager::record_end_position() {
  entity* hero = the_hero();
  if (hero == nullptr) {
    end_position = vector3d(0.0f, 0.0f, 0.0f);
    end_region = nullptr;
    return;
  }
  hero->get_abs_position(end_position);
  end_region = hero->get_primary_region();
  // Squared distances again: 350 units when he stands above 25, otherwise 200. A height of exactly
  // 25 takes the smaller one.
  leave_radius_sq = end_position.y > 25.0f ? 122500.0f : 40000.0f;
  flags |= mf_in_end_region | mf_near_end_position;
}

void mission_manager::state_after_mission_capture() {
  // Put back here as well as in the teardown, because the stay in the leave-area state can be long
  // and the clock should not keep the mission's rate meanwhile.
  clock_rate = saved_clock_rate;
  set_glass_house_level(1.0f);
  if ((flags & (mf_restart_pending | mf_launch_pending)) != 0) {
    state = ms_teardown;
    return;
  }
  stop_cut_scene_player();
  restore_city_music();
  record_end_position();
  state = the_hero() != nullptr ? ms_after_mission_leave_area : ms_teardown;
}

void mission_manager::state_after_mission_leave_area() {
  sound_set_fixed_mic_zoom(0.0f);
  // A launch, a restart or a queued request ends the wait wherever the hero stands, so none of
  // them is held up by it.
  if ((flags & (mf_restart_pending | mf_launch_pending)) != 0 || !request_queue.empty()) {
    state = ms_teardown;
    return;
  }
  entity* hero = the_hero();
  if (hero == nullptr) {
    state = ms_teardown;
  } else {
    vector3d p;
    hero->get_abs_position(p);
    if (vector3d_length_squared(vector3d_sub(p, end_position)) > leave_radius_sq) state = ms_teardown;
  }
  update_map_marker();
}

// Undoes in a single frame what the mission changed, then leaves the packs to state_unload_wait.
// Saved values are put back and counted holds are released as often as they were taken.
void mission_manager::state_teardown() {
  mission_game().reset_world_effects();
  stop_cut_scene_player();
  if (running.executable != nullptr) running.executable->suspend_count = 0;
  // Dropped before the unload below, so the record keeps no pointer to an executable that is going
  // away. The name stays, as the unload and the pack request both need it.
  running.executable = nullptr;
  // With another launch pending the city music is left alone, so it does not start up between two
  // missions.
  if (!is_launch_pending()) restore_city_music();
  // In the mission pack's resource context: the executable is the pack's.
  if (g_script_manager != nullptr && !running.name.empty()) {
    const resource_key key(string_hash(running.name.c_str()).value, script_executable_type);
    if (g_script_manager->is_loaded(key)) {
      // The script manager's lock comes before the resource locks.
      recursive_lock_guard manager_guard(&g_script_manager->lock);
      resource_context_scope scope(find_named_pack(running.name.c_str()));
      g_script_manager->unload_executable(key, true);
    }
  }
  // The mission's pack goes back to the memory service with it: the unload
  // wait that follows waits for partition 3 to be empty.
  if (g_mission_memory_manager != nullptr && !running.name.empty())
    g_mission_memory_manager->request_unload(running.name.c_str(), mission_memory_manager::any_tag);
  refresh_eligibility();
  mission_game().clear_animated_camera_inhibit();
  mission_ui().remove_all_face_buttons();
  toa_cutscene::instance()->reset();
  set_glass_house_level(1.0f);
  peds_set_enabled((flags & mf_peds_were_enabled) != 0);
  flags &= ~mf_peds_were_enabled;
  // Traffic that was off before the mission is cleared before the switch goes back to off. If it
  // was on, the cars stay.
  if ((flags & mf_traffic_was_enabled) == 0) traffic_clear(false);
  g_traffic.enabled = (flags & mf_traffic_was_enabled) != 0 ? 1 : 0;
  flags &= ~mf_traffic_was_enabled;
  // The stored density the launch saved goes back as it was.
  g_traffic.density = saved_traffic_density;
  traffic_set_clear_mode(0);  // no offscreen density enforcement
  clock_rate = saved_clock_rate;
  mission_game().release_forced_regions();
  mission_game().undo_hero_holds(hero_freeze_count, hero_suspend_count, hero_invulnerable_count);
  // One pop for each disable the mission left on the hero, so disables taken by others stay in
  // force.
  if (entity* hero = the_hero())
    if (ai_core* core = ai_core_of(hero))
      for (int32_t i = 0; i < hero_ai_disable_count; ++i) core->pop_ai_disable();
  // Zeroed only after the undoing above has used them. Left standing, they would release the same
  // holds again at the next teardown.
  hero_freeze_count = hero_suspend_count = hero_ai_disable_count = hero_invulnerable_count = 0;
  if (!is_launch_pending()) {
    flags &= ~mf_launched_from_queue;
    record_end_position();
  }
  flags &= ~mf_wait_leave_area;
  wait_frames = 0;
  state = ms_unload_wait;
}

void mission_manager::state_unload_wait() {
  update_map_marker();
  ++wait_frames;
  // Set on every waiting frame, which is harmless: the between-missions state consumes it once.
  flags |= mf_entered_between_missions;
  clear_debris_zones();
  if (g_region_spawn_manager != nullptr) {
    g_region_spawn_manager->populating_mission = 0;
    reset_population_for_mission();
  }
  if (summon_pack_still_resident()) return;
  reset_summon_overrides();
  if (g_mission_memory_manager != nullptr && g_mission_memory_manager->is_loading()) return;
  mission_ui().close_conversation_menu();
  // This is the wait for the unload requested in the teardown. The spawn tables and region packs
  // come back only after the mission's packs are gone.
  if (g_mission_memory_manager != nullptr && g_mission_memory_manager->holds_mission_packs()) return;
  if (g_region_spawn_manager != nullptr) {
    if (g_region_pack_manager != nullptr) {
      g_region_pack_manager->set_suspended(false);
      // The later call decides: with a launch pending the region packs end up suspended again,
      // which is what state_launch_prepare wants anyway.
      if (is_launch_pending()) g_region_pack_manager->set_suspended(true);
    }
    reselect_spawn_tables();
  }
  if (g_summon_manager != nullptr) g_summon_manager->update_progression();
  if (g_mission_memory_manager != nullptr) g_mission_memory_manager->clear_current_name();
  // The screen stays black across a following launch or restart, when the header asks for it, and
  // while a storage request is pending, so the world does not flash up in between.
  if ((flags & (mf_launch_pending | mf_restart_pending)) == 0 && !header_keeps_black_screen(running) &&
      !mission_game().storage_request_pending())
    mission_ui().black_screen_off(0.0f);
  wait_frames = 0;
  state = ms_between_missions;
}

void mission_manager::state_restart_teleport() {
  mission_game().district_streaming_step();
  // A first placing without the camera snap. It brings the hero to the place so that the streaming
  // around him can settle before he is placed for good.
  place_hero_at(restart_position, restart_facing, false);
  restart_settle_frames = 0;
  state = ms_restart_settle;
}

void mission_manager::state_restart_settle() {
  entity* hero = the_hero();
  const bool settled = hero != nullptr && !mission_game().hero_busy() && hero->get_primary_region() != nullptr &&
                       streamer_is_at_equilibrium();
  // Counts settled frames in a row: after 29 of them a single unsettled frame sets the count back
  // to 0 and the full 30 are needed again.
  restart_settle_frames = settled ? restart_settle_frames + 1 : 0;
  if (restart_settle_frames < restart_settle_needed) return;
  // Placed a second time, since he may have moved or turned while the world streamed in. This time
  // the camera snaps.
  place_hero_at(restart_position, restart_facing, true);
  state = ms_between_missions;
  reselect_spawn_tables();
}

void mission_manager::state_failure_dialog_open() {
  play_failure_stinger();
  mission_ui().black_screen_off(0.0f);
  float hit_points = 1.0f;
  // Dead means that the hit points could be read and are exactly 0. If they cannot be read, the
  // general failure title and text are used.
  const bool dead = mission_game().hero_hit_points(&hit_points) && hit_points == 0.0f;
  const char* body = "";
  if (!dead) {
    mission_progression_registry* registry = mission_progression_registry::instance();
    if (registry != nullptr) body = registry->failure_string.c_str();
  }
  const uint32_t title = dead ? text_failed_dead : text_failed;
  // A mission that cannot be quit gets a single choice: the first option's text is 0 and retry
  // takes the other place. The wait state therefore looks at the chosen option only when quitting
  // is allowed.
  if (is_quitable != 0)
    mission_ui().open_failure_dialog(title, body, text_retry, text_quit, true);
  else
    mission_ui().open_failure_dialog(title, body, 0, text_retry, false);
  state = ms_failure_dialog_wait;
}

void mission_manager::state_failure_dialog_wait() {
  if (mission_ui().is_dialog_open()) return;
  // Any answer other than 1 quits, so a dialog closed without choosing retry counts as quitting
  // too.
  if (is_quitable != 0 && mission_ui().chosen_dialog_option() != 1)
    quit_mission();
  else
    retry_mission();
  flags &= ~mf_ending;
  state = ms_in_mission;
}

void mission_manager::restart_mission(int flag) { (void)flag; }

// Like the getters after it, this answers only in ms_in_mission. During the failure dialog or the
// success report it already gives the same value as with no mission running.
int32_t mission_manager::get_running_script_index() const { return state == ms_in_mission ? running.script_index : 0; }

const char* mission_manager::get_running_mission_name() const {
  return state == ms_in_mission ? running.name.c_str() : nullptr;
}

script_executable* mission_manager::get_running_executable() const {
  return state == ms_in_mission ? running.executable : nullptr;
}

int32_t mission_manager::get_mission_script_retry_count() const {
  return state == ms_in_mission ? running.retry_count : 0;
}

int32_t mission_manager::get_total_times_script_has_been_successfully_completed() const {
  // Here -1 says that no mission is in play, as 0 is a real answer for a script that has not been
  // completed yet.
  if (state != ms_in_mission) return -1;
  return static_cast<int32_t>(mission_count_at(running.script_index));
}

vector3d mission_manager::get_current_key_position() const {
  return state == ms_in_mission ? running.key_position : vector3d{0.0f, 0.0f, 0.0f};
}

// Truncated: the quest conditions and the save record compare whole points.
float mission_manager::get_meter_one_value() const {
  if (g_meter_manager == nullptr) return 0.0f;
  // A meter of 12.9 is reported as 12. The cast drops the fraction towards zero and does not
  // round.
  return static_cast<float>(static_cast<int32_t>(g_meter_manager->get_meter_value(1)));
}

float mission_manager::mission_count_at(int32_t index) const {
  // The sign is tested before the cast to unsigned, and the count bounds the other end. An index
  // outside the array reads as 0, the same as a mission never done.
  if (missions_var == nullptr || index < 0 || static_cast<uint32_t>(index) >= missions_count) return 0.0f;
  return missions_var[index];
}

void mission_manager::set_mission_count_at(int32_t index, float value) {
  // Writes outside the array are dropped silently, so the caller gets no sign that the count was
  // not kept.
  if (missions_var == nullptr || index < 0 || static_cast<uint32_t>(index) >= missions_count) return;
  missions_var[index] = value;
}

float mission_manager::upgrade_value_at(int32_t index) const {
  // Same bounds as for the missions. A missing array or a bad index reads as 0.
  if (upgrades_var == nullptr || index < 0 || static_cast<uint32_t>(index) >= upgrades_count) return 0.0f;
  return upgrades_var[index];
}

