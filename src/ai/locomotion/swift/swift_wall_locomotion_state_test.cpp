#include "ai/locomotion/swift/swift_wall_locomotion_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/swift/swift_actor_test_support.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "anim/als/als_variable_names.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }
const vector3d world_up(0, 1, 0);

TEST(SwiftWallBlend, MapsTheHeadingOntoTheAnimationRange) {
  struct row {
    const char* what;
    float angle, lo, hi, previous;
    bool follows;
    float dt;
    bool immediate;
    float blend;
  } rows[] = {
      {"ahead", 0, -180, 180, 0, false, 0, true, 0.5f},
      {"90 to the right", 90, -180, 180, 0, false, 0, true, 0.75f},
      {"behind", 180, -180, 180, 0, false, 0, true, 1.0f},
      {"beyond the top of a narrow range", 120, -90, 90, 0, false, 0, true, 1.0f},
      {"beyond its bottom", -120, -90, 90, 0, false, 0, true, 0.0f},
      {"not following: kept", 90, -180, 180, 0.2f, false, 0.1f, false, 0.2f},
      {"following: at most 2 a second", 180, -180, 180, 0.5f, true, 1.0f / 60, false, 0.5f + 1.0f / 30},
      {"following downward", -180, -180, 180, 0.5f, true, 0.1f, false, 0.3f},
      {"following within reach", 10, -180, 180, 0.5f, true, 0.1f, false, 0.5f + 10.0f / 360},
      {"kept within 0 to 1", 180, -180, 180, 1.5f, true, 0.1f, false, 1.0f},
      // Equal limits: the middle, and a following blend does not move.
      {"empty range, immediate", 45, 30, 30, 0.9f, true, 0.1f, true, 0.5f},
      {"empty range, following", 45, 30, 30.00005f, 0.9f, true, 0.1f, false, 0.9f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const float b = swift_wall_blend_value(r.angle, r.lo, r.hi, r.previous, r.follows, 720.0f, r.dt, r.immediate);
    EXPECT_FALSE(std::isnan(b));
    EXPECT_NEAR(b, r.blend, 1e-5f);
  }
}

// A state that runs the heading blend as the wall state does around its
// base: begun on activation, followed on each move, ended on deactivation
// and on destruction.
class wall_runner : public enhanced_state {
 public:
  wall_runner() { heading = swift_wall_heading_blend{0.0f, 0}; }
  ~wall_runner() override { heading.end(*this); }
  void activate(state_machine* m, const state_graph_node* n, const state_graph_node* p, uint32_t arg) override {
    enhanced_state::activate(m, n, p, arg);
    heading.begin(*this);
  }
  void deactivate(const state_graph_node* next) override {
    enhanced_state::deactivate(next);
    heading.end(*this);
  }
  void move(float dt) { heading.follow(*this, dt); }

  swift_wall_heading_blend heading;
};

// A swift actor facing along +z, its layer wanting to go `wanted`.
class SwiftWallHeading : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    swift = std::make_unique<swift_test::swift_actor>("wall_runner");
    wanted(vector3d(0, 0, 1));
  }
  void TearDown() override {
    swift.reset();
    world_fixture::TearDown();
  }
  void wanted(const vector3d& v) { swift->layer->desired_direction = v; }
  void follows(bool on) { swift->anim.base.ints[h("update_meta_blend_value")] = on ? 1 : 0; }
  void state_float(const char* name, float v) { swift->anim.base.floats[h(name)] = v; }
  float written() const {
    float v = std::nanf("");
    for (const auto& w : swift->anim.base.float_writes)
      if (w.first == als_var::META_LINEAR_BLEND_AMOUNT) v = w.second;
    return v;
  }
  std::unique_ptr<wall_runner> run() {
    auto s = std::make_unique<wall_runner>();
    s->activate(swift->machine.get(), nullptr, nullptr, 0);
    return s;
  }
  actor& a() { return swift->a; }

  std::unique_ptr<swift_test::swift_actor> swift;
};

}  // namespace

