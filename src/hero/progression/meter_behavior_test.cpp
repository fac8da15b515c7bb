/*
 * Checks how the behaviours move their meters, with the player's and the damage interface's fields
 * set by hand in place of play. Most tests call attach, update and detach directly on a behaviour
 * and a local meter; the last one goes through the manager's frame to check the order. The
 * reflexes record is shared state: a behaviour changes its lock and scales, and the fixture's
 * clock_scales collects what reaches the game clock, which tells a real start or end from a mere
 * change of fields.
 */
#include "hero/progression/meter_behavior.h"

#include <gtest/gtest.h>

#include <vector>

#include "hero/progression/meters_test_support.h"

namespace {

using meters_test::set_range;

class MeterBehavior : public meters_test::meters_fixture {
 protected:
  void SetUp() override {
    meters_fixture::SetUp();
    set_range(quell, 50, 0, 100);
    quell.rate_scale = 2.0f;
    quell.owner = owner;
    red.drain_rate = 3.0f;
    red.world_time_scale = 0.25f;
    red.hero_time_scale = 0.5f;
  }
  quell_meter quell;
  red_quell_meter_behavior red;
};

// A loaded meter attaches its own behaviour; its release detaches it.
TEST_F(MeterBehavior, AMeterAttachesItsBehaviourAfterLoadingAndDetachesItOnRelease) {
  unified_xp_meter_behavior b;
  unified_xp_meter m;
  m.behavior = &b;
  m.owner = owner;  // a loaded word, not yet a pointer
  m.post_unmash();
  EXPECT_EQ(m.active_behavior, &b);
  EXPECT_EQ(b.meter, &m);
  EXPECT_EQ(m.owner, nullptr);
  // Loading has just cleared the owner, so it is set again to give the release something to clear.
  m.owner = owner;
  m.release_members();
  EXPECT_EQ(b.meter, nullptr);
  EXPECT_EQ(m.active_behavior, nullptr);
  EXPECT_EQ(m.behavior, nullptr);
  EXPECT_EQ(m.owner, nullptr);
}

// The red quell behaviour's refresh: end (not forced), locked off, the new
// scales, begin (which does nothing while locked off), locked on. Each row
// is a record as it stood when the behaviour attached.
TEST_F(MeterBehavior, TheRedQuellRefreshEndsLocksScalesBeginsAndLocksOn) {
  const struct {
    const char* what;
    bool reflexes_on;
    uint8_t active;
    uint32_t lock;
    uint8_t active_after;
    uint32_t lock_after;
    float scale_after;  // the record's world scale
    std::vector<float> clock;
  } cases[] = {
      {"reflexes off: nothing", false, 1, reflexes_lock_free, 1, reflexes_lock_free, 1.0f, {}},
      {"not running: the scales and the lock only", true, 0, reflexes_lock_free, 0, reflexes_lock_on, 0.25f, {}},
      {"running free: ended, not started again", true, 1, reflexes_lock_free, 0, reflexes_lock_on, 0.25f, {1.0f}},
      {"running locked on: kept running, the clock not re-scaled", true, 1, reflexes_lock_on, 1, reflexes_lock_on,
       0.25f, {}},
  };
  // The rows share one record and one behaviour, so each row first resets the lock, the active
  // byte and both scales. The scales go back to 1 so that the 0.25 expected afterwards can only
  // come from this attach.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clock_scales.clear();
    quell_reflexes& r = reflexes();
    r.active = c.active;
    r.lock = c.lock;
    r.world_time_dilation = 1.0f;
    r.quellan_time_dilation = 1.0f;
    player->reflexes_on = c.reflexes_on;
    red.attach(&quell);
    EXPECT_EQ(red.meter, &quell);
    EXPECT_EQ(r.active, c.active_after);
    EXPECT_EQ(r.lock, c.lock_after);
    EXPECT_FLOAT_EQ(r.world_time_dilation, c.scale_after);
    EXPECT_EQ(clock_scales, c.clock);
  }
}

