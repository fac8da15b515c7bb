#include "app/app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "common/game_clock.h"
#include "app/game/game.h"
#include "app/game/game_test_support.h"
#include "core/base/process_flags.h"
#include "entity/handles/entity_handle.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_game_calls.h"
#include "render/ngl/ngl.h"
#include "resources/packs/resource_system.h"
#include "resources/params/param_list.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/objects/city_shape/glass_house.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"

namespace {

// The engine's own records, "call" or "call args", without the ones that
// only the first app of the process makes.
std::vector<std::string> engine_calls() {
  std::vector<std::string> calls = game_test::engine_calls();
  calls.erase(std::remove(calls.begin(), calls.end(), "ai_flag_dictionary::ai_flag_dictionary"), calls.end());
  return calls;
}

// The app's records alone: what the game does inside its construction and
// destruction (from "game::game" or "game::~game" up to the app's next
// record) is left out; the game's tests follow that.
std::vector<std::string> app_calls(const char* game_record, const char* next_app_record) {
  std::vector<std::string> calls;
  bool inside_game = false;
  for (const std::string& call : engine_calls()) {
    if (inside_game && call == next_app_record) inside_game = false;
    if (inside_game) continue;
    calls.push_back(call);
    if (call == game_record) inside_game = true;
  }
  return calls;
}

class AppTest : public game_test::app_environment_fixture {
 protected:
  // The capped dt of one tick after `stall_ms` of game time.
  double tick_after(double stall_ms) {
    platform::game_clock_advance_ms(stall_ms);
    double before = app_stats.simulated_seconds;
    g_app->tick();
    return app_stats.simulated_seconds - before;
  }
};

TEST_F(AppTest, ConstructionCreatesTheManagersInOrderAndPublishesTheGame) {
  make_app();
  // Library by library, bottom layer first; the pack system starts once
  // every library has installed its resource handlers, and the renderer sets
  // up over it.
  const std::vector<std::string> expected = {
      "app_create",
      "resource_pack_slot_container::resource_pack_slot_container",  // resources
      "collision_geometry_init",                                     // physics
      "game_sound_init",                                             // audio
      "sound_engine_statics_init",
      "dinput_mgr::dinput_mgr",  // hwospc
      "input_mgr::input_mgr",
      "physical_interface_statics_init",  // interfaces
      "damage_statics_init",
      "pathfinder_obstacle_manager::pathfinder_obstacle_manager",  // ai
      "navmesh_obstacle_manager::navmesh_obstacle_manager",
      "meter_manager::meter_manager",  // hero
      "glass_house::glass_house",      // world
      "cut_scene_player::cut_scene_player",
      "region_spawn_manager::region_spawn_manager",
      "summon_manager::summon_manager",
      "zombie_manager::zombie_manager",
      "quest_giver_status::quest_giver_status",
      "mission_manager::mission_manager",
      "quest_manager::quest_manager",
      "upgrade_manager::upgrade_manager",
      "mission_memory_manager::mission_memory_manager",
      "quest_name_tables_init",
      "igo_interface_list::igo_interface_list",  // ui
      "movie_manager::movie_manager",
      "resource_system_start",  // app
      "render_setup",
      "register render_data_async_render_module",  // the frame render data's
      "game::game",
  };
  EXPECT_EQ(app_calls("game::game", ""), expected);
  ASSERT_NE(g_glass_house, nullptr);
  EXPECT_EQ(g_glass_house->level, 1);
  EXPECT_EQ(g_game, g_app->game_object);
  EXPECT_NE(g_game, nullptr);
  EXPECT_EQ(g_app->render_skip_frames, 0);
  EXPECT_NE(g_app->handle, 0u);  // the keld_base part took an entity handle
  EXPECT_TRUE(jobs_enabled);
  // The physics world is set up with the game's sub-step stage.
  ASSERT_NE(g_phys_world, nullptr);
  EXPECT_EQ(g_phys_world->substep_callback, &physics_substep_collide);
}

TEST_F(AppTest, DestructionRemovesThemInTheReverseLayerOrder) {
  make_app();
  uint32_t handle = g_app->handle;
  platform::call_log_clear();
  app_test_stop();
  // The game first, then the libraries top layer first.
  const std::vector<std::string> expected = {
      "game::~game",
      "movie_manager::~movie_manager",  // ui
      "igo_interface_list::~igo_interface_list",
      "mission_memory_manager::~mission_memory_manager",  // world
      "quest_giver_locations_release",
      "quest_giver_status::~quest_giver_status",
      "cut_scene_player::~cut_scene_player",
      "glass_house::~glass_house",
      "ped_manager_statics_term",
      "advertising_client_shutdown",
      "quest_manager::~quest_manager",
      "mission_manager::~mission_manager",
      "upgrade_manager::~upgrade_manager",
      "zombie_manager::~zombie_manager",
      "region_spawn_manager::~region_spawn_manager",
      "summon_manager::~summon_manager",
      "meter_manager::~meter_manager",  // hero
      "slim_system_term",               // ai
      "navmesh_obstacle_manager::~navmesh_obstacle_manager",
      "pathfinder_obstacle_manager::~pathfinder_obstacle_manager",
      "ai_statics_term",
      "entity_interface_statics_term",  // interfaces
      "input_mgr::~input_mgr",          // hwospc
      "dinput_mgr::~dinput_mgr",
      "sound_engine_statics_term",  // audio
      "game_sound_term",
      "collision_geometry_term",                                        // physics
      "resource_pack_slot_container::~resource_pack_slot_container",  // resources
  };
  EXPECT_EQ(app_calls("game::~game", "movie_manager::~movie_manager"), expected);
  EXPECT_FALSE(resource_system_started());
  EXPECT_EQ(g_spawn_data_persistence, nullptr);
  EXPECT_EQ(g_game, nullptr);
  EXPECT_EQ(g_cut_scene_player, nullptr);
  EXPECT_EQ(g_glass_house, nullptr);
  EXPECT_EQ(entity_from_handle(handle), nullptr);  // the handle went with the object
  EXPECT_EQ(g_phys_world, nullptr);
}

TEST_F(AppTest, PackModeSkipsTheRenderListsAndThePathfinderObstacles) {
  pack_mode = true;
  make_app();
  std::vector<std::string> calls = engine_calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "render_setup"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "pathfinder_obstacle_manager::pathfinder_obstacle_manager"), 0);
  platform::call_log_clear();
  app_test_stop();
  calls = engine_calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "pathfinder_obstacle_manager::~pathfinder_obstacle_manager"), 0);
  pack_mode = false;
}

