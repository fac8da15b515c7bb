// The hero's charged jump, cooldown bank, landing recovery and swing speed.

#include "hero/player/hero_timers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "hero/player/hero_player_test_support.h"
#include "hero/player/hero_upgrades.h"

namespace {

// The progress the replaced service answers; a test may change it at any point, since it is read
// on each call.
float progression_now = 0.0f;
// Counts the questions to the store, which shows whether a method used the progress it was given
// or looked up the hero's own.
int progression_asks = 0;

// Copies the current services and replaces the progress alone, so other questions to the store are
// answered as before.
hero_world_services fixed_progression() {
  hero_world_services s = hero_world();
  s.progress_fraction = [] {
    ++progression_asks;
    return progression_now;
  };
  return s;
}

class HeroTimers : public hero_test::hero_fixture<> {
 protected:
  // Both globals outlive a test, so each fixture sets them back to 0.
  HeroTimers() : install(hero_world, fixed_progression()) {
    progression_now = 0.0f;
    progression_asks = 0;
  }
  quellan_dvx_player_interface& q() { return *hero; }

  scoped_install<hero_world_services> install;
};

TEST_F(HeroTimers, JumpChargeIsCappedAndCountsFromTheMinimum) {
  q().jump_min_charge_time = 0.2f;
  q().jump_max_charge_time = 1.0f;
  q().add_jump_charge(0.5f);
  q().add_jump_charge(0.5f);
  EXPECT_EQ(q().jump_charge, 1.0f);
  EXPECT_EQ(q().get_jump_charge_fraction(), 1.0f);
  // The fraction has to be taken before the charge is cleared; in the other order the released
  // charge would be 0.
  q().release_jump_charge(true);
  EXPECT_EQ(q().released_jump_charge, 1.0f);
  EXPECT_EQ(q().jump_charge, 0.0f);

  q().jump_charge = 0.2f;
  EXPECT_EQ(q().get_jump_charge_fraction(), 0.0f) << "exactly the minimum";
  // The fraction is laid between the two times: 0.2 + (1.0 - 0.2) * 0.5 = 0.6, and reading it back
  // gives 0.5 again.
  q().set_jump_charge_fraction(0.5f);
  EXPECT_FLOAT_EQ(q().jump_charge, 0.6f);
  EXPECT_FLOAT_EQ(q().get_jump_charge_fraction(), 0.5f);
  q().release_jump_charge(false);
  EXPECT_EQ(q().released_jump_charge, 0.0f);
  EXPECT_EQ(q().jump_charge, 0.0f);

  // The charge is limited at the top alone. A negative one is kept, and its fraction reads as 0
  // because it is not above the minimum.
  q().add_jump_charge(-0.3f);
  EXPECT_FLOAT_EQ(q().jump_charge, -0.3f) << "no lower clamp";
}

// With no range, the usual division would be by 0. The minimum test comes first, so 0.5 gives 0,
// while 0.7 is past it and gives 1 without dividing.
TEST_F(HeroTimers, EqualChargeTimesGiveAFullChargeOncePastTheMinimum) {
  q().jump_min_charge_time = 0.5f;
  q().jump_max_charge_time = 0.5f;
  q().jump_charge = 0.5f;
  EXPECT_EQ(q().get_jump_charge_fraction(), 0.0f);
  q().jump_charge = 0.7f;
  EXPECT_EQ(q().get_jump_charge_fraction(), 1.0f);
}

// Each timer is run through each start by way of member pointers, so a method wired to the wrong
// field or the wrong default shows up under its own name. The landing recovery belongs here too,
// since it stores its time by the same rule.
TEST_F(HeroTimers, EveryCooldownStartsByTheSameRule) {
  using start_fn = void (quellan_dvx_player_interface::*)(float, bool);
  using test_fn = bool (quellan_dvx_player_interface::*)() const;
  struct timer {
    const char* name;
    start_fn start;
    test_fn running;
    // The bank field the start should write; it also serves to put the earlier time in place.
    float hero_cooldown_bank::*field;
    float default_time;
  };
  const timer timers[] = {
      {"cooldown 1", &quellan_dvx_player_interface::start_cooldown_1, &quellan_dvx_player_interface::is_cooldown_1,
       &hero_cooldown_bank::cooldown_1, 0.2f},
      {"cooldown 2", &quellan_dvx_player_interface::start_cooldown_2, &quellan_dvx_player_interface::is_cooldown_2,
       &hero_cooldown_bank::cooldown_2, 0.75f},
      {"cooldown 3", &quellan_dvx_player_interface::start_cooldown_3, &quellan_dvx_player_interface::is_cooldown_3,
       &hero_cooldown_bank::cooldown_3, 0.65f},
      {"cooldown 5", &quellan_dvx_player_interface::start_cooldown_5, &quellan_dvx_player_interface::is_cooldown_5,
       &hero_cooldown_bank::cooldown_5, 0.0f},
      {"landing recovery", &quellan_dvx_player_interface::start_landing_recovery,
       &quellan_dvx_player_interface::is_landing_recovery, &hero_cooldown_bank::landing_recovery, 1.0f / 3.0f},
      {"cooldown 7", &quellan_dvx_player_interface::start_cooldown_7, &quellan_dvx_player_interface::is_cooldown_7,
       &hero_cooldown_bank::cooldown_7, 0.5f},
      {"cooldown 6", &quellan_dvx_player_interface::start_cooldown_6, &quellan_dvx_player_interface::is_cooldown_6,
       &hero_cooldown_bank::cooldown_6, 0.25f},
  };
  struct start {
    const char* name;
    float before, time;
    bool force;
    float after;  // < -99: the timer's default
  };
  // A mark well below any time used here, so it cannot be confused with a real expected value.
  constexpr float by_default = -100.0f;
  const start starts[] = {
      {"a shorter start keeps the longer time", 0.5f, 0.3f, false, 0.5f},
      {"a longer start replaces it", 0.5f, 0.7f, false, 0.7f},
      {"an equal start changes nothing", 0.5f, 0.5f, false, 0.5f},
      {"a forced start may shorten it", 0.5f, 0.3f, true, 0.3f},
      {"a negative time takes the default", 0.0f, -1.0f, false, by_default},
      {"a forced default", 5.0f, -1.0f, true, by_default},
      {"a timer run below 0 is replaced", -0.2f, 0.1f, false, 0.1f},
  };
  for (const timer& t : timers) {
    for (const start& s : starts) {
      SCOPED_TRACE(testing::Message() << t.name << ": " << s.name);
      // A fresh bank for each pair, so nothing carries over from the start before.
      q().cooldowns = {};
      q().cooldowns.*t.field = s.before;
      (q().*t.start)(s.time, s.force);
      float expected = s.after < -99.0f ? t.default_time : s.after;
      // Cooldown 5's default is 0: a default start replaces only a timer
      // below 0, and never a running one unless forced.
      if (s.after < -99.0f && !s.force && !(t.default_time > s.before)) expected = s.before;
      EXPECT_FLOAT_EQ(q().cooldowns.*t.field, expected);
      // Running means strictly above 0. A forced default start of cooldown 5 therefore stops it: 5
      // becomes 0.
      EXPECT_EQ((q().*t.running)(), expected > 0.0f);
    }
  }
}

TEST_F(HeroTimers, TheLandingRecoveryKeepsItsTotalAndIsRequested) {
  // Raised beforehand to show that the request sets flag 1 and also drops flag 2.
  q().grind_flags[2] = 1;
  q().start_landing_recovery(-1.0f, false);
  EXPECT_EQ(q().grind_flags[1], 1);
  EXPECT_EQ(q().grind_flags[2], 0);
  EXPECT_FLOAT_EQ(q().cooldowns.landing_recovery, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(q().cooldowns.landing_recovery_total, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(q().get_landing_recovery(), 1.0f);

  // A shorter start is refused whole: the total stays with the time kept.
  q().cooldowns.landing_recovery = 0.3f;
  // Were the total overwritten with 0.1 while 0.3 is left, the share would be 3 and the recovery
  // would read as full after the clamp.
  q().start_landing_recovery(0.1f, false);
  EXPECT_FLOAT_EQ(q().cooldowns.landing_recovery, 0.3f);
  EXPECT_FLOAT_EQ(q().cooldowns.landing_recovery_total, 1.0f / 3.0f);
  // An equal start is no longer one: the total stays too.
  q().start_landing_recovery(0.3f, false);
  EXPECT_FLOAT_EQ(q().cooldowns.landing_recovery_total, 1.0f / 3.0f);
  // 1.0 is longer than the 0.3 left, so the time and its total are replaced together and the share
  // starts again from 1.
  q().start_landing_recovery(1.0f, false);
  EXPECT_FLOAT_EQ(q().cooldowns.landing_recovery_total, 1.0f);
}

TEST_F(HeroTimers, LandingRecoveryFallsAsTheSquareRootOfTheShareLeft) {
  struct row {
    float remaining, total, expected;
  };
  // In the second row the default total stands in: (1/12) / (1/3) = 0.25, whose root is 0.5. It
  // also keeps the last row from dividing 0 by 0. The clamp comes before the root, so a timer
  // below 0 gives 0 and not NaN.
  const row rows[] = {
      {0.25f, 1.0f, 0.5f},                     // the worked case
      {1.0f / 12.0f, 0.0f, 0.5f},             // no total: a third of a second
      {2.0f, 1.0f, 1.0f},                      // clamped above
      {-0.1f, 1.0f, 0.0f},                     // run below 0 by the frame
      {0.0f, 0.0f, 0.0f},
  };
  for (const row& r : rows) {
    q().cooldowns.landing_recovery = r.remaining;
    q().cooldowns.landing_recovery_total = r.total;
    EXPECT_FLOAT_EQ(q().get_landing_recovery(), r.expected) << r.remaining << " of " << r.total;
  }
}

// Each value is (1 - p) * start + p * end. At 0.5 the maximum is 0.5 * 10 + 0.5 * 20 = 15 and the
// deceleration factor 0.5 * 2 + 0.5 * 1 = 1.5. The minimum is 1 at both ends, so progress does not
// move it.
TEST_F(HeroTimers, SwingLimitsBlendWithProgress) {
  struct row {
    float progress, max, min, accel, decel;
  };
  const row rows[] = {
      {0.0f, 10.0f, 1.0f, 0.5f, 2.0f},
      {0.5f, 15.0f, 1.0f, 1.0f, 1.5f},
      {1.0f, 20.0f, 1.0f, 1.5f, 1.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.progress);
    EXPECT_FLOAT_EQ(q().get_max_swing_speed(r.progress), r.max);
    EXPECT_FLOAT_EQ(q().get_min_swing_speed(r.progress), r.min);
    EXPECT_FLOAT_EQ(q().get_swing_accel_factor(r.progress), r.accel);
    EXPECT_FLOAT_EQ(q().get_swing_decel_factor(r.progress), r.decel);
    float lo = 0.0f, hi = 0.0f;
    q().get_swing_speed_range(&lo, &hi, r.progress);
    EXPECT_FLOAT_EQ(lo, r.min);
    EXPECT_FLOAT_EQ(hi, r.max);
  }
  // A progress of 0 is a real value and must not trigger the lookup; the hero's own is used below
  // 0.
  EXPECT_EQ(progression_asks, 0);

  // A negative progress, or none through the base's surface, is the hero's own.
  progression_now = 0.5f;
  EXPECT_FLOAT_EQ(q().get_max_swing_speed(-1.0f), 15.0f);
  player_interface& base = q();
  EXPECT_FLOAT_EQ(base.get_max_swing_speed(), 15.0f);
  EXPECT_FLOAT_EQ(base.get_swing_decel_factor(), 1.5f);
  // One question for each of the three calls above: the progress is looked up anew and not kept.
  EXPECT_EQ(progression_asks, 3);
}

// The halfway row has limits 1 and 10, so 5.5 leaves a room of 0.5; the rate is 0.9 * 0.5 + 0.1 =
// 0.55, times the factor 0.5 and the step 2, which gives 6.05. At the top, braking has no room
// left and keeps half: 0.5 * 2 * -1 takes 10 to 9.
TEST_F(HeroTimers, SwingSpeedEasesTowardsItsLimits) {
  struct row {
    const char* name;
    float progression, speed, input, dt, expected;
  };
  const row rows[] = {
      {"at the maximum it stays", 0.5f, 15.0f, 1.0f, 1.0f, 15.0f},
      {"a zero step takes the acceleration branch, unchanged", 0.5f, 8.0f, 0.0f, 1.0f, 8.0f},
      {"from the minimum the full rate", 0.0f, 1.0f, 2.0f, 1.0f, 2.0f},
      {"halfway the rate eases", 0.0f, 5.5f, 2.0f, 1.0f, 5.5f + (0.9f * 0.5f + 0.1f) * 1.0f},
      {"deceleration keeps half its rate at the top", 0.0f, 10.0f, -1.0f, 1.0f, 9.0f},
      {"deceleration stops at the minimum", 0.0f, 1.5f, -10.0f, 1.0f, 1.0f},
      {"acceleration stops at the maximum", 1.0f, 19.0f, 100.0f, 1.0f, 20.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The progression sets the limits, so it has to be in place before the update.
    progression_now = r.progression;
    q().swing_params->swing_level = r.speed;
    q().update_swing_speed(r.input, r.dt);
    EXPECT_FLOAT_EQ(q().swing_params->swing_level, r.expected);
  }
}

// A hero whose swing limits meet.
class flat_hero : public quellan_dvx_player_interface {
 public:
  // The minimum is 1 at any progress, so this maximum makes the span between the limits 0.
  float get_max_swing_speed(float) const override { return 1.0f; }
};

class FlatHeroTimers : public hero_test::hero_fixture<flat_hero> {};

// Dividing by the empty span would give 0 / 0. A NaN passes both limit comparisons as false and
// would be stored as the speed, so the room is taken as 0 instead. The small step that remains is
// cut back to 1 by the upper limit.
TEST_F(FlatHeroTimers, EqualSwingLimitsLeaveNoRoomAndNoNaN) {
  hero->swing_params->swing_level = 1.0f;
  hero->update_swing_speed(1.0f, 0.5f);
  EXPECT_EQ(hero->swing_params->swing_level, 1.0f);
}

TEST_F(HeroTimers, WithoutTheSwingObjectTheSpeedIsLeftAlone) {
  delete q().swing_params;
  // The update recognises a missing object by the null pointer, so the delete alone would leave it
  // writing to freed memory.
  q().swing_params = nullptr;
  q().update_swing_speed(1.0f, 1.0f);
  // The update returns before it works out any limit, so the store is not asked.
  EXPECT_EQ(progression_asks, 0);
}

}  // namespace
