/*
 * Checks how mission_manager ends, retries, quits, launches and saves a mission, mainly by setting
 * its state, flags and running record by hand and calling a single step. The base fixture swaps in
 * services that write to a list of calls, counts the termination event and lends the manager a
 * table of mission counts. A second fixture adds a script machine, so that mission scripts can
 * answer the manager, and a third adds a world executable whose mission headers are filled by
 * hand. Each derived SetUp runs after its base's, and the script machine is taken down before the
 * base frees the event registry and the entity handles.
 */
#include "entity/model/services/game_state.h"
#include "world/missions/mission_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/traffic/pool/traffic_pool.h"
#include "common/call_log.h"
#include "core/options/program_options.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/actor/actor.h"
#include "interfaces/physical/physical_interface.h"
#include "fixtures/packs/toc_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "fixtures/support/debug_capture.h"
#include "resources/packs/resource_system.h"
#include "script/calls/script_calls.h"
#include "script/executable/script_executable_format.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/objectives/mission_objective_registry.h"
#include "world/missions/objectives/mission_progression_data.h"
#include "world/peds/crowd/ped_manager.h"

namespace {

// The recording services are lambdas without captures, so they reach the running test's list
// through this pointer. It is null between tests, and a note made then is dropped.
std::vector<std::string>* g_calls = nullptr;

void note(const std::string& s) {
  if (g_calls != nullptr) g_calls->push_back(s);
}

mission_ui_services recording_ui() {
  mission_ui_services s = mission_ui();
  s.clear_mission_widgets = [] { note("clear widgets"); };
  s.black_screen_on = [](float, int32_t, float last) { note("black on " + std::to_string(static_cast<int>(last))); };
  s.presence_set = [](int32_t key, int32_t value) { note("presence " + std::to_string(key) + "=" + std::to_string(value)); };
  s.presence_mode = [](int32_t mode) { note("presence mode " + std::to_string(mode)); };
  return s;
}

// The events posted to the sound layer since the call log was last cleared.
std::vector<std::string> posted_sounds() {
  // The log holds other platform calls too. Posts are picked out by call name and keep their
  // order, which the stinger tests compare.
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.call == "sound_post_event") out.push_back(r.args);
  return out;
}

mission_game_services game() {
  mission_game_services s = mission_game();
  s.end_hero_reflexes = [] { note("end reflexes"); };
  return s;
}

uint32_t h(const char* text) { return compute_string_hash(text); }

// These live outside the fixture because the event callback captures nothing. SetUp puts them back
// to 0 and -1, and -1 also stands for an event that carried no readable number.
int g_terminate_events = 0;
float g_terminate_index = -1.0f;

class MissionRun : public ::testing::Test {
 protected:
  // The event registry has to be set up before the callback is added to it. The counters are
  // cleared before that, so they hold what this test raised and nothing else.
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    g_calls = &calls;
    platform::call_log_clear();
    // With the game not paused, a failure takes the path through the failure dialog. Tests of the
    // other path set the flag themselves.
    g_game_state.paused = false;
    g_terminate_events = 0;
    g_terminate_index = -1.0f;
    add_global_event_callback(
        h("TERMINATE_SCRIPT_CALLED"),
        [](event* e, uint32_t, uint32_t) {
          ++g_terminate_events;
          if (e != nullptr) g_terminate_index = script_event_number(e);
        },
        0, false);
    mission_objective_registry::destroy();
    mission_progression_registry::destroy();
    // 303 entries make 302 the last valid index. The manager gets a bare pointer into this vector,
    // so the vector must not be resized while a test runs.
    missions.assign(303, 0.0f);
    mm.missions_var = missions.data();
    mm.missions_count = static_cast<uint32_t>(missions.size());
    mm.state = ms_in_mission;
    mm.running.name = mString("m_test");
    mm.running.script_index = 120;
    // The starting act is a program-wide option which reading a save record changes, so TearDown
    // puts the old value back for later tests.
    saved_act_option = option_starting_act.value;
  }
  void TearDown() override {
    option_starting_act.value = saved_act_option;
    mission_objective_registry::destroy();
    mission_progression_registry::destroy();
    event_registry_shutdown();
    entity_handle_table_free();
    // The list is a member and dies with the fixture, so the pointer to it must not outlive the
    // test.
    g_calls = nullptr;
  }
  static float script_event_number(event* e);

  bool has_call(const std::string& c) const {
    for (const auto& x : calls)
      if (x == c) return true;
    return false;
  }
  // The default of -1 comes back when the live registry has no such number, which lets a test tell
  // a removed entry from one with a value.
  float live_number(const char* scope, const char* name) {
    return mm.registry_get_number(h(scope), h(name), -1.0f, false);
  }

  std::vector<std::string> calls;
  // These members swap the service tables for as long as the fixture lives, and their destructors
  // put the former tables back.
  scoped_install<mission_ui_services> ui{mission_ui, recording_ui()};
  scoped_install<mission_game_services> paused{mission_game, game()};
  scoped_game_state context{g_game_state};  // the pause flag a test sets goes with it
  std::vector<float> missions;
  mission_manager mm;
  int32_t saved_act_option = 0;
};

}  // namespace

