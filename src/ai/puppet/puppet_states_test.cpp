#include "ai/puppet/puppet_states.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/combat/moves/move_camera_test_support.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/puppet/puppet_test_support.h"
#include "ai/puppet/std_puppet_inode.h"
#include "ai/states/reactions/reaction_test_support.h"
#include "anim/controller/animation_controller.h"
#include "core/math/matrix4x4.h"
#include "entity/events/event_registry.h"

namespace {

using namespace reaction_test;

void place(entity_base* e, const vector3d& at) {
  matrix4x4 po;
  po.set_from_facing_up_v4(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector4(at.x, at.y, at.z, 1.0f));
  e->set_abs_po(po);
}

// An actor of the test with an animation controller of its own.
struct animated {
  explicit animated(const char* name) : a(name) {
    a.core->owner = &a;
    controller = std::make_unique<animation_controller>(&a, nullptr, 0);
    handle.controller = controller.get();
    a.anim_controller = &handle;
  }
  ~animated() {
    a.anim_controller = nullptr;
    controller.reset();
  }
  ai_test::ai_actor a;
  std::unique_ptr<animation_controller> controller;
  animation_controller_handle handle{nullptr};
};

class PuppetStates : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    place(body.get(), vector3d(0.0f, 0.0f, 0.0f));
    puppet = static_cast<std_puppet_inode*>(body->core->add_inode(new std_puppet_inode()));
    ASSERT_NE(puppet, nullptr);
    recording = std::make_unique<move_test::recording_camera_services>(camera);
  }
  void TearDown() override {
    recording.reset();
    if (body->anim_controller == &own_handle) body->anim_controller = nullptr;
    own_controller.reset();
    rig::TearDown();
  }
  void give_controller() {
    own_controller = std::make_unique<animation_controller>(body.get(), nullptr, 0);
    own_handle.controller = own_controller.get();
    body->anim_controller = &own_handle;
  }
  void play_wave() {
    puppet->params().set_hash(h("als_category"), h("Wave"));
    als.base.current = h("Wave");
    als.base.current_category = h("Wave");
    als.base.time_left = 0.5f;
  }

  std_puppet_inode* puppet = nullptr;
  move_test::game_record camera;
  std::unique_ptr<move_test::recording_camera_services> recording;
  std::unique_ptr<animation_controller> own_controller;
  animation_controller_handle own_handle{nullptr};
};

}  // namespace

// The idle pins the pose where the actor stands. A frozen puppet (either
// in-service parameter at -2) and a puppet whose lock another thread holds
// skip the frame: 106 and nothing written.
TEST_F(PuppetStates, IdlePinsThePoseUnlessFrozenOrLocked) {
  puppet->params().set_float(h("turn_speed_deg"), 90.0f);
  puppet_idle_state s;
  bind(s);
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  ASSERT_EQ(als.base.vector_writes.size(), 3u);
  EXPECT_EQ(als.base.vector_writes[0].first, 143u);
  EXPECT_EQ(als.base.vector_writes[0].second.z, 1.0f);
  EXPECT_EQ(als.base.vector_writes[1].first, 142u);
  EXPECT_EQ(als.base.vector_writes[2].first, 145u);
  ASSERT_FALSE(als.base.float_writes.empty());
  EXPECT_EQ(als.base.float_writes.back(), (std::pair<uint32_t, float>{2u, 90.0f}));

  for (const char* frozen : {"puppet_generic_in_service", "combat_react_in_service"}) {
    SCOPED_TRACE(frozen);
    puppet->params().set_int(h(frozen), -2);
    als.base.vector_writes.clear();
    EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
    EXPECT_TRUE(als.base.vector_writes.empty());
    puppet->params().set_int(h(frozen), 0);
  }

  {
    puppet_test::lock_on_other_thread script(puppet);
    als.base.vector_writes.clear();
    EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
    EXPECT_TRUE(als.base.vector_writes.empty()) << "the frame is skipped, not waited for";
  }
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  EXPECT_EQ(als.base.vector_writes.size(), 3u);
  s.deactivate(nullptr);
}

