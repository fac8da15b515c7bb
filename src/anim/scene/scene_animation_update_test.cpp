// A running scene animation: its phase, its lights and members posed each
// frame, and its end handing the members back.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/controller/animation_controller.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/nal/nal_lookups.h"
#include "anim/nal/nal_test_support.h"
#include "anim/scene/scene_anim.h"
#include "anim/scene/scene_anim_player.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/actor/actor_services.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_names.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/apk/apk_package.h"
#include "anim/nal.h"

namespace {

using namespace nal_test;

// The recording callbacks capture nothing, so they reach the test through these globals; SetUp
// resets all four before a test runs.
std::vector<std::string> g_calls;
// Owns the lights handed out by create_light; the player holds plain pointers to them.
std::vector<std::unique_ptr<entity_base>> g_lights;
entity_base* g_camera = nullptr;
actor* g_victim = nullptr;  // deleted by a signal of another member

// The camera is told apart by its address, other entities by their id in decimal, which is how the
// expected lists spell them too.
std::string name_of(const entity_base* e) { return e == g_camera ? std::string("camera") : std::to_string(e->id); }

// Starts from the table in force, so entries not replaced below keep their present answers.
als_game_source_services recording_host() {
  als_game_source_services h = als_game_source();
  h.create_light = [](const scene_light_desc&, const char*, uint32_t hash) -> entity_base* {
    g_lights.push_back(std::make_unique<entity_base>(string_hash(hash), 0));
    return g_lights.back().get();
  };
  // The slot is emptied, not erased, so the loop over the vector stays valid. The id is logged
  // first because reset() destroys the light.
  h.destroy_light = [](entity_base* light) {
    for (auto& l : g_lights)
      if (l.get() == light) {
        g_calls.push_back("destroy light " + std::to_string(light->id));
        l.reset();
      }
  };
  h.enable_scene_camera = []() -> entity_base* { return g_camera; };
  // Logs and answers true for the camera alone; another member gets false and leaves no entry in
  // the log.
  h.end_scene_camera = [](entity_base* e) {
    if (e != g_camera) return false;
    g_calls.push_back("camera off");
    return true;
  };
  // The casts cut the coordinates to whole numbers, so 0.9 would be logged as 0.
  h.place_game_camera = [](const vector3d& at) {
    g_calls.push_back("game camera at " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)) + "," +
                      std::to_string(int(at.z)));
  };
  return h;
}

// The AI's resumption the scene's end asks, recorded.
als_ai_source_services recording_ai() {
  als_ai_source_services s = als_ai_source();
  s.resume_ai = [](actor* a) { g_calls.push_back("resume ai " + name_of(a)); };
  return s;
}

// One handler serves both events: `data` is the value given to add_callback, and the tests pass
// the event's own id there. The recipient is looked up by handle, and "?" is logged when the
// handle no longer leads to an entity.
void record_event(event*, uint32_t recipient, uint32_t data) {
  keld_base* e = entity_from_handle(recipient);
  const char* what = data == event_id::SCENE_ANIM_FINISHED ? "finished" : "ending";
  g_calls.push_back(std::string(what) + " " + (e ? name_of(static_cast<entity_base*>(e)) : "?"));
}

// Deletes an entity from inside an event handler, while pose_members is still walking the actor
// list. Clearing the global leaves no pointer to the freed actor behind.
void delete_victim(event*, uint32_t, uint32_t) {
  g_calls.push_back("victim deleted");
  delete g_victim;
  g_victim = nullptr;
}

// Two bones, the root carrying root motion, and an omni-light element.
nal_skeleton_desc stage_skeleton() {
  nal_skeleton_desc s = two_bone_skeleton("stage_skel", 0);
  // One omni element with a scale of 1, so the stored light numbers are used as they are.
  s.counts[NAL_POSE_FIELD_OMNILIGHT_DATA] = 1;
  s.scales[NAL_POSE_FIELD_OMNILIGHT_DATA] = {1.0f};
  return s;
}

