// A ragdoll that is a weapon carries the game's own double-sphere trigger:
// made by the app's installer around the owner with the two radii, switched
// on, and gone with the ragdoll.

#include "app/combat_links/biped_physics_link.h"
#include "interfaces/base/interfaces_game.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/hits/damage_impacts.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_props.h"
#include "world/objects/triggers/sphere_trigger.h"

namespace {

// What the link answers, set over the table in force (as the game's one
// installer sets it with the other links' answers).
void install_ragdoll_trigger_answers() {
  interfaces_game_services s = interfaces_game();
  ragdoll_trigger_answers(s);
  interfaces_game.install(s);
}

}  // namespace


namespace {

class WeaponRagdoll : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_ragdoll_trigger_answers();
    owner = std::make_unique<actor>(string_hash("body"), 0);
    owner->flags |= entity_base::flag_visible;
    entity_test::add_entity(&place, owner.get());
    pi = create_physical_interface_on_demand(owner.get());
  }
  void TearDown() override {
    if (pi != nullptr) pi->set_biped_physics_is_weapon(false, 0.0f, 0.0f);
    entity_test::remove_entity(&place, owner.get());
    owner.reset();
    interfaces_game.reset();
    world_fixture::TearDown();
  }
  test_district place;
  std::unique_ptr<actor> owner;
  physical_interface* pi = nullptr;
};

TEST_F(WeaponRagdoll, TheTriggerFollowsTheOwnerAndGoesWithTheRagdoll) {
  pi->set_biped_physics_is_weapon(true, 1.5f, 3.0f);
  ASSERT_NE(pi->weapon_trigger, 0u);
  keld_base* k = entity_from_handle(pi->weapon_trigger);
  ASSERT_NE(k, nullptr);
  ASSERT_TRUE(k->is_trigger());
  auto* t = static_cast<double_sphere_trigger*>(k);
  EXPECT_EQ(t->get_class_hash(), double_sphere_trigger::mash_class_hash);
  EXPECT_EQ(t->owner, owner->handle);
  EXPECT_EQ(t->radius, 1.5f);
  EXPECT_EQ(t->outer_radius, 3.0f);
  EXPECT_TRUE(pi->has_knockdown_sphere());

  const uint32_t handle = pi->weapon_trigger;
  pi->flags |= physical_interface::flag_biped_running;
  physical_interface_registry_add_ragdoll(pi);
  pi->stop_biped_physics(false);
  EXPECT_EQ(pi->weapon_trigger, 0u);
  EXPECT_EQ(entity_from_handle(handle), nullptr) << "the trigger was deleted";
  EXPECT_FALSE(pi->has_knockdown_sphere());
}

// The ragdolls' one installer hands the trigger its knockdown callback too.
TEST_F(WeaponRagdoll, TheTriggerKnocksDownWhoEntersIt) {
  EXPECT_EQ(interfaces_game().weapon_trigger_entered, &knockdown_sphere_on_enter);
  interfaces_game.reset();
  EXPECT_TRUE(interfaces_game.at_default());
  install_ragdoll_trigger_answers();
}

TEST_F(WeaponRagdoll, NoOwnerMakesNoTrigger) {
  EXPECT_EQ(interfaces_game().create_weapon_trigger(nullptr, 1.0f, 2.0f), 0u);
  interfaces_game().delete_weapon_trigger(0);
  interfaces_game().delete_weapon_trigger(owner->handle);  // not a trigger: left alone
  EXPECT_EQ(entity_from_handle(owner->handle), owner.get());
}

}  // namespace
