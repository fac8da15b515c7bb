/*
 * Exercises the rope through a module added to a test actor's AI core: slack length, pivot, anchor
 * and letting go, then how the combat and reaction code see the rope through that core. Each
 * fixture test starts with one held rope already set up. Ropes belong to the module, so the tests
 * keep plain pointers and can still read a rope after it is dropped, because it then sits in the
 * released list. Several tests write rope fields directly to reach states that the methods would
 * refuse or overwrite.
 */
#include "ai/behaviours/rappel_rope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/tentacle/engines/ai_tentacle_engine.h"
#include "ai/tentacle/state/tentacle_state.h"
#include "ai/combat/cpu_combat_script.h"
#include "ai/core/ai_actor_test_support.h"
#include "ai/core/module_kinds.h"
#include "ai/states/reactions/stun_state.h"
#include "anim/mocomp/biped_rig_test_support.h"
#include "core/math/matrix4x4.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/biped_rig.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

// Facing +z with +y up, so a placed entity is shifted but not turned away from that pose.
void place(entity_base* e, float x, float y, float z) {
  matrix4x4 po;
  po.set_from_facing_up_v4(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector4(x, y, z, 1.0f));
  e->set_abs_po(po);
}

class RappelRope : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    body = std::make_unique<ai_test::ai_actor>("roper");
    // The rope finds its actor through the module and this core, so the core has to name the body
    // before a test asks for the owner.
    body->core->owner = body.get();
    module = static_cast<ai_rappel_inode*>(body->core->add_inode(new ai_rappel_inode()));
    ASSERT_NE(module, nullptr);
    rope = module->make_held_rope();
  }
  void TearDown() override {
    // The actor and the rig go before the world fixture they were created in, the reverse of the
    // set-up order.
    body.reset();
    rig.release();
    world_fixture::TearDown();
  }

  std::unique_ptr<ai_test::ai_actor> body;
  ai_rappel_inode* module = nullptr;
  rappel_rope* rope = nullptr;
  biped_rig_test::biped rig;
};

}  // namespace

// Ties the class name to its hash and the hash to the kind number, so a change to either one alone
// fails here.
TEST(RappelModule, IsTheRopeModuleKind) {
  EXPECT_EQ(ai_rappel_inode::mash_class_hash, mash_name_hash("ai_rappel_inode"));
  EXPECT_EQ(kind_from_class_hash(ai_rappel_inode::mash_class_hash), 25u);
}

