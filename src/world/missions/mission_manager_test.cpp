// The mission manager's frame: the gate (pause, play state, bound game
// variables), the real-world timer, the whole-second battle and
// last-mission-area checks, and the state machine's handlers with their
// transitions. The operations the handlers call in the other files of the
// manager are driven here by setting the fields and flags they would set.

#include "world/missions/mission_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/game_sound.h"
#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "common/game_clock.h"
#include "core/options/program_options.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/services/game_state.h"
#include "hero/interface/hero_frame.h"
#include "script/executable/script_executable_format.h"
#include "script/vm/instances/script_instance.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_data_file.h"
#include "hero/progression/meter_manager.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/objectives/mission_progression_data.h"
#include "world/objects/city_shape/glass_house.h"
#include "world/peds/crowd/ped_manager.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/zombies/zombie_manager.h"

namespace {

using ai_actor_list_test::fake_actor;
using ai_actor_list_test::fake_actor_list;

// Events are registered, raised and counted by the hash of their name, so the helpers below pass
// names through here and both sides meet on the same key.
uint32_t event_of(const char* name) { return string_hash(name).value; }

// What the fakes of the ui, the game and the hero saw, and what they answer.
struct recorder {
  // Kept in call order. Several tests compare the whole vector, so a new note in a fake they reach
  // changes their expected lists, and tests that loop over cases clear it at the start of each
  // one.
  std::vector<std::string> log;
  // True by default because the manager's frame does nothing outside play. A test that wants the
  // gate closed sets it to false.
  bool in_play = true;
  bool dialog_open = false;
  int32_t chosen = 1;
  // Reaches the manager only as hit points: the fake answers 0 when this is set and 50 otherwise.
  bool hero_dead = false;
  bool hero_busy = false;
  // The failure dialog's arguments.
  uint32_t title = 0, option1 = 0, option2 = 0;
  bool option1_visible = false;
  std::string body;
  // The last camera placement and teleport.
  vector3d camera{0, 0, 0}, camera_target{0, 0, 0};
  bool camera_snap = false;
  vector3d teleported_to{0, 0, 0};
  // The arguments of the last undo_hero_holds call, in its order: freezes, suspends,
  // invulnerables. AI disables are not among them, so the tear-down test reads those from the
  // hero's core.
  int32_t holds[3] = {};
};
// The service tables hold plain function pointers, so the fakes are lambdas without captures and
// can reach the running test only through this global. It is set in SetUp and cleared at the end
// of TearDown; a fake that uses it outside that span would dereference null.
recorder* g_rec = nullptr;

void note(const std::string& s) { g_rec->log.push_back(s); }

// Starts from a copy of the table in force and replaces only the entries the tests watch, so the
// rest keep answering as before. Building the table calls none of the fakes, which is why it can
// run as a member initialiser before SetUp sets g_rec.
mission_ui_services fake_ui() {
  mission_ui_services s = mission_ui();
  s.black_screen_on = [](float fade, int32_t third, float last) {
    // std::to_string prints a float with six decimals, so a call with 0, 0 and 45 is logged as
    // "black_on 0.000000 0 45.000000", the text the restart test expects.
    note("black_on " + std::to_string(fade) + " " + std::to_string(third) + " " + std::to_string(last));
  };
  s.black_screen_off = [](float) { note("black_off"); };
  s.open_failure_dialog = [](uint32_t title, const char* body, uint32_t o1, uint32_t o2, bool visible) {
    note("failure_dialog");
    g_rec->title = title;
    // A std::string must not be built from a null pointer. The marker text also keeps a null body
    // apart from the empty one that the dead-hero case expects.
    g_rec->body = body != nullptr ? body : "(null)";
    g_rec->option1 = o1;
    g_rec->option2 = o2;
    g_rec->option1_visible = visible;
  };
  s.is_dialog_open = [] { return g_rec->dialog_open; };
  s.chosen_dialog_option = [] { return g_rec->chosen; };
  s.remove_all_face_buttons = [] { note("face_buttons_removed"); };
  s.close_conversation_menu = [] { note("conversation_closed"); };
  return s;
}

mission_game_services fake_game() {
  mission_game_services s = mission_game();
  s.open_final_screen = [] { note("final_screen"); };
  s.in_play = [] { return g_rec->in_play; };
  s.unpause = [] {
    note("unpause");
    // The flag is cleared as well as logged because the manager's gate depends on the game state's
    // pause; a fake that only took a note would leave the game paused.
    g_game_state.paused = false;
  };
  s.hero_hit_points = [](float* out) {
    *out = g_rec->hero_dead ? 0.0f : 50.0f;
    // Answers true even when a test has made no hero, so the failure dialog test can choose
    // between dead and alive without an actor.
    return true;
  };
  s.hero_busy = [] { return g_rec->hero_busy; };
  // Only the last placement is kept, but each call leaves its own note. The two different notes
  // let the restart test tell the first placement from the snapping one at the end.
  s.place_camera = [](const vector3d& at, const vector3d& target, bool snap) {
    g_rec->camera = at;
    g_rec->camera_target = target;
    g_rec->camera_snap = snap;
    note(snap ? "camera_snap" : "camera");
    return true;
  };
  // Leaves no note in the log; the values are checked through holds instead.
  s.undo_hero_holds = [](int32_t freezes, int32_t suspends, int32_t invulnerables) {
    g_rec->holds[0] = freezes, g_rec->holds[1] = suspends, g_rec->holds[2] = invulnerables;
  };
  return s;
}

// The fake really moves the hero, so whatever reads his position on later frames sees the
// destination, as it would after a real teleport. The two bool arguments are ignored.
hero_world_services fake_teleport() {
  hero_world_services s = hero_world();
  s.teleport_hero = [](const vector3d& at, bool, bool) {
    g_rec->teleported_to = at;
    if (g_game_state.hero != nullptr) g_game_state.hero->set_abs_position(at);
    note("teleport");
  };
  return s;
}

// A stand-in region: only its address is compared.
struct fake_region_storage {
  // Raw storage in which no region is ever constructed. The pointer from get() may be stored and
  // compared, but reading a region's fields through it would read meaningless bytes.
  alignas(8) unsigned char bytes[64];
  region* get() { return reinterpret_cast<region*>(bytes); }
};

// Gives each test a fresh manager on top of a real handle table, event registry and actor AI
// services, with the ui, the game and the teleport faked. The installs are members, so they are in
// place before SetUp runs and stay until TearDown has finished, which lets the manager's
// destructor still call them.
class MissionFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    install_actor_ai_services();
    g_rec = &rec;
    mm = std::make_unique<mission_manager>();
    // Bound game variables: the gate's third condition.
    mm->clock_var = &clock_value;
    // The manager writes its whole seconds through this pointer, so a test can read them back from
    // real_timer_value.
    mm->real_timer_var = &real_timer_value;
    // Traffic and pedestrian switches are globals that outlive the test. The tear-down test flips
    // them, so they are saved here and put back in TearDown.
    saved_traffic = g_traffic;
    saved_peds = g_peds_enabled;
  }
  void TearDown() override {
    // A test may have pointed the hero's region list at the raw storage above. The list is emptied
    // first, so nothing that runs while the actor is destroyed takes those bytes for a region.
    if (hero_actor != nullptr) hero_actor->region_count = 0;
    // Cleared before the actors go, so neither the manager's destructor nor later code finds a
    // pointer to a freed hero.
    g_game_state.hero = nullptr;
    // The manager goes while the event registry is still up, because its destructor removes the
    // zoom map callbacks from it.
    mm.reset();
    actors.clear();
    g_traffic = saved_traffic;
    g_peds_enabled = saved_peds;
    remove_actor_ai_services();
    event_registry_shutdown();
    entity_handle_table_free();
    // Last, because the steps above may still call a fake that takes a note.
    g_rec = nullptr;
  }
  // The hero: an actor of the hero's team with a combat-target module.
  fake_actor* make_hero(const vector3d& at = vector3d(0, 0, 0)) {
    hero_actor = actors.add(at);
    hero_actor->core->alive = 1;
    hero_actor->core->team = 0;
    // Kept beside the core's own reference so that a test can add engagers to the hero directly;
    // the battle check depends on them.
    hero_module = static_cast<combat_target_inode*>(hero_actor->core->add_inode(new combat_target_inode()));
    g_game_state.hero = hero_actor;
    return hero_actor;
  }
  // Counts the event raised on the recipient (0: globally).
  uint32_t* count_event(const char* name, uint32_t recipient = 0) {
    // Each counter has its own allocation because the registry keeps its raw address. Counters
    // held by value in the vector would move when it grows, and earlier callbacks would then write
    // to freed memory.
    counters.push_back(std::make_unique<uint32_t>(0));
    // The address travels as the callback's 32-bit user value, so this helper relies on pointers
    // that fit in 32 bits.
    uint32_t* c = counters.back().get();
    if (recipient == 0)
      add_global_event_callback(event_of(name), event_count_callback, reinterpret_cast<uint32_t>(c), false);
    else
      add_event_callback(event_of(name), recipient, event_count_callback, reinterpret_cast<uint32_t>(c), false);
    return c;
  }
  // Calls the update n times with the same dt. The default of 0.1 makes ten frames about one
  // second on the manager's timers.
  void frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) mm->update(dt);
  }

  recorder rec;
  scoped_install<mission_ui_services> ui{mission_ui, fake_ui()};
  scoped_install<mission_game_services> game{mission_game, fake_game()};
  scoped_game_state game_state{g_game_state};  // the hero make_hero makes, the game's pause
  scoped_install<hero_world_services> teleport{hero_world, fake_teleport()};
  std::unique_ptr<mission_manager> mm;
  float clock_value = 0.0f;
  float real_timer_value = 0.0f;
  fake_actor_list actors;
  fake_actor* hero_actor = nullptr;
  combat_target_inode* hero_module = nullptr;
  // Owns what count_event hands out. As a member it outlives TearDown, so the addresses stay valid
  // until the registry has been shut down.
  std::vector<std::unique_ptr<uint32_t>> counters;
  fake_region_storage region_a{}, region_b{};
  traffic_values saved_traffic{};
  uint8_t saved_peds = 0;
};