// A channel whose root moves from the origin to (x_end, 0, 0) over its two
// frames (2 s), with light data when asked and its signals.
nal_anim_desc channel(const nal_skeleton_desc& s, const char* name, float x_end, bool light,
                      std::vector<nal_signal_desc> signals = {}, float duration = 2.0f) {
  // The shape tells which bit of `provided` belongs to which field and element of this skeleton's
  // layout.
  nal_layout_shape shape = nal_layout_of(s);
  nal_anim_desc a;
  a.name = name;
  a.skeleton_name = s.name;
  a.duration = duration;
  a.provided.assign(shape.total, false);
  a.constant.assign(shape.total, false);
  // Of the bones' data, just the root's position is provided; the remaining bits stay false unless
  // light data is asked for.
  a.provided[shape.first_bits[NAL_POSE_FIELD_FK_POSITION] + shape.bone_elements[0][0]] = true;
  // Positions are stored in steps of 1/1024: an x_end of 2.0 is written as 2048 and plays back as
  // 2.
  std::vector<int32_t> first{0, 0, 0}, last{int32_t(x_end * 1024), 0, 0};
  if (light) {
    a.provided[shape.first_bits[NAL_POSE_FIELD_OMNILIGHT_DATA]] = true;
    // The light's four values follow the position's three in both frames, seven numbers a frame.
    // Being equal in both, they keep the light constant while the root moves.
    for (auto* f : {&first, &last}) f->insert(f->end(), {255, 255, 255, 10});
  }
  a.frames = {first, last};
  a.signals = std::move(signals);
  return a;
}

// Packs a placement in the order placement_matrix reads it: rotation x, y, z, w, then the
// position; the eighth float is filler here. The default rotation is the identity.
std::array<float, 8> placed(float x, float y, float z, std::array<float, 4> q = {0, 0, 0, 1}) {
  return {q[0], q[1], q[2], q[3], x, y, z, 0};
}

vector3d position_of(const entity_base* e) {
  vector3d p;
  e->get_abs_position(p);
  return p;
}

// Runs real players on scenes built in memory, with the world's lights, camera and AI replaced by
// the recorders above. The memory image and the skeleton are members, so the registered record
// stays valid until TearDown takes it out of the lookup.
class SceneAnimationUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_lights.clear();
    g_camera = nullptr;
    g_victim = nullptr;
    entity_handle_table_init();
    event_registry_setup();
    // Without these services start would give the actors no controller, and pose_members passes
    // over a member that has none.
    install_animation_controller_services();
    skeleton = write_skeleton(desc);
  }
  void TearDown() override {
    // The record lies inside this fixture's image; left registered, it would be found by name
    // after that memory is gone.
    if (scene_record != nullptr) nal_unregister_record(nal_record_type::scene_anim, scene_record);
    // The lights are entities, so they are destroyed while the handle table and the event registry
    // still stand.
    g_lights.clear();
    remove_animation_controller_services();
    moved_entity_list_process();
    event_registry_shutdown();
    entity_handle_table_free();
  }

  void load_scene(const char* name, const std::vector<nal_anim_desc>& members,
                  const std::vector<std::array<float, 8>>& placements) {
    scene = nal_write_scene_anim(desc, name, members, placements);
    // Binding gives each channel its skeleton; pose_lights skips a light whose channel has none.
    for (size_t i = 0; i < scene.records.size(); ++i)
      ASSERT_TRUE(nal_anim_bind_checked(scene.at<nalAnim>(scene.records[i]), skeleton.skeleton(), extent_of(scene)));
    scene_record = scene.at<nalSceneAnim>(scene.record);
    nal_register_record(nal_record_type::scene_anim, compute_string_hash(name), scene_record);
  }

  // Makes an actor the scene can find by name, registering it unless the lookup already returns
  // it. The caller owns it and must delete it. Its own skeleton is set because pose_members
  // prefers that to the channel's.
  actor* member(const char* name) {
    auto* a = new actor(string_hash(name), 0);
    const uint32_t id = compute_string_hash(name);
    if (find_entity_any_flavor(&id) != a) a->register_by_id();
    a->skeleton = skeleton.skeleton();
    return a;
  }

  nal_skeleton_desc desc = stage_skeleton();
  bound_skeleton skeleton;
  nal_memory_image scene;
  nalSceneAnim* scene_record = nullptr;
  // These replacements are members, so they are in place before SetUp runs.
  scoped_install<als_game_source_services> host{als_game_source, recording_host()};
  scoped_install<als_ai_source_services> ai{als_ai_source, recording_ai()};
};

