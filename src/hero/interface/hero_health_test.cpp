// The hero's health step and regeneration on a zeroed hero whose owner
// carries a damage interface (and, where a case asks, a combo interface).
#include "hero/interface/hero_health.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "core/base/service_table.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "hero/player/hero_player_test_support.h"
#include "hero/player/hero_upgrades.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_data_file.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/combo_interface.h"
#include "interfaces/damage/damage_interface.h"

namespace {

// Kept at namespace scope so that the lambda below can read it without a capture.
float g_progress = 0.0f;

// Copies the current services and replaces only the progress fraction, so the other entries keep
// answering as they did.
hero_world_services progress_store() {
  hero_world_services s = hero_world();
  s.progress_fraction = [] { return g_progress; };
  return s;
}

class HeroHealth : public hero_test::hero_fixture<> {
 protected:
  void SetUp() override {
    hero_fixture::SetUp();
    g_progress = 0.0f;
    // The step sets the maxima of the process's meter manager's health and
    // special meters.
    meters_file.meters.owns_elements = 0;
    // Both pointers are to members of this fixture, which the list must not free.
    meters_file.meters.push_back(&health);
    meters_file.meters.push_back(&special);
    // Kept so that TearDown can put it back; otherwise the global would point into a destroyed
    // fixture.
    previous_manager = g_meter_manager;
    g_meter_manager = &manager;
    manager.register_meters(&meters_file);
    forget_maxima();
    damage = create_damage_interface_on_demand(owner);
    ASSERT_NE(damage, nullptr);
    damage->hit_points.minimum = 0;
    damage->hit_points.maximum = 1000;
    damage->hit_points.current = 1000;
    damage->flags = 0;
    damage->damage_dealt = 0;
    quellan_dvx_player_interface& q = *hero;
    q.black_suit = 0;
    // Outside [0, 1], so the first update applies the step at whatever fraction: even at progress
    // 0 the move is 1, well over 0.01.
    q.health_level = -1.0f;
    q.health_value = 0.0f;
    q.time_since_hit = 0.0f;
    q.red_regen_delay_full_combo = 2.0f;
    q.red_regen_delay = 5.0f;
    q.black_regen_delay = 3.0f;
    q.red_full_combo_regen_scale = 4.0f;
    // The regeneration rate lies between min and max by the progress fraction: halfway, red gets
    // 20 of 10..30 and black 30 of 20..40.
    q.red_regen_rate_min = 10.0f;
    q.red_regen_rate_max = 30.0f;
    q.black_regen_rate_min = 20.0f;
    q.black_regen_rate_max = 40.0f;
    q.black_life_steal_full_combo = 0.5f;
    q.black_life_steal = 0.25f;
  }
  // The meters leave the manager and the global is restored while this fixture's members are still
  // alive; the base fixture, set up first, goes last.
  void TearDown() override {
    manager.clear_meters();
    g_meter_manager = previous_manager;
    hero_fixture::TearDown();
  }

  quellan_dvx_player_interface& q() { return *hero; }
  // The maxima of the health and the special meter; 0 until a step sets them.
  std::pair<float, float> maxima() const { return {health.max_value, special.max_value}; }
  // Zero serves as the mark for "no step applied": the table's lowest maxima are 400 and 300, so
  // an applied step is bound to change both.
  void forget_maxima() {
    health.min_value = health.max_value = 0.0f;
    special.min_value = special.max_value = 0.0f;
  }
  bool maxima_untouched() const { return maxima() == std::pair<float, float>(0.0f, 0.0f); }
  // A looping test calls this once per row on the same owner, so an interface already there is
  // used again and only its meter changes.
  combo_interface* give_combo(float meter) {
    generic_interface* gi = interface_table_get_or_create(
        owner, interface_type_combo, [] { return static_cast<generic_interface*>(new combo_interface()); });
    combo_interface* c = static_cast<combo_interface*>(gi);
    c->meter = meter;
    return c;
  }
  // At progress 0.5 (550 hit points), the step applied, then hurt to hp.
  void hurt_at_half_progress(int32_t hp) {
    g_progress = 0.5f;
    // On a later call in the same test the level is already 0.5, so the step is not applied again
    // and the maximum simply stays 550. Whatever this update heals is overwritten by hp below.
    q().update_health(0.0f);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(damage->hit_points.maximum, 550);
    // health_value is left at its older figure on purpose: the next update sees that its whole
    // part differs from hp and starts from hp.
    damage->hit_points.current = hp;
    forget_maxima();
  }