// ---- creation ----

TEST_F(MissionFrame, TheStartingActComesFromTheDevelopmentOptionAndTheCurrentActStopsAtTwo) {
  // The option is global to the whole test program, so the value found here is put back at the end
  // for the tests that follow.
  const int32_t saved = option_starting_act.value;
  // The two fields part above 2: an option of 4 gives act_index 4 but current_act 2, while 0 and 2
  // pass into both unchanged.
  struct {
    int32_t option, act_index, current_act;
  } cases[] = {{2, 2, 2}, {0, 0, 0}, {4, 4, 2}};
  for (const auto& c : cases) {
    option_starting_act.value = c.option;
    // A new manager for each case, since the option is taken over when the manager is constructed;
    // the fixture's own manager was made before the option changed.
    mission_manager m;
    EXPECT_EQ(m.act_index, c.act_index) << c.option;
    EXPECT_EQ(m.current_act, c.current_act) << c.option;
    EXPECT_EQ(m.state, ms_starting);
    EXPECT_EQ(m.act_not_yet_set, 1);
  }
  option_starting_act.value = saved;
}

TEST_F(MissionFrame, DestructionRemovesTheZoomMapCallbacks) {
  uint32_t selected = 0, unselected = 0;
  // The callback ids are put into the manager's fields by hand, because those fields are what its
  // destructor uses to remove the callbacks.
  mm->poi_selected_callback = add_global_event_callback(event_of("ZOOM_MAP_POI_SELECTED"), event_count_callback,
                                                        reinterpret_cast<uint32_t>(&selected), false);
  mm->poi_unselected_callback = add_global_event_callback(
      event_of("ZOOM_MAP_POI_UNSELECTED"), event_count_callback, reinterpret_cast<uint32_t>(&unselected), false);
  raise_event(event_of("ZOOM_MAP_POI_SELECTED"), 0);
  // Proves that the callback was live before the manager goes. Without this, an unchanged count
  // afterwards could also mean that it had never been registered.
  ASSERT_EQ(selected, 1u);
  mm.reset();
  raise_event(event_of("ZOOM_MAP_POI_SELECTED"), 0);
  raise_event(event_of("ZOOM_MAP_POI_UNSELECTED"), 0);
  EXPECT_EQ(selected, 1u);
  EXPECT_EQ(unselected, 0u);
}