#include "script/events/brisc_parameter_event.h"

// The number is the first four bytes of the event's parameter blob, copied out with memcpy so the
// blob needs no float alignment. An event of another class or a blob under four bytes gives -1.
// For mission 120 the blob starts with 120.0f.
float MissionRun::script_event_number(event* e) {
  auto* p = dynamic_cast<brisc_parameter_event*>(e);
  if (p == nullptr || p->blob_size < 4) return -1.0f;
  float f;
  std::memcpy(&f, p->blob, 4);
  return f;
}

namespace {

// Follows one ordinary success through everything it touches. Mission 121 has a record as well, to
// show that the clean-up goes by mission index and does not empty the objective registry.
TEST_F(MissionRun, ASuccessCountsTheMissionClearsItsRecordsAndTellsTheStateMachine) {
  mission_objective_registry* objectives = mission_objective_registry::instance();
  ASSERT_TRUE(objectives->register_objective(120, 1, 0));
  ASSERT_TRUE(objectives->register_objective(121, 1, 0));  // another mission's record stays
  mission_progression_registry::instance()->create_stage_data({1, 2, 3}, {0, 0, 1});
  mm.flags = mf_started_by_trigger;
  mm.real_seconds = 77;
  // Puts a number into the live checkpoint registry, so that finding it empty after the end proves
  // that it was cleared.
  mm.checkpoint_live.get_num(h("S"), h("N"), 3.0f, nullptr, false);
  // The termination event promotes records but never removes them; the
  // end of the mission does.
  raise_event(h("MISSION_TERMINATED"), 0);
  EXPECT_TRUE(objectives->is_registered(120, 1));

  // The first argument says success, the second says whether the end is silent.
  mm.end_mission(true, false);

  EXPECT_EQ(mm.flags & (mf_succeeded | mf_mission_ended), mf_succeeded | mf_mission_ended);
  EXPECT_EQ(mm.flags & (mf_ending | mf_show_failure_dialog | mf_started_by_trigger), 0u);
  EXPECT_EQ(missions[120], 1.0f);
  EXPECT_EQ(objectives->find_group(120), nullptr);
  EXPECT_TRUE(objectives->is_registered(121, 1));
  EXPECT_TRUE(mission_progression_registry::instance()->stages.empty());
  EXPECT_TRUE(mm.checkpoint_live.empty());
  EXPECT_TRUE(mm.checkpoint_snapshot.empty());
  // One reading of real_seconds is stamped on all three times, so the waits measured from them
  // start at the same moment.
  EXPECT_EQ(mm.last_success_time, 77u);
  EXPECT_EQ(mm.last_mission_time, 77u);
  EXPECT_EQ(mm.last_destination_time, 77u);
  EXPECT_EQ(g_terminate_events, 1);
  EXPECT_EQ(g_terminate_index, 120.0f);
  EXPECT_TRUE(has_call("clear widgets"));
  const std::vector<std::string> sounds = posted_sounds();
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "stop_voice_bus"), 1);
  EXPECT_TRUE(has_call("presence 1=4"));
  // Index 120 is not the last mission, so the request that follows the final one is not raised.
  EXPECT_EQ(mm.final_mission_done, 0);
}