// dt is the time since the previous tick, capped; there is no lower bound.
TEST_F(AppTest, FrameTimeIsCappedWithoutALowerBound) {
  make_app();
  struct {
    double stall_ms;
    bool cut_scene;
    double dt;
  } cases[] = {
      {2000, false, 0.05}, {10, false, 0.01}, {0, false, 0.0},  {50, false, 0.05},
      {2000, true, 0.5},   {300, true, 0.3},  {60, false, 0.05}, {0.5, false, 0.0005},
  };
  tick_after(0);
  for (const auto& c : cases) {
    g_cut_scene_player->playing = c.cut_scene;
    g_cut_scene_player->publish_playing();
    EXPECT_NEAR(tick_after(c.stall_ms), c.dt, 1e-6) << c.stall_ms << " ms, cut scene " << c.cut_scene;
  }
}

TEST_F(AppTest, SkippedFramesAdvanceTheGameWithoutRendering) {
  make_app();
  // No game flow: nothing but this test hides frames.
  g_game->flow_stack.clear();
  uint32_t presents = ngl_current_settings().presents;
  uint32_t renders = app_stats.renders;
  g_app->render_skip_frames = 10;
  for (int i = 0; i < 10; ++i) tick_after(16);
  EXPECT_EQ(g_app->render_skip_frames, 0);
  EXPECT_EQ(app_stats.renders, renders);
  EXPECT_EQ(ngl_current_settings().presents, presents);
  tick_after(16);
  EXPECT_EQ(app_stats.renders, renders + 1);
  EXPECT_EQ(ngl_current_settings().presents, presents + 1);

  g_app->render_skip_frames = -3;
  tick_after(16);
  EXPECT_EQ(g_app->render_skip_frames, 0);
  EXPECT_EQ(app_stats.renders, renders + 1);
}

TEST_F(AppTest, ARenderedTickStoresItsTimings) {
  make_app();
  g_game->flow_stack.clear();
  g_game->last_tick_seconds = 99.0f;
  g_game->spare_timing_seconds = 5.0f;
  tick_after(20);
  EXPECT_EQ(g_game->last_tick_seconds, 0.0f);  // nothing moves the driven clock within the tick
  EXPECT_EQ(g_game->present_seconds, 0.0f);
  EXPECT_EQ(g_game->spare_timing_seconds, 0.0f);
}

// A string parameter's replaced text stays readable until the next tick
// begins, which frees it.
TEST_F(AppTest, ATickFreesTheParameterTextsReplacedBeforeIt) {
  make_app();
  g_game->flow_stack.clear();
  tick_after(16);
  param_list list;
  list.set_string(7, "first text");
  const char* held = list.get_string(7, "", nullptr);
  list.set_string(7, "second");
  EXPECT_STREQ(held, "first text");
  EXPECT_EQ(param_texts_retired(), 1u);
  tick_after(16);
  EXPECT_EQ(param_texts_retired(), 0u);
  EXPECT_STREQ(list.get_string(7, "", nullptr), "second");
}

}  // namespace
