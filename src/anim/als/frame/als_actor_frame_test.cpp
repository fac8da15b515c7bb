// Real actors run through the world frame's animation step: the demo walker
// loaded from a pack with its skeleton, animations and ".ALS", its logic
// system made by its own set-up, its frames through the logic systems' pass
// and the animation jobs, inline and with job workers.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "anim/als/frame/als_actor_test_support.h"
#include "anim/mocomp/sync/sync_move_and_face.h"
#include "entity/events/event.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "fixtures/support/debug_capture.h"

namespace als_actor_test {
namespace {

constexpr float frame_time = 1.0f / 30.0f;

// Each test runs inline (0) and with three job workers.
class ActorFrame : public actor_world, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    actor_world::SetUp();
    if (GetParam() > 0) queue_.emplace(GetParam());
  }
  void TearDown() override {
    unload();
    queue_.reset();
    actor_world::TearDown();
  }
  std::optional<animation_job_queue_scope> queue_;
};

INSTANTIATE_TEST_SUITE_P(InlineAndJobs, ActorFrame, testing::Values(0, 3),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("inline") : std::string("jobs");
                         });

// What the state-change callbacks heard (they run on the job workers too).
struct heard_changes {
  std::mutex mutex;
  struct change {
    uint32_t recipient;
    uint32_t event_name;
    uint8_t default_event;
    uint32_t state;  // the base state the owner is in when it hears it
  };
  std::vector<change> changes;

  static void record(event* e, uint32_t recipient, uint32_t data) {
    auto* self = reinterpret_cast<heard_changes*>(static_cast<uintptr_t>(data));
    std::lock_guard<std::mutex> guard(self->mutex);
    self->changes.push_back(
        {recipient, e ? e->name : 0u, e ? e->default_flag : uint8_t{0}, actor_world::state_of(actor_from_handle(recipient))});
  }
};