  damage_interface* damage = nullptr;
  health_meter health;
  quell_meter special;
  meter_data_file meters_file{};
  // Declared after the file and the meters, so it is destroyed before the objects it was given.
  meter_manager manager;
  meter_manager* previous_manager = nullptr;
  scoped_install<hero_world_services> store{hero_world, progress_store()};
};

// The step comes from trunc(fraction x 10): 0.19 gives 1 and the first row (400), 0.2 gives 2
// (425), 0.55 gives 5 (550), 0.99 gives 9 (900).
TEST_F(HeroHealth, TheProgressFractionPicksTheStepAndFillsTheHeroUp) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct row {
    float fraction;
    float level;  // the fraction as remembered
    int32_t hit_points;
    float meter;
  };
  const row rows[] = {
      {0.0f, 0.0f, 400, 300.0f},   {0.19f, 0.19f, 400, 300.0f}, {0.2f, 0.2f, 425, 450.0f},
      {0.3f, 0.3f, 450, 600.0f},   {0.55f, 0.55f, 550, 800.0f}, {0.99f, 0.99f, 900, 1200.0f},
      {1.0f, 1.0f, 1000, 1500.0f},
      // Outside the store's range: held to [0, 1]; not a number is 0.
      {nan, 0.0f, 400, 300.0f},    {-3.0f, 0.0f, 400, 300.0f},  {7.0f, 1.0f, 1000, 1500.0f},
      {inf, 1.0f, 1000, 1500.0f},  {-inf, 0.0f, 400, 300.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fraction);
    // Without this a row whose clamped fraction equals the one before, such as -3 after not a
    // number (both 0), would not apply its step.
    q().health_level = -1.0f;
    // Hurt and with a maximum no row of the table has, so both figures must come from the step.
    damage->hit_points.current = 10;
    damage->hit_points.maximum = 50;
    forget_maxima();
    g_progress = r.fraction;
    q().update_health(0.016f);
    EXPECT_FLOAT_EQ(q().health_level, r.level);
    EXPECT_EQ(damage->hit_points.maximum, r.hit_points);
    EXPECT_EQ(damage->hit_points.current, r.hit_points) << "a new step fills the hero up";
    EXPECT_FLOAT_EQ(q().health_value, static_cast<float>(r.hit_points));
    EXPECT_EQ(maxima(), std::make_pair(static_cast<float>(r.hit_points), r.meter));
  }
}

// Calls the lookup directly, past the clamp to [0, 1], which is the one way to reach the last row:
// a clamped fraction gives at most trunc(10) = 10, while 1.1 gives 11. Not a number takes the
// first row and infinity the last.
TEST_F(HeroHealth, EveryStepIndexIsHeldToTheTable) {
  const std::pair<float, float> rows[] = {
      {-0.5f, 400.0f}, {0.05f, 400.0f}, {1.1f, 1100.0f}, {1.5f, 1100.0f}, {50.0f, 1100.0f},
      {std::numeric_limits<float>::quiet_NaN(), 400.0f}, {std::numeric_limits<float>::infinity(), 1100.0f},
  };
  for (const auto& [fraction, hit_points] : rows) {
    SCOPED_TRACE(fraction);
    EXPECT_FLOAT_EQ(hero_health_step_for(fraction).max_hit_points, hit_points);
  }
  EXPECT_FLOAT_EQ(hero_health_step_for(1.1f).special_meter_max, 1800.0f);
}

// The move is measured from the level last applied, not from the last frame's fraction, so slow
// progress still adds up to a new step. From 0.5, 0.505 is a move of 0.005 and is ignored without
// being remembered; 0.511 is then a move of 0.011 and applies, though it is only 0.006 past the
// frame before.
TEST_F(HeroHealth, TheStepIsAppliedAgainOnlyWhenTheFractionMovesByMoreThanAHundredth) {
  hurt_at_half_progress(300);
  // No regeneration, so a change in hit points can only come from the step.
  q().red_regen_rate_min = q().red_regen_rate_max = 0.0f;
  g_progress = 0.505f;
  q().update_health(0.016f);
  EXPECT_TRUE(maxima_untouched());
  EXPECT_EQ(damage->hit_points.current, 300);
  EXPECT_FLOAT_EQ(q().health_level, 0.5f);
  g_progress = 0.511f;
  q().update_health(0.016f);
  EXPECT_EQ(maxima(), std::make_pair(550.0f, 800.0f));
  EXPECT_EQ(damage->hit_points.current, 550) << "the step applied again refills the hero";
  EXPECT_FLOAT_EQ(q().health_level, 0.511f);
}