TEST_F(MissionFrame, MeterOneIsAnsweredInWholePoints) {
  EXPECT_EQ(mm->get_meter_one_value(), 0.0f) << "no meter manager";
  meter_manager manager;
  dvx_meter meter;
  meter.min_value = 0.0f;
  meter.max_value = 100.0f;
  meter.value = 37.8f;
  meter_data_file file{};
  // The meter is a local variable, so the list must not try to free it.
  file.meters.owns_elements = 0;
  file.meters.push_back(&meter);
  meter_manager* previous = g_meter_manager;
  g_meter_manager = &manager;
  manager.register_meters(&file);
  // The fraction is cut off, not rounded: 37.8 gives 37, where rounding would give 38.
  EXPECT_EQ(mm->get_meter_one_value(), 37.0f);
  // The manager forgets the meter while both are still alive, and the global goes back to its
  // former value before the local manager disappears.
  manager.clear_meters();
  g_meter_manager = previous;
}

// ---- the gate ----

TEST_F(MissionFrame, AClosedGateMovesNeitherTimerNorStateAndMakesNoTimeUpAfterwards) {
  // Each row breaks exactly one of the gate's three conditions and leaves the other two met, so
  // every condition is shown to close the gate alone.
  struct {
    const char* what;
    bool paused, in_play, bound;
  } cases[] = {
      {"paused", true, true, true},
      {"outside play", false, false, true},
      {"variables unbound", false, true, false},
  };
  // The manager's frame timer reads the platform clock, not dt. Driving the clock by hand makes
  // elapsed time exact, and the loop advances it by 500 ms for each frame of 0.5 s so that the two
  // agree.
  platform::game_clock_set_driven(true, 1000);
  for (const auto& c : cases) {
    mission_manager m;
    float clock = 0.0f, timer = 0.0f;
    // Only one of the two variables is left unbound in the third row; a single missing pointer is
    // enough to close the gate.
    m.clock_var = c.bound ? &clock : nullptr;
    m.real_timer_var = &timer;
    // Without a delay the first open frame leaves the starting state at once, so a state that has
    // not moved can only be due to the gate.
    m.startup_delay = 0.0f;
    g_game_state.paused = c.paused;
    rec.in_play = c.in_play;
    // Thirty frames of 0.5 s make 15 s behind a closed gate, far more than the timers would need
    // to show a leak.
    for (int i = 0; i < 30; ++i) {
      platform::game_clock_advance_ms(500.0);
      m.update(0.5f);
    }
    EXPECT_EQ(m.state, ms_starting) << c.what;
    EXPECT_EQ(m.real_seconds, 0u) << c.what;
    EXPECT_EQ(m.real_fraction, 0.0f) << c.what;
    EXPECT_EQ(timer, 0.0f) << c.what;
    // Restarted on every frame: the first open frame measures only its own time.
    EXPECT_EQ(m.frame_timer.elapsed_seconds(), 0.0f) << c.what;
    g_game_state.paused = false;
    rec.in_play = true;
    m.clock_var = &clock;
    m.update(0.5f);
    EXPECT_EQ(m.state, ms_between_missions) << c.what << ": the gate opened";
    // Only the open frame's 0.5 s is counted; the 15 s spent behind the gate are not made up.
    EXPECT_EQ(m.real_fraction, 0.5f) << c.what;
  }
  platform::game_clock_set_driven(false);
}

TEST_F(MissionFrame, TheRealTimerCountsAtMostOneSecondPerFrame) {
  mm->state = ms_in_mission;  // a state whose handler does nothing here
  // Each frame adds dt to the fraction and then moves at most one second out of it. A single dt of
  // 5 gives 1 s with 4 left over, and two empty frames after it give 2 s with 3 left and then 3 s
  // with 2 left. Three frames of 0.75 run 0.75, then 1.5 (1 s, 0.5 left), then 1.25 (2 s, 0.25
  // left).
  struct {
    std::vector<float> dts;
    uint32_t seconds;
    float fraction;
  } cases[] = {
      {{0.4f, 0.4f}, 0, 0.8f},
      {{0.5f, 0.5f}, 1, 0.0f},
      {{5.0f}, 1, 4.0f},
      {{5.0f, 0.0f, 0.0f}, 3, 2.0f},
      {{0.75f, 0.75f, 0.75f}, 2, 0.25f},
  };
  for (const auto& c : cases) {
    mm->real_seconds = 0;
    mm->real_fraction = 0.0f;
    // A value the timer can never produce. It shows that the variable is written only when a
    // second is completed: the first case ends at 0.8 s and leaves it at -1.
    real_timer_value = -1.0f;
    for (float dt : c.dts) mm->update(dt);
    EXPECT_EQ(mm->real_seconds, c.seconds) << c.dts.size() << " frames from " << c.dts[0];
    EXPECT_FLOAT_EQ(mm->real_fraction, c.fraction);
    EXPECT_EQ(real_timer_value, c.seconds == 0 ? -1.0f : static_cast<float>(c.seconds)) << "gv_real_world_timer";
  }
}

// ---- the whole-second tasks ----

