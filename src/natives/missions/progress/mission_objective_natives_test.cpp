/*
 * Calls the natives by their listed names with raw argument words and checks the words they leave
 * behind. The fixture publishes a mission manager with script 21 running and starts each test from
 * a fresh objective registry, so ids can be reused between tests. The cases follow an objective
 * from registration to removal, then cover refused registrations, the time before any mission, and
 * the mission texts.
 */
#include "natives/missions/progress/mission_objective_natives.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "natives/native_call_test_support.h"
#include "world/missions/objectives/mission_objective_registry.h"
#include "world/missions/objectives/mission_progression_data.h"
#include "world/missions/objectives/mission_script_functions.h"
#include "world/missions/mission_manager.h"

namespace {

// Argument words are raw 32-bit values, so the float's bits are copied, not its value converted:
// num(1.0f) is 0x3F800000. memcpy does this without breaking the aliasing rules.
uint32_t num(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Owns the mission manager that the global points to, so the global may be set only between SetUp
// and TearDown.
class MissionObjectiveNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    // Mission script 21 runs.
    manager.state = ms_in_mission;
    manager.running.script_index = 21;
    g_mission_manager = &manager;
    // The owner and the registry outlive a single test, so leftovers are dropped before a new
    // registry is made.
    mission_objective_forget_owner();
    mission_objective_registry::destroy();
    ASSERT_NE(mission_objective_registry::instance(), nullptr);
    // Raised last, once the event registry, the running mission and the objective registry are all
    // in place.
    raise_event(string_hash("MISSION_LAUNCHED").value, 0);
  }
  void TearDown() override {
    // Taken down before the event registry and the handle table, the reverse of the order in
    // SetUp.
    mission_objective_registry::destroy();
    mission_objective_forget_owner();
    g_mission_manager = nullptr;
    event_registry_shutdown();
    entity_handle_table_free();
  }
  // The one number a native answers.
  float answer(const char* name, std::initializer_list<uint32_t> args) {
    const std::vector<uint32_t> out = call_listed_native(mission_objective_natives(), name, args);
    // -100 stands for a call that left no word or more than one; no test expects it, so a wrong
    // result count fails the comparison.
    return out.size() == 1 ? word_float(out[0]) : -100.0f;
  }
  mission_manager manager;
};

// Objective 3 has a target of 4 and completes by its count: 2 is not enough, 4 is. Objective 5 is
// registered without a target and completes by an explicit call.
TEST_F(MissionObjectiveNatives, AnObjectiveIsRegisteredCountedUpCompletedAndWithdrawn) {
  EXPECT_EQ(answer("slf__mission_objective_is_registered__num__t", {num(3)}), 0.0f);
  // (id, text, target)
  EXPECT_EQ(answer("slf__register_mission_objective__num__num__num__t", {num(3), num(50), num(4)}), 1.0f);
  EXPECT_EQ(answer("slf__mission_objective_is_registered__num__t", {num(3)}), 1.0f);
  EXPECT_EQ(answer("slf__set_mission_objective_actual__num__num__t", {num(3), num(2)}), 1.0f);
  EXPECT_EQ(answer("slf__mission_objective_actual__num__t", {num(3)}), 2.0f);
  EXPECT_EQ(answer("slf__mission_objective_is_complete__num__t", {num(3)}), 0.0f);
  answer("slf__set_mission_objective_actual__num__num__t", {num(3), num(4)});
  EXPECT_EQ(answer("slf__mission_objective_is_complete__num__t", {num(3)}), 1.0f) << "the target reached";

  EXPECT_EQ(answer("slf__register_mission_objective__num__num__t", {num(5), num(51)}), 1.0f);
  answer("slf__set_mission_objective_complete__num__t", {num(5)});
  EXPECT_EQ(answer("slf__mission_objective_is_complete__num__t", {num(5)}), 1.0f);
  // The second argument is the new completion state, so 0 takes the completion back.
  answer("slf__set_mission_objective_complete__num__num__t", {num(5), num(0)});
  EXPECT_EQ(answer("slf__mission_objective_is_complete__num__t", {num(5)}), 0.0f);

  EXPECT_EQ(answer("slf__unregister_mission_objective__num__t", {num(3)}), 1.0f);
  EXPECT_EQ(answer("slf__mission_objective_is_registered__num__t", {num(3)}), 0.0f);
  // Withdrawing objective 3 must leave objective 5 registered.
  EXPECT_EQ(answer("slf__mission_objective_is_registered__num__t", {num(5)}), 1.0f);
}

