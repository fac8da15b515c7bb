// The meter manager's behaviour sets: the suit change swaps them onto the
// meters by type, the level's end gives the meters their own behaviours
// back, and sets or meters that are not there are skipped.

#include "hero/progression/meter_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>

#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"
#include "hero/player/hero_webs.h"
#include "hero/progression/meters_test_support.h"

namespace {

using meters_test::set_range;

constexpr uint32_t red_set = 0x1111u;
constexpr uint32_t black_set = 0x2222u;

// A behaviour set held by the test: the behaviours stay the test's.
struct test_set {
  meter_behavior_file file{};
  explicit test_set(std::initializer_list<mash_virtual_base*> behaviors) {
    file.behaviors.owns_elements = 0;
    for (mash_virtual_base* b : behaviors) file.behaviors.push_back(b);
  }
  ~test_set() { file.release_members(); }
};

class MeterBehaviorSets : public meters_test::meters_fixture {
 protected:
  void SetUp() override {
    meters_fixture::SetUp();
    set_range(quell, 50, 0, 100);
    set_range(dvx, 0, -100, 100);
    quell.behavior = &quell_default;
    dvx.behavior = &dvx_default;
    // As loading leaves them: each meter's own behaviour current.
    quell.active_behavior = &quell_default;
    quell_default.attach(&quell);
    dvx.active_behavior = &dvx_default;
    dvx_default.attach(&dvx);
    register_meters({&quell, &dvx});
  }
  void TearDown() override {
    // The meters are the test's: nothing of theirs is freed.
    for (game_meter_base* m : {static_cast<game_meter_base*>(&quell), static_cast<game_meter_base*>(&dvx)}) {
      m->active_behavior = nullptr;
      m->behavior = nullptr;
    }
    meters_fixture::TearDown();
  }