TEST_F(MeterBehavior, TheRedQuellMeterDrainsWhileTheReflexesRunAndEndsThemWhenTheyStop) {
  quell_reflexes& r = reflexes();
  // Attached while the reflexes are still off, so attach leaves the record alone and the lock and
  // scales checked below come from update.
  red.attach(&quell);
  player->reflexes_on = true;
  red.update(0.5f);
  EXPECT_FLOAT_EQ(quell.value, 47.0f) << "rate scale 2 x drain 3 x 0.5 s";
  EXPECT_EQ(r.lock, reflexes_lock_on);
  EXPECT_FLOAT_EQ(r.quellan_time_dilation, 0.5f);

  // Switching off this frame: still drained, not refreshed.
  r.lock = reflexes_lock_free;
  // The lock was freed by hand just before: a refresh would turn it back to locked on, so finding
  // it still free proves that none ran.
  player->reflexes_ending = true;
  red.update(0.5f);
  EXPECT_FLOAT_EQ(quell.value, 44.0f);
  EXPECT_EQ(r.lock, reflexes_lock_free);

  // Off and ending: a free running record ends and is locked off.
  player->reflexes_on = false;
  // Set running by hand, because the refresh itself never starts a record. The lock is still free
  // here; locked on, the record would ignore an end that is not forced.
  r.active = 1;
  red.update(0.5f);
  EXPECT_FLOAT_EQ(quell.value, 44.0f);
  EXPECT_EQ(r.active, 0);
  EXPECT_EQ(r.lock, reflexes_lock_off);

  // Detach looks at the focus bit alone, so the ending flag is cleared and the record is made
  // running and free again, a state in which the end can take effect.
  player->reflexes_on = true;
  player->reflexes_ending = false;
  r.active = 1;
  r.lock = reflexes_lock_free;
  red.detach();
  EXPECT_EQ(red.meter, nullptr);
  EXPECT_EQ(r.active, 0);
  EXPECT_EQ(r.lock, reflexes_lock_off);
}

TEST_F(MeterBehavior, ReflexesBeginAtTheRecordsScalesUnlessLockedOff) {
  quell_reflexes& r = reflexes();
  r.world_time_dilation = 0.25f;
  r.quellan_time_dilation = 0.5f;
  r.lock = reflexes_lock_off;
  quell_reflexes_begin(r);
  EXPECT_EQ(r.active, 0);
  EXPECT_TRUE(clock_scales.empty());
  r.lock = reflexes_lock_free;
  quell_reflexes_begin(r);
  EXPECT_EQ(r.active, 1);
  EXPECT_EQ(clock_scales, std::vector<float>{0.25f});
  // The hero's own scale is worked out against the slowed world: 0.5 / 0.25 = 2.
  EXPECT_FLOAT_EQ(time->base_scale, 2.0f) << "the hero's scale under the world's";
  EXPECT_EQ(time->time_mode, 2);
  quell_reflexes_begin(r);
  EXPECT_EQ(clock_scales.size(), 1u) << "a running record is not started twice";
}

// The comparison is made on whole numbers: 99.5 truncates to 99, equal to the hit points, so the
// meter keeps its fraction. At 80 the numbers differ and the meter is set outright.
TEST_F(MeterBehavior, TheHealthMeterFollowsTheWholeHitPoints) {
  red_health_meter_behavior b;
  health_meter m;
  set_range(m, 99.5f, 0, 100);
  m.owner = owner;
  b.attach(&m);
  damage->hit_points.current = 99;
  b.update(0.1f);
  EXPECT_FLOAT_EQ(m.value, 99.5f) << "the same whole number";
  damage->hit_points.current = 80;
  b.update(0.1f);
  EXPECT_FLOAT_EQ(m.value, 80.0f);
}

