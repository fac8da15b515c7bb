/*
 * Checks the biped and unmoving layers through their shared loco_inode base: their machine keys,
 * the module kind a core gives them, the layer type written after loading and the effect of
 * activation. The expected results differ only where the two classes do, so the activation case
 * runs one body for both.
 */
#include "ai/locomotion/walking/walking_layers.h"

#include <gtest/gtest.h>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }

TEST(WalkingLayers, KeysAreTheLayerGraphsOfTypeEightyFive) {
  biped_layer_inode biped;
  unmoving_layer_inode still;
  EXPECT_EQ(biped.get_machine_id().name, h("biped_layer"));
  EXPECT_EQ(still.get_machine_id().name, h("unmoving_layer"));
  EXPECT_EQ(biped.get_machine_id().type, 85u);
  EXPECT_EQ(still.get_machine_id().type, 85u);
  // Both are layers: they pass the derivation test a plain loco_inode fails.
  EXPECT_TRUE(biped.derives_from(loco_inode::mash_class_hash));
  EXPECT_TRUE(still.derives_from(loco_inode::mash_class_hash));
}

TEST(WalkingLayers, LayersTakeTheirModuleKinds) {
  ai_core core;
  auto* biped = new biped_layer_inode();
  auto* still = new unmoving_layer_inode();
  auto* plain = new loco_inode();
  core.add_inode(biped);
  core.add_inode(still);
  core.add_inode(plain);
  // A plain loco_inode gets a kind of its own, 23, so the 12 and 13 come from the derived classes
  // and not from the base.
  EXPECT_EQ(biped->get_kind(), 12u);
  EXPECT_EQ(still->get_kind(), 13u);
  EXPECT_EQ(plain->get_kind(), 23u);
}

TEST(WalkingLayers, OnlyTheBipedWritesItsTypeAfterLoading) {
  biped_layer_inode biped;
  unmoving_layer_inode still;
  // Both are set up the same way; only biped_layer_inode overrides post_unmash, so the other still
  // reads type 0 afterwards.
  biped.post_unmash();
  still.post_unmash();
  EXPECT_EQ(biped.get_type(), 1);
  EXPECT_EQ(still.get_type(), 0);
}

// Activation on either layer: the goto bookkeeping reset, ground arrival,
// the walking state, standing management on and the wall flag off.
TEST(WalkingLayers, ActivationResetsAndTakesTheGroundSetUp) {
  for (int which = 0; which < 2; ++which) {
    ai_test::ai_actor a("stander");
    a.core->owner = &a;
    loco_inode* layer = which == 0 ? static_cast<loco_inode*>(new biped_layer_inode())
                                   : static_cast<loco_inode*>(new unmoving_layer_inode());
    a.core->add_inode(layer);
    standing_interface* si = create_standing_interface_on_demand(&a);
    ASSERT_NE(si, nullptr);
    // Assigned whole, so standing management is off beforehand and the last check sees activation
    // turn it on.
    si->flags = standing_interface::flag_adv_standing;
    // These values start away from what activation leaves (2 against 0, 7.0 against 1.0), so a
    // skipped reset shows.
    layer->failure_count = 2;
    layer->set_strafe(true);
    layer->set_goto_speed(7.0f);
    layer->make_active();
    EXPECT_EQ(layer->failure_count, 0) << which;
    EXPECT_FALSE(layer->strafe) << which;
    EXPECT_FLOAT_EQ(layer->get_goto_speed(), 1.0f) << which;
    EXPECT_TRUE(layer->flatten_arrival) << which;
    EXPECT_EQ(layer->get_locomotion_state_name().value, string_hash("Idle_Walk_Run").value) << which;
    EXPECT_EQ(si->flags & (standing_interface::flag_adv_standing | standing_interface::flag_allow_manage),
              standing_interface::flag_allow_manage)
        << which;
  }
}

}  // namespace
