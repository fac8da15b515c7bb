#include "app/world_frame/cut_scene_link.h"

#include <gtest/gtest.h>

#include "anim/nal/nal_lookups.h"
#include "app/world_frame/region_test_support.h"
#include "app/world_frame/world.h"
#include "core/strings/string_hash.h"
#include "fixtures/missions/cut_scene_writer.h"
#include "hero/player_interface/controls/game_control_test_support.h"
#include "world/missions/mission_manager.h"
#include "world/missions/cutscenes/cut_scene.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/streaming/regions/region.h"

namespace {

struct installed {
  installed() { install_cut_scene_services(); }
  ~installed() { remove_cut_scene_services(); }
};

TEST(CutSceneLink, AShotLastsAsLongAsItsSceneAnimation) {
  installed link;
  cut_scene_kit_anims anims = cut_scene_kit_scene_anims();
  struct row {
    const nal_memory_image* image;
    float seconds;
  } rows[] = {{&anims.two_seconds, 2.0f}, {&anims.three_seconds, 3.0f}};
  for (const row& r : rows) {
    const nalSceneAnim* scene = r.image->at<nalSceneAnim>(r.image->record);
    EXPECT_FLOAT_EQ(cut_scene_links().scene_anim_duration(scene), r.seconds);
  }
}

TEST(CutSceneLink, WithoutAWorldNothingStartsAndNothingIsFound) {
  ASSERT_EQ(g_world, nullptr);
  installed link;
  cut_scene_kit_anims anims = cut_scene_kit_scene_anims();
  void* scene = anims.two_seconds.at<nalSceneAnim>(anims.two_seconds.record);
  EXPECT_EQ(cut_scene_player_links().anim_start(scene, "kit"), -1);
  EXPECT_LT(cut_scene_player_links().anim_progress(1), 0.0f) << "an instance that does not exist has finished";
  EXPECT_EQ(cut_scene_player_links().find_entity(12345u), 0u);
  EXPECT_EQ(cut_scene_player_links().create_entity(1u, 2u), 0u);
}

// The skip controls sit on input slots 1 and 11: a press on either counts
// once, on the frame it goes down, and holding it asks no second skip.
TEST(CutSceneLink, EitherSkipSlotPressedAsksForASkipOnceAFrame) {
  installed link;
  for (uint32_t slot : {1u, 11u}) {
    scripted_input input;
    EXPECT_FALSE(cut_scene_player_links().skip_pressed(1.0f / 30.0f)) << slot;
    input.pad->levels[slot] = 1.0f;
    EXPECT_TRUE(cut_scene_player_links().skip_pressed(1.0f / 30.0f)) << slot;
    EXPECT_FALSE(cut_scene_player_links().skip_pressed(1.0f / 30.0f)) << "held, not pressed again: " << slot;
    input.pad->levels[slot] = 0.0f;
    EXPECT_FALSE(cut_scene_player_links().skip_pressed(1.0f / 30.0f)) << slot;
  }
  scripted_input other;
  other.pad->levels[2] = 1.0f;
  EXPECT_FALSE(cut_scene_player_links().skip_pressed(1.0f / 30.0f)) << "another slot is no skip";
}

TEST(CutSceneLink, AShotsClockHourSetsTheMissionManagersClock) {
  installed link;
  mission_manager manager;
  mission_manager* saved = g_mission_manager;
  g_mission_manager = &manager;
  manager.set_game_clock(3, 30);
  cut_scene_player_links().set_clock_hour(21);
  EXPECT_EQ(manager.get_hour(), 21u);
  g_mission_manager = nullptr;
  cut_scene_player_links().set_clock_hour(5);  // no manager: nothing to set
  g_mission_manager = saved;
  EXPECT_EQ(manager.get_hour(), 21u);
}

// A shot waits for a listed district of the world's table that has not
// loaded, and forcing and unforcing reach that table; a name the table does
// not hold waits for nothing.
TEST(CutSceneLink, AShotsRegionsAreReadAndForcedInTheWorldsTable) {
  installed link;
  region_table* table = game_test::make_region_table(district_grid(2, 1, 100, 40, "d"));
  ASSERT_NE(table, nullptr);
  region_table* saved = world_region_table();
  set_world_region_table(table);
  const uint32_t name = compute_string_hash(district_grid_name("d", 1, 0).c_str());
  region* r = region_table_find(table, name);
  ASSERT_NE(r, nullptr);
  const auto& links = cut_scene_player_links();
  EXPECT_TRUE(links.region_pending(name)) << "a district not loaded holds the shot back";
  EXPECT_FALSE(links.region_pending(compute_string_hash("no_such_district")));
  links.force_region(name);
  EXPECT_EQ(table->forced_regions.count(r), 1u);
  links.unforce_region(name);
  EXPECT_EQ(table->forced_regions.count(r), 0u);
  set_world_region_table(saved);
  delete table;
}

// Without a world, a region table or a hero, every answer is the quiet one.
TEST(CutSceneLink, WithoutAWorldTheHeroAndRegionAnswersAreQuiet) {
  ASSERT_EQ(g_world, nullptr);
  installed link;
  const auto& links = cut_scene_player_links();
  EXPECT_FALSE(links.region_pending(0x1234u)) << "a region that does not exist holds no shot back";
  links.force_region(0x1234u);
  links.unforce_region(0x1234u);
  EXPECT_FALSE(links.hero_black_suit());
  links.hero_set_suit(0.0f, true);
  links.hero_advance_suit(0.1f);
  links.attach_camera(0x1234u);
  links.end_camera_take_view("cam_end");
}

}  // namespace