// "als_category" is one-shot: the first state that asks plays it, the next
// one plays its own.
TEST_F(PuppetStates, AnimationCategoryIsConsumedByTheFirstState) {
  puppet->params().set_hash(h("als_category"), h("Shrug"));
  puppet_idle_state first;
  bind(first);
  first.frame_advance(0.1f);
  ASSERT_FALSE(als.base.requests.empty());
  EXPECT_EQ(als.base.requests.back().name, h("Shrug"));
  first.deactivate(nullptr);
  puppet_idle_state second;
  bind(second);
  second.frame_advance(0.1f);
  EXPECT_EQ(als.base.requests.back().name, h("Idle_Walk_Run"));
  second.deactivate(nullptr);
}

// Facing: within max_delta_angle succeeds; behind waits until the timeout
// and fails; a point straight above gives no direction and fails at once.
TEST_F(PuppetStates, FacingSucceedsWaitsOrFails) {
  struct row {
    vector3d point;
    float time;
    uint32_t code;
  };
  const row rows[] = {
      {{0.1f, 0.0f, 5.0f}, 0.1f, EXIT_WITH_SUCCESS},   // about 1 degree off
      {{0.0f, 0.0f, -5.0f}, 0.1f, NO_EXIT},            // behind
      {{0.0f, 0.0f, -5.0f}, 5.5f, EXIT_WITH_FAILURE},  // behind, after the timeout
      {{0.0f, 9.0f, 0.0f}, 0.1f, EXIT_WITH_FAILURE},   // straight above
  };
  for (const row& r : rows) {
    puppet->params().set_vector3d(h("facing_point"), r.point);
    puppet_facing_state s;
    bind(s);
    EXPECT_EQ(s.frame_advance(r.time), r.code) << r.point.x << " " << r.point.y << " " << r.point.z << " " << r.time;
    s.deactivate(nullptr);
  }
}

// A failing goto with two retries and no new goto parameters fails two
// frames after the first failure.
TEST_F(PuppetStates, MovementRetriesTwiceThenFails) {
  puppet_movement_state s;
  bind(s);
  body->core->locomotion_result = EXIT_WITH_FAILURE;
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_FAILURE);
  s.deactivate(nullptr);
}

// The end of the animation raises "AI_PUPPET_SUCCESS" once, and the state
// answers two frames later.
TEST_F(PuppetStates, PlayWaitsTwoFramesAfterItsAnimation) {
  event_count done(body->handle, h("AI_PUPPET_SUCCESS"));
  play_wave();
  puppet_play_anim_state s;
  bind(s);
  ASSERT_EQ(als.base.requests.size(), 1u) << "started at activation";
  EXPECT_EQ(als.base.requests[0].name, h("Wave"));
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  als.base.time_left = 0.0f;
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  EXPECT_EQ(done.n(), 1u);
  EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_SUCCESS);
  EXPECT_EQ(done.n(), 1u) << "raised once";
  s.deactivate(nullptr);
}

// A slave keeps waiting while its master still leads its animation.
TEST_F(PuppetStates, SlaveWaitsForItsMaster) {
  give_controller();
  animated leader("leader");
  own_handle.set_sync_master(&leader.handle, 0);
  puppet->params().set_entity(h("interact_master"), leader.a.handle);
  play_wave();
  als.base.time_left = 0.0f;
  puppet_play_anim_state s;
  bind(s);
  for (int frame = 0; frame < 4; ++frame) EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT) << frame;
  own_handle.set_sync_master(nullptr, 0);
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_SUCCESS);
  s.deactivate(nullptr);
}

// As its own master, the actor leads the slaves of the list that resolve
// and follow no one: of three handles, one is gone and one follows another
// master, so one is linked. The set is consumed: the next activation links
// nothing.
TEST_F(PuppetStates, OwnMasterLeadsTheFreeSlavesOnce) {
  give_controller();
  animated free_slave("free"), taken_slave("taken"), other("other");
  taken_slave.handle.set_sync_master(&other.handle, 0);
  const uint32_t list[3] = {free_slave.a.handle, 0x7FFF1234u, taken_slave.a.handle};
  puppet->set_slaves(list, 3);
  puppet->params().set_entity(h("interact_master"), body->handle);
  play_wave();
  puppet_play_anim_state s;
  bind(s);
  EXPECT_EQ(free_slave.handle.get_sync_master(), &own_handle);
  EXPECT_EQ(taken_slave.handle.get_sync_master(), &other.handle);
  EXPECT_TRUE(puppet->slaves.empty());
  uint32_t master = 1;
  puppet->params().get_entity(&master, h("interact_master"), 9, nullptr);
  EXPECT_EQ(master, 0u);
  s.deactivate(nullptr);
  EXPECT_EQ(free_slave.handle.get_sync_master(), nullptr) << "let go at the end";

  // The single slave, given alone, is led the same way, once.
  puppet->params().set_entity(h("interact_master"), body->handle);
  puppet->params().set_entity(h("interact_slave"), free_slave.a.handle);
  puppet_play_anim_state single;
  bind(single);
  EXPECT_EQ(free_slave.handle.get_sync_master(), &own_handle);
  single.deactivate(nullptr);
  puppet_play_anim_state again;
  bind(again);
  EXPECT_EQ(free_slave.handle.get_sync_master(), nullptr);
  again.deactivate(nullptr);
}