TEST_F(SceneAnimationUpdate, TwoLightsACameraAndTwoActorsOneDeletedMidway) {
  // Chain order is the reverse of the list: lamp_a 0, lamp_b 1, CAMERA 2,
  // hero 3, villain 4. The head (lamp_a) is 2 s long.
  const float quarter_turn_y = 0.70710677f;
  // Placements go by chain index while the channels are listed in reverse: the first placement, x
  // 10, belongs to lamp_a, the last channel, and z 20 to the villain, the first.
  load_scene("stage",
             {channel(desc, "villain", 4.0f, false), channel(desc, "hero", 2.0f, false, {{"KILL_VILLAIN", 1}}),
              channel(desc, "CAMERA", 0.0f, false), channel(desc, "lamp_b", 2.0f, true),
              channel(desc, "lamp_a", 2.0f, true)},
             {placed(10, 0, 0), placed(0, 5, 0, {0, quarter_turn_y, 0, quarter_turn_y}), placed(0, 0, 0),
              placed(0, 0, 30), placed(0, 0, 20)});
  // Actors must exist before start, which looks them up by name.
  actor* hero = member("hero");
  g_victim = member("villain");
  // Kept apart from the pointer: the villain is deleted during the test, and its handle can still
  // be asked about afterwards.
  const uint32_t villain_handle = g_victim->handle;
  entity_base camera(string_hash("scene_camera"), 0);
  g_camera = &camera;
  for (entity_base* e : {static_cast<entity_base*>(hero), &camera}) {
    e->add_callback(event_id::SCENE_ANIM_FINISHED, record_event, event_id::SCENE_ANIM_FINISHED, false);
    e->add_callback(event_id::SCENE_ANIM_ENDING, record_event, event_id::SCENE_ANIM_ENDING, false);
  }

  // Held on the heap so the test can choose the moment of destruction, which is what ends the
  // scene.
  auto player = std::make_unique<scene_anim_player>(mString("stage"));
  ASSERT_TRUE(player->start(1, 0, 0.0f));
  ASSERT_EQ(player->lights.size(), 2u);
  ASSERT_EQ(player->actors.size(), 3u);  // the camera, the hero, the villain
  ASSERT_NE(hero->anim_controller, nullptr);
  // The controller points at the player's own playback and remembers the hero's place in the
  // chain.
  EXPECT_EQ(hero->anim_controller->controller->external_driver, player->playback);
  EXPECT_EQ(hero->anim_controller->controller->external_index, 3);
  // The start's update at phase 0: every member stands on its placement.
  EXPECT_FLOAT_EQ(player->lights[0].light->local_po->m[3][0], 10.0f);
  EXPECT_FLOAT_EQ(position_of(hero).z, 30.0f);
  EXPECT_FLOAT_EQ(position_of(g_victim).z, 20.0f);

  // A second of a 2 s scene: the roots move half their way. The hero's
  // signal at frame 1 (of 2: phase 0.5) deletes the villain before the
  // villain is posed.
  g_victim->add_callback(event_id::SCENE_ANIM_FINISHED, record_event, event_id::SCENE_ANIM_FINISHED, false);
  // Added after start, whose own update has already run at phase 0, so the signal first reaches
  // this handler in the update below.
  hero->add_callback(compute_string_hash("KILL_VILLAIN"), delete_victim, 0, false);
  scene_animation_update(*player, 1.0f);
  EXPECT_FLOAT_EQ(player->playback->time, 0.5f);
  EXPECT_FLOAT_EQ(player->playback->previous_time, 0.0f);
  // A single entry: the deleted villain was not told that the scene finished, although it had a
  // callback for it.
  EXPECT_EQ(g_calls, std::vector<std::string>{"victim deleted"});
  EXPECT_EQ(entity_from_handle(villain_handle), nullptr);
  // Lights are posed B x P: the root's step first, then the placement.
  const matrix4x4& lamp_a = *player->lights[0].light->local_po;
  const matrix4x4& lamp_b = *player->lights[1].light->local_po;
  // 1 from the root's half step plus 10 from the placement.
  EXPECT_NEAR(lamp_a.m[3][0], 11.0f, 1e-4f);
  // The root's (1, 0, 0) is turned onto z and then moved by (0, 5, 0), giving (0, 5, 1).
  // Multiplied the other way round, the lamp would stand at (1, 5, 0).
  EXPECT_NEAR(lamp_b.m[3][0], 0.0f, 1e-4f);
  EXPECT_NEAR(lamp_b.m[3][1], 5.0f, 1e-4f);
  EXPECT_NEAR(lamp_b.m[3][2], 1.0f, 1e-4f) << "the quarter turn carries the root's x onto z";
  // The lamp's x axis points along +z too, so the placement's rotation reaches the light and not
  // just its position.
  EXPECT_NEAR(lamp_b.m[0][2], 1.0f, 1e-4f);
  EXPECT_NEAR(position_of(hero).x, 1.0f, 1e-4f);
  EXPECT_NEAR(position_of(hero).z, 30.0f, 1e-4f);
  // The controller keeps no pointer into the update's scratch.
  EXPECT_EQ(hero->anim_controller->controller->pose_job.bone_matrices, nullptr);

  // The next frame walks past the dead record.
  scene_animation_update(*player, 1.0f);
  // 0.5 + 1/2 = 1: the second step brings the scene exactly to its end.
  EXPECT_FLOAT_EQ(player->playback->time, 1.0f);
  EXPECT_NEAR(position_of(hero).x, 2.0f, 1e-4f);

  // The end: lights deleted, the hero handed back and told, the camera
  // handed back to the game camera, the villain left alone.
  g_calls.clear();
  // Set by hand so the check further down sees the end clear it, whatever start left there.
  hero->flags2 |= scene_member_flags2_bit;
  player.reset();
  // The order is part of the contract: lights first, in chain order, then the members in the order
  // they were bound. The hero's AI resumes before the hero hears of the end, and "finished" comes
  // before "ending". The camera has no AI to resume.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"destroy light " + std::to_string(compute_string_hash("SCENE_ANIM_lamp_a")),
                                               "destroy light " + std::to_string(compute_string_hash("SCENE_ANIM_lamp_b")),
                                               "camera off", "game camera at 0,0,0", "finished camera",
                                               "ending camera", "resume ai " + std::to_string(hero->id),
                                               "finished " + std::to_string(hero->id),
                                               "ending " + std::to_string(hero->id)}));
  // The hero outlives the player, so a driver left here would point at a freed playback chain.
  EXPECT_EQ(hero->anim_controller->controller->external_driver, nullptr);
  EXPECT_EQ(hero->anim_controller->controller->external_index, -1);
  EXPECT_EQ(hero->flags2 & scene_member_flags2_bit, 0u);
  EXPECT_EQ(camera.flags & scene_camera_flag, 0u);
  delete hero;
}

