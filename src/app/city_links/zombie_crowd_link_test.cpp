// The zombie crowd's questions answered by the app's start-up: it stands
// still while the game is paused or the loading screen covers the view, and
// makes its zombies in the world's entity list.

#include "app/city_links/zombie_crowd_link.h"

#include <gtest/gtest.h>

#include "app/game/game_test_support.h"
#include "app/world_frame/world.h"
#include "ui/front_end.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/loading_screen.h"
#include "world/zombies/zombie_crowd.h"

namespace {

class ZombieCrowdLink : public game_test::app_environment_fixture {};

TEST_F(ZombieCrowdLink, TheCrowdStandsStillWhilePausedOrCoveredAndLivesInTheWorldsList) {
  make_app();
  ASSERT_NE(g_world, nullptr);
  const world_game_services& crowd = world_game();
  EXPECT_EQ(g_game_state.world_entities, &g_world->entity_list);
  EXPECT_FALSE(crowd.paused()) << "no pause and no UI root yet";
  g_game->paused = true;
  EXPECT_TRUE(crowd.paused());
  g_game->paused = false;
  fe_manager_start();
  fe_manager_create_front_end();
  UIFrontEnd* root = fe_ui_root();
  ASSERT_NE(root, nullptr);
  root->loading_screen->BlackscreenOn(0.0f, false, 0, false, true, 45.0f);
  EXPECT_EQ(crowd.paused(), root->loading_screen->Shows());
  root->loading_screen->HideNow();
  EXPECT_FALSE(crowd.paused());
}

}  // namespace
