#include "app/world_frame/cut_scene_link.h"

#include <gtest/gtest.h>

#include "anim/nal/nal_lookups.h"
#include "app/world_frame/world.h"
#include "fixtures/missions/cut_scene_writer.h"
#include "world/missions/cutscenes/cut_scene.h"
#include "world/missions/cutscenes/cut_scene_player.h"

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

}  // namespace
