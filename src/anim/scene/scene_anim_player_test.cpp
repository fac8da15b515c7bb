// Starting a scene animation: each playback instance of the chain becomes a
// light, the scene camera or an actor of the world, in chain order.

#include "anim/scene/scene_anim_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/nal/nal_lookups.h"
#include "anim/nal/nal_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "fixtures/support/debug_capture.h"

namespace {

using namespace nal_test;

std::vector<std::string> g_calls;
std::vector<scene_light_desc> g_descs;
std::vector<std::string> g_light_names;
std::vector<std::pair<entity_base*, int32_t>> g_bound;
entity_base* g_camera = nullptr;
std::vector<std::unique_ptr<entity_base>> g_lights;

als_game_source_services recording_host() {
  als_game_source_services h = als_game_source();
  h.create_light = [](const scene_light_desc& desc, const char* name, uint32_t hash) -> entity_base* {
    EXPECT_EQ(hash, compute_string_hash(name));
    g_descs.push_back(desc);
    g_light_names.push_back(name);
    g_lights.push_back(std::make_unique<entity_base>(string_hash(hash), 0));
    return g_lights.back().get();
  };
  h.destroy_light = [](entity_base* light) { g_calls.push_back("destroy light " + std::to_string(light->id)); };
  h.enable_scene_camera = []() -> entity_base* {
    g_calls.push_back("camera");
    return g_camera;
  };
  h.scene_display_flag_1 = [] { return false; };
  h.set_scene_playback = [](entity_base* e, nalSceneAnimPlayback*, int32_t index) { g_bound.push_back({e, index}); };
  return h;
}

// The AI's and the entity interfaces' answers the scene asks, recorded.
als_ai_source_services recording_ai() {
  als_ai_source_services s = als_ai_source();
  s.suspend_ai = [](actor* a) { g_calls.push_back("suspend_ai " + std::to_string(a->id)); };
  return s;
}
als_owner_services recording_owner() {
  als_owner_services s = als_owner();
  s.cancel_velocity = [](entity_base*, vector3d, bool) {
    g_calls.push_back("cancel_velocity");
    return false;
  };
  return s;
}

// One bone plus one omni and one spot light element, stored unscaled.
nal_skeleton_desc light_skeleton() {
  nal_skeleton_desc s;
  s.name = "scene_skel";
  s.bones.resize(1);
  s.bones[0].name = "root";
  s.counts[NAL_POSE_FIELD_OMNILIGHT_DATA] = 1;
  s.counts[NAL_POSE_FIELD_SPOTLIGHT_DATA] = 1;
  s.scales[NAL_POSE_FIELD_OMNILIGHT_DATA] = {1.0f};
  s.scales[NAL_POSE_FIELD_SPOTLIGHT_DATA] = {1.0f};
  return s;
}

// An animation providing only the light fields asked for, holding `omni`
// (4 stored channels) and `spot` (9) on both of its frames.
nal_anim_desc member(const nal_skeleton_desc& s, const char* name, bool with_omni, bool with_spot) {
  nal_layout_shape shape = nal_layout_of(s);
  nal_anim_desc a;
  a.name = name;
  a.skeleton_name = s.name;
  a.provided.assign(shape.total, false);
  a.constant.assign(shape.total, false);
  std::vector<int32_t> frame;
  if (with_omni) {
    a.provided[shape.first_bits[NAL_POSE_FIELD_OMNILIGHT_DATA]] = true;
    frame.insert(frame.end(), {255, 51, 0, 12});
  }
  if (with_spot) {
    a.provided[shape.first_bits[NAL_POSE_FIELD_SPOTLIGHT_DATA]] = true;
    frame.insert(frame.end(), {0, 255, 0, 40, 0, 0, 5, 15, 30});
  }
  a.frames = {frame, frame};
  return a;
}

class SceneAnimPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_descs.clear();
    g_light_names.clear();
    g_bound.clear();
    g_lights.clear();
    entity_handle_table_init();
    event_registry_setup();
    g_camera = nullptr;
    skeleton = write_skeleton(desc);
  }
  void TearDown() override {
    if (scene_record != nullptr) nal_unregister_record(nal_record_type::scene_anim, scene_record);
    g_lights.clear();
    moved_entity_list_process();
    event_registry_shutdown();
    entity_handle_table_free();
  }

  // Writes the scene of those members and registers it as loaded; the
  // member at `unbound` (in list order) keeps no skeleton.
  void load_scene(const char* name, const std::vector<nal_anim_desc>& members, size_t unbound = SIZE_MAX) {
    scene = nal_write_scene_anim(desc, name, members);
    for (size_t i = 0; i < scene.records.size(); ++i) {
      if (i == unbound) continue;
      ASSERT_TRUE(nal_anim_bind_checked(scene.at<nalAnim>(scene.records[i]), skeleton.skeleton(), extent_of(scene)));
    }
    scene_record = scene.at<nalSceneAnim>(scene.record);
    nal_register_record(nal_record_type::scene_anim, compute_string_hash(name), scene_record);
  }

  nal_skeleton_desc desc = light_skeleton();
  bound_skeleton skeleton;
  nal_memory_image scene;
  nalSceneAnim* scene_record = nullptr;
  scoped_install<als_game_source_services> host{als_game_source, recording_host()};
  scoped_install<als_ai_source_services> ai{als_ai_source, recording_ai()};
  scoped_install<als_owner_services> owner{als_owner, recording_owner()};
};

