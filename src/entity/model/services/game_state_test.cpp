#include "entity/model/services/game_state.h"

#include <gtest/gtest.h>

#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"

namespace {

// The test writer nests: each one puts back exactly what was in force when it
// was made, so a test inside a fixture that set the game leaves the fixture's.
TEST(ScopedGameState, NestsAndPutsBackWhatWasInForce) {
  entity* outer_camera = reinterpret_cast<entity*>(0x1000);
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

// The camera's transform is the world transform of the camera the record
// holds, read at the moment it is asked: a camera moved, or another made
// current, is seen at once; without a camera there is none.
class GameCameraTransform : public entity_test::world_fixture {};
TEST_F(GameCameraTransform, IsTheCurrentCamerasWorldTransformOfTheMoment) {
  EXPECT_EQ(game_camera_transform(), nullptr) << "no game, no camera";
  entity first(string_hash("first_camera"), 0), second(string_hash("second_camera"), 0);
  scoped_game_state record(g_game_state);
  g_game_state.current_camera = &first;
  EXPECT_EQ(game_camera_transform(), first.world_po.get());
  matrix4x4 moved;
  moved.set_identity();
  moved.m[3][0] = 12.0f;
  first.set_abs_po(moved);
  ASSERT_NE(game_camera_transform(), nullptr);
  EXPECT_EQ(game_camera_transform()->m[3][0], 12.0f);
  g_game_state.current_camera = &second;
  EXPECT_EQ(game_camera_transform(), second.world_po.get());
  g_game_state.current_camera = nullptr;
  EXPECT_EQ(game_camera_transform(), nullptr);
}

}  // namespace