TEST_F(MissionFrame, TheBattleCheckRunsOnWholeSecondsAndRaisesEnteredAndExitedOnce) {
  // The hero stands at the origin, so the other actors' coordinates are also their distances from
  // him.
  fake_actor* hero = make_hero();
  uint32_t* entered = count_event("BATTLE_MODE_ENTERED", hero->handle);
  uint32_t* exited = count_event("BATTLE_MODE_EXITED", hero->handle);
  fake_actor* far = actors.add(vector3d(150, 0, 0));
  fake_actor* near = actors.add(vector3d(0, 0, 100));  // exactly 100: in battle
  combat_target_inode* far_module = static_cast<combat_target_inode*>(far->core->add_inode(new combat_target_inode()));
  combat_target_inode* near_module =
      static_cast<combat_target_inode*>(near->core->add_inode(new combat_target_inode()));
  // The far actor is already engaged with the hero, so what keeps battle mode off is its distance
  // of 150 and not a missing engagement.
  ASSERT_TRUE(hero_module->add_engager(far_module));
  mm->state = ms_in_mission;

  // Two frames of 0.5 s complete one second, so the check does run once here and finds nobody
  // within 100.
  frames(2, 0.5f);
  EXPECT_EQ(*entered, 0u) << "only an actor 150 away";
  ASSERT_TRUE(hero_module->add_engager(near_module));
  mm->update(0.5f);
  EXPECT_EQ(*entered, 0u) << "not a whole-second frame";
  EXPECT_EQ(mm->in_battle, 0);
  mm->update(0.5f);
  EXPECT_EQ(*entered, 1u);
  EXPECT_EQ(mm->in_battle, 1);
  // Two more whole seconds, so the check runs twice with the battle unchanged and must stay
  // silent.
  frames(4, 0.5f);
  EXPECT_EQ(*entered, 1u) << "raised on the change only";
  // Half a unit past the limit of 100. The engagement itself remains, so distance alone ends the
  // battle.
  near->set_abs_position(vector3d(0, 0, 100.5f));
  frames(2, 0.5f);
  EXPECT_EQ(*exited, 1u);
  EXPECT_EQ(mm->in_battle, 0);
}

TEST_F(MissionFrame, TheLastMissionAreaBitsClearWhenTheHeroLeavesTheRegionOrMovesAway) {
  fake_region_storage& loaded = region_a;
  fake_region_storage& other = region_b;
  // The region and the position are judged separately: a row can lose one bit and keep the other.
  // The region bit needs end_region to be the district of a side script; the position bit needs
  // the hero within 300 of end_position.
  struct {
    const char* what;
    region* end_region;
    float hero_distance;
    bool keeps_region, keeps_position;
  } cases[] = {
      {"in a loaded district, near", loaded.get(), 299.0f, true, true},
      {"in a district without a script", other.get(), 299.0f, false, true},
      {"no region", nullptr, 0.0f, false, true},
      {"farther than 300", loaded.get(), 300.5f, true, false},
  };
  make_hero();
  mm->state = ms_in_mission;
  // One side script with a district is all that makes region_a count as loaded; region_b belongs
  // to no script.
  mm->side_scripts[0].district = loaded.get();
  mm->side_script_count = 1;
  for (const auto& c : cases) {
    mm->flags = mf_in_end_region | mf_near_end_position;
    mm->end_region = c.end_region;
    mm->end_position = vector3d(10, 0, 10);
    // The offset is along x only, so hero_distance is the exact distance from the end position at
    // (10, 0, 10).
    hero_actor->set_abs_position(vector3d(10 + c.hero_distance, 0, 10));
    mm->update(0.5f);
    EXPECT_EQ(mm->flags, mf_in_end_region | mf_near_end_position) << c.what << ": not a whole second";
    // The second half-second completes a second and runs the check. Every case uses exactly one
    // second, so the next one starts again from a fraction of 0.
    mm->update(0.5f);
    EXPECT_EQ((mm->flags & mf_in_end_region) != 0, c.keeps_region) << c.what;
    EXPECT_EQ(mm->end_region, c.keeps_region ? c.end_region : nullptr) << c.what;
    EXPECT_EQ((mm->flags & mf_near_end_position) != 0, c.keeps_position) << c.what;
    // Losing the position bit also zeroes the stored position, so x falls from 10 to 0.
    EXPECT_EQ(mm->end_position.x, c.keeps_position ? 10.0f : 0.0f) << c.what;
  }
}

// ---- between missions ----

TEST_F(MissionFrame, StartingWaitsItsDelayThenEntersFreeRoamMarkedForAPopulationRefresh) {
  // Ten frames of 0.1 s use up the delay of one second, but the state changes only on the frame
  // after that.
  frames(10, 0.1f);
  EXPECT_EQ(mm->state, ms_starting) << "the delay is counted down first";
  frames(1, 0.1f);
  EXPECT_EQ(mm->state, ms_between_missions);
  // The delay is back at its full second on leaving, ready for the next time the starting state is
  // entered.
  EXPECT_EQ(mm->startup_delay, 1.0f);
  EXPECT_NE(mm->flags & mf_entered_between_missions, 0u);
  mm->update(0.1f);
  EXPECT_EQ(mm->flags & mf_entered_between_missions, 0u) << "cleared on the first free-roam frame";
}

TEST_F(MissionFrame, TheEligibilityRefreshRunsEveryFrameUntilASecondPassesWithoutOne) {
  // The refresh resets refresh_timer: below one second it is due on every
  // frame, so the timer never grows there.
  mm->state = ms_between_missions;
  // The loop below covers 50 frames of 0.3 s, or 15 s, so a countdown of 100 cannot run out during
  // it.
  mm->reminder_countdown = 100.0f;  // keep the reminders out of the way
  for (int i = 0; i < 50; ++i) {
    mm->update(0.3f);
    EXPECT_EQ(mm->refresh_timer, 0.0f) << "frame " << i;
  }
  // Past one second (as after a pause of the refresh by a pending launch)
  // the refresh waits for the next multiple of 30.
  mm->refresh_timer = 1.5f;
  mm->update(0.1f);
  EXPECT_FLOAT_EQ(mm->refresh_timer, 1.6f);
  // Adding 0.1 takes the timer from 29.95 to 30.05, past a multiple of 30, so the refresh runs and
  // resets it. The step before, from 1.5 to 1.6, passes none and the timer simply grows.
  mm->refresh_timer = 29.95f;
  mm->update(0.1f);
  EXPECT_EQ(mm->refresh_timer, 0.0f) << "30 is a multiple of 30";
  mm->refresh_timer = 5.0f;
  // At about 5.1 s the timer gives no reason of its own to refresh, so the reset to 0 comes from
  // this flag alone.
  mm->flags |= mf_eligibility_continue;
  mm->update(0.1f);
  EXPECT_EQ(mm->refresh_timer, 0.0f) << "a refresh left unfinished runs at once";
}

