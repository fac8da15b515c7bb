#include "entity/model/services/game_state.h"

#include <gtest/gtest.h>

namespace {

// The test writer nests: each one puts back exactly what was in force when it
// was made, so a test inside a fixture that set the game leaves the fixture's.
TEST(ScopedGameState, NestsAndPutsBackWhatWasInForce) {
  camera* outer_camera = reinterpret_cast<camera*>(0x1000);
  {
    scoped_game_state outer({.current_camera = outer_camera, .paused = true});
    {
      scoped_game_state inner({.paused_by_dilation = true});
      EXPECT_EQ(g_game_state.current_camera, nullptr);
      EXPECT_FALSE(g_game_state.paused);
      EXPECT_TRUE(g_game_state.paused_by_dilation);
      g_game_state.paused = true;  // a write inside the scope goes with it
    }
    EXPECT_EQ(g_game_state.current_camera, outer_camera);
    EXPECT_TRUE(g_game_state.paused);
    EXPECT_FALSE(g_game_state.paused_by_dilation);
  }
  EXPECT_EQ(g_game_state.current_camera, nullptr);
  EXPECT_FALSE(g_game_state.paused);
  EXPECT_FALSE(g_game_state.paused_by_dilation);
}

}  // namespace