// The slack side: bounded unless forced, taken away at 0.01 or less (after
// the bound is applied), else hung on a dangle of the length used.
TEST_F(RappelRope, TheSlackLengthIsBoundedAndDetachesAtOneHundredthOrLess) {
  // `used` is the expected return value and `hangs` tells which branch was taken. In the last row
  // 0.02 would hang by itself, but the bound of 0.005 cuts it to 0.005, which detaches.
  struct row {
    const char* what;
    float max_slack;
    float asked;
    bool forced;
    float used;
    bool hangs;
  } rows[] = {
      {"0.005 detaches", -1.0f, 0.005f, false, 0.005f, false},
      {"exactly 0.01 detaches", -1.0f, 0.01f, false, 0.01f, false},
      {"0.02 hangs", -1.0f, 0.02f, false, 0.02f, true},
      {"no bound", -1.0f, 150.0f, false, 150.0f, true},
      {"cut to the bound", 10.0f, 15.0f, false, 10.0f, true},
      {"forced past the bound", 10.0f, 15.0f, true, 15.0f, true},
      {"a bound of 0 is a bound", 0.0f, 3.0f, false, 0.0f, false},
      {"cut below the detach length", 0.005f, 0.02f, false, 0.005f, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // A fresh rope for each row keeps the engine and bound of the row before out of this one; the
    // old rope moves to the released list.
    rope = module->make_held_rope();
    tentacle_state& slack = *rope->slack_tentacle;
    // Attached beforehand so that both outcomes show: a detach has an owner to clear, and a
    // hanging slack has one to keep.
    slack.attach_to_entity(body.get());
    rope->max_slack = r.max_slack;
    EXPECT_FLOAT_EQ(rope->set_length(r.asked, r.forced), r.used);
    EXPECT_EQ(slack.is_visible(), r.hangs);
    if (!r.hangs) {
      EXPECT_EQ(slack.owner, 0u) << "anchor entity cleared";
      EXPECT_EQ(slack.engine_count(), 0u);
      EXPECT_EQ(slack.code_blend, 0.0f) << "stopped at once";
      continue;
    }
    // Has to stop the test on failure, since the next line takes the last element of the engine
    // list.
    ASSERT_EQ(slack.engine_count(), 1u);
    ai_tentacle_engine* e = slack.engines.back().engine;
    // The cast below is valid only for a dangle, so the kind is asserted first.
    ASSERT_EQ(e->get_kind(), ai_tentacle_dangle::kind);
    auto* d = static_cast<ai_tentacle_dangle*>(e);
    EXPECT_FLOAT_EQ(d->length_setting, r.used);
    EXPECT_EQ(d->gravity.y, -25.0f);
    EXPECT_EQ(d->point_gravity.y, -120.0f);
    EXPECT_EQ(d->flag_byte, 0);
    EXPECT_EQ(d->first_point_pinned, 1);
    EXPECT_EQ(slack.code_blend, 1.0f);
    EXPECT_EQ(slack.owner, body->handle) << "a hanging slack keeps its anchor entity";
  }
}

// A dangle already running takes the new length; anything else gets a
// dangle over it; a detach stops whatever runs.
TEST_F(RappelRope, ARunningDangleIsReusedAndOtherEnginesAreCovered) {
  tentacle_state& slack = *rope->slack_tentacle;
  rope->set_length(4.0f, false);
  auto* first = static_cast<ai_tentacle_dangle*>(slack.engines.back().engine);
  // Both fields are set to the opposite of what set_length should leave, so the checks after the
  // second call show that it restores them on a reused engine too.
  first->flag_byte = 1;
  first->first_point_pinned = 0;
  rope->set_length(6.0f, false);
  ASSERT_EQ(slack.engine_count(), 1u);
  // Comparing the pointer proves reuse; the count alone would also be 1 if the engine had been
  // replaced.
  EXPECT_EQ(slack.engines.back().engine, first);
  EXPECT_EQ(first->length_setting, 6.0f);
  EXPECT_EQ(first->flag_byte, 0) << "cleared again on each length";
  EXPECT_EQ(first->first_point_pinned, 1);
  EXPECT_EQ(first->gravity.y, -25.0f) << "the engine's own pull kept";

  rope->set_length(0.0f, false);
  EXPECT_EQ(slack.engine_count(), 0u);

  // The detach has just emptied the list, so the later count of 2 is this engine plus the dangle
  // laid over it. The blend of 0.3 shows that adding a dangle brings it back to 1.
  slack.add_engine(new ai_tentacle_swirl_strike());
  slack.set_code_blend(0.3f, 0.0f);
  rope->set_length(2.0f, false);
  ASSERT_EQ(slack.engine_count(), 2u);
  EXPECT_EQ(slack.engines.back().engine->get_kind(), ai_tentacle_dangle::kind);
  EXPECT_EQ(slack.code_blend, 1.0f);
}

TEST_F(RappelRope, APlainActorTakesNoPivotAndAnEmptyNameKeepsOne) {
  rope->set_pivot(h("ROOT"));
  EXPECT_EQ(rope->pivot, 0u) << "not a conglomerate";
  EXPECT_EQ(rope->get_attach_entity(), body.get());

  // Written straight to the field, because set_pivot would turn any name into 0 on a plain actor
  // and leave nothing for the empty name to keep.
  rope->pivot = h("somewhere");
  rope->set_pivot(0);
  EXPECT_EQ(rope->pivot, h("somewhere"));
  EXPECT_EQ(rope->get_attach_entity(), body.get()) << "a plain actor is its own attach entity";
  rope->set_pivot(h("other"));
  EXPECT_EQ(rope->pivot, 0u) << "a non-empty name is checked again";
}

TEST_F(RappelRope, AConglomeratePivotIsAMemberItHasAndTheRopeLeavesFromIt) {
  // The parent indices -1 and 0 make ROOT the top and HAND its child, which gives the pivot one
  // real member other than the root.
  conglomerate* g = rig.load_image(skeleton_conglomerate({"ROOT", "HAND"}, {-1, 0},
                                                         {image_matrix_at(0, 0, 0), image_matrix_at(0.3f, 1.4f, 0)},
                                                         0xA1A1, {0, 0, 0}));
  ASSERT_NE(g, nullptr);
  ai_core core;
  core.owner = g;
  // Moves the module to a core owned by the conglomerate, so the rope's owner actor changes
  // without a new rope being made.
  module->set_owner(&core);

  rope->set_pivot(h("HAND"));
  EXPECT_EQ(rope->pivot, h("HAND"));
  entity_base* hand = g->get_member_entity_by_name(h("HAND"));
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(rope->get_attach_entity(), hand);
  rope->set_pivot(0);
  EXPECT_EQ(rope->pivot, h("HAND"));
  // The refused name does not bring HAND back: the pivot drops to 0 and the rope leaves from the
  // conglomerate itself.
  rope->set_pivot(h("TAIL"));
  EXPECT_EQ(rope->pivot, 0u);
  EXPECT_EQ(rope->get_attach_entity(), g);

  rope->pivot = h("TAIL");  // a pivot whose member went
  EXPECT_EQ(rope->get_attach_entity(), g);
  // The local core ends with this test while the module lives on until TearDown, so the module
  // must be handed back to the body's core first.
  module->set_owner(body->core);
}

// The anchor is held in the anchor entity's frame and measured to the
// actor; only a rope longer than ever grows the longest length.
TEST_F(RappelRope, TheAnchorMeasuresTheRopeAndFollowsItsEntity) {
  // With the actor at (1, 0, 0) and the anchor at (1, 12, 0) the length is 12. That exceeds the
  // starting longest length of 10, which therefore becomes 13.
  place(body.get(), 1.0f, 0.0f, 0.0f);
  const vector3d at = rope->set_anchor(vector3d(1.0f, 12.0f, 0.0f), nullptr);
  EXPECT_EQ(at.x, 1.0f);
  EXPECT_TRUE(rope->anchor_valid);
  EXPECT_FLOAT_EQ(rope->get_length(), 12.0f);
  EXPECT_FLOAT_EQ(rope->max_length, 13.0f);
  EXPECT_EQ(rope->pendulum_.anchor_handle, 0u);

  rope->set_anchor(vector3d(1.0f, 5.0f, 0.0f), nullptr);
  EXPECT_FLOAT_EQ(rope->get_length(), 5.0f);
  EXPECT_FLOAT_EQ(rope->max_length, 13.0f) << "a shorter rope keeps the longest";

  ai_test::ai_actor post("post");
  matrix4x4 turned;
  // The post faces +x, a quarter turn from the pose place() gives, so an offset stored without
  // undoing the rotation would fail the round trip below.
  turned.set_from_facing_up_v4(vector3d(1.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), vector4(10.0f, 0.0f, 0.0f, 1.0f));
  post.set_abs_po(turned);
  rope->set_anchor(vector3d(10.0f, 3.0f, 2.0f), &post);
  EXPECT_EQ(rope->pendulum_.anchor_handle, post.handle);
  const vector3d back = po_transform_point(*post.world_po, rope->pendulum_.anchor_offset);
  EXPECT_NEAR(back.x, 10.0f, 1e-5f);
  EXPECT_NEAR(back.y, 3.0f, 1e-5f);
  EXPECT_NEAR(back.z, 2.0f, 1e-5f);
  place(&post, 20.0f, 0.0f, 0.0f);
  const vector3d moved = rope->pendulum_.get_anchor_position();
  EXPECT_NEAR(moved.y, 3.0f, 1e-5f);
  // The anchor lies 3 up and 2 to the side of the post's facing. Once the post faces +z at x = 20
  // that side runs along x, so x ends 2 away from 20 and z at 0; the sum accepts either side.
  EXPECT_NEAR(std::fabs(moved.x - 20.0f) + std::fabs(moved.z), 2.0f, 1e-5f) << "carried with the entity";
}

// Letting go keeps the rope showing (3 s, then a 1 s fade); the module
// wants its first-pass frame while any rope is left.
TEST_F(RappelRope, LettingGoKeepsTheRopeForItsFadeAndTheModuleWantsFrames) {
  EXPECT_TRUE(module->wants_frame(0));
  EXPECT_FALSE(module->wants_frame(1));
  // The table is created only when the actor has none, since the interface below needs one to be
  // inserted into.
  if (body->interfaces == nullptr) body->interfaces = new entity_interface_table();
  auto* pi = new physical_interface();
  interface_table_insert(body->interfaces, pi);
  rope->set_attached(true, 0);
  // Set after set_attached, which clears the flag even when it engages; in the other order
  // drop_rope would have nothing to clear.
  pi->set_use_pendulum_orientation(true);
  EXPECT_TRUE(module->has_engaged_rope());
  module->rappel_speed = 2.0f;

  module->drop_rope(3.0f, 1.0f);
  EXPECT_EQ(module->held_rope, nullptr);
  EXPECT_EQ(module->rappel_speed, 0.0f);
  EXPECT_FALSE(module->has_engaged_rope());
  ASSERT_EQ(module->released_ropes.size(), 1u);
  EXPECT_EQ(module->released_ropes[0], rope);
  EXPECT_EQ(rope->attached, 0);
  EXPECT_EQ(rope->release_delay, 3.0f);
  EXPECT_EQ(rope->fade_time, 1.0f);
  EXPECT_EQ(rope->fade_left, 1.0f);
  EXPECT_EQ(pi->flags & physical_interface::flag_use_pendulum_orientation, 0u);
  EXPECT_TRUE(module->wants_frame(0)) << "a let-go rope still shows";

  // With no held rope the list has to stay as it is, yet the speed is still reset.
  module->rappel_speed = 1.0f;
  module->drop_rope(3.0f, 1.0f);
  EXPECT_EQ(module->released_ropes.size(), 1u) << "nothing held, nothing moved";
  EXPECT_EQ(module->rappel_speed, 0.0f);

  ai_rappel_inode empty;
  EXPECT_FALSE(empty.wants_frame(0));
}

// The reaction states and the combat brain read the rope through the
// module: a reaction lets go, the brain counts an engaged or flying rope.
TEST_F(RappelRope, ReactionsLetGoAndTheBrainSeesAnEngagedOrFlyingRope) {
  // In the last row `attached` is 0 and fire_engine is not. The brain counts that rope as engaged,
  // although has_engaged_rope, which reads only `attached`, would say no.
  struct row {
    const char* what;
    bool held;
    bool attached;
    uint32_t fire_engine;
    bool engaged;
  } rows[] = {{"no rope", false, false, 0, false},
              {"held, idle", true, false, 0, false},
              {"engaged", true, true, 0, true},
              {"tip flying", true, false, 7, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.held) {
      rope = module->make_held_rope();
      rope->attached = r.attached ? 1 : 0;
      rope->fire_engine = r.fire_engine;
    } else {
      // The first row has to let go of the rope made by SetUp, or it would not test an empty hand.
      module->drop_rope(3.0f, 1.0f);
    }
    EXPECT_EQ(cpu_combat_rope_engaged(body->core), r.engaged);
  }
  EXPECT_FALSE(cpu_combat_rope_engaged(nullptr));
  rope = module->make_held_rope();
  rope->attached = 1;
  reaction_drop_rope(body->core);
  EXPECT_EQ(module->held_rope, nullptr);
  // Let-go ropes are appended and nothing here frees them: the rows and the new rope above left
  // four, so this one is the fifth, at index 4.
  EXPECT_EQ(module->released_ropes[module->released_ropes.size() - 1], rope);
}
