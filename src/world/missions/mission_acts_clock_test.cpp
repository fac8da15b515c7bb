/*
 * Drives the mission manager's clock, act and time-of-day machines frame by frame and checks the
 * events, ui calls and state changes they cause. Event callbacks and replaced ui services append
 * to g_log, so a test can compare the order of effects as one list. ActsClock runs the machines
 * without packs, where an act change skips the loading steps; ActPacks puts real packs and
 * streaming under them. Both fixtures bracket a test with start_recording and stop_recording,
 * because the log, the event registry and the sound layer outlive a fixture. A new manager stands
 * at act index 2, and many expectations lean on that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_banks.h"
#include "audio/sound_test_support.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/support/debug_capture.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/ngl.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/scene_nodes/sky_render.h"
#include "resources/packs/pack_test_support.h"
#include "script/script_manager.h"
#include "world/missions/mission_manager.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/spawn_tables/placement/spawn_zone_registries.h"

namespace {

// What the manager did, in order: the events it raised and its calls into
// the ui and the sound system.
std::vector<std::string> g_log;

// The position of a name here is the number registered with its callback, and note_event uses that
// number to find the name again. start_recording loops over the whole array, so a name added here
// is recorded without further changes.
const char* const logged_events[] = {"TIME_MINUTE_INC",        "TIME_HOUR_INC",       "TIME_DAY_INC",
                                     "CURRENT_ACT_PRE_UPDATE", "CURRENT_ACT_UPDATED", "CURRENT_ACT_POST_UPDATE"};

void note_event(event*, uint32_t, uint32_t data) { g_log.push_back(logged_events[data]); }

// Compares whole strings, so a ui entry has to be given with its formatted numbers, as in "black
// off 0.25".
int count(const char* name) {
  int c = 0;
  for (const std::string& s : g_log) c += s == name ? 1 : 0;
  return c;
}

// Starts from a copy of the services in force and replaces two of them, so other ui calls still
// reach what was installed before. The numbers are printed with fixed decimals, which lets the
// tests compare text instead of floats: a fade of 0.1 reads 0.10.
mission_ui_services recording_ui() {
  mission_ui_services s = mission_ui();
  s.black_screen_on = [](float fade, int32_t third, float last) {
    char text[64];
    std::snprintf(text, sizeof text, "black on %.2f %d %.1f", fade, third, last);
    g_log.push_back(text);
  };
  s.black_screen_off = [](float fade) {
    char text[64];
    std::snprintf(text, sizeof text, "black off %.2f", fade);
    g_log.push_back(text);
  };
  return s;
}

// The real bank loader, busy with a load the kit has not finished, or idle
// once the kit's completion arrived.
void set_loader_busy(bool busy) {
  if (busy) {
    // A bank not asked for before: one already loaded would be asked again
    // for nothing, leaving the loader idle.
    static int banks = 0;
    char name[32];
    std::snprintf(name, sizeof name, "busy_bank_%d", banks++);
    sound_bank_request_load(compute_string_hash(name));
  } else {
    // The kit delivers the load's completion while audio is rendered; the queue is processed after
    // that, so the loader sees the completion and turns idle.
    AK::SoundEngine::RenderAudio();
    sound_bank_process_queue();
  }
  // A failed ASSERT leaves this helper and not the test that called it; the test runs on with the
  // failure recorded.
  ASSERT_EQ(sound_bank_loader_is_idle(), !busy);
}

// The event registry with a recorder on each event the machines raise, and
// recording ui services, over the real sound layer.
class ActsClockBase {
 protected:
  // Builds from the bottom up: the handle table and the registry have to stand before callbacks
  // are added. The ui services go in last and come out first in stop_recording.
  void start_recording() {
    entity_handle_table_init();
    event_registry_setup();
    for (uint32_t i = 0; i < std::size(logged_events); ++i)
      add_global_event_callback(compute_string_hash(logged_events[i]), note_event, i, false);
    g_log.clear();
    sound_test_start(sounds);
    ui = std::make_unique<scoped_install<mission_ui_services>>(mission_ui, recording_ui());
  }
  void stop_recording() {
    // Puts the former ui services back while the sound layer and the registry still stand.
    ui.reset();
    sound_test_stop();
    sound_banks_reset();
    event_registry_shutdown();
    entity_handle_table_free();
  }
  // Held by pointer so that the replacement begins in start_recording and ends in stop_recording
  // instead of following the fixture's lifetime.
  std::unique_ptr<scoped_install<mission_ui_services>> ui;
  sound_test_index sounds{std::vector<sound_index_entry>{}};
  // gtest builds a new fixture for each test, so this manager starts from its defaults: act index
  // 2, both machines idle, no game variable bound.
  mission_manager m;
};

class ActsClock : public ::testing::Test, public ActsClockBase {
 protected:
  void SetUp() override { start_recording(); }
  void TearDown() override { stop_recording(); }
  // Act steps until the machine is idle; the steps it passed through.
  std::vector<int32_t> run_acts(int limit = 20) {
    // The step on entry heads the list, which shows how far set_current_act itself already took
    // the change.
    std::vector<int32_t> steps{m.act_step};
    // The limit ends a machine that hangs; the list then lacks its closing 0 and the comparison
    // fails.
    for (int i = 0; i < limit && m.act_step != 0; ++i) {
      m.act_step_frame();
      if (steps.back() != m.act_step) steps.push_back(m.act_step);
    }
    return steps;
  }
  debug_capture capture;
};

// Seconds since midnight, with hours above 23 allowed: hms(30, 0) is 108000, six in the morning of
// the following day, as the clock stands after an advance past midnight.
constexpr uint32_t hms(uint32_t h, uint32_t mi, uint32_t s = 0) { return (h * 60 + mi) * 60 + s; }

// ---- the clock step ----

struct clock_case {
  const char* what;
  uint32_t clock;
  // Seconds handed to the step. A tenth of a second makes one clock step, so 1.0 gives ten.
  float elapsed;
  float day_of_week;
  // Expected numbers of events; days is also how far the day variable must rise.
  int minutes, hours, days;
  uint32_t clock_after;
  float day_of_week_after;
};

// An event depends on the clock's value at a step, not on its having moved: at 12:01:00 ten steps
// see a whole minute ten times. Past the end of a day, 108000 - 86400 leaves 21600, six o'clock,
// which is a whole minute and a whole hour too, so the three events come once each. hms(25, 0, 30)
// becomes 3630 and weekday 6 wraps to 0, with neither a minute nor an hour event.
TEST_F(ActsClock, TheClockStepPublishesTheClockAndRaisesItsEventsWithoutMovingIt) {
  const clock_case cases[] = {
      {"inside a minute: ten steps, no event", hms(12, 0, 30), 1.0f, 0, 0, 0, 0, hms(12, 0, 30), 0},
      {"on a whole minute: an event every step", hms(12, 1), 1.0f, 0, 10, 0, 0, hms(12, 1), 0},
      {"on a whole hour: both events every step", hms(13, 0), 0.5f, 0, 5, 5, 0, hms(13, 0), 0},
      {"a 600 s stall counts one second", hms(12, 1), 600.0f, 0, 10, 0, 0, hms(12, 1), 0},
      {"past midnight: the day turns over", 108000, 0.1f, 2, 1, 1, 1, 21600, 3},
      {"on the week's last day the week starts again", hms(25, 0, 30), 0.1f, 6, 0, 0, 1, hms(1, 0, 30), 0},
      {"exactly 86400 is not past the day", 86400, 0.1f, 0, 1, 1, 0, 86400, 0},
      {"no time passed", hms(12, 1), 0.0f, 0, 0, 0, 0, hms(12, 1), 0},
      {"time running backwards", hms(12, 1), -3.0f, 0, 0, 0, 0, hms(12, 1), 0},
      {"not a number", hms(12, 1), NAN, 0, 0, 0, 0, hms(12, 1), 0},
  };
  for (const clock_case& c : cases) {
    SCOPED_TRACE(c.what);
    g_log.clear();
    // The clock cannot publish -1, so finding it afterwards proves that nothing was written.
    float published = -1.0f, days = 4.0f, day_of_week = c.day_of_week;
    m.clock_var = &published;
    m.days_var = &days;
    m.day_of_week_var = &day_of_week;
    m.clock_seconds = c.clock;
    // The cases share one manager; a remainder from the case before would shift the number of
    // steps.
    m.clock_fraction = 0.0f;
    m.clock_step(c.elapsed);
    EXPECT_EQ(count("TIME_MINUTE_INC"), c.minutes);
    EXPECT_EQ(count("TIME_HOUR_INC"), c.hours);
    EXPECT_EQ(count("TIME_DAY_INC"), c.days);
    EXPECT_EQ(m.clock_seconds, c.clock_after);
    EXPECT_EQ(days, 4.0f + static_cast<float>(c.days));
    EXPECT_EQ(day_of_week, c.day_of_week_after);
    // A comparison with NAN is false, so the not-a-number case falls on the side that expects no
    // write.
    EXPECT_EQ(published, c.elapsed > 0.0f ? static_cast<float>(c.clock_after) : -1.0f);
  }
}

TEST_F(ActsClock, StepsShorterThanAClockStepAddUp) {
  m.clock_seconds = hms(9, 0);
  m.clock_step(0.05f);
  EXPECT_EQ(count("TIME_MINUTE_INC"), 0);
  m.clock_step(0.06f);
  EXPECT_EQ(count("TIME_MINUTE_INC"), 1);
  // 0.05 + 0.06 makes 0.11, enough for one step of 0.1. The fraction then reads 0.1, the length of
  // the step taken, and not the 0.01 left over.
  EXPECT_NEAR(m.clock_fraction, 0.1f, 1e-5f);
}

// The variable pointers are still null here, as they are before bind_game_vars; the turn of the
// day must not depend on them.
TEST_F(ActsClock, WithoutBoundVariablesTheStepStillRaisesItsEvents) {
  m.clock_seconds = 108000;
  m.clock_step(0.1f);
  EXPECT_EQ(count("TIME_DAY_INC"), 1);
  EXPECT_EQ(m.clock_seconds, 21600u);
}

// ---- moving the clock ----

TEST_F(ActsClock, TheClockMovesOnToTheNextTimeOfDayAsked) {
  // The target is the next time the clock shows the asked hour and minute, with the seconds
  // carried along. From 23:00 to 6:00 is seven hours, so 82800 + 25200 = 108000, left above 86400
  // for the clock step to cut. At 25:00 it is one o'clock of the next day, so two o'clock is one
  // hour on, at 26:00.
  struct {
    const char* what;
    uint32_t clock, hours, minutes, after;
  } cases[] = {
      {"later today", hms(10, 30, 15), 12, 0, hms(12, 0, 15)},
      {"earlier: tomorrow, the seconds kept", hms(23, 0), 6, 0, 108000},
      {"the present minute: no move", hms(12, 0), 12, 0, hms(12, 0)},
      {"a clock already past 24 h counts from its own day", hms(25, 0), 2, 0, hms(26, 0)},
      {"minutes only", hms(8, 10), 8, 45, hms(8, 45)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m.clock_seconds = c.clock;
    m.game_time_advance(c.hours, c.minutes);
    EXPECT_EQ(m.clock_seconds, c.after);
  }
  // Setting is not advancing: from 8:45 the clock goes back to 7:30 of the same day, where an
  // advance would go on to the next morning.
  m.set_game_clock(7, 30);
  EXPECT_EQ(m.clock_seconds, hms(7, 30));
}

TEST_F(ActsClock, AnAdvancePastMidnightIsTurnedIntoTheNextDayByTheStep) {
  float published = 0.0f, days = 0.0f, day_of_week = 0.0f;
  m.clock_var = &published;
  m.days_var = &days;
  m.day_of_week_var = &day_of_week;
  m.set_game_clock(23, 0);
  m.game_time_advance(6, 0);
  EXPECT_EQ(m.clock_seconds, 108000u);
  // The readers take the time within the day from a clock that still stands at 30:00: 108000
  // modulo 86400 is 21600, hour 6.
  EXPECT_EQ(m.get_hour(), 6u);
  EXPECT_EQ(m.get_seconds_since_midnight(), 21600u);
  m.clock_step(0.1f);
  EXPECT_EQ(m.clock_seconds, 21600u);
  EXPECT_EQ(published, 21600.0f);
  EXPECT_EQ(days, 1.0f);
  EXPECT_EQ(day_of_week, 1.0f);
  EXPECT_EQ(count("TIME_DAY_INC"), 1);
}

// The name changes at 6, 12 and 18 o'clock, and the last second before the hour still belongs to
// the former pack. Daytime begins with the dawn pack but ends at 19:00, an hour into the sunset
// pack. Acts 0 and 1 both give Act1 names, and 30:00 reads as 6:00.
TEST_F(ActsClock, TheTimeOfDayPackFollowsTheHourAndTheAct) {
  struct {
    uint32_t clock;
    int32_t act;
    const char* name;
    bool daytime;
  } cases[] = {
      {hms(5, 59, 59), 2, "Act3_midnight", false}, {hms(6, 0), 2, "Act3_dawn", true},
      {hms(11, 59, 59), 2, "Act3_dawn", true},     {hms(12, 0), 2, "Act3_noon", true},
      {hms(18, 0), 2, "Act3_sunset", true},        {hms(18, 59), 2, "Act3_sunset", true},
      {hms(19, 0), 2, "Act3_sunset", false},       {hms(0, 0), 0, "Act1_midnight", false},
      {hms(5, 59), 1, "Act1_midnight", false},     {hms(30, 0), 0, "Act1_dawn", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.clock_seconds = c.clock;
    m.current_act = c.act;
    EXPECT_STREQ(m.get_time_of_day_name().c_str(), c.name);
    EXPECT_EQ(m.is_daytime(), c.daytime);
  }
  m.clock_seconds = 45;
  m.clock_fraction = 0.5f;
  // 45.5 has an exact float form, so equality holds without a tolerance.
  EXPECT_EQ(m.get_game_time(), 45.5f);
}

// The name of the home world is compared without regard to case and gives no prefix. The act
// pack's number is act_index + 1, while the time-of-day pack takes tod_current as it stands.
TEST_F(ActsClock, OtherWorldsPrefixTheirPackNames) {
  struct {
    const char* world;
    const char* act_pack;
    const char* tod_pack;
  } cases[] = {
      {"rovuvura", "ACT3", "Act3_noon"},
      {"ROVUVURA", "ACT3", "Act3_noon"},
      {"bayside", "bayside_ACT3", "bayside_Act3_noon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.world);
    m.world_name = c.world;
    m.act_index = 2;
    m.tod_current = "Act3_noon";
    EXPECT_STREQ(m.act_pack_name().c_str(), c.act_pack);
    EXPECT_STREQ(m.time_of_day_pack_name().c_str(), c.tod_pack);
  }
}

// ---- the act machine without packs ----

TEST_F(ActsClock, AnActThatIsNoActIsRefusedWithAReport) {
  // Acts run from 0 to 4, so -1 and 5 are the nearest values outside the range.
  for (int32_t act : {-1, 5, 7}) {
    SCOPED_TRACE(act);
    capture.text().clear();
    m.set_current_act(act, false);
    // Forcing must not get round the range check, hence both calls before the state is read.
    m.set_current_act(act, true);
    EXPECT_EQ(m.act_step, 0);
    EXPECT_EQ(m.act_index, 2);
    EXPECT_EQ(m.pending_act, 0);
    EXPECT_TRUE(g_log.empty());
    EXPECT_NE(capture.text().find("is not an act"), std::string::npos);
  }
  m.set_current_act(4, false);
  EXPECT_EQ(m.pending_act, 4);
}

TEST_F(ActsClock, TheLoadedActIsNotChangedAgainUnlessForced) {
  // A new manager already stands at act 2, so an unforced request for it changes nothing.
  m.set_current_act(2, false);
  EXPECT_EQ(m.act_step, 0);
  EXPECT_TRUE(g_log.empty());
  // Forced, the first and the third step run at once: without an act pack
  // the change is at its last step already.
  m.set_current_act(2, true);
  EXPECT_EQ(m.act_step, 6);
  EXPECT_EQ(g_log, (std::vector<std::string>{"CURRENT_ACT_PRE_UPDATE", "black on 0.10 1 45.0", "CURRENT_ACT_UPDATED",
                                             "CURRENT_ACT_POST_UPDATE"}));
}

TEST_F(ActsClock, AnActWithoutAPackStillCompletesItsChange) {
  m.set_current_act(0, false);
  EXPECT_TRUE(m.is_act_transitioning());
  // Steps 4 and 5 are absent because they belong to loading a pack; step 3 goes directly to 6.
  // Step 2 heads the list because set_current_act takes the first step within the call.
  EXPECT_EQ(run_acts(), (std::vector<int32_t>{2, 3, 6, 0}));
  EXPECT_EQ(m.act_index, 0);
  EXPECT_EQ(m.current_act, 0);
  EXPECT_EQ(m.pending_act, 0);
  EXPECT_FALSE(m.is_act_transitioning());
  EXPECT_EQ(g_log, (std::vector<std::string>{"CURRENT_ACT_PRE_UPDATE", "black on 0.10 1 45.0", "CURRENT_ACT_UPDATED",
                                             "CURRENT_ACT_POST_UPDATE", "black off 0.25"}));
}

TEST_F(ActsClock, TheChangeWaitsThreeFramesThenChangesTheAct) {
  m.set_current_act(1, false);
  // Two frames leave step 2 in place and the third moves on to step 3; the act index keeps its old
  // value until the frame after that.
  for (int frame = 0; frame < 2; ++frame) {
    m.act_step_frame();
    EXPECT_EQ(m.act_step, 2);
    EXPECT_EQ(m.act_index, 2);
  }
  m.act_step_frame();
  EXPECT_EQ(m.act_step, 3);
  // A request while a change runs is dropped, not queued.
  m.set_current_act(0, true);
  EXPECT_EQ(m.pending_act, 1);
  // The quests on offer are looked at again in the frame the act changes.
  quest_manager* saved_quests = g_quest_manager;
  quest_manager quests;
  // The global points at a local from here on and has to be put back before the function returns.
  g_quest_manager = &quests;
  m.act_step_frame();
  EXPECT_EQ(m.act_index, 1);
  EXPECT_EQ(quests.availability_dirty, 1);
  g_quest_manager = saved_quests;
}

// act_index keeps the act asked for and names the act pack, ACT5 for index 4; current_act is held
// at 2 and names the time-of-day packs. Going through act 0 first moves current_act off 2, so the
// 2 below comes from the second change.
TEST_F(ActsClock, ActsAboveTheThirdKeepTheGameInTheThird) {
  m.set_current_act(0, true);
  run_acts();
  m.set_current_act(4, true);
  run_acts();
  EXPECT_EQ(m.act_index, 4);
  EXPECT_EQ(m.current_act, 2);
  EXPECT_STREQ(m.act_pack_name().c_str(), "ACT5");
  m.clock_seconds = hms(12, 0);
  EXPECT_STREQ(m.get_time_of_day_name().c_str(), "Act3_noon");
}

TEST_F(ActsClock, LeavingTheThirdActDestroysItsWreckage) {
  std::vector<region_wreckage_record>& records = region_wreckage_records();
  records.clear();
  // The record points at a vector on the heap; leaving the third act sets the pointer to null and
  // keeps the record in the list.
  records.push_back({0x1234u, new std::vector<uint32_t>()});
  // From act 0 to act 1 the wreckage is not touched.
  m.act_index = m.current_act = 0;
  // Forced, so the act has changed by the time the call returns and the record can be checked at
  // once.
  m.set_current_act(1, true);
  EXPECT_NE(records[0].entities, nullptr);
  run_acts();
  m.set_current_act(2, true);
  EXPECT_NE(records[0].entities, nullptr);
  run_acts();
  m.set_current_act(0, true);
  EXPECT_EQ(records[0].entities, nullptr);
  EXPECT_EQ(records.size(), 1u);
  records.clear();
}

TEST_F(ActsClock, TheLastStepWaitsForTheSoundBanksAndKeepsTheBlackScreenForAMission) {
  struct {
    const char* what;
    bool launch_pending;
    int32_t state;
    bool queued;
    int quests;  // 0 no quest manager, 1 one at rest, 2 one with a load's fade-in pending
    bool black_off;
  } cases[] = {
      {"free roam", false, ms_between_missions, false, 0, true},
      {"a launch pending", true, ms_between_missions, false, 0, false},
      {"a mission running", false, ms_in_mission, false, 0, false},
      {"a mission queued", false, ms_between_missions, true, 0, false},
      {"free roam with the quests at rest", false, ms_between_missions, false, 1, true},
      // The quest manager lifts a load's black screen once the world has
      // settled; the act does not lift it before.
      {"a load's fade-in still pending", false, ms_between_missions, false, 2, false},
  };
  // A made-up address, good for filling the queue and nothing else: the step may test whether the
  // queue is empty but must not read the header.
  script_instance* header = reinterpret_cast<script_instance*>(0x100);
  quest_manager* saved_quests = g_quest_manager;
  quest_manager quests;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    quests.pending_fade_in = c.quests == 2 ? 1 : 0;
    g_quest_manager = c.quests != 0 ? &quests : nullptr;
    g_log.clear();
    m.flags = c.launch_pending ? static_cast<uint32_t>(mf_launch_pending) : 0u;
    m.state = c.state;
    m.request_queue.clear();
    if (c.queued) m.request_queue.push_back(header);
    // Step 6 is entered by hand, which leaves the black screen as the one thing the case decides.
    m.act_step = 6;
    set_loader_busy(true);
    m.act_step_frame();
    // A busy loader holds the step whatever the case; the decision about the black screen falls
    // one frame later.
    EXPECT_EQ(m.act_step, 6);
    set_loader_busy(false);
    m.act_step_frame();
    EXPECT_EQ(m.act_step, 0);
    EXPECT_EQ(count("black off 0.25"), c.black_off ? 1 : 0);
  }
  g_quest_manager = saved_quests;
  m.request_queue.clear();
}

// The act's sound is set when step 5 passes, and step 5 waits while the time-of-day machine is at
// a step other than 0. The sound layer receives act_index, here 3, and not the capped current_act.
TEST_F(ActsClock, TheSoundActWaitsForTheTimeOfDayMachine) {
  m.act_index = 3;
  m.act_step = 5;
  m.tod_step = 3;
  m.act_step_frame();
  EXPECT_EQ(m.act_step, 5);
  EXPECT_TRUE(g_log.empty());
  m.tod_step = 0;
  m.act_step_frame();
  EXPECT_EQ(m.act_step, 6);
  EXPECT_EQ(sound_current_act(), 3);
  EXPECT_EQ(g_log, (std::vector<std::string>{"CURRENT_ACT_POST_UPDATE"}));
}

// ---- the time-of-day machine without packs ----

TEST_F(ActsClock, TheTimeOfDayRequestTakesTheClocksNameAndWaitsForTheSoundBanks) {
  m.clock_seconds = hms(20, 0);
  set_loader_busy(true);
  m.set_time_of_day("", false);
  EXPECT_EQ(m.tod_step, 1);
  EXPECT_STREQ(m.tod_wanted.c_str(), "Act3_sunset");
  m.time_of_day_step_frame();
  EXPECT_EQ(m.tod_step, 1);
  set_loader_busy(false);
  m.time_of_day_step_frame();
  EXPECT_EQ(m.tod_step, 2);
  // No such pack: the name is taken so nothing asks for it again, and no
  // texture is installed.
  m.time_of_day_step_frame();
  EXPECT_EQ(m.tod_step, 0);
  EXPECT_STREQ(m.tod_current.c_str(), "Act3_sunset");
  EXPECT_EQ(m.sky_set, nullptr);
  // A null name is taken from the clock like an empty one; the answer is already tod_current, so
  // nothing starts.
  m.set_time_of_day(nullptr, false);
  EXPECT_EQ(m.tod_step, 0);
  m.time_of_day_step_frame();
  EXPECT_EQ(m.tod_step, 0);
  // The hour moves on: the machine starts the change by itself.
  m.clock_seconds = hms(1, 0);
  m.time_of_day_step_frame();
  EXPECT_EQ(m.tod_step, 1);
  EXPECT_STREQ(m.tod_wanted.c_str(), "Act3_midnight");
}

// The test above shows the machine starting by itself after a name was taken; on a new manager,
// where none was, a frame leaves it idle.
TEST_F(ActsClock, BeforeTheFirstLoadTheMachineStartsNothingByItself) {
  m.time_of_day_step_frame();
  EXPECT_EQ(m.tod_step, 0);
  EXPECT_TRUE(m.tod_wanted.empty());
}

// ---- the game variables ----

TEST_F(ActsClock, TheGameVariablesAreBoundByNameWithTheArraysLengths) {
  script_machine machine;
  // The 77 is there to be overwritten: the first binding resets the real timer to 0.
  machine.game_vars.num("gv_real_world_timer", 77.0f);
  machine.game_vars.num("gv_game_clock_timer", 3600.0f);
  machine.game_vars.num("gv_game_days", 3.0f);
  machine.game_vars.num("gv_game_day_of_the_week", 5.0f);
  // Sizes are in bytes: 303 * 4 is room for 303 floats, the count the manager must arrive at.
  machine.game_vars.add("gv_missions", 303 * 4);
  // Added straight after the array, so a write one past the array's end would show in this 1.
  machine.game_vars.num("gv_after_missions", 1.0f);
  machine.game_vars.add("gv_upgrades", 12 * 4);
  machine.load_master_vars();
  m.bind_game_vars();
  auto at = [](const char* name) { return reinterpret_cast<float*>(g_script_manager->find_game_var(name)); };
  EXPECT_EQ(m.real_timer_var, at("gv_real_world_timer"));
  EXPECT_EQ(m.clock_var, at("gv_game_clock_timer"));
  EXPECT_EQ(m.days_var, at("gv_game_days"));
  EXPECT_EQ(m.day_of_week_var, at("gv_game_day_of_the_week"));
  EXPECT_EQ(m.missions_var, at("gv_missions"));
  EXPECT_EQ(m.upgrades_var, at("gv_upgrades"));
  ASSERT_NE(m.real_timer_var, nullptr);
  EXPECT_EQ(*m.real_timer_var, 0.0f);
  EXPECT_EQ(m.missions_count, 303u);
  EXPECT_EQ(m.upgrades_count, 12u);
  // The arrays' bounds hold for the accessors.
  m.set_mission_count_at(302, 2.0f);
  // 302 is the last index; the write at 303 is dropped.
  m.set_mission_count_at(303, 9.0f);
  EXPECT_EQ(m.mission_count_at(302), 2.0f);
  EXPECT_EQ(*at("gv_after_missions"), 1.0f);

  // Bound already: binding again leaves the running timer alone.
  *m.real_timer_var = 12.0f;
  m.bind_game_vars();
  EXPECT_EQ(*m.real_timer_var, 12.0f);
}

TEST_F(ActsClock, AfterALoadTheTimersContinueFromTheSavedVariables) {
  script_machine machine;
  machine.game_vars.num("gv_real_world_timer", 0.0f);
  machine.game_vars.num("gv_game_clock_timer", 0.0f);
  machine.load_master_vars();
  m.bind_game_vars();
  // A remainder from before the load, which would add to the loaded time if it were kept.
  m.real_fraction = 0.7f;
  *reinterpret_cast<float*>(g_script_manager->find_game_var("gv_real_world_timer")) = 1234.9f;
  *reinterpret_cast<float*>(g_script_manager->find_game_var("gv_game_clock_timer")) = 45000.5f;
  m.reload_clocks();
  // Saved floats are cut to whole seconds and not rounded: 1234.9 gives 1234, and 45000.5 gives
  // 45000 below.
  EXPECT_EQ(m.real_seconds, 1234u);
  EXPECT_EQ(m.real_fraction, 0.0f);
  // The three stamps start at the loaded time, so what is measured from them counts from the load
  // and not from zero.
  EXPECT_EQ(m.last_mission_time, 1234u);
  EXPECT_EQ(m.last_success_time, 1234u);
  EXPECT_EQ(m.last_destination_time, 1234u);
  EXPECT_EQ(m.clock_seconds, 45000u);
}

TEST_F(ActsClock, WithoutTheVariableFileNothingIsBound) {
  // load_master_vars is not called here, which leaves the names without variables to bind to.
  script_machine machine;
  m.clock_seconds = 500;
  m.bind_game_vars();
  m.reload_clocks();
  EXPECT_EQ(m.real_timer_var, nullptr);
  EXPECT_EQ(m.missions_var, nullptr);
  EXPECT_EQ(m.missions_count, 0u);
  EXPECT_EQ(m.mission_count_at(0), 0.0f);
  EXPECT_EQ(m.clock_seconds, 500u);
}

// ---- the machines over real packs ----

// A texture lookup that notes what it was asked and in which context.
uint32_t g_texture_hash = 0;
resource_pack_slot* g_texture_context = nullptr;
// Its address stands in for a texture; it is compared and not drawn.
int g_texture_sentinel = 0;
void texture_hook(void** handle, uint32_t name_hash, uint32_t, void**) {
  g_texture_hash = name_hash;
  g_texture_context = resource_context_current();
  *handle = &g_texture_sentinel;
}

// Act packs ACT1 and ACT3 in partition 9 and the time-of-day pack
// "Act3_noon" in partition 11 of a real table of contents, one slot each.
class ActPacks : public pack_test::system_test, public ActsClockBase {
 protected:
  void SetUp() override {
    system_test::SetUp();
    // One entry for each partition from 0 to 11, holding its number of slots. Partitions 9 and 11
    // get a single slot, so a new pack there has to replace the resident one.
    std::vector<uint32_t> slots(12, 0);
    slots[9] = 1;
    slots[11] = 1;
    for (const char* name : {"ACT1", "ACT3"}) add_pack(name, 9);
    add_pack("Act3_noon", 11);
    start(slots);
    ASSERT_NE(slot(9), nullptr);
    ASSERT_NE(slot(11), nullptr);
    start_recording();
  }
  void TearDown() override {
    // The hook is global and goes first, so that nothing in the rest of the teardown reaches it.
    nglSetResourceHook(nullptr);
    stop_recording();
    system_test::TearDown();
  }
  void add_pack(const char* name, uint32_t partition) {
    pack_writer w;
    w.add("note.TXT", 3, text_resource_image(name));
    root_.add_pack(name, w.build(), partition);
  }
  // Frames of both machines with the streaming under them; the act steps
  // passed through, each once in a row.
  std::vector<int32_t> frames(int limit = 400) {
    std::vector<int32_t> steps{m.act_step};
    for (int i = 0; i < limit; ++i) {
      m.act_step_frame();
      m.time_of_day_step_frame();
      if (steps.back() != m.act_step) steps.push_back(m.act_step);
      // Waiting for the act alone would stop too early when a time-of-day pack is still loading.
      if (m.act_step == 0 && m.tod_step == 0) break;
      nflUpdate();
      pack_streaming_step(0.016f, 0.002f);
    }
    return steps;
  }
};

TEST_F(ActPacks, AnActChangeLoadsItsPackInPartitionNine) {
  m.set_current_act(0, false);
  EXPECT_EQ(frames(), (std::vector<int32_t>{2, 3, 4, 5, 6, 0}));
  EXPECT_TRUE(slot(9)->state == pack_slot_loaded);
  EXPECT_STREQ(slot(9)->name.c_str(), "ACT1");
  EXPECT_EQ(g_log, (std::vector<std::string>{"CURRENT_ACT_PRE_UPDATE", "black on 0.10 1 45.0", "CURRENT_ACT_UPDATED",
                                             "CURRENT_ACT_POST_UPDATE", "black off 0.25"}));
  EXPECT_EQ(sound_current_act(), 0);
}

TEST_F(ActPacks, TheNextActReplacesTheResidentPack) {
  // Forced, because a new manager already stands at act 2 and would load nothing otherwise.
  m.set_current_act(2, true);
  frames();
  ASSERT_STREQ(slot(9)->name.c_str(), "ACT3");
  ASSERT_EQ(slot(9)->state, static_cast<uint32_t>(pack_slot_loaded));
  m.set_current_act(0, false);
  frames();
  EXPECT_EQ(m.act_step, 0);
  EXPECT_EQ(slot(9)->state, static_cast<uint32_t>(pack_slot_loaded));
  EXPECT_STREQ(slot(9)->name.c_str(), "ACT1");
  EXPECT_EQ(capture_.text().find("still holds"), std::string::npos) << capture_.text();
}

TEST_F(ActPacks, AnActWithoutAPackLeavesTheResidentOne) {
  m.set_current_act(2, true);
  frames();
  m.set_current_act(1, false);
  // No pack ACT2 was added, so the loading steps are left out and the slot is not touched: ACT3
  // stays resident although the act index moves to 1.
  EXPECT_EQ(frames(), (std::vector<int32_t>{2, 3, 6, 0}));
  EXPECT_EQ(m.act_index, 1);
  EXPECT_STREQ(slot(9)->name.c_str(), "ACT3");
  EXPECT_EQ(count("CURRENT_ACT_POST_UPDATE"), 2);
}

TEST_F(ActPacks, TheTimeOfDayPackInstallsItsTextureFromItsOwnContext) {
  nglSetResourceHook(texture_hook);
  m.clock_seconds = hms(12, 0);
  m.set_time_of_day("", false);
  // With the sound loader idle the request gets past step 1 within the call.
  EXPECT_EQ(m.tod_step, 2);
  m.time_of_day_step_frame();
  EXPECT_EQ(m.tod_step, 3);
  // While the pack comes in the renderer's default texture stands in, for
  // the sky the renderer paints too.
  EXPECT_EQ(m.sky_set, static_cast<void*>(ngl_default_texture));
  EXPECT_EQ(sky_texture, ngl_default_texture);
  frames();
  EXPECT_EQ(m.tod_step, 0);
  EXPECT_STREQ(slot(11)->name.c_str(), "Act3_noon");
  EXPECT_EQ(m.sky_set, static_cast<void*>(&g_texture_sentinel));
  EXPECT_EQ(static_cast<void*>(sky_texture), static_cast<void*>(&g_texture_sentinel));
  EXPECT_EQ(g_texture_hash, compute_string_hash("act3_noon"));
  EXPECT_EQ(g_texture_context, slot(11));

  // The evening has no pack here: the noon pack and its texture stay.
  m.clock_seconds = hms(18, 0);
  // The name moves on to sunset although nothing was loaded, which keeps the machine from starting
  // the same change again.
  frames();
  EXPECT_STREQ(m.tod_current.c_str(), "Act3_sunset");
  EXPECT_STREQ(slot(11)->name.c_str(), "Act3_noon");
  EXPECT_EQ(m.sky_set, static_cast<void*>(&g_texture_sentinel));
  // The global still points at an int; it is cleared so that no later code takes it for a texture.
  sky_texture = nullptr;
}

}  // namespace
