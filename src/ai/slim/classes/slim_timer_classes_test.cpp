/*
 * Runs each timer command and sense directly on a small actor set-up and reads the results back
 * from its variables, flags and timer lists. In it, main is the controller passed to the commands,
 * basic is the node holding variables and flags, and the actor's core owns the countdown timers.
 * No real time passes: tests call advance_timers on the core or write time_in_state themselves.
 * Expected values therefore follow from the steps written in each test.
 */
#include "ai/slim/classes/slim_timer_classes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <vector>

#include "ai/framework/ai_flag_set.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "entity/events/event_callback.h"

namespace {

using namespace slim;
using slim_test::slim_actor;

uint32_t h(const char* s) { return compute_string_hash(s); }

class timer_classes : public slim_test::slim_world {
 protected:
  // A flag is read by index, so the name goes through the dictionary first. A name the dictionary
  // lacks gives a negative index, so this helper is meant for known flags.
  static bool flag(slim_actor& s, const char* name) {
    return s.basic->get_flag(ai_flag_dictionary::instance()->find(h(name)));
  }
  static float var(slim_actor& s, const char* name) { return s.basic->get_float_param(h(name)); }
};

TEST_F(timer_classes, a_step_timer_clamps_only_the_side_it_moves_toward) {
  slim_actor s("thug");
  struct step_case {
    const char* what;
    float start;
    float lo, hi;
    bool up;
    float expected;
  };
  // Each case moves by 0.4. The first reaches 1.3 and is cut to 1, while the fourth goes from -3
  // to -2.6 and stays below the minimum, because counting up looks at the maximum alone.
  const step_case cases[] = {
      {"up past the maximum", 0.9f, 0.0f, 1.0f, true, 1.0f},
      {"down past the minimum", 0.1f, 0.0f, 1.0f, false, 0.0f},
      {"down from above the maximum", 5.0f, 0.0f, 1.0f, false, 4.6f},
      {"up from below the minimum", -3.0f, 0.0f, 1.0f, true, -2.6f},
      {"no clamp when minimum is maximum", 10.0f, 2.0f, 2.0f, true, 10.4f},
  };
  for (const step_case& k : cases) {
    SCOPED_TRACE(k.what);
    s.basic->set_float_param(h("clock"), k.start);
    slim_step_timer_command step("step", SLIM_PHASE_UPDATE, "clock", float_option_var(k.lo), float_option_var(k.hi),
                                 flag_option_var(k.up));
    step.execute(s.main.get(), 0.4f, SLIM_PHASE_UPDATE);
    EXPECT_FLOAT_EQ(var(s, "clock"), k.expected);
  }
  // An absent variable starts from zero; the bounds may be variables.
  s.basic->set_float_param(h("cap"), 0.25f);
  slim_step_timer_command fresh("step", SLIM_PHASE_UPDATE, "fresh", float_option_var(0.0f), float_option_var("cap"),
                                flag_option_var(true));
  // From zero the step would give 0.4, so the result of 0.25 shows that the bound was read from
  // the cap variable.
  fresh.execute(s.main.get(), 0.4f, SLIM_PHASE_UPDATE);
  EXPECT_FLOAT_EQ(var(s, "fresh"), 0.25f);
}

// The mirror reaches zero on the fourth step of 0.5, yet the timer still counts as running there.
// It takes a fifth step to end it, so a 2 second timer advanced in half seconds shows its flag
// through four of them.
TEST_F(timer_classes, a_countdown_clears_its_flag_on_the_fifth_half_second_and_its_mirror_reads_zero) {
  slim_actor s("thug");
  slim_activate_timer_command start("start", SLIM_PHASE_ENTER, "team_support", float_option_var(2.0f), "left");
  start.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  EXPECT_TRUE(flag(s, "team_support"));
  EXPECT_FLOAT_EQ(var(s, "left"), 2.0f);
  const float left[] = {1.5f, 1.0f, 0.5f, 0.0f};
  for (float expected : left) {
    s.a.core->advance_timers(0.5f);
    EXPECT_TRUE(flag(s, "team_support"));
    EXPECT_FLOAT_EQ(var(s, "left"), expected);
  }
  s.a.core->advance_timers(0.5f);
  EXPECT_FALSE(flag(s, "team_support"));
  EXPECT_EQ(var(s, "left"), 0.0f);
  // An ended timer must leave the active list and give back its slot, with -1 marking the entry as
  // holding none.
  EXPECT_TRUE(s.a.core->active_timers.empty());
  EXPECT_EQ(s.a.core->timer_slots_in_use, 0u);
  EXPECT_EQ(s.a.core->timers[0].slot, -1);
}

// Ten steps of 1 second bring the mirror to 10 with the flag still set, so elapsed time alone does
// not end such a timer.
TEST_F(timer_classes, a_negative_duration_counts_up_until_deactivated) {
  slim_actor s("thug");
  slim_activate_timer_command start("start", SLIM_PHASE_ENTER, "team_support", float_option_var(-1.0f), "since");
  slim_deactivate_timer_command stop("stop", SLIM_PHASE_ENTER, "team_support");
  start.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  for (int i = 0; i < 10; ++i) s.a.core->advance_timers(1.0f);
  EXPECT_TRUE(flag(s, "team_support"));
  EXPECT_FLOAT_EQ(var(s, "since"), 10.0f);
  stop.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  EXPECT_FALSE(flag(s, "team_support"));
  // Deactivation also resets the mirror, which stood at 10 just before.
  EXPECT_EQ(var(s, "since"), 0.0f);
  EXPECT_TRUE(s.a.core->active_timers.empty());
}

// The second command's duration of 9 and its mirror b are ignored, as the timer already runs under
// that name. It keeps the duration option and mirror it was first given.
TEST_F(timer_classes, activating_a_running_timer_restarts_it_with_its_own_duration_and_mirror) {
  slim_actor s("thug");
  s.basic->set_float_param(h("patience"), 3.0f);
  slim_activate_timer_command first("first", SLIM_PHASE_ENTER, "team_support", float_option_var("patience"), "a");
  slim_activate_timer_command second("second", SLIM_PHASE_ENTER, "team_support", float_option_var(9.0f), "b");
  slim_restart_active_timer_command restart("restart", SLIM_PHASE_ENTER, "team_support");
  first.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  // The variable is read at the start only...
  s.basic->set_float_param(h("patience"), 1.0f);
  s.a.core->advance_timers(0.5f);
  EXPECT_FLOAT_EQ(var(s, "a"), 2.5f);
  // ... and again when the timer restarts.
  second.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  // The restart takes the new patience of 1, neither the 2.5 seconds left nor the second command's
  // 9.
  EXPECT_FLOAT_EQ(var(s, "a"), 1.0f);
  // Presence is checked rather than the value, because an absent variable also reads as zero.
  EXPECT_FALSE(s.basic->active_params().has(h("b")));
  EXPECT_EQ(s.a.core->active_timers.size(), 1u);
  // This leaves 0.25 on the timer, so the 1.0 expected below can come from nothing but the
  // restart.
  s.a.core->advance_timers(0.75f);
  restart.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  EXPECT_FLOAT_EQ(var(s, "a"), 1.0f);
}

TEST_F(timer_classes, commands_that_cannot_apply_do_nothing) {
  slim_actor s("thug");
  // A zero duration, a timer that is not running, another controller kind.
  slim_activate_timer_command zero("zero", SLIM_PHASE_ENTER, "team_support", float_option_var(0.0f), "");
  slim_restart_active_timer_command restart("restart", SLIM_PHASE_ENTER, "team_support");
  slim_deactivate_timer_command stop("stop", SLIM_PHASE_ENTER, "team_support");
  zero.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  restart.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  stop.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  slim_test::fake_fight_group group;
  slim_fight_director_controller fd("unused_fdc", &group, 0, nullptr);
  // With the actor's own node set, the null checks pass and the controller's kind is what stops
  // the command.
  fd.set_owner_node(s.basic, false);
  slim_activate_timer_command start("start", SLIM_PHASE_ENTER, "team_support", float_option_var(2.0f), "");
  start.execute(&fd, 0.0f, SLIM_PHASE_ENTER);
  EXPECT_TRUE(s.a.core->active_timers.empty());
  EXPECT_FALSE(flag(s, "team_support"));
}

TEST_F(timer_classes, a_name_without_a_flag_runs_and_is_found_by_its_name) {
  slim_actor s("thug");
  const char* name = "no_such_ai_flag_anywhere";
  // The case rests on the name being unknown to the dictionary, so it ends here if such a flag is
  // ever added.
  ASSERT_LT(ai_flag_dictionary::instance()->find(h(name)), 0);
  flag(s, "team_support");  // the set is built on first use
  const std::vector<uint32_t> flags_before(std::begin(s.basic->flags->words), std::end(s.basic->flags->words));
  slim_activate_timer_command start("start", SLIM_PHASE_ENTER, name, float_option_var(-1.0f), "t");
  slim_deactivate_timer_command stop("stop", SLIM_PHASE_ENTER, name);
  start.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  start.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  // The second activation restarted the first timer rather than taking a
  // second slot.
  EXPECT_EQ(s.a.core->active_timers.size(), 1u);
  s.a.core->advance_timers(0.5f);
  EXPECT_FLOAT_EQ(var(s, "t"), 0.5f);
  // Compared while the timer is still running, so a stray flag bit set by the activation would
  // show up here.
  EXPECT_EQ(std::vector<uint32_t>(std::begin(s.basic->flags->words), std::end(s.basic->flags->words)), flags_before);
  stop.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  EXPECT_TRUE(s.a.core->active_timers.empty());
  EXPECT_EQ(s.a.core->timer_slots_in_use, 0u);
}

TEST_F(timer_classes, the_in_state_timer_waits_for_its_limit) {
  slim_actor s("thug");
  slim_in_state_timer_sense fixed("waited", "2.5");
  slim_in_state_timer_sense named("waited", "patience");
  slim_in_state_timer_sense empty("waited", "");
  // With patience at 1 this gives 1 * 2 + 0.5 = 2.5, the same limit as the fixed sense.
  slim_in_state_timer_sense computed("waited", "patience * 2 + 0.5");
  s.basic->set_float_param(h("patience"), 1.0f);
  s.main->time_in_state = 0.0f;
  EXPECT_TRUE(empty.evaluate(s.main.get(), 0, 0.0f));
  // The steps 2.4 and 2.5 lie on either side of the larger limit, and 1.0 meets the smaller one
  // exactly.
  for (float t : {0.5f, 1.0f, 2.4f, 2.5f}) {
    SCOPED_TRACE(t);
    s.main->time_in_state = t;
    EXPECT_EQ(fixed.evaluate(s.main.get(), 0, 0.0f), t >= 2.5f);
    EXPECT_EQ(named.evaluate(s.main.get(), 0, 0.0f), t >= 1.0f);
    EXPECT_EQ(computed.evaluate(s.main.get(), 0, 0.0f), t >= 2.5f);
  }
  EXPECT_EQ(fixed.sense_type, 51u);
}

TEST_F(timer_classes, the_random_sense_draws_once_per_evaluation_from_the_seeded_generator) {
  slim_actor s("thug");
  slim_random_sense half("coin", float_option_var(0.5f));
  slim_random_sense always("sure", float_option_var(1.0f));
  slim_random_sense never("never", float_option_var(-0.1f));
  // The same seed is used twice: first to work out the expected answers by hand, then to run the
  // sense. One draw too many or too few would shift the sequence and break the match.
  std::srand(7);
  std::vector<bool> expected;
  for (int i = 0; i < 200; ++i) expected.push_back(0.5 >= static_cast<float>(std::rand()) * (1.0f / 32767.0f));
  std::srand(7);
  int yes = 0;
  for (int i = 0; i < 200; ++i) {
    const bool r = half.evaluate(s.main.get(), 0, 0.0f);
    EXPECT_EQ(r, expected[i]) << i;
    yes += r ? 1 : 0;
  }
  // About 100 of 200 are expected with a standard deviation near 7, so these bounds sit more than
  // four deviations away.
  EXPECT_GT(yes, 70);
  EXPECT_LT(yes, 130);
  for (int i = 0; i < 50; ++i) {
    EXPECT_TRUE(always.evaluate(s.main.get(), 0, 0.0f));
    EXPECT_FALSE(never.evaluate(s.main.get(), 0, 0.0f));
  }
  EXPECT_EQ(half.sense_type, 49u);
  // Without an owner node the sense is false and draws nothing.
  slim_vehicle_controller vehicle("", &s.a, 0, nullptr);
  // The first number after this seed is noted and the seed set again. If the sense drew, the last
  // check would see the second number instead.
  std::srand(3);
  const int next = std::rand();
  std::srand(3);
  EXPECT_FALSE(always.evaluate(&vehicle, 0, 0.0f));
  EXPECT_EQ(std::rand(), next);
}

// Global because the callbacks are lambdas without captures and have nowhere else to count.
int g_raised = 0;

TEST_F(timer_classes, an_event_is_raised_on_an_entity_target_only) {
  slim_actor s("thug"), other("other");
  g_raised = 0;
  // The other actor adds 1 and the own actor adds 100, so the sum tells who was reached and how
  // often.
  const uint32_t on_other = other.a.add_callback(h("WAKE_UP"), [](event*, uint32_t, uint32_t) { ++g_raised; }, 0, false);
  const uint32_t on_self = s.a.add_callback(h("WAKE_UP"), [](event*, uint32_t, uint32_t) { g_raised += 100; }, 0, false);
  s.basic->set_target_entity(2, &other.a);
  s.basic->set_target_location(3, vector3d{1.0f, 0.0f, 0.0f});
  // Target 2 holds an entity, 3 a location and 4 was not set, so one raise out of three gets
  // through.
  for (int32_t target : {2, 3, 4}) slim_raise_event_command("raise", SLIM_PHASE_ENTER, "WAKE_UP", target)
                                       .execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  EXPECT_EQ(g_raised, 1);
  // Type -2 stands for the controller's own actor, so its callback brings the sum from 1 to 101.
  slim_raise_event_command("raise", SLIM_PHASE_ENTER, "WAKE_UP", -2).execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  EXPECT_EQ(g_raised, 101);
  other.a.remove_callback(on_other, h("WAKE_UP"));
  s.a.remove_callback(on_self, h("WAKE_UP"));
}

}  // namespace