// Phase steps: (time step, hold byte) -> (phase, previous phase) from 0.25
// of a 2 s scene.
TEST_F(SceneAnimationUpdate, PhaseStepsHoldAndDoublePrecision) {
  // The scene lasts 2 s, so the start offset of 0.5 s used below puts the phase at 0.25.
  load_scene("steps", {channel(desc, "lamp", 2.0f, true)}, {placed(0, 0, 0)});
  struct step_case {
    float dt;
    uint8_t hold;
    float phase, previous;
  };
  // The phase moves by dt / 2: 0.25 + 2/2 = 1.25, and 0.25 - 1/2 = -0.25. The held row expects a
  // previous phase of 0 because the loop writes 0 there and a held update leaves it alone.
  const step_case cases[] = {
      {0.0f, 0, 0.25f, 0.25f},   // re-posed where it stands
      {2.0f, 0, 1.25f, 0.25f},   // one length: exactly one
      {-1.0f, 0, -0.25f, 0.25f}, // backwards, not clamped
      {1.0f, 1, 0.25f, 0.0f},    // held: nothing changes
  };
  for (const step_case& c : cases) {
    // A fresh player per row, so no step builds on the one before.
    scene_anim_player player(mString("steps"));
    ASSERT_TRUE(player.start(1, 0, 0.5f));
    player.playback->previous_time = 0.0f;
    // A copy, because the update writes the light's matrix anew.
    const matrix4x4 before = *player.lights[0].light->local_po;
    // Set after start, whose own update has to bring the phase to 0.25 first.
    player.stopped = c.hold;
    scene_animation_update(player, c.dt);
    EXPECT_FLOAT_EQ(player.playback->time, c.phase) << c.dt;
    EXPECT_FLOAT_EQ(player.playback->previous_time, c.previous) << c.dt;
    if (c.hold != 0) {
      EXPECT_EQ(std::memcmp(&before, player.lights[0].light->local_po, sizeof before), 0);
    }
  }
  // The step is taken in double precision: 0.1 / 3 added to 1/3 rounds once.
  scene_anim_player player(mString("steps"));
  ASSERT_TRUE(player.start(1, 0, 0.0f));
  // A third has no exact float value, so the rounding of the sum matters.
  player.playback->time = 1.0f / 3.0f;
  scene_animation_update(player, 0.1f);
  // The sum is made in double and cut to float once, at the end. The comparison is exact because a
  // tolerance would hide a second rounding.
  const double expected = double(1.0f / 3.0f) + double(0.1f) / 2.0;
  EXPECT_EQ(player.playback->time, static_cast<float>(expected));
}

