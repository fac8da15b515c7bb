/*
 * Reads the script controller's byte storage back as game_control, to check that the installed
 * services really constructed controls there and that they start with the expected defaults.
 */
#include "app/entity_links/script_controller_link.h"

#include <gtest/gtest.h>

#include "hero/player_interface/controls/game_control.h"
#include "script/script_controller.h"

namespace {

TEST(script_controller_link, the_controller_makes_its_controls_as_fresh_game_controls) {
  // The services go in before the controller is created, because it makes its controls through
  // them, and come out only after it is destroyed.
  install_script_hero_services();
  script_controller_create();
  ASSERT_NE(g_script_controller, nullptr);
  for (script_controller_control& bytes : g_script_controller->controls) {
    const game_control& c = *reinterpret_cast<const game_control*>(&bytes);
    EXPECT_EQ(c.combine_mode, 4u);
    EXPECT_EQ(c.device, game_control::any_device);
    EXPECT_EQ(c.child_a, nullptr);
    EXPECT_FLOAT_EQ(c.tap_window, 0.4f);
    EXPECT_EQ(c.press_threshold, 0.5f);
  }
  // An owned child made after construction goes with the controller.
  game_control& first = *reinterpret_cast<game_control*>(&g_script_controller->controls[0]);
  game_control pad_a(12u);
  first.copy_child_a(pad_a);
  EXPECT_NE(first.child_a, nullptr);
  script_controller_destroy();
  remove_script_hero_services();
}

}  // namespace