// The record goes in as a plain word and the score as float bits. The check is that the call
// returns and leaves no word.
TEST_F(MissionObjectiveNatives, TheActualScoreOfAStaleRecordChangesNothing) {
  EXPECT_TRUE(call_listed_native(mission_objective_natives(), "slf__mission_objective_data__set_actual_score__num__t",
                                 {0x7fff0u, num(3)})
                  .empty());
}

TEST_F(MissionObjectiveNatives, ATargetOfZeroCompletesAtOnceAndAnIdRegistersOnce) {
  EXPECT_EQ(answer("slf__register_mission_objective__num__num__num__t", {num(3), num(120), num(0)}), 1.0f);
  EXPECT_EQ(answer("slf__mission_objective_is_complete__num__t", {num(3)}), 1.0f);
  // Id 3 is already taken, so the overload without a target is refused as well.
  EXPECT_EQ(answer("slf__register_mission_objective__num__num__t", {num(3), num(120)}), 0.0f);
  // Here the second argument, the text, is -1: the call answers 0 and id 4 stays unregistered.
  EXPECT_EQ(answer("slf__register_mission_objective__num__num__t", {num(4), num(-1)}), 0.0f);
  EXPECT_EQ(answer("slf__mission_objective_is_registered__num__t", {num(4)}), 0.0f);
}

// Before any mission has run, the index is 0, under which nothing registers.
TEST_F(MissionObjectiveNatives, BeforeTheFirstMissionEveryOneAnswersZero) {
  // Takes back the running mission that SetUp prepared before any native is called.
  manager.state = ms_between_missions;
  manager.running.script_index = 0;
  mission_objective_forget_owner();
  EXPECT_EQ(answer("slf__register_mission_objective__num__num__t", {num(3), num(120)}), 0.0f);
  EXPECT_EQ(answer("slf__set_mission_objective_complete__num__t", {num(3)}), 0.0f);
  EXPECT_EQ(answer("slf__mission_objective_actual__num__t", {num(3)}), 0.0f);
}

TEST_F(MissionObjectiveNatives, TheMissionTextsStartAsDefaultsAndTakeTheScriptsTexts) {
  // Starts from a newly made registry so the defaults are visible. The pointer r stays good until
  // the destroy at the end.
  mission_progression_registry::destroy();
  mission_progression_registry* r = mission_progression_registry::instance();
  EXPECT_STREQ(r->mission_name.c_str(), "N/A");
  EXPECT_STREQ(r->mission_description.c_str(), "N/A");
  EXPECT_STREQ(r->success_string.c_str(), "SUCCESS");
  // Each row pairs a native with the member it must write. The native's own name serves as the
  // text, so the four texts differ and a setter bound to the wrong member would be noticed.
  const struct {
    const char* name;
    mString mission_progression_registry::*text;
  } rows[] = {
      {"slf__set_mission_name_debug__str__t", &mission_progression_registry::mission_name},
      {"slf__set_mission_description_debug__str__t", &mission_progression_registry::mission_description},
      {"slf__set_mission_success_string_debug__str__t", &mission_progression_registry::success_string},
      {"slf__set_mission_failure_string_debug__str__t", &mission_progression_registry::failure_string},
  };
  for (const auto& row : rows) {
    EXPECT_TRUE(call_listed_native(mission_objective_natives(), row.name, {text_word(row.name)}).empty());
    EXPECT_STREQ((r->*(row.text)).c_str(), row.name);
  }
  // No text table: an id names the empty text.
  EXPECT_TRUE(call_listed_native(mission_objective_natives(), "slf__set_mission_name__num__t", {num(7)}).empty());
  // The loop above left a text in mission_name, so the empty string proves that a failed lookup
  // replaces it.
  EXPECT_STREQ(r->mission_name.c_str(), "");
  EXPECT_TRUE(
      call_listed_native(mission_objective_natives(), "slf__online_record_results__num__t", {num(2.5f)}).empty());
  EXPECT_TRUE(call_listed_native(mission_objective_natives(), "slf__online_open_leaderboard_session__num__num__t",
                                 {num(1), num(2)})
                  .empty());
  // The fixture does not reset this registry, so the texts set here would otherwise reach later
  // tests.
  mission_progression_registry::destroy();
}

}  // namespace