TEST_F(SceneAnimationUpdate, ASceneOfNoLengthHoldsItsPhaseAndTheWorldFinishesIt) {
  // A duration of 0 and an empty placement list: the phase has nothing to be divided by, and the
  // light takes the identity as its placement.
  load_scene("flash", {channel(desc, "lamp", 2.0f, true, {}, 0.0f)}, {});
  scene_anim_player player(mString("flash"));
  // An offset of a whole second still leaves the phase at exactly 0.
  ASSERT_TRUE(player.start(1, 0, 1.0f));
  EXPECT_EQ(player.playback->time, 0.0f);
  scene_animation_update(player, 0.5f);
  EXPECT_EQ(player.playback->time, 0.0f);
  // Without a placement table the light stands where its root puts it.
  EXPECT_FLOAT_EQ(player.lights[0].light->local_po->m[3][0], 0.0f);

  scene_anim played(mString("flash"));
  ASSERT_TRUE(played.load());
  played.start(1, 0, 0.0f);
  // The phase cannot reach the end by moving, yet a single advance must finish such a scene, or it
  // would play forever.
  played.advance(0.1f);
  EXPECT_EQ(played.finished, 1);
}

TEST_F(SceneAnimationUpdate, TheWorldsSceneAnimationRunsToItsEndAndHandsItsMemberBack) {
  load_scene("walk_on", {channel(desc, "hero", 2.0f, false)}, {placed(0, 0, 5)});
  actor* hero = member("hero");
  hero->add_callback(event_id::SCENE_ANIM_FINISHED, record_event, event_id::SCENE_ANIM_FINISHED, false);
  hero->add_callback(event_id::SCENE_ANIM_ENDING, record_event, event_id::SCENE_ANIM_ENDING, false);
  auto played = std::make_unique<scene_anim>(mString("walk_on"));
  ASSERT_TRUE(played->load());
  // The length is that of the channel at the head of the chain, here the hero's.
  EXPECT_FLOAT_EQ(played->length, 2.0f);
  played->start(4, 0, 0.0f);
  ASSERT_TRUE(played->is_playing());
  played->advance(1.0f);
  EXPECT_FLOAT_EQ(played->play_fraction, 0.5f);
  EXPECT_FLOAT_EQ(played->current_time(), 1.0f);
  EXPECT_EQ(played->finished, 0);
  EXPECT_NEAR(position_of(hero).x, 1.0f, 1e-4f);
  // 1 + 1.5 = 2.5 s of a 2 s scene would be a fraction of 1.25; play_fraction reports 1.
  played->advance(1.5f);  // past the end: the world sees the whole fraction
  EXPECT_FLOAT_EQ(played->play_fraction, 1.0f);
  EXPECT_EQ(played->finished, 1);
  EXPECT_TRUE(g_calls.empty()) << "told only when the world lets it go";
  // The world destroys a finished animation; its end tells the member.
  played.reset();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"resume ai " + std::to_string(hero->id),
                                               "finished " + std::to_string(hero->id),
                                               "ending " + std::to_string(hero->id)}));
  EXPECT_EQ(hero->anim_controller->controller->external_driver, nullptr);
  delete hero;
}

