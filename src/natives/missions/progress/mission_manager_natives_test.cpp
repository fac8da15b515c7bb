/*
 * Calls the mission manager's natives by name with raw 32-bit argument words, then checks the
 * words they return and the state they leave in the manager. A fixture puts its own
 * mission_manager behind g_mission_manager, with script index 120 as the running mission and a
 * plain float array as the missions' counts. Direct calls cover arguments, defaults and clamping,
 * while table rows run the same natives from scripts, where terminate_script must not return. A
 * second fixture builds on the first and runs whole mission scripts against the script library's
 * own variables.
 */
#include "natives/missions/progress/mission_manager_natives.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/missions/mission_pack_kit.h"
#include "fixtures/scripts/script_machine.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "ui/root/fe_manager.h"
#include "world/missions/progression_record.h"
#include "script/registry/script_native_registry.h"
#include "script/script_manager.h"
#include "script/vm/script_library.h"
#include "world/missions/mission_manager.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/objectives/mission_objective_registry.h"
#include "world/missions/objectives/mission_progression_data.h"

namespace {

// Natives take their arguments as untyped words, so a number is passed as the bit pattern of its
// float. memcpy copies the bits without a conversion: 1.0f becomes 0x3F800000, not 1.
uint32_t num_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The open_scrapbook replacement captures nothing, so it reaches the fixture's vector through this
// pointer, which is set only between SetUp and TearDown.
std::vector<int32_t>* g_scrapbook = nullptr;

// Gives each test a mission in progress on a manager of its own. The global manager pointer is
// borrowed for the test and handed back afterwards.
class MissionManagerNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    mission_objective_registry::destroy();
    mission_progression_registry::destroy();
    // missions_var points into this vector, so it must not be resized while the manager uses it.
    // The count of 303 leaves room for the indices 120 and 121 that the tests use.
    missions.assign(303, 0.0f);
    mm.missions_var = missions.data();
    mm.missions_count = 303;
    mm.state = ms_in_mission;
    mm.running.name = mString("m_test");
    mm.running.script_index = 120;
    mm.running.key_position = {1.0f, 2.0f, 3.0f};
    saved = g_mission_manager;
    g_mission_manager = &mm;
    g_scrapbook = &scrapbook;
  }
  // The global pointer goes back first. The registries are then destroyed while the handle table
  // they were set up on still stands, so the table is freed last.
  void TearDown() override {
    g_mission_manager = saved;
    g_scrapbook = nullptr;
    mission_objective_registry::destroy();
    mission_progression_registry::destroy();
    event_registry_shutdown();
    entity_handle_table_free();
  }
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args = {}) {
    return call_listed_native(mission_manager_natives(), name, args);
  }
  // For natives that answer one number. The size check reports a wrong result count under the
  // native's name, and -99 stands in for an empty answer so that out[0] is not read from an empty
  // vector.
  float call_num(const char* name, std::initializer_list<uint32_t> args = {}) {
    const std::vector<uint32_t> out = call(name, args);
    EXPECT_EQ(out.size(), 1u) << name;
    return out.empty() ? -99.0f : word_float(out[0]);
  }

  std::vector<float> missions;
  mission_manager mm;
  mission_manager* saved = nullptr;
  std::vector<int32_t> scrapbook;
};

TEST_F(MissionManagerNatives, EveryFormOfTerminateScriptEndsTheMissionOnceByItsFirstArgument) {
  // In the second form the two arguments are opposites, so a native that read the second one would
  // end the mission the wrong way. The third form passes 2, which shows that success is not
  // limited to exactly 1.
  const struct {
    const char* name;
    std::vector<uint32_t> success, failure;
  } forms[] = {
      {"slf__terminate_script__num__t", {num_word(1)}, {num_word(0)}},
      {"slf__terminate_script__num__num__t", {num_word(1), num_word(0)}, {num_word(0), num_word(1)}},
      {"slf__terminate_script__num__num__num__t", {num_word(2), 0, 0}, {0, 0, 0}},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.name);
    // Count, state and flags are reset for each form. Otherwise the count would carry over, and
    // the end already recorded by the previous form would still be in the flags.
    missions[120] = 0.0f;
    mm.state = ms_in_mission;
    mm.flags = 0;
    EXPECT_TRUE(call_listed_native(mission_manager_natives(), f.name, f.success).empty());
    call_listed_native(mission_manager_natives(), f.name, f.failure);  // later in the same mission
    // The success raised the count from 0 to 1. The failure that followed neither changed it nor
    // opened the dialog, because the mission had already ended.
    EXPECT_EQ(missions[120], 1.0f);
    EXPECT_EQ(mm.flags & (mf_succeeded | mf_mission_ended | mf_show_failure_dialog), mf_succeeded | mf_mission_ended);
  }
  // A failure first opens the dialog.
  mm.flags = 0;
  call("slf__terminate_script__num__t", {num_word(0)});
  EXPECT_NE(mm.flags & mf_show_failure_dialog, 0u);
}

