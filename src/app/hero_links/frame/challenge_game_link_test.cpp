// The challenges' game answers as the running game gives them.

#include "app/hero_links/frame/challenge_game_link.h"

#include <gtest/gtest.h>

#include "app/game/game_test_support.h"
#include "hero/challenges/strength_test_state.h"

namespace {

class ChallengeGameLink : public game_test::app_fixture {};

// The slingshot point's flight is the game object's to know: its byte is set
// at the launch and cleared at the end, and a game that is gone is no fault.
TEST_F(ChallengeGameLink, TheSlingshotFlightIsTheGameObjectsByte) {
  ASSERT_FALSE(g_game->slingshot_active);
  hero_world().set_slingshot_flag(true);
  EXPECT_TRUE(g_game->slingshot_active);
  hero_world().set_slingshot_flag(false);
  EXPECT_FALSE(g_game->slingshot_active);

  game* was = g_game;
  g_game = nullptr;
  hero_world().set_slingshot_flag(true);
  g_game = was;
  EXPECT_FALSE(g_game->slingshot_active);
}

}  // namespace
