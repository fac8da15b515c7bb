#include "hero/player_interface/player_interface_steps.h"

#include <gtest/gtest.h>

#include "hero/cameras/game_axis.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/player/player_interface.h"

namespace {

// A frozen hero (a cut scene, a conversation) must not act on held buttons or
// sticks: every button but the first reads up while switched off, the four
// stick axes stop reading, and switching on gives back exactly what was there.
TEST(PlayerInterfaceControlsEnabled, SwitchesButtonsOneTo24AndTheFourAxes) {
  game_control base[player_base_controls];
  game_axis axes[player_game_axes];
  for (game_control& c : base) {
    c.clear();
    c.flags = game_control::flag_down;  // held down, nothing else
  }
  player_interface pi;
  pi.base_controls = base;
  for (uint32_t i = 0; i < player_game_axes; ++i) {
    axes[i].enabled = 1;
    pi.game_axes[i] = &axes[i];
  }

  player_interface_set_controls_enabled(&pi, false);
  EXPECT_TRUE(base[0].is_active_down()) << "the first button is left alone";
  for (uint32_t i = 1; i < player_base_controls; ++i) {
    EXPECT_FALSE(base[i].is_active_down()) << i;
    EXPECT_EQ(base[i].flags, game_control::flag_down | game_control::flag_disabled) << i;
  }
  for (const game_axis& a : axes) EXPECT_EQ(a.enabled, 0);

  player_interface_set_controls_enabled(&pi, true);
  for (uint32_t i = 0; i < player_base_controls; ++i) {
    EXPECT_TRUE(base[i].is_active_down()) << i;
    EXPECT_EQ(base[i].flags, game_control::flag_down) << i;
  }
  for (const game_axis& a : axes) EXPECT_EQ(a.enabled, 1);

  // An interface without its arrays, or none at all, is left as it is.
  pi.base_controls = nullptr;
  for (game_axis*& a : pi.game_axes) a = nullptr;
  player_interface_set_controls_enabled(&pi, false);
  player_interface_set_controls_enabled(nullptr, false);
  for (game_control& c : base) c.release_children();
}

// Buttons held through a load count only once let go: the load's reset
// switches controls 1 to 10 and 12 back on and leaves the rest as they were.
TEST(PlayerInterfaceHeldControls, TheLoadSwitchesControlsOneToTenAndTwelveBackOn) {
  game_control base[player_base_controls];
  for (game_control& c : base) {
    c.clear();
    c.flags = game_control::flag_down | game_control::flag_disabled;
  }
  player_interface pi;
  pi.base_controls = base;
  player_interface_clear_held_controls(&pi);
  for (uint32_t i = 0; i < player_base_controls; ++i) {
    const bool cleared = (i >= 1 && i <= 10) || i == 12;
    EXPECT_EQ(base[i].flags, cleared ? game_control::flag_down : game_control::flag_down | game_control::flag_disabled)
        << i;
  }
  pi.base_controls = nullptr;
  player_interface_clear_held_controls(&pi);
  player_interface_clear_held_controls(nullptr);
  for (game_control& c : base) c.release_children();
}

}  // namespace