// The actor's walk is stopped on activation unless it comes from another
// puppet animation.
TEST_F(PuppetStates, PlayStopsLocomotionUnlessChained) {
  auto* layer = static_cast<loco_inode*>(body->core->add_inode(new loco_inode()));
  body->core->locomotion_layer = layer;
  state_graph_node from_play, from_idle;
  from_play.class_hash = puppet_play_anim_state::mash_class_hash;
  from_idle.class_hash = puppet_idle_state::mash_class_hash;
  for (const state_graph_node* previous : {&from_play, &from_idle}) {
    body->core->locomotion_request = 2;
    body->core->locomotion_result = NO_EXIT;
    puppet_play_anim_state s;
    s.activate(machine.get(), &node, previous, 0);
    const bool stopped = body->core->locomotion_result == EXIT_WITH_FAILURE;
    EXPECT_EQ(stopped, previous == &from_idle);
    EXPECT_EQ(layer->params().get_int(h("allow_als_category_request"), 9, nullptr), 0);
    s.deactivate(nullptr);
    EXPECT_EQ(layer->params().get_int(h("allow_als_category_request"), 9, nullptr), 1);
  }
}

// "GAME_CAMERA_ON" marks the animated camera on; a chain of puppet
// animations keeps it, leaving for any other state switches it off with
// the blend-out time.
TEST_F(PuppetStates, ChainedAnimationsKeepTheCamera) {
  play_wave();
  state_graph_node next_play, next_idle;
  next_play.class_hash = puppet_loop_anim_state::mash_class_hash;
  next_idle.class_hash = puppet_idle_state::mash_class_hash;
  puppet_play_anim_state s;
  bind(s);
  body->raise_event(h("GAME_CAMERA_ON"));
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  EXPECT_TRUE(puppet->get_animated_camera_enabled());
  camera.animated_on = true;  // as though the camera came on
  s.deactivate(&next_play);
  EXPECT_TRUE(camera.animated.empty()) << "the chain keeps the camera";

  puppet_loop_anim_state loop;
  loop.activate(machine.get(), &node, &next_play, 0);
  EXPECT_EQ(loop.frame_advance(0.1f), NO_EXIT);
  EXPECT_TRUE(puppet->get_animated_camera_enabled());
  loop.deactivate(&next_idle);
  ASSERT_EQ(camera.animated.size(), 1u);
  EXPECT_FALSE(camera.animated[0].on);
  EXPECT_EQ(camera.animated[0].blend, 0.25f);
  EXPECT_FALSE(puppet->get_animated_camera_enabled());
}

// "GAME_CAMERA_OFF" switches the camera off while the state runs; frozen,
// the state serves no camera request.
TEST_F(PuppetStates, CameraOffEventAndFreeze) {
  play_wave();
  puppet_play_anim_state s;
  bind(s);
  puppet->set_animated_camera_enabled(true);
  camera.animated_on = true;
  puppet->params().set_int(h("puppet_generic_in_service"), -2);
  body->raise_event(h("GAME_CAMERA_OFF"));
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  EXPECT_TRUE(camera.animated.empty());
  puppet->params().set_int(h("puppet_generic_in_service"), 0);
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  ASSERT_EQ(camera.animated.size(), 1u);
  EXPECT_FALSE(camera.animated[0].on);
  EXPECT_FALSE(puppet->get_animated_camera_enabled());
  s.deactivate(nullptr);
}
