#include "ai/locomotion/loco_inode.h"

#include <gtest/gtest.h>

#include <thread>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }

// A walking layer with a machine of its own, bound to a living actor.
class walk_layer : public loco_inode {
 public:
  resource_key get_machine_id() const override { return resource_key(h("biped_layer"), loco_graph_resource_type); }
};

struct LocoLayer : ::testing::Test {
  als_stand_in::scripted_system anim;  // outlives the actor's modules
  ai_test::ai_actor a{"walker"};
  walk_layer* layer = new walk_layer();

  void SetUp() override {
    a.core->owner = &a;
    a.core->add_inode(layer);
    a.core->locomotion_layer = layer;
    a.set_abs_position(vector3d(0, 0, 0));
  }
  void TearDown() override { a.core->locomotion_layer = nullptr; }
};

TEST(LocoInodeKey, PlainLayerHasAnUnnamedStateGraphKey) {
  loco_inode plain;
  EXPECT_EQ(plain.get_machine_id().name, 0u);
  EXPECT_EQ(plain.get_machine_id().type, 85u);
  EXPECT_FALSE(plain.derives_from(loco_inode::mash_class_hash));
}

TEST_F(LocoLayer, SpeedAndRadiusDefaults) {
  struct row {
    float speed, radius;
    bool with_defaults;
    float want_speed, want_radius;
  };
  const row rows[] = {
      {-1.0f, -1.0f, false, 1.0f, 1.5f},   // nothing loaded
      {-1.0f, -1.0f, true, 2.5f, 3.0f},    // the layer's own defaults
      {4.0f, 0.1f, false, 4.0f, 0.25f},    // an explicit radius is raised to 0.25
      {0.0f, 0.0f, true, 0.0f, 0.25f},     // zero is explicit, not a default
  };
  for (const row& r : rows) {
    if (r.with_defaults) {
      layer->params().set_float(h("default_goto_speed"), 2.5f);
      layer->params().set_float(h("default_goto_radius"), 3.0f);
    }
    layer->set_goto_speed(r.speed);
    layer->set_goto_radius(r.radius);
    EXPECT_FLOAT_EQ(layer->get_goto_speed(), r.want_speed) << r.speed;
    EXPECT_FLOAT_EQ(layer->get_goto_radius(), r.want_radius) << r.radius;
  }
}

TEST_F(LocoLayer, DestinationWithinOneUnitKeepsThePlanButReplacesTheRoute) {
  layer->set_destination(vector3d(10, 0, 0));
  EXPECT_TRUE(layer->repath_requested);
  layer->repath_requested = 0;
  layer->set_destination(vector3d(10.9f, 0, 0));
  EXPECT_FALSE(layer->repath_requested);
  EXPECT_FLOAT_EQ(layer->get_final_destination().x, 10.9f);
  // The swift surface type keeps its route for a near point.
  layer->params().set_int(h("loco_inode_type"), 5);
  layer->set_destination(vector3d(11.2f, 0, 0));
  EXPECT_FLOAT_EQ(layer->get_final_destination().x, 10.9f);
  ASSERT_EQ(layer->goal_points.size(), 1u);
}

TEST_F(LocoLayer, RouteOfTwoPointsAlwaysRepaths) {
  const vector3d route[2] = {{5, 0, 0}, {1, 0, 0}};
  layer->set_route(route, 2);
  layer->repath_requested = 0;
  layer->path_points.push_back(vector3d(2, 0, 0));
  EXPECT_FLOAT_EQ(layer->get_final_destination().x, 2.0f);  // a planned path comes first
  layer->set_route(route, 2);
  EXPECT_TRUE(layer->repath_requested);
  EXPECT_TRUE(layer->path_points.empty());
  ASSERT_EQ(layer->goal_points.size(), 2u);
  EXPECT_FLOAT_EQ(layer->get_final_destination().x, 1.0f);  // the last point is the next one
}

TEST_F(LocoLayer, RepathPacingGivesTwoBitsOnSuccessiveFrames) {
  layer->params().set_float(h("current_repath_wait_timer"), 0.05f);
  layer->frame_advance(0.1f);
  EXPECT_EQ(layer->get_flags() & (loco_flags::repath_wait_expired | loco_flags::repath_wait_restarted),
            loco_flags::repath_wait_expired);
  layer->clear_flags(loco_flags::repath_wait_expired);
  layer->frame_advance(0.1f);
  EXPECT_EQ(layer->get_flags() & (loco_flags::repath_wait_expired | loco_flags::repath_wait_restarted),
            loco_flags::repath_wait_restarted);
  const float wait = layer->params().get_float(h("current_repath_wait_timer"), 0.0f, nullptr);
  EXPECT_GE(wait, 0.2f);
  EXPECT_LE(wait, 0.3f);
}

TEST_F(LocoLayer, FacingIsRefusedWhileAGotoSteersANonStrafingActor) {
  a.core->locomotion_result = ai_no_exit_code;
  EXPECT_FALSE(layer->face_direction(vector3d(1, 0, 0), 3.0f));
  EXPECT_FLOAT_EQ(layer->turn_rate, 0.0f);
  layer->set_strafe(true);
  EXPECT_TRUE(layer->face_direction(vector3d(1, 0, 0), 3.0f));
  layer->set_strafe(false);
  a.core->locomotion_result = 1;
  EXPECT_TRUE(a.core->face_point(vector3d(0, 0, 0), 2.0f));  // a zero facing keeps the forward
  EXPECT_FLOAT_EQ(layer->turn_rate, 2.0f);
}