TEST_F(MissionManagerNatives, TheRunningMissionsQueriesAnswerOnlyInTheMission) {
  mm.running.retry_count = 2;
  missions[120] = 3.0f;
  struct row {
    int32_t state;
    uint32_t flags;
    float running, index, retries, completed;
    vector3d key;
  };
  // The middle row separates the queries: a pending launch already counts as running, yet index
  // and retries answer 0 and the completed count answers -1, just as when nothing is pending. The
  // manager still holds 120, 2 and 3 then, so the state decides the answer.
  const row rows[] = {
      {ms_in_mission, 0, 1.0f, 120.0f, 2.0f, 3.0f, {1.0f, 2.0f, 3.0f}},
      {ms_between_missions, mf_launch_pending, 1.0f, 0.0f, 0.0f, -1.0f, {0, 0, 0}},
      {ms_between_missions, 0, 0.0f, 0.0f, 0.0f, -1.0f, {0, 0, 0}},
  };
  for (const row& r : rows) {
    mm.state = r.state;
    mm.flags = r.flags;
    EXPECT_EQ(call_num("slf__is_mission_running__t"), r.running) << r.state;
    EXPECT_EQ(call_num("slf__get_running_script_index__t"), r.index) << r.state;
    EXPECT_EQ(call_num("slf__get_mission_script_retry_count__t"), r.retries) << r.state;
    EXPECT_EQ(call_num("slf__get_total_times_script_has_been_successfully_completed__t"), r.completed) << r.state;
    const std::vector<uint32_t> key = call("slf__get_current_key_position__t");
    ASSERT_EQ(key.size(), 3u);
    EXPECT_EQ(word_float(key[0]), r.key.x);
    EXPECT_EQ(word_float(key[2]), r.key.z);
  }
}

TEST_F(MissionManagerNatives, WithoutAManagerEachAnswersItsDefault) {
  g_mission_manager = nullptr;
  EXPECT_EQ(call_num("slf__is_mission_running__t"), 0.0f);
  EXPECT_EQ(call_num("slf__get_total_times_script_has_been_successfully_completed__t"), -1.0f);
  EXPECT_EQ(call_num("slf__get_checkpoint__t"), 0.0f);
  // The caller's own default, 4.5, comes back as the answer, since there is no stored value to
  // read.
  EXPECT_EQ(call_num("slf__get_registry_value__str__str__num__t", {text_word("S"), text_word("N"), num_word(4.5f)}),
            4.5f);
  call("slf__terminate_script__num__t", {num_word(1)});
  call("slf__mission_manager_set_is_quitable__num__t", {num_word(1)});
  // The fixture's manager still exists and points at this array. A count of 0 shows that the
  // success call did not reach it once the global pointer was null.
  EXPECT_EQ(missions[120], 0.0f);
}

TEST_F(MissionManagerNatives, RegistryValuesAreSharedByTheScopesTextAndItsHash) {
  const uint32_t scope = compute_string_hash("M_TEST_STATE");
  call("slf__set_registry_value__uint__str__num__t", {scope, text_word("bridges"), num_word(3.0f)});
  // The default passed here is 0, so an answer of 3 can come only from the value stored under the
  // hash.
  EXPECT_EQ(call_num("slf__get_registry_value__str__str__num__t",
                     {text_word("M_TEST_STATE"), text_word("bridges"), num_word(0.0f)}),
            3.0f);
  EXPECT_EQ(call_num("slf__get_registry_value__uint__str__num__t", {scope, text_word("bridges"), num_word(0.0f)}),
            3.0f);
  // A read without reset keeps what is there, and creates a missing value.
  EXPECT_EQ(call_num("slf__get_registry_value__uint__str__num__t", {scope, text_word("towers"), num_word(8.0f)}),
            8.0f);
  // The read before this one stored its default of 8 under "towers". This one offers 1 and still
  // gets 8, so a default counts only for the first read.
  EXPECT_EQ(call_num("slf__get_registry_value__uint__str__num__t", {scope, text_word("towers"), num_word(1.0f)}),
            8.0f);
  // Seven words: two vectors and the checkpoint number. The number is cut toward zero, so 3.9 is
  // read back as 3.
  call("slf__save_checkpoint__vector3d__vector3d__num__t",
       {num_word(1), num_word(2), num_word(3), num_word(0), num_word(5), num_word(0), num_word(3.9f)});
  EXPECT_EQ(call_num("slf__get_checkpoint__t"), 3.0f);
  const std::vector<uint32_t> facing =
      call("slf__get_registry_value__uint__str__vector3d__t", {compute_string_hash("MISSION_MANAGER"),
                                                                text_word("PLAYER_RESTART_XZFACING"), 0, 0, 0});
  // The read offers a zero vector as its default, so the 1 in the first component comes from what
  // save_checkpoint stored. The second component is 0 although the vectors given had 2 and 5
  // there: the stored facing is flat.
  ASSERT_EQ(facing.size(), 3u);
  EXPECT_EQ(word_float(facing[0]), 1.0f);
  EXPECT_EQ(word_float(facing[1]), 0.0f);
}