// The frame's time is added before the delay is compared: 4.9 + 0.2 = 5.1 passes the 5 s delay and
// gives 20 x 0.2 = 4. Life steal waits for no delay and adds to the timed gain: with a full combo
// 40 x 0.5 = 20, plus 30 x 0.2 = 6, makes 26.
TEST_F(HeroHealth, RegenerationBySuitDelayAndCombo) {
  // Taken from the damage interface rather than from the header's masks; each flag stands alone in
  // some row or decides it, so a mask that missed one would fail.
  constexpr uint32_t hit_now = damage_interface::flag_damaged_this_frame;
  constexpr uint32_t hit_before = damage_interface::flag_damaged_last_frame;
  constexpr uint32_t dealt_now = damage_interface::flag_dealt_this_frame;
  constexpr uint32_t dealt_before = damage_interface::flag_dealt_last_frame;
  struct row {
    const char* name;
    bool black;
    float combo_meter;  // 100 is full
    float since_hit;    // before the frame
    uint32_t flags;
    // Counts only together with a dealt flag; the last row leaves 40 here without one and gains
    // nothing.
    int32_t dealt;
    float dt;
    // A hit leaves 0 here, not dt: the frame of the hit does not count towards the delay.
    float since_hit_after;
    float gain;
  };
  // At progress 0.5: red 20 hp/s (x4 with a full combo), black 30 hp/s;
  // life steal 0.25 per point dealt (0.5 with a full combo).
  const row rows[] = {
      {"red: the long delay passed", false, 0.0f, 4.9f, 0, 0, 0.2f, 5.1f, 4.0f},
      {"red: the long delay not yet", false, 0.0f, 4.0f, 0, 0, 0.5f, 4.5f, 0.0f},
      {"red, full combo: the short delay, four times the rate", false, 100.0f, 1.9f, 0, 0, 0.2f, 2.1f, 16.0f},
      {"red, full combo: not even the short delay", false, 100.0f, 1.0f, 0, 0, 0.2f, 1.2f, 0.0f},
      {"red, a combo short of full: the long delay", false, 99.9f, 2.5f, 0, 0, 0.2f, 2.7f, 0.0f},
      {"red: a hit this frame starts the delay again", false, 0.0f, 10.0f, hit_now, 0, 0.2f, 0.0f, 0.0f},
      {"red: so does one the frame before", false, 0.0f, 10.0f, hit_before, 0, 0.2f, 0.0f, 0.0f},
      {"red: dealing damage heals nothing", false, 0.0f, 0.0f, dealt_now, 40, 0.2f, 0.2f, 0.0f},
      {"black: its delay passed", true, 0.0f, 2.9f, 0, 0, 0.2f, 3.1f, 6.0f},
      {"black: its delay not yet", true, 0.0f, 0.0f, 0, 0, 0.2f, 0.2f, 0.0f},
      {"black: life steal in the frame of a hit", true, 0.0f, 10.0f, hit_now | dealt_now, 40, 0.2f, 0.0f, 10.0f},
      {"black: life steal the frame after dealing, full combo, with the time's", true, 100.0f, 2.9f, dealt_before, 40,
       0.2f, 3.1f, 26.0f},
      {"black: nothing dealt this frame or the last", true, 0.0f, 0.0f, 0, 40, 0.2f, 0.2f, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The rows share one hero, so each starts again from 300 of 550.
    hurt_at_half_progress(300);
    q().black_suit = r.black ? 1 : 0;
    give_combo(r.combo_meter);
    q().time_since_hit = r.since_hit;
    damage->flags = r.flags;
    damage->damage_dealt = r.dealt;
    q().update_health(r.dt);
    EXPECT_NEAR(q().time_since_hit, r.since_hit_after, 1e-5f);
    EXPECT_NEAR(q().health_value, 300.0f + r.gain, 1e-3f);
    // The interface holds whole points; the small addition keeps a sum just under a whole number
    // from being cut to the one below.
    EXPECT_EQ(damage->hit_points.current, static_cast<int32_t>(300.0f + r.gain + 1e-3f));
    EXPECT_TRUE(maxima_untouched());
  }
}

// The timer reaches 2.6 s, past the short delay of 2 and short of the long one of 5. Were a
// missing combo taken as full, the hero would gain 20 x 4 x 0.1 = 8.
TEST_F(HeroHealth, WithoutAComboInterfaceTheComboIsNeverFull) {
  hurt_at_half_progress(300);
  q().time_since_hit = 2.5f;
  q().update_health(0.1f);
  EXPECT_FLOAT_EQ(q().health_value, 300.0f) << "only the long delay applies";
}

// The interface holds whole points, so health_value carries the fraction between frames. It is
// trusted only while its whole part equals the interface's count: 300.5 agrees with 300 and grows
// to 301, but 301 against 250 is dropped for 250.
TEST_F(HeroHealth, FractionsOfAPointAddUpWhileTheWholePartAgreesAndOtherChangesAreTakenOver) {
  hurt_at_half_progress(300);
  q().time_since_hit = 10.0f;
  q().update_health(0.025f);  // 0.5 hp
  EXPECT_FLOAT_EQ(q().health_value, 300.5f);
  EXPECT_EQ(damage->hit_points.current, 300);
  q().update_health(0.025f);
  EXPECT_FLOAT_EQ(q().health_value, 301.0f);
  EXPECT_EQ(damage->hit_points.current, 301);
  // A hit from elsewhere (without the hit flags, as a script would set it).
  damage->hit_points.current = 250;
  // With no hit flag the delay is not restarted, so this same frame adds its 0.5 to the 250.
  q().update_health(0.025f);
  EXPECT_FLOAT_EQ(q().health_value, 250.5f);
  EXPECT_EQ(damage->hit_points.current, 250);
}

TEST_F(HeroHealth, RegenerationStopsAtTheMaximum) {
  hurt_at_half_progress(549);
  q().time_since_hit = 10.0f;
  // 549 + 20 would be 569; the gain is cut at 550.
  q().update_health(1.0f);  // 20 hp
  EXPECT_FLOAT_EQ(q().health_value, 550.0f);
  EXPECT_EQ(damage->hit_points.current, 550);
  // Full: no regeneration and the delay held at 0.
  q().time_since_hit = 10.0f;
  // Holding the timer at 0 while full means that the next loss of health waits out the whole
  // delay.
  q().update_health(1.0f);
  EXPECT_EQ(q().time_since_hit, 0.0f);
  EXPECT_FLOAT_EQ(q().health_value, 550.0f);
}

// The timer is well past the delay, so only the check for 0 hit points keeps the hero from gaining
// 20.
TEST_F(HeroHealth, TheDeadDoNotRegenerate) {
  hurt_at_half_progress(0);
  q().time_since_hit = 10.0f;
  q().update_health(1.0f);
  EXPECT_EQ(q().time_since_hit, 0.0f);
  EXPECT_EQ(damage->hit_points.current, 0);
  EXPECT_EQ(q().health_value, 0.0f);
}

// Near 300 a float still resolves steps of about 0.00003, so it is the threshold and not rounding
// that drops 0.00009. Added up, the 100 frames would have shown as 0.009.
TEST_F(HeroHealth, GainsBelowATenThousandthOfAPointAreDroppedNotAccumulated) {
  hurt_at_half_progress(300);
  // Equal ends give this rate at whatever progress.
  q().red_regen_rate_min = q().red_regen_rate_max = 0.0009f;  // 0.00009 hp a frame of 0.1 s
  q().time_since_hit = 10.0f;
  for (int i = 0; i < 100; ++i) q().update_health(0.1f);
  EXPECT_EQ(q().health_value, 300.0f);
  q().red_regen_rate_min = q().red_regen_rate_max = 0.0011f;  // 0.00011 a frame: kept
  q().update_health(0.1f);
  EXPECT_GT(q().health_value, 300.0f);
}

// Kept as the game has it: the dealt amount is the streak's total, so each
// frame of a streak heals the whole streak again.
TEST_F(HeroHealth, LifeStealGrowsWithTheDealtStreak) {
  hurt_at_half_progress(300);
  q().black_suit = 1;
  damage->flags = damage_interface::flag_dealt_this_frame;
  damage->damage_dealt = 20;
  // 20 x 0.25 = 5, then 40 x 0.25 = 10 on top: 315, where healing only the new 20 points would
  // give 310. The black delay of 3 s has not passed, so no timed gain mixes in.
  q().update_health(0.016f);
  EXPECT_FLOAT_EQ(q().health_value, 305.0f);
  damage->damage_dealt = 40;  // 20 more this frame
  q().update_health(0.016f);
  EXPECT_FLOAT_EQ(q().health_value, 315.0f);
}

// One bad rate makes the whole gain not a number. A test such as gain < 0.0001 is false for it, so
// the update has to drop it by a check that such a value fails, before it reaches health_value or
// the conversion to whole points.
TEST_F(HeroHealth, NotANumberInTheTuningChangesNothing) {
  hurt_at_half_progress(300);
  q().red_regen_rate_min = std::numeric_limits<float>::quiet_NaN();
  q().time_since_hit = 10.0f;
  q().update_health(0.1f);
  EXPECT_EQ(damage->hit_points.current, 300);
  EXPECT_EQ(q().health_value, 300.0f);
}

// Needs no hero, hence no fixture. Comparisons with not a number are false, so a plain clamp would
// hand it back; it needs its own case. 0.625 is exact in binary and must come through unchanged.
TEST(HeroHealthStore, AFractionThatIsNotANumberIsZeroAndTheRangeIsHeld) {
  EXPECT_EQ(hero_health_fraction(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(hero_health_fraction(-0.25f), 0.0f);
  EXPECT_EQ(hero_health_fraction(1.25f), 1.0f);
  EXPECT_EQ(hero_health_fraction(0.625f), 0.625f);
}

}  // namespace
