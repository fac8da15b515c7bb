/*
 * Runs each clock and act native on a test thread and checks both its answer and the manager's
 * fields. The fixture points the global at its own manager, so a test sets fields on m, calls a
 * native by name and looks at m again. The time cases pin down how the clock passes midnight.
 */
#include "natives/missions/progress/mission_clock_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/script_library.h"
#include "world/missions/mission_manager.h"

namespace {

// Looks the name up in the table and has the entry make its function object, which the caller then
// owns. Null means that no entry has the name.
std::unique_ptr<script_library_function> make(const char* name) {
  for (const script_core_native& native : mission_clock_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

float as_num(uint32_t word) {
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}

// The natives' answers, one number each; empty when the body left none.
std::vector<float> call(const char* name, std::initializer_list<float> arguments = {}) {
  auto body = make(name);
  EXPECT_NE(body, nullptr) << name;
  // ASSERT_NE works only in functions that return void, so the null case is left by hand once the
  // failure is recorded.
  if (body == nullptr) return {};
  native_test_thread t;
  for (float a : arguments) t.num(a);
  EXPECT_TRUE(t.call(body.get()));
  std::vector<float> out;
  for (uint32_t w : t.words()) out.push_back(as_num(w));
  return out;
}

// The test framework builds a new fixture for every test, so m starts with its default values each
// time. The global is saved and put back because m dies with the fixture.
class MissionClockNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    saved = g_mission_manager;
    g_mission_manager = &m;
  }
  void TearDown() override {
    g_mission_manager = saved;
    event_registry_shutdown();
    entity_handle_table_free();
  }
  mission_manager m;
  mission_manager* saved = nullptr;
};

TEST_F(MissionClockNatives, TheActQueriesAnswerTheShownActTheLoadedActAndTheChange) {
  m.act_index = 4;
  m.current_act = 2;
  EXPECT_EQ(call("slf__mission_manager_get_current_act__t"), std::vector<float>{2.0f});
  EXPECT_EQ(call("slf__mission_manager_get_current_act_internal__t"), std::vector<float>{4.0f});
  EXPECT_EQ(call("slf__mission_manager_is_act_transitioning__t"), std::vector<float>{0.0f});
  // A step other than 0 is what makes the change count as running; the acts themselves stay at 4
  // and 2.
  m.act_step = 4;
  EXPECT_EQ(call("slf__mission_manager_is_act_transitioning__t"), std::vector<float>{1.0f});
}

// The script's act is truncated and asked for without force; numbers that
// are no act leave everything as it was.
TEST_F(MissionClockNatives, ASetActRequestIsTruncatedAndNotForced) {
  struct {
    float act;
    int32_t pending, step;
  } cases[] = {{7.0f, 0, 0}, {-1.0f, 0, 0}, {2.9f, 0, 0}, {1.9f, 1, 2}};
  // 1.9 is cut to 1 and taken up, which leaves pending_act 1 and act_step 2; 2.9 is cut to 2 and
  // starts nothing. Only act_step is reset between rows, so the one row that sets pending_act has
  // to come last.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.act);
    m.act_step = 0;
    EXPECT_TRUE(call("slf__internal_mission_manager_set_current_act__num__t", {c.act}).empty());
    EXPECT_EQ(m.pending_act, c.pending);
    EXPECT_EQ(m.act_step, c.step);
  }
}

TEST_F(MissionClockNatives, TheClockMovesOnAndReadsBackSinceMidnight) {
  // From 23:00:15 on to 6:30 the clock crosses midnight. It counts on to 109815 seconds, 30 hours,
  // 30 minutes and 15 seconds, while the read back drops the full day and gives 23415.
  m.clock_seconds = 23 * 3600 + 15;
  EXPECT_TRUE(call("slf__game_time_advance__num__num__t", {6.0f, 30.7f}).empty());
  EXPECT_EQ(m.clock_seconds, 30u * 3600 + 30 * 60 + 15);
  EXPECT_EQ(call("slf__game_time_get_seconds_since_midnight__t"), std::vector<float>{6.0f * 3600 + 30 * 60 + 15});
  // A negative time is no time of day.
  call("slf__game_time_advance__num__num__t", {-2.0f, 0.0f});
  EXPECT_EQ(m.clock_seconds, 30u * 3600 + 30 * 60 + 15);
  // The rate stays.
  EXPECT_TRUE(call("slf__set_time_of_day_rate__num__t", {100.0f}).empty());
  EXPECT_EQ(m.clock_rate, 10u);
}

// The clock only ever moves forward to the next such time of day, and the
// seconds within the minute stay.
TEST_F(MissionClockNatives, AdvancingToTheShownMinuteStaysAndToAnEarlierOneWrapsADay) {
  // Day 2 at 10:20:07, or 210007 seconds. Asking for 10:20 adds nothing rather than a day, 10:19
  // is 86340 seconds ahead on day 3, and 0:00 lands on 259207, with the 7 seconds kept.
  const uint32_t now = 2 * 86400 + 10 * 3600 + 20 * 60 + 7;
  const struct {
    float hour, minute;
    uint32_t after;
  } rows[] = {
      {10.0f, 20.0f, now},
      {10.0f, 19.0f, now + 23 * 3600 + 59 * 60},
      {10.0f, 21.0f, now + 60},
      {0.0f, 0.0f, 3 * 86400 + 7},
  };
  for (const auto& r : rows) {
    m.clock_seconds = now;
    call("slf__game_time_advance__num__num__t", {r.hour, r.minute});
    EXPECT_EQ(m.clock_seconds, r.after) << r.hour << ":" << r.minute;
  }
}

TEST_F(MissionClockNatives, WithoutAManagerEachAnswersZero) {
  // TearDown puts the saved pointer back, so the test need not do so itself.
  g_mission_manager = nullptr;
  for (const char* name : {"slf__mission_manager_get_current_act__t", "slf__mission_manager_get_current_act_internal__t",
                           "slf__mission_manager_is_act_transitioning__t",
                           "slf__game_time_get_seconds_since_midnight__t"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(name), std::vector<float>{0.0f});
  }
  EXPECT_TRUE(call("slf__internal_mission_manager_set_current_act__num__t", {1.0f}).empty());
  EXPECT_TRUE(call("slf__game_time_advance__num__num__t", {1.0f, 0.0f}).empty());
}

}  // namespace