actor* registered_actor(const char* name) {
  auto* a = new actor(string_hash(name), scene_actor_collisions_on);
  const uint32_t id = compute_string_hash(name);
  if (find_entity_any_flavor(&id) != a) a->register_by_id();
  return a;
}

TEST_F(SceneAnimPlayer, MissingSceneIsReportedAndLeavesThePlayerUnstarted) {
  scene_anim_player player(mString("cut\\scenes\\nowhere.sanm"));
  debug_capture capture;
  EXPECT_FALSE(player.start(3, 1, 0.0f));
  EXPECT_NE(capture.text().find("Couldn't find scene animation: nowhere"), std::string::npos);
  EXPECT_EQ(player.playback, nullptr);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(SceneAnimPlayer, MembersBecomeLightsCameraAndActorsInChainOrder) {
  // Chain order is the reverse of the scene's list: hero 0, CAMERA 1,
  // ghost 2, both 3, spot 4, lamp 5.
  load_scene("intro", {member(desc, "lamp", true, false), member(desc, "spot", false, true),
                       member(desc, "both", true, true), member(desc, "ghost", false, false),
                       member(desc, "CAMERA", false, false), member(desc, "hero", false, false)});
  actor* hero = registered_actor("hero");
  actor* camera_actor = registered_actor("CAMERA");  // never looked up by name
  entity_base camera(string_hash("scene_camera"), 0);
  g_camera = &camera;

  scene_anim_player player(mString("scenes\\intro.sanm"));
  ASSERT_TRUE(player.start(7, 0x12, 0.5f));
  ASSERT_NE(player.playback, nullptr);
  EXPECT_EQ(player.scene, scene_record);
  EXPECT_EQ(player.scene_id, 7u);
  EXPECT_EQ(player.flags, 0x12);

  // Lights: "both" (index 3) has omni and spot data and becomes an omni light.
  ASSERT_EQ(player.lights.size(), 3u);
  EXPECT_EQ(g_light_names, (std::vector<std::string>{"SCENE_ANIM_both", "SCENE_ANIM_spot", "SCENE_ANIM_lamp"}));
  EXPECT_EQ(player.lights[0].index, 3);
  EXPECT_EQ(player.lights[1].index, 4);
  EXPECT_EQ(player.lights[2].index, 5);
  EXPECT_EQ(g_descs[0].kind, 0u);
  EXPECT_EQ(g_descs[1].kind, 1u);
  EXPECT_EQ(g_descs[2].kind, 0u);
  const scene_light_desc& lamp = g_descs[2];
  EXPECT_FLOAT_EQ(lamp.color[0], 1.0f);
  EXPECT_FLOAT_EQ(lamp.color[1], 0.2f);
  EXPECT_FLOAT_EQ(lamp.color[2], 0.0f);
  EXPECT_FLOAT_EQ(lamp.color[3], 1.0f);
  for (float c : lamp.color2) EXPECT_FLOAT_EQ(c, 1.0f);
  EXPECT_FLOAT_EQ(lamp.near_range, 0.0f);
  EXPECT_FLOAT_EQ(lamp.far_range, 12.0f);
  const scene_light_desc& spot = g_descs[1];
  EXPECT_FLOAT_EQ(spot.color[1], 1.0f);
  EXPECT_FLOAT_EQ(spot.far_range, 40.0f);
  EXPECT_FLOAT_EQ(spot.extra[0], 15.0f);
  EXPECT_FLOAT_EQ(spot.extra[1], 30.0f);
  // The spot faces the point (0, 0, 5): its z axis stays +z.
  ASSERT_NE(player.lights[1].light->local_po, nullptr);
  EXPECT_NEAR(player.lights[1].light->local_po->m[2][2], 1.0f, 1e-6f);

  // Actors: hero (0) and the camera (1); the ghost has no entity.
  ASSERT_EQ(g_bound.size(), 2u);
  EXPECT_EQ(g_bound[0], (std::pair<entity_base*, int32_t>{hero, 0}));
  EXPECT_EQ(g_bound[1], (std::pair<entity_base*, int32_t>{&camera, 1}));
  EXPECT_NE(camera.flags & scene_camera_flag, 0u);
  EXPECT_EQ(camera_actor->flags & scene_camera_flag, 0u);
  ASSERT_EQ(player.actors.size(), 2u);
  EXPECT_EQ(player.actors[0].entity_id, hero->handle);
  EXPECT_STREQ(player.actors[0].name.c_str(), "hero");
  EXPECT_EQ(player.actors[0].scene_id, 7u);
  EXPECT_EQ(player.actors[0].collisions_were_on, 1);
  EXPECT_EQ(player.actors[1].collisions_were_on, 0);
  EXPECT_NE(hero->flags2 & scene_member_flags2_bit, 0u);
  EXPECT_EQ(g_calls.front(), "suspend_ai " + std::to_string(hero->id));
  // The start ends with one update by the start offset (of a 1 s scene).
  EXPECT_FLOAT_EQ(player.playback->time, 0.5f);
  EXPECT_FLOAT_EQ(player.playback->previous_time, 0.0f);

  // A restart erases the old entries before binding again; a freed slot is
  // reused before the vector grows.
  player.actors[0].entity_id = 0;
  g_bound.clear();
  g_calls.clear();
  ASSERT_TRUE(player.start(8, 0, 0.0f));
  // The old chain's lights go with it.
  EXPECT_EQ(std::count_if(g_calls.begin(), g_calls.end(),
                          [](const std::string& c) { return c.rfind("destroy light", 0) == 0; }),
            3);
  EXPECT_EQ(player.actors.size(), 2u);
  EXPECT_EQ(player.actors[0].scene_id, 8u);
  EXPECT_EQ(g_bound.size(), 2u);
  EXPECT_EQ(player.lights.size(), 3u);

  delete hero;
  delete camera_actor;
}

TEST_F(SceneAnimPlayer, FreedActorSlotIsReusedBeforeTheVectorGrows) {
  load_scene("duo", {member(desc, "hero", false, false)});
  actor* hero = registered_actor("hero");
  scene_anim_player player(mString("duo"));
  player.actors.resize(2);
  player.actors[0].entity_id = 99;  // in use
  // start erases every entry; add_member on its own fills the first free one.
  ASSERT_TRUE(player.start(1, 0, 0.0f));
  ASSERT_EQ(player.actors.size(), 1u);
  player.actors.push_back({});
  player.actors[0].entity_id = 0;
  player.add_member(4, "hero", player.playback->instances);
  EXPECT_EQ(player.actors.size(), 2u);
  EXPECT_EQ(player.actors[0].entity_id, hero->handle);
  player.clear_actors();
  EXPECT_TRUE(player.actors.empty());
  delete hero;
}

TEST_F(SceneAnimPlayer, DisplayOptionPhysicsAndAMemberWithoutSkeleton) {
  // "lamp" (index 1) has no skeleton (its package lacked it): it is passed
  // over without being evaluated; "hero" (index 0) binds as usual.
  load_scene("lit", {member(desc, "lamp", true, false), member(desc, "hero", false, false)}, 0);
  actor* hero = registered_actor("hero");
  hero->flags2 |= scene_member_flags2_bit;
  static std::vector<std::string> calls;
  calls.clear();
  als_game_source_services host = recording_host();
  host.scene_display_flag_1 = [] { return true; };
  host.set_app_scene_byte = [](bool on) { calls.push_back(on ? "scene byte on" : "scene byte off"); };
  als_owner_services interfaces = als_owner();
  interfaces.cancel_velocity = [](entity_base*, vector3d, bool) {
    calls.push_back("cancel_velocity");
    return true;
  };
  interfaces.clear_standing_parent = [](entity_base*) { calls.push_back("standing parent"); };
  scoped_install<als_game_source_services> scope(als_game_source, host);
  scoped_install<als_owner_services> interfaces_scope(als_owner, interfaces);

  scene_anim_player player(mString("lit"));
  ASSERT_TRUE(player.start(2, 0, 0.0f));
  EXPECT_TRUE(player.lights.empty());
  ASSERT_EQ(g_bound.size(), 1u);
  EXPECT_EQ(g_bound[0], (std::pair<entity_base*, int32_t>{hero, 0}));
  EXPECT_EQ(hero->flags2 & scene_member_flags2_bit, 0u);
  EXPECT_EQ(calls, (std::vector<std::string>{"cancel_velocity", "standing parent", "scene byte off"}));
  delete hero;
}

}  // namespace