  quell_meter quell;
  dvx_meter dvx;
  black_quell_meter_behavior quell_default;
  dvx_meter_behavior dvx_default;
};

// The suit change: each set takes over the meters it has behaviours for,
// the behaviours it replaces let go; unloading gives the defaults back, and
// a set whose behaviours no longer serve (replaced by the other suit's)
// leaves the meters alone.
TEST_F(MeterBehaviorSets, TheSuitsSetsSwapOntoTheMetersAndUnloadingRestoresTheDefaults) {
  black_quell_meter_behavior red_quell, black_quell;
  dvx_meter_behavior red_dvx, black_dvx;
  test_set red{&red_quell, &red_dvx};
  test_set black{&black_quell, &black_dvx};
  manager.set_behavior_file(red_set, &red.file);
  manager.set_behavior_file(black_set, &black.file);

  manager.apply_behaviors(red_set);
  EXPECT_EQ(quell.active_behavior, &red_quell);
  EXPECT_EQ(dvx.active_behavior, &red_dvx);
  EXPECT_EQ(red_quell.meter, &quell);
  EXPECT_EQ(quell_default.meter, nullptr);
  EXPECT_EQ(dvx_default.meter, nullptr);

  manager.apply_behaviors(black_set);
  EXPECT_EQ(quell.active_behavior, &black_quell);
  EXPECT_EQ(dvx.active_behavior, &black_dvx);
  EXPECT_EQ(red_quell.meter, nullptr);
  EXPECT_EQ(red_dvx.meter, nullptr);

  // The red set serves nothing now: its unload changes no meter.
  manager.unload_behavior_file(red_set);
  EXPECT_FALSE(manager.has_behavior_file(red_set));
  EXPECT_EQ(quell.active_behavior, &black_quell);

  manager.unload_behavior_file(black_set);
  EXPECT_FALSE(manager.has_behavior_file(black_set));
  EXPECT_EQ(quell.active_behavior, &quell_default);
  EXPECT_EQ(dvx.active_behavior, &dvx_default);
  EXPECT_EQ(quell_default.meter, &quell);
  EXPECT_EQ(dvx_default.meter, &dvx);
  EXPECT_EQ(black_quell.meter, nullptr);
}

// Two behaviours of one set for one meter: the second ends up current and
// the first, attached on the way, is let go again.
TEST_F(MeterBehaviorSets, TheLaterOfTwoBehavioursForOneMeterWins) {
  black_quell_meter_behavior first, second;
  test_set set{&first, &second};
  manager.set_behavior_file(red_set, &set.file);
  manager.apply_behaviors(red_set);
  EXPECT_EQ(quell.active_behavior, &second);
  EXPECT_EQ(second.meter, &quell);
  EXPECT_EQ(first.meter, nullptr);
}

// What is not there is reported and skipped: a set never loaded, a set not
// in the packs, a behaviour for a meter type nobody registered (the rest of
// its set still applies) and a loaded object that is no behaviour.
TEST_F(MeterBehaviorSets, MissingSetsUnknownMeterTypesAndStrangeObjectsAreSkipped) {
  // The dual experience behaviour answers its kind as its meter type.
  dual_xp_meter_behavior stray;
  stray.xp_kind = 9;
  dvx_meter_behavior red_dvx;
  quell_meter not_a_behavior;
  test_set set{&stray, &not_a_behavior, nullptr, &red_dvx};
  manager.set_behavior_file(red_set, &set.file);
  manager.set_behavior_file(black_set, nullptr);

  const struct {
    const char* what;
    uint32_t name;
    const char* report;
  } cases[] = {
      {"never loaded", 0x3333u, "never loaded"},
      {"not in the packs", black_set, "not in the loaded packs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    debug_capture report;
    manager.apply_behaviors(c.name);
    manager.restore_default_behaviors(c.name);
    EXPECT_TRUE(report.contains(c.report)) << report.text();
    EXPECT_EQ(quell.active_behavior, &quell_default);
    EXPECT_EQ(dvx.active_behavior, &dvx_default);
  }

  debug_capture report;
  manager.apply_behaviors(red_set);
  EXPECT_TRUE(report.contains("meter type 9")) << report.text();
  EXPECT_EQ(stray.meter, nullptr);
  EXPECT_EQ(dvx.active_behavior, &red_dvx);
  EXPECT_EQ(quell.active_behavior, &quell_default);

  // A set that was not found is forgotten like any other.
  manager.unload_behavior_file(black_set);
  EXPECT_FALSE(manager.has_behavior_file(black_set));
}

// A set the packs do not hold is still kept, as null: the apply that follows
// knows it was asked for and says so.
TEST_F(MeterBehaviorSets, LoadingASetThePacksLackKeepsItsNameWithNothing) {
  const uint32_t name = compute_string_hash("redsuit_behaviors");
  manager.load_behavior_file(name);
  EXPECT_TRUE(manager.has_behavior_file(name));
  EXPECT_EQ(manager.find_behavior_file(name), nullptr);
}

// A set whose pack goes while it drives the meters: the meters take their
// own behaviours back and the set is forgotten, under every name.
TEST_F(MeterBehaviorSets, ASetThatGoesGivesTheMetersTheirOwnBehavioursBack) {
  black_quell_meter_behavior red_quell;
  auto* set = new test_set{&red_quell};
  manager.set_behavior_file(red_set, &set->file);
  manager.set_behavior_file(black_set, &set->file);
  manager.apply_behaviors(red_set);
  ASSERT_EQ(quell.active_behavior, &red_quell);
  delete set;  // releases the set's members, as its pack's unload does
  EXPECT_EQ(quell.active_behavior, &quell_default);
  EXPECT_EQ(red_quell.meter, nullptr);
  EXPECT_FALSE(manager.has_behavior_file(red_set));
  EXPECT_FALSE(manager.has_behavior_file(black_set));
}

// The level's set-up asks for both suits' sets and applies the worn one's;
// its end forgets both. Without packs both are kept as not found, and the
// apply names the worn suit's set in its report.
TEST_F(MeterBehaviorSets, TheLevelLoadsBothSuitsSetsAppliesTheWornOneAndForgetsThemAtItsEnd) {
  const uint32_t red = compute_string_hash(hero_red_suit_behaviours);
  const uint32_t black = compute_string_hash(hero_black_suit_behaviours);
  for (const bool black_suit : {false, true}) {
    SCOPED_TRACE(black_suit ? "black suit" : "red suit");
    debug_capture report;
    hero_meters_level_start(black_suit);
    EXPECT_TRUE(manager.has_behavior_file(red));
    EXPECT_TRUE(manager.has_behavior_file(black));
    char worn[16];
    std::snprintf(worn, sizeof worn, "0x%08x", black_suit ? black : red);
    EXPECT_TRUE(report.contains(worn)) << report.text();
    EXPECT_EQ(quell.active_behavior, &quell_default);
    hero_meters_level_end();
    EXPECT_FALSE(manager.has_behavior_file(red));
    EXPECT_FALSE(manager.has_behavior_file(black));
  }
}

}  // namespace