uint32_t as_data(void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

TEST_P(ActorFrame, EachStateTheBaseMachineEntersRaisesAlsStateChangeOnTheOwner) {
  load({{"walker", 5.0f, 7.0f}});
  actor* w = walker(0);
  ASSERT_NE(w->get_als(), nullptr) << "the set-up made the logic system its key names";
  EXPECT_TRUE(als::als_registry_contains(w->get_als()));
  heard_changes heard;
  w->add_callback(event_id::ALS_STATE_CHANGE, heard_changes::record, as_data(&heard), false);

  // The states each frame, as the machine steps through them: Idle from the
  // start, Walk once Idle has played 0.5 s, Idle again after a second of the
  // walk (played at 1.2: 25 frames).
  std::vector<uint32_t> entered;
  uint32_t last = 0;
  for (int i = 0; i < 50; ++i) {
    frame(frame_time);
    uint32_t now = state_of(w);
    if (now != last) entered.push_back(now);
    last = now;
  }
  ASSERT_EQ(entered, (std::vector<uint32_t>{h("Idle"), h("Walk"), h("Idle")}));
  // One raise for each state entered (the initial state's first update
  // included), on the owner, with the event type's own event (no data).
  ASSERT_EQ(heard.changes.size(), entered.size());
  for (size_t i = 0; i < heard.changes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(heard.changes[i].recipient, w->handle);
    EXPECT_EQ(heard.changes[i].event_name, event_id::ALS_STATE_CHANGE);
    EXPECT_EQ(heard.changes[i].default_event, 1);
    EXPECT_EQ(heard.changes[i].state, entered[i]) << "raised after the machine entered the state";
  }
}

TEST_P(ActorFrame, TheWalkerMovesByItsRootMotionOnceThroughItsMotionCompensator) {
  load({{"walker", 10.0f, 20.0f}});
  actor* w = walker(0);
  ASSERT_NE(w->get_als(), nullptr);
  const float walk_step = demo_actor_walk_speed * demo_actor_walk_playback * frame_time;
  // The walk blends in over 0.13333 s: four frames.
  constexpr int blend_frames = 5;
  int walking = 0;
  int steady = 0;
  float walked = 0.0f;
  vector3d before = position_of(w);
  // Idle, a second of the walk at 1.2 (25 frames), Idle.
  for (int i = 0; i < 50; ++i) {
    frame(frame_time);
    vector3d now = position_of(w);
    const uint32_t state = state_of(w);
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(now.x, 10.0f) << "the walk carries it along its own z only";
    EXPECT_FLOAT_EQ(now.y, 0.0f);
    if (state == h("Walk")) {
      ++walking;
      if (walking > blend_frames) {
        // Once, not twice: the pose hand-over leaves an actor with a logic
        // system to its motion compensator.
        EXPECT_NEAR(now.z - before.z, walk_step, 0.0005f);
        ++steady;
      }
      walked += now.z - before.z;
    } else {
      EXPECT_EQ(now.z, before.z) << "standing in Idle";
    }
    before = now;
  }
  EXPECT_GE(steady, 20);
  // The walk's frames carry it a step each at most (the blend-in may hold
  // some back): about a unit over the walk, never twice that.
  EXPECT_GT(walked, 0.9f);
  EXPECT_LE(walked, walk_step * static_cast<float>(walking) + 0.001f);
}

// The walking state of the walker sits in a car; the AI area is not built,
// so the test stands in for its core and for the place-in-car command.
TEST_P(ActorFrame, SeatedInCarFollowsTheBaseStateIntoTheAiAndAVehicleKeepsTheLevelOfDetail) {
  pack_desc p;
  for (als_state_desc& s : p.logic.base.states)
    if (s.name == "Walk") s.params.values.push_back(als_param_desc::of_int("seated_in_car", 1));
  load({{"driver", 1.0f, 1.0f, demo_actor_logic, true}, {"pedestrian", 3.0f, 3.0f}}, p);
  actor* driver = walker_named("driver");
  actor* pedestrian = walker_named("pedestrian");
  ASSERT_NE(fake_core_of(driver), nullptr);
  ASSERT_NE(driver->get_als(), nullptr);
  als_ai_source_services ai = als_ai_source();
  ai.set_seated_in_car = [](actor* a, bool on) {
    fake_ai_core* core = fake_core_of(a);
    core->flags = on ? (core->flags | 0x10000u) : (core->flags & ~0x10000u);
  };
  ai.in_vehicle = [](actor* a) { return fake_core_of(a) != nullptr && fake_core_of(a)->in_vehicle; };
  scoped_install<als_ai_source_services> seats(als_ai_source, ai);
  als_owner_services owner = als_owner();
  // Both stand for conglomerates nobody saw last frame, so that the pass
  // manages their level of detail.
  owner.is_conglomerate = [](actor*) { return true; };
  owner.not_rendered_last_frame = [](actor*) { return true; };
  scoped_install<als_owner_services> ai_owner(als_owner, owner);
  fake_core_of(driver)->in_vehicle = true;

  uint32_t last = 0;
  int changes = 0;
  for (int i = 0; i < 50; ++i) {
    frame(frame_time);
    const uint32_t state = state_of(driver);
    SCOPED_TRACE(i);
    EXPECT_EQ((fake_core_of(driver)->flags & 0x10000u) != 0, state == h("Walk"));
    if (state != last) ++changes;
    last = state;
  }
  EXPECT_EQ(changes, 3) << "Idle, Walk, Idle";
  // The pedestrian unseen is animated at the reduced rate; the driver,
  // placed in a vehicle, keeps its controller as it was.
  EXPECT_EQ(pedestrian->anim_controller->controller->lod_reduced, 1);
  EXPECT_EQ(driver->anim_controller->controller->lod_reduced, 0);
  EXPECT_EQ(state_of(pedestrian), state_of(driver)) << "the pedestrian's machine runs as the driver's";
}

// A walker's state-change callback destroys another walker, whose logic
// system the pass has not reached yet: its registry entry is dead, it is
// never updated, and the others go on.
TEST_P(ActorFrame, ACallbackDestroyingALaterActorDuringThePassLeavesTheOthersRunning) {
  load({{"leader", 0.0f, 0.0f}, {"victim", 10.0f, 0.0f}, {"follower", 20.0f, 0.0f}});
  actor* leader = walker_named("leader");
  actor* victim = walker_named("victim");
  actor* follower = walker_named("follower");
  als::animation_logic_system* victim_system = victim->get_als();
  // The follower hooks on the leader: the leader has a listener, so the pass
  // updates it (and finishes its animation jobs) before the plain systems.
  follower->get_als()->set_hook(leader->get_als(), 0);
  ASSERT_EQ(als::als_registry_members(als::als_group_dependants),
            (std::vector<als::animation_logic_system*>{leader->get_als()}));
  struct kill {
    actor_world* world;
    uint32_t victim_handle;
    int calls = 0;
  } k{this, victim->handle};
  leader->add_callback(
      event_id::ALS_STATE_CHANGE,
      [](event*, uint32_t, uint32_t data) {
        auto* k = reinterpret_cast<kill*>(static_cast<uintptr_t>(data));
        ++k->calls;
        if (actor* v = actor_from_handle(k->victim_handle)) k->world->destroy(v);
      },
      as_data(&k), false);

  frame(frame_time);
  EXPECT_EQ(k.calls, 1);
  EXPECT_EQ(actor_from_handle(k.victim_handle), nullptr) << "destroyed in the leader's update";
  EXPECT_FALSE(als::als_registry_contains(victim_system)) << "the dead entry is dropped when the pass ends";
  std::vector<als::animation_logic_system*> plain = als::als_registry_members(als::als_group_plain);
  EXPECT_EQ(plain, (std::vector<als::animation_logic_system*>{follower->get_als()}));
  for (int i = 0; i < 30; ++i) frame(frame_time);
  EXPECT_EQ(state_of(leader), h("Walk"));
  EXPECT_EQ(state_of(follower), h("Walk"));
  EXPECT_GT(position_of(leader).z, 0.2f);
  EXPECT_NEAR(position_of(follower).z, position_of(leader).z, 1e-5f) << "both walk alike";
  follower->get_als()->set_hook(nullptr, 0);
}

// An animation event of the walk makes its listener destroy the walker
// itself, after its logic system's update and while the animation jobs that
// it queued (its pose and its motion compensator) are still to run.
TEST_P(ActorFrame, AnAnimationEventDestroyingItsOwnActorDuringTheAnimationJobsIsSafe) {
  pack_desc p;
  for (als_state_desc& s : p.logic.base.states)
    if (s.name == "Walk") s.events.push_back({h("DEMO_VANISH"), 0.5f});
  load({{"vanishing", 0.0f, 0.0f}, {"steady", 10.0f, 0.0f}}, p);
  actor* vanishing = walker_named("vanishing");
  actor* steady = walker_named("steady");
  als::animation_logic_system* gone = vanishing->get_als();
  struct vanish {
    actor_world* world;
    int calls = 0;
  } v{this};
  vanishing->add_callback(
      h("DEMO_VANISH"),
      [](event*, uint32_t recipient, uint32_t data) {
        auto* v = reinterpret_cast<vanish*>(static_cast<uintptr_t>(data));
        ++v->calls;
        if (actor* a = actor_from_handle(recipient)) v->world->destroy(a);
      },
      as_data(&v), false);
  const uint32_t handle = vanishing->handle;
  int frames_run = 0;
  while (actor_from_handle(handle) != nullptr && frames_run < 60) {
    frame(frame_time);
    ++frames_run;
  }
  EXPECT_EQ(v.calls, 1);
  EXPECT_EQ(actor_from_handle(handle), nullptr);
  EXPECT_FALSE(als::als_registry_contains(gone));
  EXPECT_EQ(als::als_registry_members(als::als_group_plain), (std::vector<als::animation_logic_system*>{steady->get_als()}));
  vector3d before = position_of(steady);
  for (int i = 0; i < 5; ++i) frame(frame_time);
  EXPECT_EQ(state_of(steady), h("Walk"));
  EXPECT_GT(position_of(steady).z, before.z) << "the other walker walks on";
}

// A key that names no definition in the pack, and definitions the loader
// refuses: no logic system (nor controller) for the walker, the refusal
// reported by the loader, and frames that run over it.
TEST_P(ActorFrame, AWalkerWhoseLogicIsMissingOrDamagedGetsNone) {
  struct logic_case {
    const char* what;
    const char* key;
    bool layer_out_of_range;
    bool truncated;
    const char* report;  // null: nothing reported
  } cases[] = {
      {"a key the pack lacks", "no_such_logic", false, false, nullptr},
      {"a layer id past the last layer", demo_actor_logic, true, false, "layer 0 has layer id 20"},
      {"a truncated image", demo_actor_logic, false, true, "bad block header"},
  };
  for (const logic_case& c : cases) {
    SCOPED_TRACE(c.what);
    pack_desc p;
    if (c.layer_out_of_range) {
      als_machine_desc layer;
      layer.layer_id = 20;
      als_state_desc wave;
      wave.base_layer = false;
      wave.name = "Wave";
      wave.anim_name = "idle_a";
      layer.states = {wave};
      p.logic.layers = {layer};
    }
    if (c.truncated) {
      p.logic_bytes = als_write_definition(p.logic);
      p.logic_bytes.resize(p.logic_bytes.size() / 2);
    }
    debug_capture capture;
    load({{"walker", 0.0f, 0.0f, c.key}}, p);
    actor* w = walker(0);
    EXPECT_EQ(w->get_als(), nullptr);
    EXPECT_EQ(w->anim_controller, nullptr);
    EXPECT_TRUE(als::als_registry_members(als::als_group_plain).empty());
    for (int i = 0; i < 10; ++i) frame(frame_time);
    EXPECT_FLOAT_EQ(position_of(w).z, 0.0f);
    if (c.report) {
      EXPECT_TRUE(capture.contains("of type 84 (als_file)")) << capture.text();
      EXPECT_TRUE(capture.contains(c.report)) << capture.text();
      EXPECT_TRUE(capture.contains("it is left out")) << capture.text();
    } else {
      EXPECT_EQ(capture.count(), 0u) << capture.text();
    }
    unload();
  }
}

// A synchronised pair: two walkers whose states name als::sync_move_and_face,
// the second following the first's controller.
TEST_P(ActorFrame, APairMeetsInTheMiddleAndWalksOnTogetherWhileAWalkerWithoutAPartnerGoesItsOwnWay) {
  pack_desc p;
  for (als_state_desc& s : p.logic.base.states) s.mocomp_class_hash = als::sync_move_and_face::mash_class_hash;
  load({{"leader", 0.0f, 0.0f}, {"partner", 4.0f, 0.0f}, {"loner", 10.0f, 0.0f}}, p);
  actor* leader = walker_named("leader");
  actor* partner = walker_named("partner");
  actor* loner = walker_named("loner");
  ASSERT_NE(leader->get_als(), nullptr);
  ASSERT_NE(partner->anim_controller, nullptr);
  partner->anim_controller->set_sync_master(leader->anim_controller, 0);
  // The loner runs the class too, without a partner: its root motion alone.
  for (int i = 0; i < 45; ++i) frame(1.0f / 30.0f);
  ASSERT_TRUE(partner->get_als()->get_motion_compensator()->is_synchronised());
  const vector3d a = position_of(leader);
  const vector3d b = position_of(partner);
  EXPECT_NEAR(a.x, 2.0f, 1e-3f);
  EXPECT_NEAR(b.x, 2.0f, 1e-3f);
  EXPECT_NEAR(a.z, b.z, 1e-3f);
  EXPECT_GT(a.z, 0.1f) << "they walked on together";
  EXPECT_FLOAT_EQ(position_of(loner).x, 10.0f);
}

}  // namespace
}  // namespace als_actor_test