// Each row starts from fresh records and compares the whole flag word, so a flag set by mistake
// fails the row just as a missing one does.
TEST_F(MissionRun, EachWayOfEndingSetsItsFlagsAndKeepsOrDropsTheRecords) {
  struct row {
    const char* what;
    int32_t state;
    uint32_t flags_before;
    bool success, silent, paused;
    uint32_t flags_after;
    float count_after;
    bool records_kept;
    int terminate_events;
  };
  // Only a success that is not silent adds to the count. A plain failure keeps mf_ending and the
  // objective records, because the dialog may still lead to a retry, while a failure during a
  // pause closes the mission at once and drops them. In the last three rows end_mission returns
  // early: the flags stay as they were, the records are kept and no event is raised.
  const row rows[] = {
      {"success", ms_in_mission, 0, true, false, false, mf_succeeded | mf_mission_ended, 1.0f, false, 1},
      {"failure: the dialog follows, the end goes on", ms_in_mission, 0, false, false, false,
       mf_show_failure_dialog | mf_mission_ended | mf_ending, 0.0f, true, 1},
      {"failure while paused: no dialog", ms_in_mission, 0, false, false, true, mf_mission_ended, 0.0f, false, 1},
      {"silent success counts nothing", ms_in_mission, 0, true, true, false, mf_mission_ended, 0.0f, false, 1},
      {"outside a mission", ms_between_missions, 0, true, false, false, 0, 0.0f, true, 0},
      {"already ended", ms_in_mission, mf_mission_ended, true, false, false, mf_mission_ended, 0.0f, true, 0},
      {"while ending", ms_in_mission, mf_ending, true, false, false, mf_ending, 0.0f, true, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The row before may have dropped or kept its objective, so the registry is made anew and the
    // registration has to succeed.
    mission_objective_registry::destroy();
    ASSERT_TRUE(mission_objective_registry::instance()->register_objective(120, 4, 0));
    missions[120] = 0.0f;
    g_terminate_events = 0;
    g_game_state.paused = r.paused;
    mm.state = r.state;
    mm.flags = r.flags_before;
    mm.end_mission(r.success, r.silent);
    EXPECT_EQ(mm.flags, r.flags_after);
    EXPECT_EQ(missions[120], r.count_after);
    EXPECT_EQ(mission_objective_registry::instance()->is_registered(120, 4), r.records_kept);
    EXPECT_EQ(g_terminate_events, r.terminate_events);
  }
}

// A script can call terminate_script more than once. The second end finds mf_mission_ended set and
// does nothing, so the success is not turned into a failure. The suspend count shows it too: it
// rises from 0 to 1 and not to 2.
TEST_F(MissionRun, OnlyTheFirstEndOfAMissionCountsAndItsThreadsStop) {
  script_executable exe{};
  exe.suspend_count = 0;
  mm.running.executable = &exe;
  mm.end_mission(true, false);  // terminate_script(1)
  mm.end_mission(false, false);  // terminate_script(0) in the same mission
  EXPECT_EQ(missions[120], 1.0f);
  EXPECT_EQ(mm.flags & mf_show_failure_dialog, 0u);
  EXPECT_EQ(exe.suspend_count, 1);
  EXPECT_EQ(g_terminate_events, 1);
}

// Index 400 lies past the 303 entries, so no count is written, yet the mission still ends as a
// success.
TEST_F(MissionRun, ACountOutsideTheMissionTableIsDroppedAndTheLastMissionRaisesItsRequest) {
  mm.running.script_index = 400;
  mm.end_mission(true, false);
  for (float c : missions) EXPECT_EQ(c, 0.0f);
  EXPECT_NE(mm.flags & mf_succeeded, 0u);

  // Without this the flag left by the first end would make the second one return early.
  mm.flags = 0;
  // The last index of the table: its count is written like any other, and final_mission_done is
  // raised as well.
  mm.running.script_index = 302;
  mm.end_mission(true, false);
  EXPECT_EQ(missions[302], 1.0f);
  EXPECT_EQ(mm.final_mission_done, 1);
}

// The retry counts go up in the pending record, while the running one stays untouched until the
// launch takes over. The registry goes back to the state saved at the checkpoint: stage reads 1
// again, and late, which was added afterwards, is gone.
TEST_F(MissionRun, ARetryRaisesTheRetryCountAndRollsTheRegistryBackToTheCheckpoint) {
  mm.registry_get_number(h("m_test"), h("stage"), 1.0f, true);
  mm.save_checkpoint({10.0f, 0.0f, 20.0f}, {0.0f, 0.0f, 1.0f}, 1.0f);
  mm.registry_get_number(h("m_test"), h("stage"), 2.0f, true);  // after the checkpoint
  mm.registry_get_number(h("m_test"), h("late"), 9.0f, true);
  mm.end_mission(false, false);
  ASSERT_NE(mm.flags & mf_show_failure_dialog, 0u);
  // No dialog runs in the test, so the state it would leave behind is set by hand.
  mm.state = ms_failure_dialog_wait;  // the dialog answered retry

  mm.retry_mission();

  EXPECT_EQ(mm.pending.retry_count, 1);
  EXPECT_EQ(mm.pending.retries_since_checkpoint, 1);
  EXPECT_EQ(mm.running.retry_count, 0);
  EXPECT_STREQ(mm.pending.name.c_str(), "m_test");
  EXPECT_EQ(mm.flags & (mf_launch_pending | mf_restart_pending), mf_launch_pending | mf_restart_pending);
  EXPECT_EQ(live_number("m_test", "stage"), 1.0f);
  EXPECT_EQ(live_number("m_test", "late"), -1.0f);
  // The restart point is the position given to save_checkpoint, not the place where the mission
  // failed.
  EXPECT_EQ(mm.restart_position.x, 10.0f);
  EXPECT_EQ(mm.restart_position.z, 20.0f);
  EXPECT_EQ(mm.restart_facing.z, 1.0f);
  EXPECT_TRUE(has_call("black on 45"));
  EXPECT_TRUE(has_call("end reflexes"));  // the slowed world does not carry into the retry
}

// The fallen hero does not carry his fall into the retry: his velocity is
// cancelled (and a ragdoll he lies in stopped).
TEST_F(MissionRun, ARetryStopsTheHerosMotion) {
  actor hero_actor(string_hash("hero"), 0u);
  // The hero is put into a copy of the game state. The scope is declared after the actor and
  // therefore ends before it, so the global state never points to a destroyed hero.
  game_state_record with_hero_state = g_game_state;
  with_hero_state.hero = &hero_actor;
  scoped_game_state with_hero(with_hero_state);
  physical_interface* p = create_physical_interface_on_demand(&hero_actor);
  ASSERT_NE(p, nullptr);
  p->set_velocity(vector3d(3.0f, -8.0f, 4.0f));
  mm.end_mission(false, false);
  mm.state = ms_failure_dialog_wait;
  mm.retry_mission();
  vector3d v;
  p->get_velocity(v);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 0.0f);
  // Stopping the motion must also work for a hero without a ragdoll and must not give him one.
  EXPECT_EQ(p->get_biped_physics(), nullptr);
}

