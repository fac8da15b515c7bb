// A recorded scene played through the game's own start-up: its lamp is a
// real light source of the world while the scene runs and is gone when it
// ends, the game knows a scene drives it meanwhile, and the actor it moved is
// filed back into the world's entity list and its region brought up to date.

#include "app/anim_links/scene_anim_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "anim/nal/nal_lookups.h"
#include "anim/nal/nal_test_support.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/scene/scene_anim_player.h"
#include "app/game/game.h"
#include "app/game/game_test_support.h"
#include "app/world_frame/world.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "hwospc/input/input_frame.h"
#include "hwospc/input/input_mgr.h"
#include "world/lights/light_source.h"

namespace {

using namespace nal_test;

// One bone and one omni-light element, stored unscaled.
nal_skeleton_desc lamp_skeleton() {
  nal_skeleton_desc s;
  s.name = "stunt_skel";
  s.bones.resize(1);
  s.bones[0].name = "root";
  s.counts[NAL_POSE_FIELD_OMNILIGHT_DATA] = 1;
  s.scales[NAL_POSE_FIELD_OMNILIGHT_DATA] = {1.0f};
  return s;
}

// A member that carries the lamp's colour (255, 51, 0) and range 12, or
// nothing (an actor's member).
nal_anim_desc member(const nal_skeleton_desc& s, const char* name, bool lamp) {
  const nal_layout_shape shape = nal_layout_of(s);
  nal_anim_desc a;
  a.name = name;
  a.skeleton_name = s.name;
  a.provided.assign(shape.total, false);
  a.constant.assign(shape.total, false);
  std::vector<int32_t> frame;
  if (lamp) {
    a.provided[shape.first_bits[NAL_POSE_FIELD_OMNILIGHT_DATA]] = true;
    frame = {255, 51, 0, 12};
  }
  a.frames = {frame, frame};
  return a;
}

bool moved_this_frame(const entity_base* e) {
  const uint32_t* begin = moved_entity_list;
  const uint32_t* end = begin + moved_entity_list_count();
  return std::find(begin, end, e->handle) != end;
}

class SceneAnimLink : public game_test::app_fixture {
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    ASSERT_NE(g_world, nullptr);
    ASSERT_NE(g_input_mgr, nullptr);
    skeleton = write_skeleton(desc);
    scene = nal_write_scene_anim(desc, "stunt", {member(desc, "lamp", true), member(desc, "STUNTMAN", false)});
    for (uint32_t record : scene.records)
      ASSERT_TRUE(nal_anim_bind_checked(scene.at<nalAnim>(record), skeleton.skeleton(), extent_of(scene)));
    scene_record = scene.at<nalSceneAnim>(scene.record);
    nal_register_record(nal_record_type::scene_anim, compute_string_hash("stunt"), scene_record);
    stuntman = new actor(string_hash("STUNTMAN"), 0);
    stuntman->register_by_id();
  }
  void TearDown() override {
    nal_unregister_record(nal_record_type::scene_anim, scene_record);
    g_world->entity_list.remove(stuntman);
    delete stuntman;
    moved_entity_list_process();
    app_fixture::TearDown();
  }

  nal_skeleton_desc desc = lamp_skeleton();
  bound_skeleton skeleton;
  nal_memory_image scene;
  nalSceneAnim* scene_record = nullptr;
  actor* stuntman = nullptr;
};

TEST_F(SceneAnimLink, TheScenesLampIsARealLightUntilTheSceneEnds) {
  g_input_frame.scene_anim_active = false;
  ASSERT_FALSE(g_world->entity_list.contains(stuntman));
  uint32_t lamp_handle = 0;
  {
    scene_anim_player player(mString("scenes\\stunt.sanm"));
    ASSERT_TRUE(player.start(3, 0, 0.0f));
    ASSERT_EQ(player.lights.size(), 1u);
    entity_base* lamp = player.lights[0].light;
    ASSERT_NE(lamp, nullptr);
    ASSERT_TRUE(lamp->is_light_source());
    EXPECT_EQ(lamp->id, string_hash("SCENE_ANIM_lamp").value);
    const light_properties* p = static_cast<light_source*>(lamp)->properties;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, light_kind_point);
    EXPECT_FLOAT_EQ(p->color[0], 1.0f);
    EXPECT_NEAR(p->color[1], 0.2f, 1e-6f);
    EXPECT_FLOAT_EQ(p->color[3], 1.0f);
    EXPECT_FLOAT_EQ(p->far_range, 12.0f);
    EXPECT_FLOAT_EQ(p->inverse_range, 1.0f / 12.0f);
    lamp_handle = lamp->handle;
    EXPECT_EQ(entity_base_from_handle(lamp_handle), lamp);

    // The actor plays the scene, and the game knows a scene drives it.
    ASSERT_EQ(player.actors.size(), 1u);
    EXPECT_EQ(player.actors[0].entity_id, stuntman->handle);
    EXPECT_TRUE(is_scene_anim_active());
    moved_entity_list_process();
  }
  // The end took the lamp out of the world and gave the actor back.
  EXPECT_EQ(entity_base_from_handle(lamp_handle), nullptr);
  EXPECT_FALSE(is_scene_anim_active());
  EXPECT_TRUE(g_world->entity_list.contains(stuntman));
  EXPECT_TRUE(moved_this_frame(stuntman));
}

// The scene's instance on an actor reads poses through the actor's own
// skeleton map, the directory its controller's instances are given; an actor
// without one leaves the instance without a directory.
TEST_F(SceneAnimLink, AMembersInstanceTakesTheActorsSkeletonMapAsItsDirectory) {
  const nalSkeleton* skeletons[] = {skeleton.skeleton()};
  nalTransportDirectory map{{0, 0}, skeletons, 1};
  for (void* skin_map : {static_cast<void*>(&map), static_cast<void*>(nullptr)}) {
    stuntman->skin_map = skin_map;
    scene_anim_player player(mString("scenes\\stunt.sanm"));
    ASSERT_TRUE(player.start(4, 0, 0.0f));
    ASSERT_EQ(player.actors.size(), 1u);
    ASSERT_NE(player.actors[0].instance, nullptr);
    // The instance is packed: its fields are read by value, never bound.
    const void* actor_directory = player.actors[0].instance->directory;
    EXPECT_EQ(actor_directory, skin_map);
    ASSERT_EQ(player.lights.size(), 1u);
    const void* light_directory = player.lights[0].instance->directory;
    EXPECT_EQ(light_directory, nullptr) << "a light is no actor";
  }
  stuntman->skin_map = nullptr;
  moved_entity_list_process();
}

TEST_F(SceneAnimLink, AMemberIsRefiledInItsRegionUnlessItsRegionsAreForced) {
  const als_game_source_services& host = als_game_source();
  moved_entity_list_process();
  host.compute_sector(stuntman);
  EXPECT_TRUE(moved_this_frame(stuntman));
  moved_entity_list_process();
  stuntman->flags |= entity_base::flag_manual_regions;
  host.compute_sector(stuntman);
  host.file_in_world_list(stuntman);
  EXPECT_FALSE(moved_this_frame(stuntman));
  EXPECT_TRUE(g_world->entity_list.contains(stuntman)) << "listed whatever its regions";
}

}  // namespace
