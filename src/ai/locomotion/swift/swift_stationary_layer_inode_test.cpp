#include "ai/locomotion/swift/swift_stationary_layer_inode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/loco_kit_test_support.h"
#include "ai/locomotion/swift/swift_actor_test_support.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/data/state_graph.h"
#include "anim/als/als_variable_names.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }
// The animation state's switch that blends two animations by the target's
// angle.
constexpr uint32_t blends_by_angle = 0x572AB599u;
constexpr int32_t watched_slot = 2;

// A swift actor holding its spot: the stationary layer beside the swift
// test actor's modules, a behaviour module whose slot 2 the actor may
// watch, physics and standing.
class SwiftStationary : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    swift = std::make_unique<swift_test::swift_actor>();
    core = swift->a.core;
    layer = new swift_stationary_layer_inode();
    ASSERT_EQ(core->add_inode(layer), layer);
    layer->set_owner(core);
    layer->post_unmash();
    behaviour = new ai_basic_inode();
    ASSERT_EQ(core->add_inode(behaviour), behaviour);
    physical = create_physical_interface_on_demand(&swift->a);
    standing = create_standing_interface_on_demand(&swift->a);
  }
  void TearDown() override {
    swift.reset();
    world_fixture::TearDown();
  }

  // Tracking on, the target at `at`, the animation state blending by angle
  // between the limits.
  void track(const vector3d& at, float lo, float hi) {
    layer->params().set_int(h("idle_track_target"), 1);
    behaviour->set_target_location(watched_slot, at);
    swift->anim.base.ints[blends_by_angle] = 1;
    swift->anim.base.floats[h("min_meta_blend_angle")] = lo;
    swift->anim.base.floats[h("max_meta_blend_angle")] = hi;
  }
  std::vector<float> floats_written(uint32_t index) const {
    std::vector<float> out;
    for (const auto& [i, v] : swift->anim.base.float_writes)
      if (i == index) out.push_back(v);
    return out;
  }
  vector3d last_vector(uint32_t index) const {
    vector3d v(NAN, NAN, NAN);
    for (const auto& [i, value] : swift->anim.base.vector_writes)
      if (i == index) v = value;
    return v;
  }
  bool gravity_on() const { return (physical->flags & physical_interface::flag_gravity) != 0; }

  std::unique_ptr<swift_test::swift_actor> swift;
  ai_core* core = nullptr;
  swift_stationary_layer_inode* layer = nullptr;
  ai_basic_inode* behaviour = nullptr;
  physical_interface* physical = nullptr;
  standing_interface* standing = nullptr;
};

}  // namespace

// Each frame the animation learns the surface's up and the attach point;
// without tracking it is told nothing of a facing. A wall marks the
// standing wall flag every frame.
TEST_F(SwiftStationary, TellsTheAnimationWhereItHoldsOn) {
  layer->frame_advance(0.1f);
  EXPECT_EQ(last_vector(als_var::DESIRED_UP_VECTOR).y, 1.0f) << "world up without a surface normal";
  EXPECT_EQ(last_vector(als_var::DESIRED_DESTINATION).length(), 0.0f);
  EXPECT_TRUE(std::isnan(last_vector(als_var::DESIRED_FORWARD_VECTOR).x));
  EXPECT_TRUE(floats_written(als_var::DVX_IDLE_TRACK_TARGET).empty());
  EXPECT_EQ(standing->flags & standing_interface::flag_adv_standing, 0u);

  layer->params().set_vector3d(h("surface_normal"), vector3d(0.0f, 0.0f, -1.0f));
  layer->params().set_vector3d(h("attach_location"), vector3d(4.0f, 5.0f, 6.0f));
  layer->params().set_int(h("surface_type"), 1);
  layer->params().set_int(h("idle_track_target"), 1);  // but slot 2 holds no target
  layer->frame_advance(0.1f);
  EXPECT_EQ(last_vector(als_var::DESIRED_UP_VECTOR).z, -1.0f);
  EXPECT_EQ(last_vector(als_var::DESIRED_DESTINATION).y, 5.0f);
  EXPECT_TRUE(std::isnan(last_vector(als_var::DESIRED_FORWARD_VECTOR).x));
  EXPECT_NE(standing->flags & standing_interface::flag_adv_standing, 0u);
  standing->set_bit(standing_interface::flag_adv_standing, false);
  layer->frame_advance(0.1f);
  EXPECT_NE(standing->flags & standing_interface::flag_adv_standing, 0u) << "set again each frame";
}