// The launch is still requested and the retry still counted, but without mf_restart_pending no
// position is imposed on the hero.
TEST_F(MissionRun, ARetryWithoutACheckpointRestartsWhereTheHeroStands) {
  mm.end_mission(false, false);
  mm.state = ms_failure_dialog_wait;
  mm.retry_mission();
  EXPECT_NE(mm.flags & mf_launch_pending, 0u);
  EXPECT_EQ(mm.flags & mf_restart_pending, 0u);
  EXPECT_EQ(mm.pending.retry_count, 1);
}

TEST_F(MissionRun, ACheckpointFacingIsFlattenedAndNormalised) {
  struct row {
    vector3d given;
    vector3d stored;
  };
  // The height is dropped and the rest scaled to length 1: (3, 7, 4) becomes (3, 0, 4) with length
  // 5, hence (0.6, 0, 0.8). Looking straight up leaves nothing to scale, and (0.005, 0, 0.005),
  // about 0.007 long, counts as too short. Both fall back to (1, 0, 0).
  const row rows[] = {
      {{0.0f, 5.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
      {{3.0f, 7.0f, 4.0f}, {0.6f, 0.0f, 0.8f}},
      {{0.005f, 0.0f, 0.005f}, {1.0f, 0.0f, 0.0f}},
  };
  for (const row& r : rows) {
    // Starts above zero so that the reset made by the checkpoint can be seen.
    mm.running.retries_since_checkpoint = 3;
    mm.save_checkpoint({1.0f, 2.0f, 3.0f}, r.given, 2.7f);
    // The default of nines would show up if the facing had not been stored under this key.
    vector3d f = mm.registry_get_vector(h("MISSION_MANAGER"), h("PLAYER_RESTART_XZFACING"), {9, 9, 9}, false);
    EXPECT_NEAR(f.x, r.stored.x, 1e-6f);
    EXPECT_EQ(f.y, 0.0f);
    EXPECT_NEAR(f.z, r.stored.z, 1e-6f);
    vector3d snap{0, 0, 0};
    // Reads the snapshot and not the live registry: the restart position has to be stored before
    // the copy is taken, or a rollback would lose it.
    mm.checkpoint_snapshot.get_vector(h("MISSION_MANAGER"), h("PLAYER_RESTART_POSITION"), {9, 9, 9}, &snap, false);
    EXPECT_EQ(snap.y, 2.0f);
    EXPECT_EQ(mm.running.retries_since_checkpoint, 0);
    // The checkpoint number arrives as a float and is cut, not rounded: 2.7 gives 2.
    EXPECT_EQ(mm.checkpoint_number, 2);
  }
}

// The first quit finds no place to send the hero, the second finds HERO_START. Both are made on
// the same manager, so what changes the outcome is the entity created between them.
TEST_F(MissionRun, AQuitGoesToHeroStartOrLeavesTheHeroWhereHeStands) {
  mission_objective_registry::instance()->register_objective(120, 2, 0);
  mm.flags = mf_wait_leave_area;
  mm.quit_mission();
  EXPECT_EQ(mm.flags & mf_restart_pending, 0u) << "neither a restart function nor HERO_START";
  EXPECT_EQ(mm.flags & mf_wait_leave_area, 0u);
  EXPECT_FALSE(mission_objective_registry::instance()->is_registered(120, 2));

  entity start(string_hash("HERO_START"), 0);
  matrix4x4 po;
  po.set_identity();
  // Row 2 of the matrix is the direction faced and row 3 the position. Flattening (0, 0.6, -0.8)
  // leaves (0, 0, -0.8), which is scaled to a z of -1.
  po.m[2][0] = 0.0f, po.m[2][1] = 0.6f, po.m[2][2] = -0.8f;  // looking down and back
  po.m[3][0] = 4.0f, po.m[3][1] = 1.0f, po.m[3][2] = -6.0f;
  start.set_abs_po(po);
  mm.quit_mission();
  ASSERT_NE(mm.flags & mf_restart_pending, 0u);
  EXPECT_EQ(mm.restart_position.x, 4.0f);
  EXPECT_EQ(mm.restart_position.z, -6.0f);
  EXPECT_EQ(mm.restart_facing.y, 0.0f);
  EXPECT_NEAR(mm.restart_facing.z, -1.0f, 1e-6f);

  // A restart asked for already is kept.
  mm.restart_position = {7, 7, 7};
  // The quit above left mf_restart_pending set, so the 4 of HERO_START must not replace the 7
  // written here.
  mm.request_hero_start_restart();
  EXPECT_EQ(mm.restart_position.x, 7.0f);
}

// The first half writes a record, the second reads altered ones. The mission key is written only
// while a mission is running, so a save made between missions holds 0.
TEST_F(MissionRun, TheSaveRecordRoundTripsAndADamagedOrPreludeActIsMended) {
  mm.act_index = 1;
  mm.clock_seconds = 4321;
  mission_save_record record{};
  mm.write_save_record(record);
  EXPECT_EQ(record.act_index, 1);
  EXPECT_EQ(record.mission_key, h("m_test"));
  EXPECT_EQ(record.reserved, 0u);
  EXPECT_EQ(record.clock_seconds, 4321u);
  uint8_t block[mission_manager::save_block_size];
  // Taken while the mission is still running, so the manager that reads this block at the end of
  // the test must find the key of m_test.
  mm.write_save_block(block);
  mm.state = ms_between_missions;
  mission_save_record outside{};
  mm.write_save_record(outside);
  EXPECT_EQ(outside.mission_key, 0u);

  struct row {
    const char* what;
    int32_t act;
    uint32_t key;
    int32_t starting_act;
  };
  // Acts run from 0 to 4. The damaged values 7 and -1 leave the starting act at the 2 set before
  // the read. The outro of the prelude carries a valid act 2 and still yields 0, chosen by the
  // mission key alone.
  const row rows[] = {
      {"the saved act", 1, h("m_test"), 1},
      {"an act past the last", 7, h("m_test"), 2},
      {"a negative act", -1, 0, 2},
      {"the prelude's outro starts the first act", 2, h("act1_prelude_outro"), 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    option_starting_act.value = 2;  // a manager made now starts in act 2
    mission_manager loaded;
    ASSERT_EQ(loaded.act_index, 2);
    // Set so that reading a save can be seen to clear it, which makes the game variables due for
    // another reset.
    loaded.game_vars_reset = 1;
    mission_save_record in{r.act, r.key, 0, 0, 99};
    debug_capture reports;
    loaded.read_save_record(in);
    EXPECT_EQ(option_starting_act.value, r.starting_act);
    EXPECT_EQ(loaded.saved_mission_key.value, r.key);
    EXPECT_EQ(loaded.clock_seconds, 99u);
    EXPECT_EQ(loaded.game_vars_reset, 0);
    EXPECT_EQ(loaded.act_not_yet_set, 0);
    // A report is expected for an act out of range only. The prelude row is changed as well, but
    // silently.
    EXPECT_EQ(reports.count() != 0, r.act < 0 || r.act > 4);
  }
  mission_manager from_block;
  from_block.read_save_block(block);
  EXPECT_EQ(from_block.clock_seconds, 4321u);
  EXPECT_EQ(from_block.saved_mission_key.value, h("m_test"));
}

// The manager holds at most eight district scripts. A ninth is reported by name and leaves the
// eight records alone.
TEST_F(MissionRun, ANinthDistrictScriptIsRefusedAndAnUnloadMovesTheLastRecordIntoItsPlace) {
  region* districts[9];
  // Made-up addresses 16 bytes apart give nine distinct keys. The manager compares them, so no
  // real regions are needed.
  for (int i = 0; i < 9; ++i) districts[i] = reinterpret_cast<region*>(static_cast<uintptr_t>(0x1000 + 16 * i));
  for (int i = 0; i < 8; ++i) mm.side_script_loaded("d", districts[i], nullptr);
  EXPECT_EQ(mm.side_script_count, 8);
  EXPECT_EQ(mm.side_scripts[0].key.value, h("_d"));
  // With no pack slot there is no script header to read, and the countdown keeps its default of 3.
  EXPECT_EQ(mm.side_scripts[0].countdown, 3);
  {
    debug_capture reports;
    mm.side_script_loaded("ninth", districts[8], nullptr);
    EXPECT_EQ(mm.side_script_count, 8);
    EXPECT_TRUE(reports.contains("ninth")) << reports.text();
  }
  // Removing record 2 of eight moves the last one, at index 7, into the gap and lowers the count
  // to 7. The order of the records is therefore not kept, and an index must not be held across an
  // unload.
  mm.side_script_unloaded(districts[2], nullptr);
  EXPECT_EQ(mm.side_script_count, 7);
  EXPECT_EQ(mm.side_scripts[2].district, districts[7]);
  mm.side_script_unloaded(districts[8], nullptr);  // never recorded
  EXPECT_EQ(mm.side_script_count, 7);
}

// The act is read from the name of the parent pack and is one less than the number there:
// act2_pack gives 1. Capitals do not matter, so Big_ACT3 gives 2. The result is -1 when the number
// is past the last act, when the name has no act in it, when there is no parent or the parent is
// not in the table, and when the mission itself is unknown.
TEST_F(MissionRun, TheMissionsActComesFromItsPacksParent) {
  toc_writer w;
  w.packs = {{"m_test", h("act2_pack")}, {"m_upper", h("Big_ACT3")}, {"m_six", h("act6_pack")},
             {"m_city", h("city_pack")},  {"m_orphan", 0},          {"m_lost", h("nowhere")},
             {"act2_pack"},                {"Big_ACT3"},             {"act6_pack"},
             {"city_pack"}};
  const std::vector<uint8_t> image = w.build();
  // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to
  // the next 16: 100 bytes would become 112.
  std::unique_ptr<uint8_t[], void (*)(void*)> buf(static_cast<uint8_t*>(std::aligned_alloc(16, (image.size() + 15) & ~15u)),
                                                 std::free);
  std::memcpy(buf.get(), image.data(), image.size());
  ruvade_toc* saved = g_ruvade_toc;
  g_ruvade_toc = ruvade_toc_fix_up(buf.get(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(g_ruvade_toc, nullptr);
  struct row {
    const char* mission;
    int32_t act;
  };
  for (const row& r : {row{"m_test", 1}, row{"m_upper", 2}, row{"m_six", -1}, row{"m_city", -1},
                       row{"m_orphan", -1}, row{"m_lost", -1}, row{"m_unknown", -1}}) {
    EXPECT_EQ(mm.find_mission_act(r.mission), r.act) << r.mission;
  }
  // The former table is put back before the buffer behind the test's table is freed at the end of
  // the scope.
  g_ruvade_toc = saved;
}

// A mission may switch pedestrians and traffic off, so the launch notes which of them were on,
// along with the clock rate and the traffic density.
TEST_F(MissionRun, TheLaunchKeepsTheSwitchesTheClockRateAndReportsPresence) {
  // These are globals of other systems, so they are read here and put back after the last row.
  const uint8_t peds = g_peds_enabled;
  const uint8_t traffic = g_traffic.enabled;
  const float density = g_traffic.density;
  struct row {
    uint8_t peds, traffic;
    int32_t script_index;
    uint32_t bits;
    std::vector<std::string> presence;
  };
  const row rows[] = {
      {1, 0, 120, mf_peds_were_enabled, {"presence 2=2", "presence 5=4", "presence mode 2"}},
      {0, 1, 500, mf_traffic_was_enabled, {"presence 3=1", "presence mode 0"}},
  };
  for (const row& r : rows) {
    // The comparison below is of the whole list in order, so the calls of the row before have to
    // go.
    calls.clear();
    g_peds_enabled = r.peds;
    g_traffic.enabled = r.traffic;
    // A sixteenth is exact in binary, so the saved copy can be compared for equality.
    g_traffic.density = 0.0625f;
    mm.running.script_index = r.script_index;
    // Both switch flags are set beforehand: the launch must clear the one whose system is off as
    // well as set the one whose system is on.
    mm.flags = mf_launch_pending | mf_wait_leave_area | mf_peds_were_enabled | mf_traffic_was_enabled;
    mm.clock_rate = 25;
    mm.launch_bookkeeping();
    EXPECT_EQ(mm.flags & (mf_peds_were_enabled | mf_traffic_was_enabled), r.bits);
    EXPECT_EQ(mm.flags & mf_wait_leave_area, 0u) << "the header has no bit 26";
    EXPECT_EQ(mm.saved_clock_rate, 25u);
    EXPECT_EQ(mm.saved_traffic_density, 0.0625f);
    EXPECT_EQ(calls, r.presence);
  }
  g_peds_enabled = peds;
  g_traffic.enabled = traffic;
  g_traffic.density = density;
}

// The mission executables' answers to the manager: a restart position and
// a failure stinger, and the same functions in a mission whose script never
// ends them.
const char* const mission_scripts = R"asm(
executable m_test
object m_test global size=4
function m_test() args=4 ctor
  return
function mission_manager_get_restart_position() args=4
  push_block.3 block 5.0 6.0 7.0
  return
function mission_manager_get_failed_music() args=4
  push.1 str "Stinger_Two"
  return
globals m_test
)asm";

// Both functions wait for 100000 runs, far more than the manager grants a call, so neither ever
// comes back with a value.
const char* const endless_scripts = R"asm(
executable m_loop
native wait_runs 0 0
object m_loop global size=4
function m_loop() args=4 ctor
  return
function mission_manager_get_restart_position() args=4
  push.1 num 100000
  call_native native wait_runs
  return
function mission_manager_get_failed_music() args=4
  push.1 num 100000
  call_native native wait_runs
  return
globals m_loop
)asm";

class MissionScripts : public MissionRun {
 protected:
  void SetUp() override {
    MissionRun::SetUp();
    destroy_script_library();
    machine = std::make_unique<script_machine>();
    ASSERT_TRUE(register_script_test_natives());
    // The variable has to exist before the city music is restored. It starts at 0, meaning that no
    // mission took the music away.
    machine->shared_vars.num("g_music_in_mission", 0.0f);
    machine->load_master_vars();
    std::string error;
    ASSERT_NE(machine->load_source(mission_scripts, &error), nullptr) << error;
    ASSERT_NE(machine->load_source(endless_scripts, &error), nullptr) << error;
  }
  void TearDown() override {
    // The global object belongs to an executable in the machine, so it is released while the
    // machine still exists.
    script_clear_global_object();
    machine.reset();
    destroy_script_library();
    MissionRun::TearDown();
  }
  // The mission of that executable runs, ended (its threads suspended).
  script_executable* run(const char* name) {
    mm.running.name = mString(name);
    mm.running.executable = machine->executable(name);
    // This is the count that the end of a mission leaves, so the manager has to get its answers
    // from a suspended executable.
    mm.running.executable->suspend_count = 1;
    return mm.running.executable;
  }
  std::unique_ptr<script_machine> machine;
};

// The position comes from the script's own function although the executable is suspended. The
// count is 1 again afterwards, so asking the question does not set the ended mission's threads
// going.
TEST_F(MissionScripts, AQuitTakesTheMissionsRestartPositionAndLeavesItSuspended) {
  script_executable* exe = run("m_test");
  mm.quit_mission();
  ASSERT_NE(mm.flags & mf_restart_pending, 0u);
  EXPECT_EQ(mm.restart_position.x, 5.0f);
  EXPECT_EQ(mm.restart_position.y, 6.0f);
  EXPECT_EQ(mm.restart_position.z, 7.0f);
  EXPECT_EQ(exe->suspend_count, 1);
}

// The second call has no executable to ask and falls back to the default event. The list is
// compared whole, so each call must post exactly one sound.
TEST_F(MissionScripts, TheFailureStingerIsTheMissionsOwnOrTheDefault) {
  run("m_test");
  mm.play_failure_stinger();
  mm.running.executable = nullptr;
  mm.play_failure_stinger();
  EXPECT_EQ(posted_sounds(), (std::vector<std::string>{"Stinger_Two", "Mission_Failed_Stinger"}));
}

TEST_F(MissionScripts, AScriptThatNeverAnswersIsEndedReportedAndItsAnswerUnused) {
  script_executable* exe = run("m_loop");
  script_instance* global = machine->object("m_loop", "m_loop")->global_instance;
  ASSERT_NE(global, nullptr);
  // The call runs as a thread on the global instance. Comparing the count before and after shows
  // that the unfinished thread was removed and not left waiting.
  const int32_t threads_before = global->threads.count;
  {
    debug_capture reports;
    mm.quit_mission();
    EXPECT_TRUE(reports.contains("did not finish")) << reports.text();
  }
  EXPECT_EQ(mm.flags & mf_restart_pending, 0u) << "no position, no quest giver, no HERO_START";
  EXPECT_EQ(global->threads.count, threads_before) << "the endless thread is gone";
  EXPECT_EQ(exe->suspend_count, 1);
  {
    // A fresh capture, so that the report of the quit above cannot pass for the one expected here.
    debug_capture reports;
    mm.play_failure_stinger();
    EXPECT_TRUE(reports.contains("did not finish")) << reports.text();
  }
  EXPECT_EQ(posted_sounds().back(), "Mission_Failed_Stinger");
}

// The game's global script object, whose function brings the city's music
// back.
const char* const city_music = R"asm(
executable city_music
native record 0 2
object city global size=4
function city() args=4 ctor
  return
function music_enable_city_music() args=4
  push.1 num 7.0
  call_native native record
  return
globals city
)asm";

TEST_F(MissionScripts, TheCitysMusicComesBackOnlyWhenAMissionTookItAway) {
  std::string error;
  ASSERT_NE(machine->load_source(city_music, &error), nullptr) << error;
  script_object* city = machine->object("city", "city_music");
  ASSERT_NE(city, nullptr);
  // The manager calls music_enable_city_music on the global script object, so the city has to be
  // installed as that object first.
  script_set_global_object(city, city->global_instance);
  float* in_mission = reinterpret_cast<float*>(g_script_manager->find_shared_var("g_music_in_mission"));
  ASSERT_NE(in_mission, nullptr);
  // With the variable at 0 the script must not be called at all. Once it is 1, the function runs
  // and records 7.
  mm.restore_city_music();
  EXPECT_TRUE(script_test_recorded_numbers().empty());
  *in_mission = 1.0f;
  mm.restore_city_music();
  EXPECT_EQ(script_test_recorded_numbers(), std::vector<float>{7.0f});
}

// A world executable with the header class, for headers the tests fill by
// hand: position @0, script index @28, name @36, flags @60.
const char* const header_world = R"asm(
executable _kitworld
object mission_header_instance_base size=120
function mission_header_instance_base() args=4 ctor
  return
)asm";

class MissionHeaders : public MissionScripts {
 protected:
  void SetUp() override {
    MissionScripts::SetUp();
    std::string error;
    ASSERT_NE(machine->load_source(header_world, &error), nullptr) << error;
    // The manager looks mission headers up by mission name in this executable, so headers made by
    // the tests can be found by a request.
    mm.world_executable = machine->executable("_kitworld");
  }
  script_instance* header(const char* instance_name, const char* mission, float index, uint32_t flags) {
    script_instance* i = machine->instance("mission_header_instance_base", instance_name);
    if (i == nullptr) return nullptr;
    const float position[3] = {3.0f, 4.0f, 5.0f};
    std::memcpy(i->member(0, 12), position, 12);
    std::memcpy(i->member(28, 4), &index, 4);
    // The name field is four bytes wide and holds the address of the text, not a copy, so the text
    // must live as long as the instance. The tests pass string literals.
    const auto name = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mission));
    std::memcpy(i->member(36, 4), &name, 4);
    std::memcpy(i->member(60, 4), &flags, 4);
    return i;
  }
};

