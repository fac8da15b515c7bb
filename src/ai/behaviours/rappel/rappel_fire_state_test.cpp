/*
 * Drives the fire state and the rappel module together on a test actor, checking the rope through
 * the module's held and released lists. Most steps activate the state, then advance the state or
 * the module by hand, so the order of those calls decides which phase the rope is in. Service
 * tables are replaced for a single scope to record forced animation updates or to declare the
 * actor dead. The last test leaves the state out and works the module directly.
 */
#include "ai/behaviours/rappel/rappel_fire_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/tentacle/engines/ai_tentacle_engine.h"
#include "ai/tentacle/tentacle_state.h"
#include "ai/states/reactions/reaction_test_support.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_registry.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor_services.h"

namespace {

using namespace reaction_test;

// Facing +z with +y up gives no rotation, so a point in this entity's frame reaches the world by
// adding x, y and z.
void place(entity_base* e, float x, float y, float z) {
  matrix4x4 po;
  po.set_from_facing_up_v4(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector4(x, y, z, 1.0f));
  e->set_abs_po(po);
}

// The recording lambda captures nothing, so its log has to live in static storage. It outlasts a
// test, which is why the user clears it first.
std::vector<float>& forced_updates() {
  static std::vector<float> v;
  return v;
}

class RappelFire : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    // The module drops an attached rope when its actor is not visible, so the tests that hang need
    // this flag.
    body->flags |= entity_base::flag_visible;
    place(body.get(), 0.0f, 0.0f, 0.0f);
    module = static_cast<ai_rappel_inode*>(body->core->add_inode(new ai_rappel_inode()));
    ASSERT_NE(module, nullptr);
  }
  ai_rappel_inode* module = nullptr;
};

}  // namespace

// Mode 1 fires from the desired parameters (the point in the anchor
// entity's frame), prepares the idle with one forced update, and idles
// while the tip flies; once hooked the actor hangs and the state succeeds.
TEST_F(RappelFire, FiresFromTheDesiredParametersAndSucceedsOnceTheTipHooks) {
  forced_updates().clear();
  als_ai_source_services w = als_ai_source();
  // The sign carries the force flag: a forced update of 0.0001 is logged as -0.0001.
  w.force_update_asked = [](als::animation_logic_system*, float dt, bool force) {
    forced_updates().push_back(force ? -dt : dt);
  };
  scoped_install<als_ai_source_services> watch(als_ai_source, w);

  ai_test::ai_actor post("post");
  place(&post, 10.0f, 0.0f, 0.0f);
  param_list& p = module->params();
  p.set_vector3d(h("desired_attach_pos"), vector3d(1.0f, 2.0f, 3.0f));
  p.set_entity(h("desired_attach_entity"), post.handle);
  p.set_float(h("desired_fire_speed"), 30.0f);
  p.set_float(h("desired_fire_accel"), 5.0f);
  p.set_float(h("desired_fire_curve_rad"), 2.0f);
  p.set_float(h("desired_rope_length"), 7.0f);

  rappel_fire_state s;
  bind(s);
  rappel_rope* rope = module->held_rope;
  ASSERT_NE(rope, nullptr);
  ASSERT_TRUE(rope->is_firing());
  const auto* strike = static_cast<ai_tentacle_swirl_strike*>(rope->taut_tentacle->find_engine(rope->fire_engine));
  ASSERT_NE(strike, nullptr);
  // The post stands at x = 10 and the local point is (1, 2, 3), so the world target is (11, 2, 3).
  EXPECT_NEAR(strike->target.x, 11.0f, 1e-5f);
  EXPECT_NEAR(strike->target.y, 2.0f, 1e-5f);
  EXPECT_NEAR(strike->target.z, 3.0f, 1e-5f);
  EXPECT_EQ(strike->values[0], 30.0f);
  EXPECT_EQ(strike->values[1], 5.0f);
  EXPECT_EQ(strike->values[2], 2.0f);
  // The anchor is about 11.6 from the actor, so set_anchor first raises the length to about 12.6.
  // The 7 holds because activate writes the desired length after firing.
  EXPECT_EQ(rope->max_length, 7.0f);
  EXPECT_EQ(forced_updates(), std::vector<float>{-0.0001f}) << "one update at once, forced";
  ASSERT_EQ(als.base.requests.size(), 1u) << "the idle prepared";

  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT) << "idles while the tip flies";
  // Killing the strike stands in for its arrival: the rope's update no longer finds the engine and
  // marks the tip as hooked.
  rope->taut_tentacle->kill_engine(rope->fire_engine);
  module->frame_advance(0.1f);
  EXPECT_TRUE(rope->hooked);
  EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_SUCCESS);
  EXPECT_TRUE(rope->attached);
  s.deactivate(nullptr);
  EXPECT_EQ(module->held_rope, rope) << "an attached rope stays held";
}