TEST_F(MissionFrame, RemindersUseUnsignedDifferencesSoASmallerLoadedTimeFiresThemAtOnce) {
  uint32_t* long_ago = count_event("LAST_MISSION_LONG_TIME_AGO");
  uint32_t* success = count_event("LAST_SUCCESSFUL_MISSION_LONG_TIME_AGO");
  uint32_t* destination = count_event("LAST_SELECTED_ZOOM_MAP_DESTINATION_LONG_TIME_AGO");
  mm->state = ms_between_missions;
  // Unsigned difference 200 - 100 = 100, below the limit of 300, so all three reminders stay
  // quiet.
  mm->real_seconds = 200;
  mm->last_mission_time = 100;
  mm->last_success_time = 100;
  mm->last_destination_time = 100;
  mm->update(0.1f);
  EXPECT_EQ(*long_ago + *success + *destination, 0u) << "100 s is within 300";
  // A load brought back an earlier real_seconds than the last mission's.
  mm->real_seconds = 50;
  mm->update(0.1f);
  EXPECT_EQ(*long_ago, 1u);
  EXPECT_EQ(*success, 1u);
  EXPECT_EQ(*destination, 1u);
  EXPECT_EQ(mm->last_mission_time, 50u);
  EXPECT_EQ(mm->last_success_time, 50u);
  EXPECT_EQ(mm->last_destination_time, 50u);
  EXPECT_FLOAT_EQ(mm->reminder_countdown, 10.0f);
  mm->real_seconds = 1000;
  mm->flags |= mf_launch_pending;
  mm->update(0.1f);
  EXPECT_EQ(*long_ago, 1u) << "no reminders while a launch is pending";
  EXPECT_EQ(mm->state, ms_launch_prepare);
}

TEST_F(MissionFrame, TheLastMissionsEndUnpausesAndOpensTheFinalScreenOnce) {
  mm->state = ms_between_missions;
  // A request that is served once: the handler clears it, so the second frame adds nothing to the
  // log.
  mm->final_mission_done = 1;
  mm->update(0.1f);
  EXPECT_EQ(rec.log, (std::vector<std::string>{"final_screen"}));
  EXPECT_EQ(mm->final_mission_done, 0);
  mm->update(0.1f);
  EXPECT_EQ(rec.log.size(), 1u);
}

// ---- a run ----

TEST_F(MissionFrame, AChosenMissionIsCopiedIntoTheRunAndPreparedAndItsLoadWaitsWithoutLimit) {
  mm->state = ms_between_missions;
  // These fields and the pending flag stand for a launch request. The first frame copies the
  // request into running and the second carries out the preparation.
  mm->pending.name = "m_test";
  mm->pending.script_index = 120;
  mm->pending.retry_count = 2;
  mm->flags |= mf_launch_pending;
  mm->update(0.1f);
  EXPECT_EQ(mm->state, ms_launch_prepare);
  EXPECT_STREQ(mm->running.name.c_str(), "m_test");
  EXPECT_EQ(mm->running.retry_count, 2);
  mm->update(0.1f);
  EXPECT_EQ(mm->state, ms_launch_load) << "no act to change, nothing to wait for";
  // No executable can be loaded here: the load waits, frame after frame.
  frames(5000);
  EXPECT_EQ(mm->state, ms_launch_load);
  EXPECT_EQ(mm->wait_frames, 5000u);
  // The pending bit stays set for as long as the load waits, and the mission does not yet count as
  // being played.
  EXPECT_NE(mm->flags & mf_launch_pending, 0u);
  EXPECT_FALSE(mm->is_in_mission());
}

// Each reset of the population for a mission (the launch's preparation, its
// load, the unload after it) frees the zombie crowd that a script suspended.
TEST_F(MissionFrame, EveryPopulationResetClearsTheZombieCrowdsSuspend) {
  // The managers are made by the test and put into the globals the states work through. The former
  // pointers are restored at the end, since the local objects die with the test.
  zombie_manager zombies;
  zombie_manager* saved = g_zombie_manager;
  g_zombie_manager = &zombies;
  region_pack_manager packs;
  region_pack_manager* saved_packs = g_region_pack_manager;
  g_region_pack_manager = &packs;
  g_region_spawn_manager = new region_spawn_manager();
  for (uint32_t state : {ms_launch_prepare, ms_launch_load, ms_unload_wait}) {
    // The two fields are set together to show that the reset clears only the suspension and leaves
    // the crowd's own switch alone.
    zombies.suspended = 1;
    zombies.enabled = 1;
    mm->state = state;
    // Suspending the region packs asks their manager for work that its own
    // frame would do; done, the state resets the population.
    mm->update(0.1f);
    // Clearing both requests by hand stands for the finished work. The first update made the
    // requests and found them open, so only the second can go on to the reset.
    packs.unload_request = 0;
    packs.layout_request = 0;
    mm->update(0.1f);
    EXPECT_EQ(zombies.suspended, 0) << "state " << state;
    EXPECT_EQ(zombies.enabled, 1) << "the reset leaves the crowd's switch as the script set it";
  }
  delete g_region_spawn_manager;
  g_region_spawn_manager = nullptr;
  g_region_pack_manager = saved_packs;
  g_zombie_manager = saved;
}

TEST_F(MissionFrame, PreparationAndUnloadWaitWithoutLimitAndCountTheFramesWaited) {
  region_pack_manager packs;
  region_pack_manager* saved_packs = g_region_pack_manager;
  g_region_pack_manager = &packs;
  // Suspending the region packs asks their manager to unload and lay out
  // again; its own frame, which would do that, does not run here.
  mm->state = ms_launch_prepare;
  // Nothing serves the two requests here, so the state never gets past its wait, and wait_frames
  // grows by one on every frame.
  frames(3000);
  EXPECT_EQ(mm->state, ms_launch_prepare);
  EXPECT_EQ(mm->wait_frames, 3000u);
  EXPECT_NE(packs.suspended, 0) << "the region packs are held for the launch";
  packs.unload_request = 0;
  packs.layout_request = 0;
  mm->update(0.1f);
  EXPECT_EQ(mm->state, ms_launch_load);
  // The packs are taken out again before the second half, so that the unload below is held up by
  // the mission memory alone.
  g_region_pack_manager = saved_packs;

  g_mission_memory_manager = new mission_memory_manager();
  // One release in flight is enough to hold the unload. Setting it to 0 further down lets the very
  // next frame leave the state, which also returns wait_frames to 0.
  g_mission_memory_manager->in_flight = 1;  // mission memory still being released
  mm->state = ms_unload_wait;
  mm->wait_frames = 0;
  frames(3000);
  EXPECT_EQ(mm->state, ms_unload_wait);
  EXPECT_EQ(mm->wait_frames, 3000u);
  g_mission_memory_manager->in_flight = 0;
  mm->update(0.1f);
  EXPECT_EQ(mm->state, ms_between_missions);
  EXPECT_EQ(mm->wait_frames, 0u);
  delete g_mission_memory_manager;
  g_mission_memory_manager = nullptr;
}