TEST_F(SceneAnimationUpdate, MembersWithoutControllerOrWithTooManyBonesAreSkipped) {
  nal_skeleton_desc big = two_bone_skeleton("big_skel", 0);
  // 513 bones, the smallest count that no longer fits the scratch array of 512 matrices.
  big.bones.resize(scene_animation_max_bones + 1);
  // Bones 0 and 1 come from two_bone_skeleton; the added ones hang directly from the root.
  for (size_t b = 2; b < big.bones.size(); ++b) {
    big.bones[b].name = "b" + std::to_string(b);
    big.bones[b].parent = 0;
    big.bones[b].quaternion = false;
  }
  bound_skeleton big_skeleton = write_skeleton(big);
  // Again by chain index: the walker is placed at x 1, the ghost at 2 and the giant at 3.
  load_scene("crowd", {channel(desc, "giant", 2.0f, false), channel(desc, "ghost", 2.0f, false),
                       channel(desc, "walker", 2.0f, false)},
             {placed(1, 0, 0), placed(2, 0, 0), placed(3, 0, 0)});
  actor* walker = member("walker");  // index 0
  actor* ghost = member("ghost");    // index 1: its controller goes away
  actor* giant = member("giant");    // index 2: its own skeleton is too big
  // The giant's channel is bound to the small skeleton, but the actor's own one is used for
  // posing, so pose_channel refuses it.
  giant->skeleton = big_skeleton.skeleton();
  scene_anim_player player(mString("crowd"));
  ASSERT_TRUE(player.start(1, 0, 0.0f));
  ASSERT_EQ(player.actors.size(), 3u);
  // The controller goes after the scene has bound the ghost. The pointer must be cleared as well,
  // since controller_of tells a missing controller by null.
  actor_anim().destroy_controller(ghost->anim_controller);
  ghost->anim_controller = nullptr;
  const vector3d ghost_before = position_of(ghost), giant_before = position_of(giant);
  scene_animation_update(player, 1.0f);
  // Placement 1 plus half of the root's way of 2. The walker is posed although the other two are
  // passed over.
  EXPECT_NEAR(position_of(walker).x, 1.0f + 1.0f, 1e-4f);
  EXPECT_EQ(position_of(ghost).x, ghost_before.x);
  EXPECT_EQ(position_of(giant).x, giant_before.x);
  delete walker;
  delete ghost;
  delete giant;
}