// An actor that asks to move along x and stays put: every closed window is
// stuck; the step advances only when forced and on flat ground.
TEST_F(LocoLayer, StuckProgressionNeedsForceAndFlatGround) {
  auto* als = new als_inode();
  a.core->add_inode(als);
  als->system = &anim.system;
  anim.base.current = string_hash("Idle_Walk_Run").value;
  struct row {
    bool force, off_flat, leaps;
    int steps[6];
  };
  const row rows[] = {
      {false, false, false, {0, 0, 0, 0, 0, 0}},
      {true, false, false, {0, 1, 2, 0, 1, 2}},
      {true, true, false, {0, 0, 0, 0, 0, 0}},
      {true, false, true, {0, 1, 2, 3, 4, 0}},
  };
  for (const row& r : rows) {
    layer->params().set_int(h("force_ground_stuck_progression"), r.force ? 1 : 0);
    layer->params().set_int(h("current_stuck_progression"), -1);
    layer->clear_flags(~0u);
    layer->flags |= (r.off_flat ? loco_flags::off_flat_ground : 0) | (r.leaps ? loco_flags::leaps_allowed : 0);
    layer->desired_direction = vector3d(1, 0, 0);
    auto step = [&](float dt) {
      layer->params().set_float(h("last_desired_goto_speed"), 0.5f);
      layer->update_stuck_check(dt);
    };
    step(0.25f);  // the first snapshot
    for (int w = 0; w < 6; ++w) {
      layer->repath_requested = 0;
      layer->clear_flags(loco_flags::stuck_step);
      step(0.25f);
      step(0.25f);
      EXPECT_EQ(layer->get_stuck_progression(), w == 0 ? -1 : r.steps[w - 1]) << "window still open";
      step(0.25f);  // the window closes
      EXPECT_EQ(layer->get_stuck_progression(), r.steps[w]) << r.force << r.off_flat << w;
      EXPECT_EQ(layer->repath_requested != 0, r.steps[w] == 0) << w;
      EXPECT_EQ((layer->get_flags() & loco_flags::stuck_step) != 0, r.steps[w] != 0) << w;
    }
  }
  // Turning the wish by more than about 66 degrees restarts the window.
  layer->params().set_int(h("current_stuck_progression"), -1);
  layer->repath_requested = 0;
  for (int i = 0; i < 8; ++i) {
    layer->desired_direction = (i % 2) ? vector3d(1, 0, 0) : vector3d(0, 0, 1);
    layer->params().set_float(h("last_desired_goto_speed"), 0.5f);
    layer->update_stuck_check(0.25f);
  }
  EXPECT_EQ(layer->get_stuck_progression(), -1);
  EXPECT_FALSE(layer->repath_requested);
  // No wish to move: the timer is held at the window length.
  for (int i = 0; i < 8; ++i) layer->update_stuck_check(0.25f);
  EXPECT_FLOAT_EQ(layer->get_stuck_timer(), 0.4f);
  EXPECT_EQ(layer->get_stuck_progression(), -1);
}

// The layer's frame reads its tunables and timers as the list's getters
// do, also when a value is held with another kind: a float read of an int
// (or an int read of a float) is 0, never the default, and a timer held as
// an int keeps its value against the float written over it.
TEST_F(LocoLayer, FrameReadsValuesOfAnotherKindAsTheListDoes) {
  auto* als = new als_inode();
  a.core->add_inode(als);
  als->system = &anim.system;
  anim.base.current = string_hash("Idle_Walk_Run").value;
  // A repath timer held as an int (before any frame wrote it) reads as 0
  // and stays the int: the wait is over and restarts every frame.
  layer->params().set_int(h("current_repath_wait_timer"), 5);
  for (int i = 0; i < 2; ++i) {
    layer->clear_flags(~0u);
    layer->frame_advance(0.1f);
    EXPECT_EQ(layer->get_flags() & (loco_flags::repath_wait_expired | loco_flags::repath_wait_restarted),
              loco_flags::repath_wait_restarted)
        << i;
    EXPECT_EQ(layer->params().get_int(h("current_repath_wait_timer"), 0, nullptr), 5);
  }
  // An actor that wants to move: the detector opens a window of the wait.
  {
    layer->params().set_int(h("base_stuck_wait_time"), 1);
    layer->params().set_float(h("last_desired_goto_speed"), 0.5f);
    layer->frame_advance(0.1f);
    bool found = false;
    EXPECT_EQ(layer->params().get_float(h("current_stuck_timer"), -1.0f, &found), 0.0f);
    EXPECT_TRUE(found);
  }
  // A disabling flag held as a float reads as 0: the detector still runs.
  {
    layer->params().set_float(h("disable_stuck_check"), 1.0f);
    layer->params().set_float(h("current_stuck_timer"), 3.0f);
    layer->params().set_float(h("last_desired_goto_speed"), 0.0f);
    layer->frame_advance(0.1f);
    EXPECT_EQ(layer->get_stuck_timer(), 0.0f);  // reset to the wait, itself 0 as above
  }
}

// Another actor's job sends requests while the owner's frame runs: the
// owner's frame holds the core's lock, so a goto never sees its route
// freed under it.
TEST_F(LocoLayer, CrossActorRequestsDoNotRaceTheOwnersFrame) {
  std::thread other([&] {
    for (int i = 0; i < 10000; ++i)
      a.core->navigate_to(vector3d(static_cast<float>(i % 7) * 3.0f, 0, 0), 1.0f, 1.0f, false, false, false, false);
  });
  for (int i = 0; i < 10000; ++i) {
    recursive_lock_guard hold(a.core->machine_lock);
    // What a running goto reads each frame.
    const vector3d goal = layer->get_final_destination();
    EXPECT_GE(goal.x, 0.0f);
  }
  other.join();
  EXPECT_EQ(layer->goal_points.size(), 1u);
}

}  // namespace