// The angle runs from the actor's forward toward its right (+x here);
// straight behind is +180, the top of the range.
TEST_F(SwiftWallHeading, TheLayersDirectionGivesTheBlendAtOnce) {
  struct row {
    const char* what;
    vector3d direction;
    float blend;
  } rows[] = {{"ahead", vector3d(0, 0, 1), 0.5f},
              {"right", vector3d(1, 0, 0), 0.75f},
              {"left", vector3d(-1, 0, 0), 0.25f},
              {"behind", vector3d(0, 0, -1), 1.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    wanted(r.direction);
    auto s = run();
    EXPECT_NEAR(s->heading.blend, r.blend, 1e-4f);
    EXPECT_NEAR(written(), r.blend, 1e-4f);
    s->deactivate(nullptr);
  }
  // The animation state's own range: 90 degrees to the right is its top.
  state_float("min_meta_blend_angle", -90.0f);
  state_float("max_meta_blend_angle", 90.0f);
  wanted(vector3d(1, 0, 1));
  auto s = run();
  EXPECT_NEAR(s->heading.blend, 0.75f, 1e-4f);
  s->deactivate(nullptr);
}

// Between animation state changes a blend that does not follow stays put;
// one that follows moves at the state's turn rate; each state change makes
// it jump to the current heading.
TEST_F(SwiftWallHeading, BlendFollowsAtTheTurnRateOrWaitsForAStateChange) {
  follows(false);
  auto s = run();
  ASSERT_NE(s->heading.callback_id, 0u);
  wanted(vector3d(0, 0, -1));
  s->move(0.5f);
  EXPECT_FLOAT_EQ(s->heading.blend, 0.5f) << "frozen";
  a().raise_event(event_id::ALS_STATE_CHANGE);
  EXPECT_NEAR(s->heading.blend, 1.0f, 1e-4f) << "jumped";
  EXPECT_NEAR(written(), 1.0f, 1e-4f);

  follows(true);
  state_float("turn_rate", 36.0f);  // 0.1 of the range a second
  wanted(vector3d(0, 0, 1));
  s->move(1.0f);
  EXPECT_NEAR(s->heading.blend, 0.9f, 1e-4f);
  s->deactivate(nullptr);
}

// Deactivation takes the callback off the actor; so does destroying a state
// that is still active, so no later state change reaches a freed state.
TEST_F(SwiftWallHeading, CallbackGoesWithDeactivationAndWithDestruction) {
  auto s = run();
  EXPECT_TRUE(a().has_callbacks(event_id::ALS_STATE_CHANGE));
  s->deactivate(nullptr);
  EXPECT_EQ(s->heading.callback_id, 0u);
  EXPECT_FALSE(a().has_callbacks(event_id::ALS_STATE_CHANGE));
  wanted(vector3d(1, 0, 0));
  a().raise_event(event_id::ALS_STATE_CHANGE);
  EXPECT_FLOAT_EQ(s->heading.blend, 0.5f) << "no longer listening";
  s->deactivate(nullptr);  // a second end does nothing

  auto still_active = run();
  EXPECT_TRUE(a().has_callbacks(event_id::ALS_STATE_CHANGE));
  still_active.reset();
  EXPECT_FALSE(a().has_callbacks(event_id::ALS_STATE_CHANGE));
  a().raise_event(event_id::ALS_STATE_CHANGE);
}

// The wall state itself: it activates as the locomotion state does (which
// faces the layer's direction along the actor) and starts its blend there,
// moves the blend with each move toward where the move goes, and takes its
// callback off the actor when it ends or goes.
TEST_F(SwiftWallHeading, TheWallStateBlendsAroundItsBasesMoves) {
  follows(true);
  auto s = std::make_unique<swift_wall_locomotion_state>();
  EXPECT_EQ(s->get_class_hash(), string_hash("swift_wall_locomotion_state").value);
  EXPECT_TRUE(s->derives_from(swift_locomotion_state::mash_class_hash));
  s->activate(swift->machine.get(), nullptr, nullptr, 1);
  EXPECT_NEAR(s->heading.blend, 0.5f, 1e-4f) << "the activation faces ahead";
  EXPECT_TRUE(a().has_callbacks(event_id::ALS_STATE_CHANGE));
  s->move(vector3d(1, 0, 0), 1.0f, vector3d(), vector3d(), 5.0f, 5.0f, 0.0f, 0.05f);
  EXPECT_NEAR(s->heading.blend, 0.6f, 1e-4f) << "toward the right at 2 a second";
  EXPECT_NEAR(written(), 0.6f, 1e-4f);
  s->deactivate(nullptr);
  EXPECT_FALSE(a().has_callbacks(event_id::ALS_STATE_CHANGE));
  s->activate(swift->machine.get(), nullptr, nullptr, 1);
  s.reset();
  EXPECT_FALSE(a().has_callbacks(event_id::ALS_STATE_CHANGE));
}