// The pending record and the checkpoint number are filled with leftovers first, to show that a
// queued start clears them and does not merge with them. The script index is a float in the header
// and is cut to a whole number: 120.7 gives 120.
TEST_F(MissionHeaders, AQueuedHeaderFillsThePendingRunAfresh) {
  script_instance* h = header("h_test", "m_test", 120.7f, 0);
  ASSERT_NE(h, nullptr);
  mm.pending.retry_count = 5;
  mm.pending.retries_since_checkpoint = 2;
  mm.pending.label = mString("left over");
  mm.checkpoint_number = 4;
  mm.flags = 0;
  mm.start_from_queue(h);
  EXPECT_EQ(mm.flags, static_cast<uint32_t>(mf_launched_from_queue | mf_launch_pending));
  EXPECT_STREQ(mm.pending.name.c_str(), "m_test");
  EXPECT_EQ(mm.pending.script_index, 120);
  EXPECT_EQ(mm.pending.header, h);
  EXPECT_EQ(mm.pending.key_position.y, 4.0f);
  EXPECT_EQ(mm.pending.retry_count, 0);
  EXPECT_EQ(mm.pending.retries_since_checkpoint, 0);
  EXPECT_EQ(mm.pending.label.length(), 0u);
  EXPECT_EQ(mm.pending.executable, nullptr);
  EXPECT_EQ(mm.checkpoint_number, 0);
}