TEST_F(MissionFrame, ASuccessIsReportedBeforeTheTearDownAndTheRunComesBackToFreeRoam) {
  uint32_t* terminated = count_event("MISSION_TERMINATED");
  mm->state = ms_in_mission;
  mm->running.name = "m_test";
  mm->running.script_index = 120;
  EXPECT_EQ(mm->get_running_script_index(), 120);
  // What end_mission leaves on a success.
  mm->flags |= mf_succeeded | mf_mission_ended | mf_ending;
  std::vector<int32_t> seen;
  for (int i = 0; i < 7; ++i) {
    mm->update(0.1f);
    seen.push_back(mm->state);
  }
  // The run passes through ms_in_mission twice. The first visit goes to the success pause and
  // report; the second, with the success already reported, goes on to the tear-down. The last
  // entry shows that free roam then stays put.
  EXPECT_EQ(seen, (std::vector<int32_t>{ms_success_pause, ms_success_report, ms_in_mission, ms_teardown,
                                        ms_unload_wait, ms_between_missions, ms_between_missions}));
  EXPECT_EQ(*terminated, 1u);
  EXPECT_EQ(mm->flags & (mf_succeeded | mf_mission_ended | mf_ending), 0u);
  EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "black_off"), 1) << "the black screen goes at the end";
  EXPECT_EQ(mm->get_running_script_index(), 0);
}

TEST_F(MissionFrame, TheFailureDialogOffersRetryAndQuitOnlyForAQuitableMission) {
  // The registry is a single shared instance, so the text is emptied again at the end of the test.
  mission_progression_registry::instance()->failure_string = "The bridge fell";
  // A quitable mission shows option 1 with text 347 and option 2 with 344. Otherwise option 1 is
  // hidden with text 0, and 347 moves to option 2. A dead hero changes the title to 3234 and
  // replaces the failure text with an empty body, but leaves the options alone.
  struct {
    const char* what;
    bool quitable, dead;
    uint32_t title;
    const char* body;
    uint32_t option1, option2;
    bool option1_visible;
  } cases[] = {
      {"quitable", true, false, 311, "The bridge fell", 347, 344, true},
      {"not quitable", false, false, 311, "The bridge fell", 0, 347, false},
      {"hero dead", true, true, 3234, "", 347, 344, true},
  };
  for (const auto& c : cases) {
    rec.log.clear();
    mm->state = ms_in_mission;
    mm->is_quitable = c.quitable ? 1 : 0;
    rec.hero_dead = c.dead;
    mm->flags = mf_show_failure_dialog | mf_mission_ended | mf_ending;
    mm->update(0.1f);
    EXPECT_EQ(mm->state, ms_failure_dialog_open) << c.what;
    // Set by hand between the two frames, because the fake dialog only records its arguments and
    // does not report itself open.
    rec.dialog_open = true;
    mm->update(0.1f);
    EXPECT_EQ(mm->state, ms_failure_dialog_wait) << c.what;
    // The order matters: the black screen is taken away first, so that the dialog is not opened
    // behind it.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"black_off", "failure_dialog"})) << c.what;
    EXPECT_EQ(rec.title, c.title) << c.what;
    EXPECT_EQ(rec.body, c.body) << c.what;
    EXPECT_EQ(rec.option1, c.option1) << c.what;
    EXPECT_EQ(rec.option2, c.option2) << c.what;
    EXPECT_EQ(rec.option1_visible, c.option1_visible) << c.what;
    frames(100);
    EXPECT_EQ(mm->state, ms_failure_dialog_wait) << c.what << ": waits for the answer";
    EXPECT_NE(mm->flags & mf_ending, 0u);
    // Closing the dialog is the answer; chosen still holds its default of 1. The next frame clears
    // mf_ending and returns to ms_in_mission, and because mf_mission_ended is still set the frame
    // after that starts the tear-down.
    rec.dialog_open = false;
    mm->update(0.1f);
    EXPECT_EQ(mm->state, ms_in_mission) << c.what;
    EXPECT_EQ(mm->flags & mf_ending, 0u) << c.what;
    mm->update(0.1f);
    EXPECT_EQ(mm->state, ms_teardown) << c.what << ": the end is still marked";
  }
  mission_progression_registry::instance()->failure_string = "";
}

