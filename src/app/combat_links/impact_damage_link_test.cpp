// The AI's landing and wall-hit hooks reach the damage interface's impact
// operations once the game installs them, and the knockdown sphere learns
// from the trigger who entered it.

#include "app/combat_links/impact_damage_link.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/framework/states/bases/ai_damage_services.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "world/objects/triggers/trigger.h"

namespace {

// Gives each test an actor with 500 hit points and round fall and wall figures, so the expected
// losses can be worked out by hand.
class ImpactDamageLink : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    install_impact_damage_services();
    // Copied, changed and installed again, because impact_damage_answers sets just two members of
    // the table.
    interfaces_game_services answers = interfaces_game();
    impact_damage_answers(answers);
    interfaces_game.install(answers);
    victim = std::make_unique<actor>(string_hash("victim"), 0u);
    d = create_damage_interface_on_demand(victim.get());
    d->set_owner(victim.get());
    d->hit_points.set_maximum(500);
    d->hit_points.set(500);
    d->fall_speed_threshold = 10.0f;
    d->fall_per_point = 100.0f;
    d->wall_speed_range = 100.0f;
  }
  void TearDown() override {
    // The actor goes first, while the services and the fixture's world still stand.
    victim.reset();
    interfaces_game.reset();
    remove_impact_damage_services();
    world_fixture::TearDown();
  }
  std::unique_ptr<actor> victim;
  damage_interface* d = nullptr;
};

TEST_F(ImpactDamageLink, TheAiHooksDealImpactDamage) {
  // 50 over the threshold at a range of 100: 0.5 % of 500.
  EXPECT_TRUE(ai_damage().landing_fall_damage(victim.get(), 60.0f)) << "a landing that hurts";
  // 0.5 % of 500 is 2.5 points. The count falls by 2, so the fraction is dropped.
  EXPECT_EQ(d->hit_points.current, 498);
  EXPECT_FALSE(ai_damage().landing_fall_damage(victim.get(), 10.0f)) << "at the threshold";
  EXPECT_EQ(d->hit_points.current, 498);

  ai_damage().apply_fall_damage(victim.get(), 10.0f, 7.0f, nullptr, 5);
  // Speed 10 is only at the threshold and takes nothing by itself, so the 7 points lost (498 to
  // 491) are the minimum passed in.
  EXPECT_EQ(d->hit_points.current, 491) << "the wounded state's minimum";
  ai_damage().apply_wall_damage(victim.get(), 60.0f, -1.0f, 0.0f, nullptr);
  EXPECT_EQ(d->hit_points.current, 489);

  actor bystander(string_hash("bystander"), 0u);
  // This actor is never given a damage interface, so the hook's null test answers false.
  EXPECT_FALSE(ai_damage().landing_fall_damage(&bystander, 60.0f)) << "no damage interface";
}

TEST_F(ImpactDamageLink, TheKnockdownSphereKnowsWhoEnteredIt) {
  trigger t(string_hash("sphere"));
  t.last_entity = victim->handle;
  EXPECT_EQ(interfaces_game().trigger_entered_entity(t.handle), victim->handle);
  // The victim's handle finds a live entity, so this reaches the is_trigger test and not just the
  // null test.
  EXPECT_EQ(interfaces_game().trigger_entered_entity(victim->handle), 0u) << "not a trigger";
}

}  // namespace