TEST_F(MissionHeaders, ARequestEndsTheRunningMissionSilentlyAndQueuesTheNamedHeader) {
  header("h_test", "m_test", 120.0f, 0);
  script_instance* other = header("h_other", "m_other", 121.0f, 0);
  mm.request_mission("m_other");
  // The running mission ends silently, with neither success nor failure noted, so its count stays
  // at 0.
  EXPECT_EQ(mm.flags & (mf_mission_ended | mf_succeeded | mf_show_failure_dialog),
            static_cast<uint32_t>(mf_mission_ended));
  EXPECT_EQ(missions[120], 0.0f);
  ASSERT_EQ(mm.request_queue.size(), 1u);
  EXPECT_EQ(mm.request_queue.front(), other);
  // No header carries this name, so nothing joins the queue and the entry already there stays.
  mm.request_mission("m_nobody");
  EXPECT_EQ(mm.request_queue.size(), 1u);
}

TEST_F(MissionHeaders, TheHeadersBitsDecideTheLeaveAreaWaitAndTheOneTimeStartPoint) {
  // Bit 26 makes the launch wait until the hero has left the area, and bit 7 marks a start point
  // that can be used once.
  script_instance* h = header("h_test", "m_test", 120.0f, (1u << 26) | (1u << 7));
  mm.fill_run_record(h, mm.running);
  mm.flags = mf_launch_pending;
  mm.launch_bookkeeping();
  EXPECT_NE(mm.flags & mf_wait_leave_area, 0u);

  struct row {
    const char* what;
    uint32_t flags;
    size_t entries_left;
    uint32_t trigger_after;
  };
  // The start point is used up only when the hero walked into it. A mission that came from the
  // queue leaves the point in the list and mf_started_by_trigger in place.
  const row rows[] = {
      {"walked into: a one-time start point goes", mf_started_by_trigger, 0, 0},
      {"from the queue: it stays", mf_started_by_trigger | mf_launched_from_queue, 1, mf_started_by_trigger},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    mm.state = ms_in_mission;
    // Assigning the whole flag word also drops the mf_mission_ended of the row before, without
    // which the next end would do nothing.
    mm.flags = r.flags;
    mm.start_point_list = {mission_entry{-1, h}};
    mm.end_mission(true, false);
    EXPECT_EQ(mm.start_point_list.size(), r.entries_left);
    EXPECT_EQ(mm.flags & mf_started_by_trigger, r.trigger_after);
  }
}

}  // namespace