TEST_F(MissionFrame, AfterAMissionThatAsksItTheHeroMustLeaveARadiusSetByTheHeight) {
  // The radius is 200 for a hero at height 10 (200 * 200 = 40000) and 350 at height 30 (350 * 350
  // = 122500). Each pair of rows tries one unit inside and one unit outside.
  struct {
    float height, distance;
    bool leaves;
    float radius_sq;
  } cases[] = {
      {10.0f, 199.0f, false, 40000.0f},
      {10.0f, 201.0f, true, 40000.0f},
      {30.0f, 349.0f, false, 122500.0f},
      {30.0f, 351.0f, true, 122500.0f},
  };
  make_hero();
  for (const auto& c : cases) {
    mm->state = ms_in_mission;
    mm->flags = mf_mission_ended | mf_wait_leave_area;
    // Differs from the saved rate so that the capture's restoring of it, from 40 back to 10, can
    // be seen.
    mm->clock_rate = 40;
    // A dynamic microphone, which the leave-area wait fixes at the camera.
    sound_set_dynamic_mic_zoom(3.0f);
    mm->saved_clock_rate = 10;
    hero_actor->set_abs_position(vector3d(5, c.height, 5));
    mm->update(0.1f);
    ASSERT_EQ(mm->state, ms_after_mission_capture);
    // The capture frame stores the hero's position and the squared radius and sets both
    // last-mission-area bits. Leaving is judged only from the next frame on.
    mm->update(0.1f);
    EXPECT_EQ(mm->state, ms_after_mission_leave_area) << c.height;
    EXPECT_EQ(mm->clock_rate, 10u);
    EXPECT_EQ(mm->leave_radius_sq, c.radius_sq) << c.height;
    EXPECT_EQ(mm->end_position.y, c.height);
    EXPECT_NE(mm->flags & mf_in_end_region, 0u);
    EXPECT_NE(mm->flags & mf_near_end_position, 0u);
    mm->update(0.1f);
    EXPECT_EQ(mm->state, ms_after_mission_leave_area) << "still standing there";
    EXPECT_EQ(sound_mic_distance(60.0f), 0.0f);
    // Moves him along x at the same height, so the distance from the captured position is exactly
    // c.distance.
    hero_actor->set_abs_position(vector3d(5 + c.distance, c.height, 5));
    mm->update(0.1f);
    EXPECT_EQ(mm->state, c.leaves ? ms_teardown : ms_after_mission_leave_area)
        << c.height << " moved " << c.distance;
  }
}

TEST_F(MissionFrame, WithoutAHeroOrWithALaunchPendingTheLeaveAreaWaitIsSkipped) {
  mm->state = ms_after_mission_capture;
  // Set to something other than zero to show that, without a hero to take a position from, the
  // capture clears the stored end instead of keeping an old one.
  mm->end_position = vector3d(1, 2, 3);
  mm->update(0.1f);
  EXPECT_EQ(mm->state, ms_teardown) << "no hero";
  EXPECT_EQ(mm->end_position.x, 0.0f);
  EXPECT_EQ(mm->end_region, nullptr);

  make_hero();
  mm->state = ms_after_mission_leave_area;
  // The hero stands exactly on the end position, so distance cannot let him go and only the
  // pending launch ends the wait.
  mm->end_position = vector3d(0, 0, 0);
  mm->flags = mf_launch_pending;
  mm->update(0.1f);
  EXPECT_EQ(mm->state, ms_teardown) << "a launch is pending";
}

TEST_F(MissionFrame, TheTearDownUndoesTheMissionsCountersAndSwitches) {
  make_hero(vector3d(7, 1, 7));
  struct {
    const char* what;
    uint32_t flags;
    uint8_t peds, traffic;
    bool keeps_queue_bit, records_end;
  } cases[] = {
      {"both were on", mf_peds_were_enabled | mf_traffic_was_enabled | mf_launched_from_queue | mf_wait_leave_area, 1,
       1, false, true},
      {"both were off, relaunching", mf_launched_from_queue | mf_launch_pending, 0, 0, true, false},
  };
  for (const auto& c : cases) {
    rec.log.clear();
    mm->state = ms_teardown;
    mm->flags = c.flags;
    // Four different counts, so that two of them handed over in the wrong order would show up in
    // the checks on holds.
    mm->hero_freeze_count = 2;
    mm->hero_suspend_count = 1;
    mm->hero_ai_disable_count = 3;
    mm->hero_invulnerable_count = 4;
    mm->clock_rate = 99;
    mm->saved_clock_rate = 10;
    mm->saved_traffic_density = 0.0625f;
    mm->end_position = vector3d(0, 0, 0);
    // Traffic and pedestrians are first set to the opposite of what the case expects, so a
    // tear-down that left them alone would fail in both cases.
    g_traffic.enabled = c.traffic ? 0 : 1;
    g_traffic.density = 0.125f;
    g_peds_enabled = c.peds ? 0 : 1;
    traffic_manager_get().clear_mode = 1;
    // The tear-down takes back only the mission's own three AI disables: 5 - 3 = 2 remain, and
    // those belong to whoever else disabled him.
    hero_actor->core->disable_count = 5;  // 3 of them the mission's
    mm->update(0.1f);
    EXPECT_EQ(mm->state, ms_unload_wait) << c.what;
    EXPECT_EQ(rec.holds[0], 2) << c.what;
    EXPECT_EQ(rec.holds[1], 1) << c.what;
    EXPECT_EQ(rec.holds[2], 4) << c.what;
    EXPECT_EQ(hero_actor->core->disable_count, 2) << c.what;
    EXPECT_EQ(mm->hero_freeze_count + mm->hero_suspend_count + mm->hero_ai_disable_count + mm->hero_invulnerable_count,
              0)
        << c.what;
    EXPECT_EQ(g_peds_enabled, c.peds) << c.what;
    EXPECT_EQ(g_traffic.enabled, c.traffic) << c.what;
    EXPECT_EQ(g_traffic.density, 0.0625f) << c.what;
    EXPECT_EQ(traffic_manager_get().clear_mode, 0) << c.what << ": offscreen enforcement off";
    EXPECT_EQ(mm->clock_rate, 10u) << c.what;
    EXPECT_EQ(mm->flags & (mf_peds_were_enabled | mf_traffic_was_enabled | mf_wait_leave_area), 0u) << c.what;
    // The launched-from-queue bit survives only when another launch is pending, and in that case
    // the hero's position is not recorded as the mission's end either.
    EXPECT_EQ((mm->flags & mf_launched_from_queue) != 0, c.keeps_queue_bit) << c.what;
    EXPECT_EQ(mm->end_position.x, c.records_end ? 7.0f : 0.0f) << c.what;
    EXPECT_EQ((mm->flags & mf_near_end_position) != 0, c.records_end) << c.what;
    EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "face_buttons_removed"), 1) << c.what;
  }
}