// Mode 0 hooks and hangs at once; no module fails.
TEST_F(RappelFire, HookModeHangsAtOnceAndNoModuleFails) {
  module->params().set_int(h("desired_rope_fire_mode"), 0);
  module->params().set_vector3d(h("desired_attach_pos"), vector3d(0.0f, 6.0f, 0.0f));
  rappel_fire_state s;
  bind(s);
  ASSERT_NE(module->held_rope, nullptr);
  EXPECT_FALSE(module->held_rope->is_firing());
  EXPECT_TRUE(module->held_rope->attached);
  // The anchor is 6 away, within the default length of 10, so nothing makes the rope grow.
  EXPECT_EQ(module->held_rope->max_length, 10.0f);
  EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_SUCCESS);
  s.deactivate(nullptr);

  ai_test::ai_actor bare("bare");
  bare.core->owner = &bare;
  state_machine other(bare.core, nullptr, resource_key());
  rappel_fire_state alone;
  // This actor has no rappel module, so activation stops after the idle's part and the next frame
  // reports failure.
  alone.activate(&other, &node, nullptr, 0);
  EXPECT_EQ(alone.frame_advance(0.1f), EXIT_WITH_FAILURE);
  alone.deactivate(nullptr);
}

// Left while the tip still flies (the actor died, a reaction took over):
// the module's death check needs an attached rope, so the state's
// deactivation is what lets the rope go.
TEST_F(RappelFire, LeavingWhileTheTipFliesLetsTheRopeGo) {
  rappel_fire_state s;
  bind(s);
  rappel_rope* rope = module->held_rope;
  ASSERT_NE(rope, nullptr);
  actor_ai_services ai = actor_ai();
  ai.is_alive = [](const ai_core* c) { return c->alive != 0; };
  scoped_install<actor_ai_services> rule(actor_ai, ai);
  body->core->alive = 0;
  ASSERT_FALSE(body->is_alive());
  // The actor is dead, but the rope is not attached, so the module's own check leaves it held.
  module->frame_advance(0.1f);
  EXPECT_EQ(module->held_rope, rope);
  s.deactivate(nullptr);
  EXPECT_EQ(module->held_rope, nullptr);
  ASSERT_EQ(module->released_ropes.size(), 1u);
  EXPECT_EQ(module->released_ropes[0], rope);
  EXPECT_EQ(rope->release_delay, 3.0f);
  EXPECT_EQ(rope->fade_time, 1.0f);
}

// The base layer's state may forbid hanging (the actor lets go) or moving
// along the rope (the climb stops).
TEST_F(RappelFire, TheAnimationStateForbidsHangingOrClimbing) {
  struct row {
    const char* what;
    const char* name;
    bool held;
    // The rope starts 5 long, and speed 1 over 1 second takes 1 off, giving 4 where climbing is
    // allowed. A parameter that is absent counts as allowed, so the unrelated name changes
    // nothing.
    float length;
  } rows[] = {{"allowed", "unrelated", true, 4.0f},
              {"no rappel", "allow_rappel", false, 5.0f},
              {"no movement", "allow_rappel_movement", true, 5.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    als.base.floats.clear();
    put_params(als.base, {als_param_desc::of_float(r.name, 0.0f)});
    rappel_rope* rope = module->hook_rope(vector3d(0.0f, 5.0f, 0.0f), nullptr, 0);
    module->attach_held_rope(0);
    // Set after attaching, because attach_held_rope zeroes the speed.
    module->rappel_speed = 1.0f;
    module->frame_advance(1.0f);
    EXPECT_EQ(module->held_rope == rope, r.held);
    // A rope dropped in this frame joins the released list after that list was updated, so it is
    // still alive to be measured.
    EXPECT_FLOAT_EQ(rope->get_length(), r.length);
  }
}