TEST_F(MissionManagerNatives, TheScreensKeepTheirArgumentsAndTheScrapbookFollowsTheMode) {
  mission_ui_services ui = mission_ui();
  // Appending all three arguments lets one comparison check both what was passed and how often the
  // hook ran. A list left empty means it was not called.
  ui.open_scrapbook = [](int32_t page, int32_t view, int32_t entry) {
    g_scrapbook->insert(g_scrapbook->end(), {page, view, entry});
  };
  // The chosen option stays 2 for all rows, so differences between them come from the success
  // screen's mode and value alone.
  ui.chosen_dialog_option = [] { return int32_t{2}; };
  scoped_install<mission_ui_services> with_ui{mission_ui, ui};
  call("slf__mission_manager_set_is_quitable__num__t", {num_word(1)});
  EXPECT_EQ(mm.is_quitable, 1);
  call("slf__set_mission_finished_screen_has_appeared__num__num__t", {num_word(1), num_word(0)});
  EXPECT_EQ(mm.finished_screen_shown, 1);
  // Modes 0 and 1 open the scrapbook alike, at 1, 0, 0. Mode 2 hands its value on as the entry,
  // here 17, and mode 3 opens nothing.
  const struct {
    float mode, value;
    std::vector<int32_t> scrapbook;
  } rows[] = {{0, 0, {1, 0, 0}}, {1, 0, {1, 0, 0}}, {2, 17, {1, 2, 17}}, {3, 0, {}}};
  for (const auto& r : rows) {
    // The hook appends, so without this the calls of earlier rows would be compared again.
    scrapbook.clear();
    call("slf__show_mission_success_screen__num__num__t", {num_word(r.mode), num_word(r.value)});
    EXPECT_EQ(mm.success_screen_mode, static_cast<int32_t>(r.mode));
    call("slf__handle_finished_dialog_selection__t");
    EXPECT_EQ(scrapbook, r.scrapbook) << r.mode;
  }
  // Numbers past the integers are held to the nearest end.
  call("slf__show_mission_success_screen__num__num__t", {num_word(-1.0e20f), num_word(3.0e9f)});
  EXPECT_EQ(mm.success_screen_mode, INT32_MIN);
  EXPECT_EQ(mm.success_screen_value, INT32_MAX);
}

TEST_F(MissionManagerNatives, TheOverrideCheckpointReadsOneBelowUnlessPositive) {
  // A stored 0 reads -1 and -2 reads -3, one below in each case. Both 1 and 3 read 0, so a
  // positive value does not come back as itself or as one below.
  const struct {
    int32_t stored;
    float read;
  } rows[] = {{0, -1.0f}, {3, 0.0f}, {1, 0.0f}, {-2, -3.0f}};
  for (const auto& r : rows) {
    mission_progression_registry::instance()->override_checkpoint = r.stored;
    EXPECT_EQ(call_num("slf__get_overrride_checkpoint__t"), r.read) << r.stored;
  }
}

