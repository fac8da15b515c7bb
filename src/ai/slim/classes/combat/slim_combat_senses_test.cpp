/*
 * The fixture puts one fighter in a small world, and the tests call the senses directly on
 * controllers from that world. Between checks they change weapon, lock or list state by hand, so
 * that a changed answer can be traced to a single cause. The last test takes another route: it
 * builds the senses from script text and checks the values that omitted arguments receive.
 */
#include "ai/slim/classes/combat/slim_combat_senses.h"

#include <gtest/gtest.h>


#include "ai/slim/classes/combat/slim_combat_commands.h"
#include "ai/slim/classes/combat/slim_fighter_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"

namespace {

using namespace slim;
using slim_test::fighter;

constexpr uint32_t self = ai_target_self;
// Type 2 is the target the tests fill by hand, and also the default that the senses built from
// text are expected to carry.
constexpr uint32_t attack = 2;
constexpr uint32_t hero_type = ai_target_hero;

class CombatSenses : public slim_test::fighters_world {
 protected:
  // The base set-up runs first because add places the fighter in the world that the base provides.
  void SetUp() override {
    fighters_world::SetUp();
    owner = add("owner", 1, 0.0f);
  }
  slim_generic_controller* c() { return owner->main.get(); }
  fighter* owner = nullptr;
};

TEST_F(CombatSenses, WeaponAvailableNeedsANamedSlotAndAnEnabledWeapon) {
  // This check has to stay ahead of arm, which gives the owner its weapon module.
  EXPECT_FALSE(slim_weapon_available_sense("a", float_option_var(0.0f)).evaluate(c(), 0, 0.0f)) << "no module";
  ai_weapon_inode* w = arm(owner, {"rifle", "", "knife"});
  // With three entries, 0.0 finds the rifle and 2.9 truncates to slot 2, the knife. Slot 1 has an
  // empty name, and -1, 3 and 4 lie outside the list.
  struct {
    float slot;
    bool expected;
  } cases[] = {{0.0f, true}, {1.0f, false}, {2.9f, true}, {3.0f, false}, {-1.0f, false}, {4.0f, false}};
  for (const auto& k : cases)
    EXPECT_EQ(slim_weapon_available_sense("a", float_option_var(k.slot)).evaluate(c(), 0, 0.0f), k.expected)
        << k.slot;
  // Slot 2 answered true just above, so a false answer now comes from the disabling and not from a
  // missing name.
  w->enable_weapon_by_name(compute_string_hash("knife"), false);
  EXPECT_FALSE(slim_weapon_available_sense("a", float_option_var(2.0f)).evaluate(c(), 0, 0.0f));
}

TEST_F(CombatSenses, WeaponStatusComparesTheStateInTheHand) {
  ai_weapon_inode* w = arm(owner, {"rifle"});
  ai_weapon_entry* rifle = w->find_weapon(compute_string_hash("rifle"));
  auto status = [&](uint32_t state, float hand) {
    return slim_weapon_status_sense("s", state, float_option_var(hand)).evaluate(c(), 0, 0.0f);
  };
  // The sense cannot tell an empty hand from one whose weapon is holstered.
  EXPECT_TRUE(status(_AI_WEAPON_HOLSTERED, 0.0f)) << "an empty hand reads holstered";
  EXPECT_FALSE(status(_AI_WEAPON_DRAWN, 0.0f));
  w->current[0] = rifle;
  // The states must be equal: a weapon still being drawn does not count as drawn.
  rifle->state = _AI_WEAPON_DRAWING;
  EXPECT_FALSE(status(_AI_WEAPON_DRAWN, 0.0f));
  rifle->state = _AI_WEAPON_DRAWN;
  EXPECT_TRUE(status(_AI_WEAPON_DRAWN, 0.0f));
  EXPECT_TRUE(status(_AI_WEAPON_DRAWN, 0.5f)) << "the hand truncates";
  // Hand 1 is still empty and so does not read as drawn, whatever hand 0 holds.
  EXPECT_FALSE(status(_AI_WEAPON_DRAWN, 1.0f));
  // Holstered is what an empty hand would report, so a false answer here shows that the hand
  // number itself was refused.
  for (float bad : {2.0f, -1.0f}) EXPECT_FALSE(status(_AI_WEAPON_HOLSTERED, bad)) << bad;
  w->current[0] = nullptr;
}

TEST_F(CombatSenses, GrappleLockSeesWhoHoldsTheVictim) {
  fighter* victim = add("victim", 6, 1.0f);
  fighter* rival = add("rival", 1, 2.0f);
  owner->basic->set_target_entity(attack, &victim->a);
  // Calling compute goes around the frame cache, which lets the lock change several times in this
  // test without advancing a frame.
  auto sense = [&](bool held_by_me) {
    return slim_grapple_lock_sense("g", attack, self, flag_option_var(held_by_me)).compute(c(), 0, 0.0f);
  };
  EXPECT_FALSE(sense(false)) << "free";
  EXPECT_FALSE(sense(true)) << "free";

  victim->ct->set_grapple_lock(rival->a.handle, true);
  EXPECT_TRUE(sense(false));
  EXPECT_FALSE(sense(true));
  rival->a.core->alive = 0;
  EXPECT_FALSE(sense(false)) << "a dead holder holds nothing";
  EXPECT_FALSE(sense(true));

  // The dead rival is still recorded as the holder, so the field is cleared by hand before the
  // owner takes the lock.
  victim->ct->grapple_holder = 0;
  victim->ct->set_grapple_lock(owner->a.handle, true);
  EXPECT_FALSE(sense(false));
  EXPECT_TRUE(sense(true));

  // A grappler that is not an actor.
  entity plain;
  // The owner still holds the victim, so the form that asks for another holder would be true if
  // this plain entity were merely compared with the holder.
  owner->basic->set_target_entity(5, &plain);
  EXPECT_FALSE(slim_grapple_lock_sense("g", attack, 5, flag_option_var(false)).compute(c(), 0, 0.0f));
  EXPECT_FALSE(slim_grapple_lock_sense("g", attack, 5, flag_option_var(true)).compute(c(), 0, 0.0f));
}

TEST_F(CombatSenses, TheGrappleLockValueHoldsForTheFrame) {
  const slim_grapple_lock_sense held("g", attack, self, flag_option_var(false));
  // Made after the sense, so its node keeps the sense's cache slot.
  fighter* late = add("late", 1, 0.0f);
  fighter* victim = add("victim", 6, 1.0f);
  fighter* rival = add("rival", 1, 2.0f);
  late->basic->set_target_entity(attack, &victim->a);
  // This first evaluation fixes false as the value for the frame. The lock taken next shows only
  // after frame_advance, when the sense computes again.
  EXPECT_FALSE(held.evaluate(late->main.get(), 0, 0.0f));
  victim->ct->set_grapple_lock(rival->a.handle, true);
  EXPECT_FALSE(held.evaluate(late->main.get(), 0, 0.0f)) << "the frame's value";
  late->basic->frame_advance(0.0f);
  EXPECT_TRUE(held.evaluate(late->main.get(), 0, 0.0f));
}

TEST_F(CombatSenses, OnTheHerosHostileListAfterJoiningAndNotAfterLeaving) {
  fighter* hero = hero_at(5.0f);
  owner->basic->set_target_entity(attack, &hero->a);
  // The sense reaches the hero by target type, while the commands below reach the same hero
  // through the attack slot filled above. The two routes must meet for the answer to change.
  const slim_on_target_hostile_list_sense listed("listed", hero_type, self);
  EXPECT_FALSE(listed.evaluate(c(), 0, 0.0f));
  slim_add_to_target_hostiles_list_command("join", 1, float_option_var(2.0f), attack, self).execute(c(), 0.0f, 1);
  EXPECT_TRUE(listed.evaluate(c(), 0, 0.0f));
  EXPECT_STREQ(listed.get_class_name(), "slim::slim_sense::cname");
  slim_remove_from_target_hostiles_list_command("leave", 1, attack, self).execute(c(), 0.0f, 1);
  EXPECT_FALSE(listed.evaluate(c(), 0, 0.0f));
}

TEST_F(CombatSenses, BuiltFromTextWithTheirDefaults) {
  const slim_test::built_text built(
      "SLIM_MACHINE( m )\n"
      "slim_weapon_available_sense available( \"available\" );\n"
      "slim_weapon_status_sense status( \"status\" );\n"
      "slim_grapple_lock_sense held( \"held\" );\n"
      "slim_grapple_cooldown_sense cool( \"cool\" );\n"
      "slim_on_target_hostile_list_sense listed( \"listed\", AI_TARGET_HERO );\n"
      "END_SLIM_MACHINE( m )\n");
  EXPECT_EQ(debug_capture::text(), "");
  auto* available = built.object<slim_weapon_available_sense>(SYM_SENSE, "available");
  auto* status = built.object<slim_weapon_status_sense>(SYM_SENSE, "status");
  auto* held = built.object<slim_grapple_lock_sense>(SYM_SENSE, "held");
  auto* cool = built.object<slim_grapple_cooldown_sense>(SYM_SENSE, "cool");
  auto* listed = built.object<slim_on_target_hostile_list_sense>(SYM_SENSE, "listed");
  // This has to be an assertion that stops the test, because the lines below read through all five
  // pointers.
  ASSERT_TRUE(available && status && held && cool && listed);
  // An omitted weapon slot becomes 1, not 0, whereas an omitted hand becomes 0.
  EXPECT_FLOAT_EQ(available->weapon_slot.value, 1.0f);
  EXPECT_EQ(available->sense_type, 37u);
  EXPECT_EQ(status->weapon_state, static_cast<uint32_t>(_AI_WEAPON_DRAWN));
  EXPECT_FLOAT_EQ(status->hand.value, 0.0f);
  EXPECT_EQ(held->victim, attack);
  EXPECT_EQ(held->grappler, self);
  EXPECT_EQ(held->held_by_grappler.value, 0);
  EXPECT_EQ(cool->cooldown_target, attack);
  EXPECT_EQ(listed->list_owner, hero_type);
  EXPECT_EQ(listed->list_member, attack);
}

}  // namespace