TEST_F(MissionFrame, TheUnloadLeavesTheBlackScreenUpWhileALaunchOrRestartIsPending) {
  struct {
    uint32_t flags;
    bool black_off;
  } cases[] = {{0, true}, {mf_launch_pending, false}, {mf_restart_pending, false}};
  for (const auto& c : cases) {
    rec.log.clear();
    mm->state = ms_unload_wait;
    mm->flags = c.flags;
    mm->update(0.1f);
    EXPECT_EQ(mm->state, ms_between_missions);
    EXPECT_NE(mm->flags & mf_entered_between_missions, 0u);
    EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "black_off"), c.black_off ? 1 : 0) << c.flags;
    // The conversation menu is closed in every case, unlike the black screen, which stays up over
    // a coming launch or restart.
    EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "conversation_closed"), 1);
  }
}

TEST_F(MissionFrame, AMissionHeaderWithBit24KeepsTheBlackScreenUpAfterTheUnload) {
  script_object base{};
  base.name_hash = string_hash("mission_header_instance_base").value;
  script_object derived{};
  derived.name_hash = string_hash("m_test_header").value;
  // A script object names its parent by a 32-bit address. This link is what makes m_test_header a
  // mission header: the base is found by following parents and comparing name hashes, while the
  // unrelated class has no such parent.
  derived.parent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&base));
  script_object other{};
  other.name_hash = string_hash("some_other_class").value;
  script_instance header{};
  header.construct(string_hash("m_test").value, 120, 0);
  // The black screen stays up only when three things hold together: the class is the header base
  // or derives from it, bit 24 is set, and the run has no label. Each of the last three rows
  // breaks one of them.
  struct {
    const char* what;
    script_object* object;
    uint32_t header_flags;
    const char* label;
    bool black_off;
  } cases[] = {
      {"a header class below the base, bit 24", &derived, 1u << 24, "", false},
      {"the base class, bit 24", &base, 1u << 24, "", false},
      {"bit 24 clear", &derived, 1u << 23, "", true},
      {"not a mission header", &other, 1u << 24, "", true},
      {"a labelled run", &derived, 1u << 24, "restart", true},
  };
  for (const auto& c : cases) {
    rec.log.clear();
    header.object = c.object;
    // Writes the flags into the four bytes at offset 60 of the instance's members, where the
    // manager looks for them. Bit 24 is the value 0x01000000; the row with bit 23 shows that a
    // neighbouring bit does not count.
    std::memcpy(header.member(60, 4), &c.header_flags, 4);
    mm->running.header = &header;
    mm->running.label = c.label;
    mm->state = ms_unload_wait;
    mm->flags = 0;
    mm->update(0.1f);
    EXPECT_EQ(mm->state, ms_between_missions) << c.what;
    EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "black_off"), c.black_off ? 1 : 0) << c.what;
  }
  // The manager outlives this local header, so the pointer is taken back before the header is torn
  // down.
  mm->running.header = nullptr;
  header.teardown();
}

// ---- the restart path ----

TEST_F(MissionFrame, TheRestartPathPlacesTheHeroAndWaitsForThirtySettledFrames) {
  fake_region_storage& district = region_a;
  make_hero(vector3d(0, 0, 0));
  mm->state = ms_between_missions;
  mm->flags = mf_restart_pending;
  // Any value above zero will do; it makes the reset to 0 on entering the restart visible.
  mm->refresh_timer = 12.0f;
  mm->restart_position = vector3d(100, 5, -20);
  mm->restart_facing = vector3d(1, 0, 0);
  mm->update(0.1f);
  EXPECT_EQ(mm->state, ms_restart_teleport);
  EXPECT_EQ(mm->flags & mf_restart_pending, 0u);
  EXPECT_EQ(mm->refresh_timer, 0.0f);
  ASSERT_FALSE(rec.log.empty());
  // The black screen must be the first thing logged, so that the jump to the new place is not
  // seen.
  EXPECT_EQ(rec.log[0], "black_on 0.000000 0 45.000000");

  mm->update(0.1f);
  EXPECT_EQ(mm->state, ms_restart_settle);
  EXPECT_EQ(rec.teleported_to.x, 100.0f);
  vector3d at;
  hero_actor->get_abs_position(at);
  EXPECT_EQ(at.x, 100.0f);
  // Row 2 of the matrix is the forward axis and row 1 the up axis. A facing of (1, 0, 0) therefore
  // puts 1 into m[2][0], and an upright hero has 1 in m[1][1].
  EXPECT_NEAR(hero_actor->world_po->m[2][0], 1.0f, 1e-6f) << "facing restart_facing";
  EXPECT_NEAR(hero_actor->world_po->m[1][1], 1.0f, 1e-6f) << "world up";
  // 2 up, and 2 back along the forward axis.
  EXPECT_NEAR(rec.camera.x, 98.0f, 1e-4f);
  // From the hero at (100, 5, -20) facing +x the camera goes 2 back to x = 98 and 2 up to y = 7,
  // while z stays at -20.
  EXPECT_NEAR(rec.camera.y, 7.0f, 1e-4f);
  EXPECT_NEAR(rec.camera.z, -20.0f, 1e-4f);
  EXPECT_FALSE(rec.camera_snap);

  // Without a region under him the hero has not settled.
  frames(40);
  EXPECT_EQ(mm->state, ms_restart_settle);
  EXPECT_EQ(mm->restart_settle_frames, 0);
  // Putting the region in by hand is what lets the count start; the 40 frames before it left the
  // count at 0.
  hero_actor->regions[0] = district.get();
  hero_actor->region_count = 1;
  frames(20);
  EXPECT_EQ(mm->restart_settle_frames, 20);
  rec.hero_busy = true;
  mm->update(0.1f);
  // The 20 frames already counted are lost: the thirty must follow one another without a break, so
  // 29 more are not enough and the next one completes them.
  EXPECT_EQ(mm->restart_settle_frames, 0) << "a busy frame starts the count again";
  rec.hero_busy = false;
  rec.log.clear();
  frames(29);
  EXPECT_EQ(mm->state, ms_restart_settle);
  mm->update(0.1f);
  EXPECT_EQ(mm->state, ms_between_missions) << "the 30th settled frame";
  // When the count is full the hero is teleported once more and the camera this time jumps to its
  // place. The log was cleared just before, so these two calls are all that the last 30 frames
  // made.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"teleport", "camera_snap"}));
}

}  // namespace