// Each step that counts moves the meter by 10 dealt x rate 0.5 = 5: up to 55 in the red suit, back
// to 50 in the black one. The other steps each fail one condition and must leave the value alone.
TEST_F(MeterBehavior, TheAlignmentMeterMovesByTheDamageDealtInEachSuit) {
  dvx_meter m;
  set_range(m, 50, 0, 100);
  m.owner = owner;
  dvx_meter_behavior b;
  b.rate = 0.5f;
  b.attach(&m);
  damage->flags = 0;
  damage->damage_dealt = 10;
  b.update(0.1f);
  EXPECT_FLOAT_EQ(m.value, 50) << "nothing dealt in these two frames";
  damage->flags |= damage_interface::flag_dealt_last_frame;
  b.update(0.1f);
  EXPECT_FLOAT_EQ(m.value, 55);
  player->black_suit = true;
  b.update(0.1f);
  EXPECT_FLOAT_EQ(m.value, 50);
  player->kind = 0;
  b.update(0.1f);
  EXPECT_FLOAT_EQ(m.value, 50) << "not the hero's interface";
  player->kind = 1;
  // Starts from a copy of the installed services, so that the summon manager's answer is the one
  // thing that changes.
  hero_world_services without_summons = hero_world();
  without_summons.summon_manager_exists = [] { return false; };
  scoped_install<hero_world_services> no_summons{hero_world, without_summons};
  b.update(0.1f);
  EXPECT_FLOAT_EQ(m.value, 50) << "no summon manager";
}

// The streak's total is added in the frame it is dealt and again in the
// frame after, and half of each gain reaches the unified meter.
TEST_F(MeterBehavior, SuitExperienceTakesTheDealtTotalInItsOwnSuitTwice) {
  unified_xp_meter unified;
  set_range(unified, 0, 0, 1000);
  dual_xp_meter red_xp;
  red_xp.meter_type = meter_type_red_xp;
  red_xp.rate_scale = 2.0f;
  // The wide range keeps the meter far from full, so update's call to on_full stays out of the
  // sums. Each update adds 10 dealt x rate scale 2 = 20, which makes 40 after two.
  set_range(red_xp, 0, 0, 1000);
  red_xp.owner = owner;
  register_meters({&unified, &red_xp});
  dual_xp_meter_behavior b;
  b.xp_kind = meter_type_red_xp;
  b.attach(&red_xp);
  damage->damage_dealt = 10;
  damage->flags = damage_interface::flag_dealt_this_frame;
  b.update(0.1f);
  damage->flags = damage_interface::flag_dealt_last_frame;
  b.update(0.1f);
  EXPECT_FLOAT_EQ(red_xp.value, 40);
  EXPECT_FLOAT_EQ(unified.value, 20);
  // The dealt flag and the total of 10 still stand from the step before, so the suit alone stops
  // this gain.
  player->black_suit = true;
  b.update(0.1f);
  EXPECT_FLOAT_EQ(red_xp.value, 40) << "the red kind in the black suit";
}

// A behaviour that records the type of the meter it updates.
std::vector<uint32_t>* g_updates = nullptr;
class recording_behavior : public meter_behavior {
 public:
  recording_behavior() {}
  // Records the meter's type, not the behaviour's own, which would be meter_type_none for all
  // three recorders.
  void update(float) override { g_updates->push_back(meter->get_meter_type()); }
};

TEST_F(MeterBehavior, TheFrameRunsTheBehavioursInAscendingTypeOnlyWithAnOwner) {
  std::vector<uint32_t> updates;
  g_updates = &updates;
  recording_behavior b0, b1, b3;
  dvx_meter dvx;
  unified_xp_meter xp;
  set_range(dvx, 0, 0, 100);
  set_range(xp, 0, 0, 100);
  b3.attach(&xp);
  xp.active_behavior = &b3;
  b1.attach(&dvx);
  dvx.active_behavior = &b1;
  b0.attach(&quell);
  quell.active_behavior = &b0;
  // Registered in the order 3, 1, 0, so the 0, 1, 3 expected below must come from the manager's
  // map and not from the order of registration.
  register_meters({&xp, &dvx, &quell});
  // The quell meter already has an owner from SetUp; it is the manager's own missing owner that
  // holds the frame back.
  manager.frame_advance(0.1f);
  EXPECT_TRUE(updates.empty());
  manager.set_owner(owner);
  manager.frame_advance(0.1f);
  EXPECT_EQ(updates, (std::vector<uint32_t>{0, 1, 3}));
  manager.set_owner(nullptr);
  // The vector is a local of this test, so the global must not keep pointing at it.
  g_updates = nullptr;
}

}  // namespace
