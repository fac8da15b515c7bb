#include "ai/puppet/puppet_rappel_states.h"

#include <gtest/gtest.h>

#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/puppet/puppet_states.h"
#include "ai/puppet/std_puppet_inode.h"
#include "ai/states/reactions/reaction_test_support.h"
#include "core/math/matrix4x4.h"

namespace {

using namespace reaction_test;

class PuppetRope : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    body->flags |= entity_base::flag_visible;
    matrix4x4 po;
    po.set_from_facing_up_v4(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector4(0.0f, 0.0f, 0.0f, 1.0f));
    body->set_abs_po(po);
    module = static_cast<ai_rappel_inode*>(body->core->add_inode(new ai_rappel_inode()));
    puppet = static_cast<std_puppet_inode*>(body->core->add_inode(new std_puppet_inode()));
    ASSERT_NE(module, nullptr);
    ASSERT_NE(puppet, nullptr);
    // The rope hooks at once, 6 above the actor.
    module->params().set_int(h("desired_rope_fire_mode"), 0);
    module->params().set_vector3d(h("desired_attach_pos"), vector3d(0.0f, 6.0f, 0.0f));
    rappel_node.class_hash = puppet_rappel_state::mash_class_hash;
    idle_node.class_hash = puppet_idle_state::mash_class_hash;
  }
  float param_float(const char* name) { return puppet->params().get_float(h(name), -99.0f, nullptr); }
  int32_t param_int(const char* name) { return puppet->params().get_int(h(name), -99, nullptr); }

  ai_rappel_inode* module = nullptr;
  std_puppet_inode* puppet = nullptr;
  state_graph_node rappel_node, idle_node;
};

}  // namespace

// Fire, hang and follow the script, then leave for an idle: the rope is
// kept from the fire state to the hanging state, published to the puppet,
// and dropped when the sequence ends.
TEST_F(PuppetRope, FireHangAndLeave) {
  puppet_fire_rappel_state fire;
  bind(fire);
  EXPECT_EQ(param_int("rappel_firing"), 1);
  EXPECT_EQ(param_int("rappel_engaged"), 0);
  EXPECT_EQ(fire.frame_advance(0.1f), EXIT_WITH_SUCCESS);
  rappel_rope* rope = module->held_rope;
  ASSERT_NE(rope, nullptr);
  fire.deactivate(&rappel_node);
  ASSERT_EQ(module->held_rope, rope) << "kept for the hanging state";
  EXPECT_EQ(param_int("rappel_firing"), 0);
  EXPECT_EQ(param_int("rappel_engaged"), 1);
  EXPECT_EQ(param_float("rappel_constraint"), rope->get_length());
  EXPECT_EQ(param_float("rappel_rope_length"), rope->max_length);

  puppet_rappel_state hang;
  bind(hang);
  const float length = rope->max_length;
  puppet->params().set_float(h("rappel_speed"), 1.5f);
  puppet->params().set_float(h("rappel_rope_length"), length + 0.005f);
  EXPECT_EQ(hang.frame_advance(0.1f), NO_EXIT);
  EXPECT_EQ(rope->max_length, length) << "a change below 0.01 leaves the rope";
  EXPECT_EQ(module->rappel_speed, 1.5f);
  puppet->params().set_float(h("rappel_rope_length"), length + 2.0f);
  EXPECT_EQ(hang.frame_advance(0.1f), NO_EXIT);
  EXPECT_EQ(rope->max_length, length + 2.0f);
  // A pivot the actor has no member for holds the rope at the actor.
  puppet->params().set_hash(h("rappel_rope_pivot"), h("no_such_hand"));
  EXPECT_EQ(hang.frame_advance(0.1f), NO_EXIT);
  EXPECT_EQ(rope->pivot, 0u);
  EXPECT_EQ(param_float("rappel_constraint"), rope->get_length());

  hang.deactivate(&idle_node);
  EXPECT_EQ(module->held_rope, nullptr) << "dropped when the rope sequence ends";
  EXPECT_EQ(param_int("rappel_engaged"), 0);
  EXPECT_EQ(param_float("rappel_constraint"), -1.0f);
  EXPECT_EQ(param_float("rappel_rope_length"), 0.0f);
}

// The hanging state fails on its first frame without a held rope; the
// release state drops the rope, clears the rope state and succeeds.
TEST_F(PuppetRope, HangWithoutARopeFailsAndReleaseLetsGo) {
  puppet_rappel_state hang;
  bind(hang);
  EXPECT_EQ(hang.frame_advance(0.1f), EXIT_WITH_FAILURE);
  hang.deactivate(nullptr);

  puppet_fire_rappel_state fire;
  bind(fire);
  ASSERT_EQ(fire.frame_advance(0.1f), EXIT_WITH_SUCCESS);
  state_graph_node release_node;
  release_node.class_hash = puppet_release_rappel_state::mash_class_hash;
  fire.deactivate(&release_node);
  ASSERT_NE(module->held_rope, nullptr);
  puppet->params().set_float(h("rappel_speed"), 3.0f);
  puppet_release_rappel_state release;
  bind(release);
  EXPECT_EQ(module->held_rope, nullptr);
  EXPECT_EQ(param_float("rappel_speed"), 0.0f);
  EXPECT_EQ(param_int("rappel_engaged"), 0);
  EXPECT_EQ(release.frame_advance(0.1f), EXIT_WITH_SUCCESS);
  release.deactivate(nullptr);
}
