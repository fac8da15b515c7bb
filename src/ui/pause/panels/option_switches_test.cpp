/*
 * Checks reading and flipping the three switches against a test-owned settings store and a local
 * input manager. The fixture points the global manager at its own for each test, and comparing a
 * snapshot of all three settings as a whole reveals a toggle that touched a second one.
 */
#include "ui/pause/panels/option_switches.h"

#include <gtest/gtest.h>

#include "ui/pause/panels/panels_test_support.h"

namespace {

using panels_test::game_settings;

class OptionSwitches : public panels_test::panel_fixture {
 protected:
  struct values {
    bool autosave, camera_inverted, rumble_muted;
    bool operator==(const values&) const = default;
  };
  values now() const {
    return {game_settings::now().autosave, game_settings::now().camera_inverted, manager.rumble_muted};
  }
  input_mgr manager;
  input_mgr* saved = nullptr;
  void SetUp() override {
    panel_fixture::SetUp();
    // The address of a member goes into a global, so the earlier pointer is kept and put back in
    // TearDown, before the fixture's manager is destroyed.
    saved = g_input_mgr;
    g_input_mgr = &manager;
  }
  void TearDown() override {
    g_input_mgr = saved;
    panel_fixture::TearDown();
  }
};

// Each kind reads and flips its own setting and leaves the other two as
// they were.
TEST_F(OptionSwitches, EachKindTouchesOnlyItsOwnSetting) {
  struct row {
    int32_t kind;
    values after;
  };
  const values start{true, false, false};
  // The vibration row expects rumble_muted to become true, because switching vibration off sets
  // the mute.
  const row rows[] = {
      {option_switch_autosave, {false, false, false}},
      {option_switch_camera_invert, {true, true, false}},
      {option_switch_vibration, {true, false, true}},
  };
  for (const row& r : rows) {
    game_settings::now() = {start.autosave, start.camera_inverted};
    manager.rumble_muted = start.rumble_muted;
    option_switch_toggle(r.kind);
    EXPECT_EQ(now(), r.after) << "kind " << r.kind;
    option_switch_toggle(r.kind);
    EXPECT_EQ(now(), start) << "kind " << r.kind << " flipped back";
  }
}

// Vibration is on while the rumble is not muted; without an input manager
// it reads off and a toggle does nothing.
TEST_F(OptionSwitches, VibrationIsTheRumbleMuteInvertedAndOffWithoutAnInputManager) {
  manager.rumble_muted = false;
  EXPECT_TRUE(option_switch_value(option_switch_vibration));
  manager.rumble_muted = true;
  EXPECT_FALSE(option_switch_value(option_switch_vibration));
  g_input_mgr = nullptr;
  EXPECT_FALSE(option_switch_value(option_switch_vibration));
  option_switch_toggle(option_switch_vibration);
  // The fixture's manager is still muted from above, so a toggle that had reached it would show
  // here.
  EXPECT_TRUE(manager.rumble_muted);
  EXPECT_FALSE(option_switch_value(7)) << "no such kind";
}

}  // namespace