TEST_F(SceneAnimationUpdate, APlacementTableLeavingItsResourceIsDroppedAtLoad) {
  nal_init();
  nal_memory_image skeleton_image = nal_write_skeleton(desc);
  // Two placements for one channel, so the lookup can be tried at index 1 and just past the table
  // at 2.
  nal_memory_image good = nal_write_scene_anim(desc, "good_cut", {channel(desc, "lamp", 2.0f, true)},
                                               {placed(1, 2, 3), placed(4, 5, 6)});
  // The table is valid until the next line raises its count. With eight floats, 32 bytes, to an
  // entry, that count makes 0x100000020 bytes; a product cut to 32 bits would be 32, the size of
  // the one real entry.
  nal_memory_image bad = nal_write_scene_anim(desc, "bad_cut", {channel(desc, "lamp", 2.0f, true)}, {placed(1, 2, 3)});
  *bad.at<uint32_t>(32) = 0x08000001u;  // the count claims far more than the resource holds
  apk_writer w;
  // The skeleton travels in the same package as the scenes whose channels name it.
  nal_package_add(w, {{"ASKL", "stage_skel", &skeleton_image}, {"SANM", "good_cut", &good}, {"SANM", "bad_cut", &bad}});
  std::vector<uint8_t> built = w.build();
  // aligned_alloc wants a size that is a multiple of the alignment, so the length is rounded up to
  // 16: 100 bytes become 112. Memory from it is released with free, hence the deleter.
  std::unique_ptr<uint8_t, decltype(&std::free)> bytes(
      static_cast<uint8_t*>(std::aligned_alloc(16, (built.size() + 15) & ~size_t{15})), &std::free);
  std::memcpy(bytes.get(), built.data(), built.size());
  // Opened before the package, because the report is made while it loads.
  debug_capture capture;
  apk_directory* dir = apk_open(bytes.get(), static_cast<uint32_t>(built.size()));
  ASSERT_NE(dir, nullptr);
  const nalSceneAnim* kept = nalFindSceneAnim({"good_cut", compute_string_hash("good_cut")});
  const nalSceneAnim* dropped = nalFindSceneAnim({"bad_cut", compute_string_hash("bad_cut")});
  ASSERT_NE(kept, nullptr);
  // The scene itself stays usable; a bad table costs it just the placements.
  ASSERT_NE(dropped, nullptr);
  ASSERT_NE(nal_scene_placement(kept, 1), nullptr);
  EXPECT_FLOAT_EQ(nal_scene_placement(kept, 1)->p[2], 6.0f);
  EXPECT_EQ(nal_scene_placement(kept, 2), nullptr);
  EXPECT_EQ(dropped->placements, nullptr);
  EXPECT_EQ(dropped->placement_count, 0u);
  EXPECT_NE(capture.text().find("NAL: scene animation bad_cut: its placement table leaves the resource; members are "
                                "not placed"),
            std::string::npos);
  apk_release(dir);
}

// Reads the raw bytes beside the struct's fields, so a change of layout that moves either one
// fails here.
TEST_F(SceneAnimationUpdate, TheSceneRecordKeepsItsPlacementsAtBytes32And36) {
  // Pinned by hand: the record's placement count (byte 32) and table (36).
  load_scene("pinned", {channel(desc, "lamp", 2.0f, true)}, {placed(4, 5, 6)});
  const auto* bytes = reinterpret_cast<const uint8_t*>(scene_record);
  uint32_t count;
  std::memcpy(&count, bytes + 32, 4);
  EXPECT_EQ(count, 1u);
  const nalTransform* table;
  // Four bytes are the whole pointer where pointers are 32 bits wide, as this record's layout
  // expects.
  std::memcpy(&table, bytes + 36, 4);
  EXPECT_EQ(table, scene_record->placements);
  EXPECT_FLOAT_EQ(table->p[1], 5.0f);
  // With one placement, index 0 alone is valid; the first index past the end and a negative one
  // both answer null.
  EXPECT_EQ(nal_scene_placement(scene_record, 1), nullptr);
  EXPECT_EQ(nal_scene_placement(scene_record, -1), nullptr);
}

}  // namespace
