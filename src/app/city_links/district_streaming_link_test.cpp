// District streaming as the game installs it: a district's load and unload
// reach the mission manager, whose district script records follow them.

#include "app/city_links/district_streaming_link.h"

#include <gtest/gtest.h>

#include "app/game/game_test_support.h"
#include "app/world_frame/world.h"
#include "world/missions/mission_manager.h"
#include "world/streaming/district_streaming.h"
#include "world/streaming/regions/region.h"

namespace {

TEST(DistrictStreamingLink, ADistrictsLoadAndUnloadReachTheMissionManager) {
  mission_manager missions;
  mission_manager* saved = g_mission_manager;
  g_mission_manager = &missions;
  install_district_streaming_services();
  region district(mString("d_link"));
  world_game().mission_district_loaded(&district, nullptr);
  ASSERT_EQ(missions.side_script_count, 1);
  EXPECT_EQ(missions.side_scripts[0].district, &district);
  EXPECT_EQ(missions.side_scripts[0].key.value, string_hash("_d_link").value);
  world_game().mission_district_going(&district, nullptr);
  EXPECT_EQ(missions.side_script_count, 0);
  remove_district_streaming_services();
  // Without the game's answers nothing reaches the manager.
  world_game().mission_district_loaded(&district, nullptr);
  EXPECT_EQ(missions.side_script_count, 0);
  g_mission_manager = saved;
}

// The world learns that its districts changed when one is let go.
class DistrictStreamingWorld : public game_test::app_fixture {};

TEST_F(DistrictStreamingWorld, AnUnboundDistrictMarksTheWorldsRegionsChanged) {
  ASSERT_NE(g_world, nullptr);
  g_world->regions_changed = 0;
  region district(mString("d_gone"));
  district.set_pack_loaded(false, nullptr);
  EXPECT_EQ(g_world->regions_changed, 1);
}

}  // namespace
