// The upgrade store's notices reach the HUD's message box through the app's
// start-up.

#include "app/hero_links/progression/hero_upgrades_link.h"

#include <gtest/gtest.h>

#include "app/game/game_test_support.h"
#include "ui/dialogs/message_box.h"
#include "ui/front_end.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "world/peds/upgrades/upgrade_manager.h"

namespace {

class HeroUpgradesLink : public game_test::app_environment_fixture {};

TEST_F(HeroUpgradesLink, TheStoresNoticeGoesToTheHudsMessageBox) {
  make_app();
  // Text id 12 shown for a display time of 2.0f; tag, line and both timings stay zero because only
  // the arrival of the message is tested.
  const upgrade_hud_message message{12, 2.0f, 0, 0, {0.0f, 0.0f}, 0xFFECB4FFu};
  EXPECT_FALSE(mission_game().show_hud_message(&message)) << "no HUD yet";
  fe_manager_start();
  fe_manager_create_front_end();
  UIFrontEnd* root = fe_ui_root();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->announcements, nullptr);
  ASSERT_NE(root->announcements->box, nullptr);
  // Counted first, so that the test holds even if creating the front end has already put messages
  // in the box.
  const size_t before = root->announcements->box->Messages().size();
  EXPECT_TRUE(mission_game().show_hud_message(&message));
  EXPECT_EQ(root->announcements->box->Messages().size(), before + 1);
  // Asked while the box exists, so the refusal can come only from the null message and not from a
  // missing HUD.
  EXPECT_FALSE(mission_game().show_hud_message(nullptr));
}

}  // namespace
