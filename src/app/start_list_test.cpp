#include "app/start_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/game/game.h"
#include "app/game/game_test_support.h"
#include "core/base/start_steps.h"
#include "core/register_core.h"
#include "natives/missions/script/game_natives.h"
#include "fixtures/support/debug_capture.h"
#include "world/objects/city_shape/glass_house.h"

namespace {

class StartList : public game_test::app_environment_fixture {};

bool logged(const char* call) {
  const std::vector<std::string> calls = game_test::engine_calls();
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The app object alone starts nothing: no library (the glass house is the
// world's), no game.
TEST_F(StartList, TheAppObjectStartsNoList) {
  app_create();
  ASSERT_NE(g_app, nullptr);
  EXPECT_EQ(g_game, nullptr);
  EXPECT_EQ(g_app->game_object, nullptr);
  EXPECT_EQ(g_glass_house, nullptr);
  EXPECT_FALSE(logged("game::game"));
  app_delete();
  EXPECT_EQ(g_app, nullptr);
}

// Steps that hold nothing, to fill a runner up to a chosen point.
start_step filler_steps[start_runner::capacity];

// A library that cannot start (here: the runner is full when the second
// library's first step comes) undoes the libraries, says so, and the game
// object is never made; the app object is left for the caller to stop.
TEST_F(StartList, AFailedLibraryStartLeavesNoGame) {
  for (start_step& s : filler_steps) s = {"filler", nullptr, nullptr};
  const uint32_t fill = start_runner::capacity - 1 - core_start.count;
  const start_list filler{"filler", filler_steps, fill};
  debug_capture capture;
  start_runner runner;
  ASSERT_TRUE(runner.start(filler));
  EXPECT_FALSE(app_start_up(runner));
  EXPECT_STREQ(runner.failed_level(), library_start_lists[1]->level);
  EXPECT_TRUE(capture.contains("the libraries did not start")) << capture.text();
  EXPECT_EQ(runner.started(), fill + 1);  // the filler and the app object
  EXPECT_NE(g_app, nullptr);
  EXPECT_EQ(g_game, nullptr);
  EXPECT_EQ(g_glass_house, nullptr);
  EXPECT_FALSE(logged("game::game"));
  runner.stop();
  EXPECT_EQ(g_app, nullptr);
}

// Every list once: the app object, each library bottom layer first, then the
// game's; the game is published only once its steps have run, and shut-down
// takes everything back.
TEST_F(StartList, StartsTheAppTheLibrariesAndTheGameAndStopsThemAll) {
  start_runner runner;
  ASSERT_TRUE(app_start_up(runner));
  ASSERT_NE(g_app, nullptr);
  ASSERT_NE(g_game, nullptr);
  EXPECT_EQ(g_app->game_object, g_game);
  uint32_t steps = 1 + game_script_start.count + game_natives_start.count + game_start.count;
  for (uint32_t i = 0; i < library_start_list_count; ++i) steps += library_start_lists[i]->count;
  EXPECT_EQ(runner.started(), steps);
  runner.stop();
  EXPECT_EQ(runner.started(), 0u);
  EXPECT_EQ(g_game, nullptr);
  EXPECT_EQ(g_app, nullptr);
  EXPECT_EQ(g_glass_house, nullptr);
}

}  // namespace