// The worked example: the blend starts at 0.5 and heads for 1 (the target
// straight behind, limits +-180) at 720 degrees a second over a 360-degree
// range, so a frame of 0.0625 s moves it by 0.125.
TEST_F(SwiftStationary, TheTrackingBlendMovesAtTheTurnRate) {
  track(vector3d(0.0f, 0.0f, -10.0f), -180.0f, 180.0f);
  for (int i = 0; i < 5; ++i) layer->frame_advance(0.0625f);
  const std::vector<float> expected = {0.625f, 0.75f, 0.875f, 1.0f, 1.0f};
  EXPECT_EQ(floats_written(als_var::META_LINEAR_BLEND_AMOUNT), expected);
  EXPECT_EQ(floats_written(als_var::DVX_IDLE_TRACK_TARGET).size(), 5u);
  EXPECT_NEAR(last_vector(als_var::DESIRED_FORWARD_VECTOR).z, -1.0f, 1e-6f);
}

// The goal is where the target's angle (about the surface normal, from the
// forward) lies between the limits, the angle clamped to them. The turn
// rate is high enough here to reach the goal in one frame.
TEST_F(SwiftStationary, TheGoalMapsTheTargetsAngleIntoTheLimits) {
  struct row {
    const char* what;
    vector3d target;
    float lo, hi, goal;
  } rows[] = {
      {"ahead, +-90", {0, 0, 10}, -90.0f, 90.0f, 0.5f},
      {"ahead, +-180", {0, 0, 10}, -180.0f, 180.0f, 0.5f},
      {"along the normal, +-180", {0, 10, 0}, -180.0f, 180.0f, 0.75f},
      {"against the normal, +-180", {0, -10, 0}, -180.0f, 180.0f, 0.25f},
      {"along the normal, +-45: clamped", {0, 10, 0}, -45.0f, 45.0f, 1.0f},
      {"against the normal, +-45: clamped", {0, -10, 0}, -45.0f, 45.0f, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    track(r.target, r.lo, r.hi);
    swift->anim.base.floats[h("turn_rate")] = 100000.0f;
    layer->track_blend = 0.5f;
    layer->frame_advance(0.1f);
    EXPECT_NEAR(layer->track_blend, r.goal, 1e-4f);
  }
}

// "update_meta_blend_value" 0 keeps the blend while the facing still
// follows the target; a state that does not blend by angle centres it and
// writes no blend; an empty angle range leaves it where it is.
TEST_F(SwiftStationary, TheBlendHoldsWhereTheStateAsks) {
  track(vector3d(0.0f, 0.0f, -10.0f), -180.0f, 180.0f);
  layer->track_blend = 0.25f;
  swift->anim.base.ints[h("update_meta_blend_value")] = 0;
  layer->frame_advance(0.0625f);
  EXPECT_EQ(floats_written(als_var::META_LINEAR_BLEND_AMOUNT), std::vector<float>{0.25f});
  EXPECT_NEAR(last_vector(als_var::DESIRED_FORWARD_VECTOR).z, -1.0f, 1e-6f);

  behaviour->set_target_location(watched_slot, vector3d(10.0f, 0.0f, 0.0f));
  swift->anim.base.ints[blends_by_angle] = 0;
  swift->anim.base.float_writes.clear();
  layer->frame_advance(0.0625f);
  EXPECT_EQ(layer->track_blend, 0.5f);
  EXPECT_TRUE(floats_written(als_var::META_LINEAR_BLEND_AMOUNT).empty());
  EXPECT_EQ(floats_written(als_var::DVX_IDLE_TRACK_TARGET), std::vector<float>{1.0f});
  EXPECT_NEAR(last_vector(als_var::DESIRED_FORWARD_VECTOR).x, 1.0f, 1e-6f);

  track(vector3d(0.0f, 0.0f, -10.0f), 30.0f, 30.0f);
  swift->anim.base.ints[h("update_meta_blend_value")] = 1;
  layer->track_blend = 0.25f;
  swift->anim.base.float_writes.clear();
  layer->frame_advance(0.0625f);
  EXPECT_EQ(floats_written(als_var::META_LINEAR_BLEND_AMOUNT), std::vector<float>{0.25f});
}

// Gravity follows "ignore_gravity" only when the parameter changes: other
// code that switches gravity back on in between is not overridden.
TEST_F(SwiftStationary, GravityChangesOnlyWhenIgnoreGravityChanges) {
  physical->set_gravity_enabled(true);
  layer->frame_advance(0.1f);
  EXPECT_TRUE(gravity_on()) << "0 as applied after loading: nothing to change";
  layer->params().set_int(h("ignore_gravity"), 1);
  layer->frame_advance(0.1f);
  EXPECT_FALSE(gravity_on());
  physical->set_gravity_enabled(true);
  layer->frame_advance(0.1f);
  layer->frame_advance(0.1f);
  EXPECT_TRUE(gravity_on()) << "switched on elsewhere and left so";
  layer->params().set_int(h("ignore_gravity"), 0);
  layer->frame_advance(0.1f);
  layer->params().set_int(h("ignore_gravity"), 1);
  layer->frame_advance(0.1f);
  EXPECT_FALSE(gravity_on());
  EXPECT_EQ(layer->applied_ignore_gravity, 1);
}

// Loading centres the blend and forgets the applied gravity setting; the
// layer's activation records layer type 6 and "Idle_Walk_Run".
TEST_F(SwiftStationary, LoadingAndActivationResetTheLayer) {
  layer->track_blend = 0.9f;
  layer->applied_ignore_gravity = 1;
  layer->post_unmash();
  EXPECT_EQ(layer->track_blend, 0.5f);
  EXPECT_EQ(layer->applied_ignore_gravity, 0);
  layer->make_active();
  EXPECT_EQ(layer->params().get_int(h("loco_inode_type"), 0, nullptr), 6);
  EXPECT_EQ(layer->get_locomotion_state_name(), string_hash("Idle_Walk_Run"));
  EXPECT_EQ(layer->get_machine_id().name, h("swift_stationary_layer"));
  EXPECT_TRUE(layer->derives_from(loco_inode::mash_class_hash));
  EXPECT_EQ(find_swift_stationary_layer(core), layer);
}

// The layer's machine ("swift_stationary_layer") builds and runs the
// stationary state, which needs the behaviour module and the swift layer.
TEST_F(SwiftStationary, TheLayerMachineRunsTheStationaryState) {
  loco_world kit;
  state_graph* graph = find_state_graph(layer->get_machine_id(), nullptr);
  ASSERT_NE(graph, nullptr);
  state_machine m(core, graph, layer->get_machine_id());
  m.tick(0.1f);
  enhanced_state* s = m.get_current_state();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->is_a(swift_stationary_state::mash_class_hash));
  std::vector<uint32_t> list;
  s->collect_required_inodes(list);
  EXPECT_EQ(list, (std::vector<uint32_t>{ai_basic_inode::mash_class_hash, swift_surface_layer_inode::mash_class_hash}));
  m.tick(0.1f);
  EXPECT_FALSE(m.is_finished());
}