TEST_F(MissionManagerNatives, ProgressionActPackAndCutSceneImageQueries) {
  // This record is shared beyond the fixture, which does not reset it, so the test sets the level
  // back to 0 itself.
  app_progression_record().level = 2.5f;
  EXPECT_EQ(call_num("slf__get_progression_level__t"), 2.5f);
  app_progression_record().level = 0.0f;
  // No partitions laid out: no act pack.
  EXPECT_EQ(call_num("slf__is_any_act_pack_ready__t"), 0.0f);
  FEManager* saved_fe = g_fe_manager;
  g_fe_manager = nullptr;
  EXPECT_EQ(call_num("slf__is_displaying_cutscene__t"), 0.0f);
  {
    // This manager dies at the end of the block while g_fe_manager still points at it, so the
    // saved pointer has to be put back before anything reads the global again.
    FEManager fe;
    g_fe_manager = &fe;
    EXPECT_EQ(call_num("slf__is_displaying_cutscene__t"), 0.0f);
    // The answer changes from 0 to 1 on the same manager, so it follows the displayed cutscene and
    // not merely the presence of a manager.
    fe.DisplayCutscene(1.0f, 0.0f);
    EXPECT_EQ(call_num("slf__is_displaying_cutscene__t"), 1.0f);
  }
  g_fe_manager = saved_fe;
  EXPECT_TRUE(call("slf__set_loading_hint_stage__num__t", {num_word(3)}).empty());
}

// The calling thread never goes on past terminate_script, mission or not.
TEST_F(MissionManagerNatives, TerminateScriptNeverReturnsEvenWithoutAMission) {
  // Called directly, the native returns to the test; run from a script, both the success and the
  // failure argument end the thread in a fault.
  native_case_run_table(R"(
    slf__terminate_script__num__t | num 1 | empty | fault | - | 3
    slf__terminate_script__num__t | num 0 | empty | fault | - | 3
  )", mission_manager_natives());
  mm.state = ms_between_missions;
  native_case_run_table("slf__terminate_script__num__t | num 1 | empty | fault | - | 3", mission_manager_natives());
  g_mission_manager = nullptr;
  native_case_run_table("slf__terminate_script__num__t | num 1 | empty | fault | - | 3", mission_manager_natives());
  g_mission_manager = &mm;
}

// The kit's mission executables run with the game's natives: their
// singleton calls terminate_script as the executable starts.
class MissionKitScripts : public MissionManagerNatives {
 protected:
  // The base fixture comes first because the manager must exist before missions_var is redirected.
  // The old library is dropped and the natives are installed before the library is registered
  // anew.
  void SetUp() override {
    MissionManagerNatives::SetUp();
    destroy_script_library();
    for (const script_core_native& native : mission_manager_natives()) script_native_install(native.name, native.make);
    register_script_library();
    machine = std::make_unique<script_machine>();
    machine->game_vars = mission_kit_game_vars();
    machine->shared_vars = mission_kit_shared_vars();
    machine->load_master_vars();
    // From here on the manager counts in the scripts' own gv_missions instead of the fixture's
    // vector, so these tests read mm.missions_var. The lookup has to follow load_master_vars.
    mm.missions_var = reinterpret_cast<float*>(g_script_manager->find_game_var("gv_missions"));
    ASSERT_NE(mm.missions_var, nullptr);
  }
  // Undoes SetUp in reverse: the machine, then the library, then the installed natives by a null
  // maker, and the base fixture last.
  void TearDown() override {
    machine.reset();
    destroy_script_library();
    for (const script_core_native& native : mission_manager_natives()) script_native_install(native.name, nullptr);
    MissionManagerNatives::TearDown();
  }
  // A fatal assertion here leaves only this helper, not the calling test. One frame is enough,
  // since the mission ends as its executable starts.
  void run(const char* name, bool succeeds) {
    std::string error;
    ASSERT_NE(machine->add_image(name, mission_kit_script_image(name, succeeds), &error), nullptr) << error;
    ASSERT_TRUE(machine->load(name));
    script_machine::frames(1);
  }
  std::unique_ptr<script_machine> machine;
};

TEST_F(MissionKitScripts, TheTestMissionSucceedsAndTheFailingOneOpensTheDialog) {
  run("m_test", true);
  EXPECT_EQ(mm.missions_var[120], 1.0f);
  EXPECT_EQ(mm.flags & (mf_succeeded | mf_mission_ended), mf_succeeded | mf_mission_ended);
  // Clears the first mission's end so that the second can be recorded. Index 121 gives the failing
  // mission its own count, which must stay 0.
  mm.flags = 0;
  mm.running.script_index = 121;
  run("m_fail", false);
  EXPECT_EQ(mm.missions_var[121], 0.0f);
  EXPECT_NE(mm.flags & mf_show_failure_dialog, 0u);
}

}  // namespace
