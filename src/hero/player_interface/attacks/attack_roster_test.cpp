// The attack roster: building it, the newest press winning the frame's
// selection, the skipped first combat frame, the forced slot 5, the outside
// attack in slot 6 (and invulnerability), the reset on a new animation
// state, forced starts and the combat counters handed to the animation.

#include "hero/player_interface/attacks/attack_roster.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_test_support.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/attacks/plr_combat_attack.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "resources/classes/register_mash_classes.h"

#include "ai/framework/ai_framework_nodes.h"

namespace {

using ai_actor_list_test::fake_actor;
using ai_actor_list_test::fake_actor_list;

class roster_interface : public player_interface {
 public:
  bool forced = false;
  int32_t counter_a = 0;
  int32_t counter_b = 0;
  bool wants_forced_attack() override { return forced; }
  int32_t get_combat_counter_a() const override { return counter_a; }
  int32_t get_combat_counter_b() const override { return counter_b; }
};

class AttackRoster : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    install_actor_ai_services();
    damage_interface_services_install();
    hero = actors.add({0, 0, 0});
    anim = new als_inode();
    hero->core->add_inode(anim);
    anim->system = &als.system;
    als.base.length = 1.0f;
    als.base.floats[compute_string_hash("combat_button_begin_time")] = 0.0f;
    als.base.floats[compute_string_hash("combat_button_end_time")] = 1.0f;
    pi.owner = hero;
    pi.state_id = pi.last_frame_state_id = hero_state_standing;
    player_interface_reset_attacks(pi, true);
  }
  void TearDown() override {
    player_interface_delete_attacks(pi);
    anim->system = nullptr;
    actors.clear();
    actor_ai.reset();
    damage_interface_services_remove();
    world_fixture::TearDown();
  }

  // A button attack in the slot that needs no target.
  plr_combat_attack* add(int32_t index) {
    auto* a = new plr_combat_attack();
    buttons.push_back(std::make_unique<game_control>());
    buttons.back()->clear();
    a->configure(buttons.back().get(), true, 0, 0.0f, 6.0f, 0.5f, -5.0f, 5.0f, -1.1f, false, false);
    pi.attacks[index] = a;
    return a;
  }
  static void press(plr_combat_attack* a) { a->control->flags = game_control::flag_pressed | game_control::flag_down; }
  void release_all() {
    for (auto& b : buttons) b->flags = 0;
  }
  // One frame at the animation time; the state ids move on as the frame's
  // end does.
  void frame(float t) {
    als.base.progress = t;
    player_interface_update_attack_selection(pi, 0.016f);
    pi.last_frame_state_id = pi.state_id;
    als.base.state_changed = 0;
  }

  fake_actor_list actors;
  fake_actor* hero = nullptr;
  als_stand_in::scripted_system als;
  als_inode* anim = nullptr;
  roster_interface pi;
  std::vector<std::unique_ptr<game_control>> buttons;
};

// Rebuilding deletes what the roster held (the sanitizer build sees a
// leak otherwise) and leaves only the plain attack at 21.
TEST_F(AttackRoster, CreatingTheRosterLeavesOnlyThePlainAttack) {
  add(3);
  add(6);
  pi.current_attack_index = 3;
  player_interface_create_attacks(pi);
  for (int32_t i = 0; i < 38; ++i) EXPECT_EQ(pi.attacks[i] != nullptr, i == 21) << i;
  EXPECT_EQ(pi.current_attack_index, 38);
  player_interface_create_attacks(pi);
  EXPECT_NE(pi.attacks[21], nullptr);
}

// Whichever slot was pressed last is current, not the lower index.
TEST_F(AttackRoster, TheNewestPressWinsWhateverItsSlot) {
  const struct {
    int32_t first, second;
  } orders[] = {{10, 2}, {2, 10}};
  for (const auto& o : orders) {
    player_interface_delete_attacks(pi);
    buttons.clear();
    plr_combat_attack* first = add(o.first);
    plr_combat_attack* second = add(o.second);
    press(first);
    frame(0.2f);
    EXPECT_EQ(pi.current_attack_index, o.first);
    release_all();
    press(second);
    frame(0.4f);
    EXPECT_EQ(pi.current_attack_index, o.second) << o.first << " then " << o.second;
    release_all();
    frame(0.5f);  // no press: the newest stays
    EXPECT_EQ(pi.current_attack_index, o.second);
  }
}

// The frame the hero enters combat keeps what the last frame chose and
// looks at no press; the next frame selects again.
TEST_F(AttackRoster, TheFirstCombatFrameIsNotSelected) {
  plr_combat_attack* a = add(2);
  pi.current_attack_index = 4;
  pi.set_sloppy_dodge(true);
  pi.last_frame_state_id = hero_state_evade;
  pi.state_id = hero_state_combat;
  press(a);
  frame(0.3f);
  EXPECT_EQ(pi.current_attack_index, 4);
  EXPECT_FLOAT_EQ(a->press_time, -1.0f);
  EXPECT_FALSE(pi.is_in_sloppy_dodge());  // cleared even so
  frame(0.35f);
  EXPECT_EQ(pi.current_attack_index, 2);
}

TEST_F(AttackRoster, AForcedAttackTakesSlotFiveOverAPress) {
  plr_combat_attack* a = add(2);
  press(a);
  frame(0.2f);
  ASSERT_EQ(pi.current_attack_index, 2);
  pi.forced = true;
  frame(0.3f);
  EXPECT_EQ(pi.current_attack_index, 5);
  EXPECT_FLOAT_EQ(a->press_time, -1.0f);
}

// Started from outside on a target, attack 6 stays current over presses and
// keeps the dodge flags; an invulnerable hero drops it for the presses.
TEST_F(AttackRoster, TheOutsideAttackHoldsOverPressesUnlessTheHeroIsInvulnerable) {
  fake_actor* victim = actors.add({0, 0, 3});
  auto* outside = new plr_combat_attack();
  outside->configure(nullptr, false, 0, 0.0f, 6.0f, 0.5f, -5.0f, 5.0f, -1.1f, false, false);
  pi.attacks[6] = outside;
  plr_combat_attack* a = add(2);
  als.base.progress = 0.1f;
  const target_hit_info hit = target_hit_info_for(victim->handle);
  player_interface_force_attack_with_target(pi, 6, &hit, 77);
  EXPECT_TRUE(player_interface_is_attack_6_current(pi));
  EXPECT_EQ(outside->tag, 77u);

  pi.set_sloppy_dodge(true);
  pi.set_tight_dodge(true);
  press(a);
  frame(0.3f);
  EXPECT_EQ(pi.current_attack_index, 6);
  EXPECT_FLOAT_EQ(a->press_time, -1.0f);
  EXPECT_TRUE(pi.is_in_sloppy_dodge());
  EXPECT_TRUE(pi.is_in_tight_dodge());

  damage_interface_of(hero)->flags |= damage_interface::flag_invulnerable;
  frame(0.35f);
  EXPECT_EQ(pi.current_attack_index, 2);
  EXPECT_FALSE(pi.is_in_sloppy_dodge());
  EXPECT_FALSE(pi.is_in_tight_dodge());
  EXPECT_TRUE(outside->has_targets());  // not evaluated, so not reset either
}

// Outside combat and evading, the hero's new animation state wipes the
// presses made for the old one.
TEST_F(AttackRoster, ANewAnimationStateResetsThePressesOutsideCombatAndEvade) {
  const struct {
    int32_t state;
    int32_t current;
  } rows[] = {{hero_state_standing, 38}, {hero_state_jump, 38}, {hero_state_evade, 2}, {hero_state_combat, 2}};
  for (const auto& r : rows) {
    player_interface_delete_attacks(pi);
    buttons.clear();
    pi.state_id = pi.last_frame_state_id = r.state;
    plr_combat_attack* a = add(2);
    press(a);
    frame(0.2f);
    ASSERT_EQ(pi.current_attack_index, 2) << r.state;
    release_all();
    als.base.state_changed = 1;
    frame(0.3f);
    EXPECT_EQ(pi.current_attack_index, r.current) << r.state;
  }
}

TEST_F(AttackRoster, ForcedStartsResetTheRosterAndSkipEmptySlots) {
  fake_actor* victim = actors.add({0, 0, 2});
  plr_combat_attack* a = add(2);
  plr_combat_attack* b = add(7);
  press(a);
  frame(0.2f);
  ASSERT_EQ(pi.current_attack_index, 2);
  const std::vector<target_hit_info> list{target_hit_info_for(victim->handle)};
  for (int32_t bad : {-1, 9, 38})
    player_interface_force_attack_with_targets(pi, bad, list, 1);  // 9 is empty
  EXPECT_EQ(pi.current_attack_index, 2);
  EXPECT_FLOAT_EQ(a->press_time, 0.2f);

  player_interface_force_attack_with_targets(pi, 7, list, 5);
  EXPECT_TRUE(player_interface_is_attack_7_current(pi));
  EXPECT_FALSE(player_interface_is_attack_6_current(pi));
  EXPECT_FLOAT_EQ(a->press_time, -1.0f);
  ASSERT_TRUE(b->has_targets());
  EXPECT_EQ(b->get_targets()->front().handle, victim->handle);
  EXPECT_TRUE(player_interface_is_current_attack_fresh(pi, 0.016f));
  player_interface_reset_attacks(pi, false);
  EXPECT_EQ(pi.current_attack_index, 38);
  EXPECT_FALSE(player_interface_is_current_attack_fresh(pi, 0.016f));
}

// The animations read the two combat counters plus one from parameters 76
// and 77 of layer 0, every frame, the first combat frame too.
TEST_F(AttackRoster, TheCombatCountersGoToTheAnimationPlusOne) {
  pi.counter_a = 2;
  pi.state_id = hero_state_combat;
  pi.last_frame_state_id = hero_state_standing;
  frame(0.1f);
  using write = std::pair<uint32_t, float>;
  EXPECT_EQ(als.base.float_writes, (std::vector<write>{{76, 3.0f}, {77, 1.0f}}));
}

// A hero who carries something (or is held) has no hand for a pressed
// attack: only the forced attack and the outside one can be chosen.
TEST_F(AttackRoster, CarryingLeavesOnlyTheForcedAndTheOutsideAttack) {
  auto* carry = new std_carry_inode();
  hero->core->add_inode(carry);
  std_carry_inode holder;
  carry->carried_by = &holder;
  plr_combat_attack* a = add(2);
  press(a);
  frame(0.2f);
  EXPECT_EQ(pi.current_attack_index, 38);

  fake_actor* victim = actors.add({0, 0, 3});
  auto* outside = new plr_combat_attack();
  outside->configure(nullptr, false, 0, 0.0f, 6.0f, 0.5f, -5.0f, 5.0f, -1.1f, false, false);
  pi.attacks[6] = outside;
  const target_hit_info hit = target_hit_info_for(victim->handle);
  player_interface_force_attack_with_target(pi, 6, &hit, 0);
  frame(0.3f);
  EXPECT_EQ(pi.current_attack_index, 6);

  pi.forced = true;
  frame(0.4f);
  EXPECT_EQ(pi.current_attack_index, 5);
  carry->carried_by = nullptr;
  pi.forced = false;
  frame(0.5f);
  EXPECT_EQ(pi.current_attack_index, 2);
}

// Without the hero's animation node no press has a time to be weighed by:
// nothing is chosen but the forced attack.
TEST_F(AttackRoster, WithoutAnAnimationNodeOnlyTheForcedAttackIsChosen) {
  plr_combat_attack* a = add(2);
  roster_interface lone;  // a hero without AI
  lone.owner = actors.add({5, 0, 0}, false);
  lone.attacks[2] = a;
  pi.attacks[2] = nullptr;
  press(a);
  player_interface_update_attack_selection(lone, 0.016f);
  EXPECT_EQ(lone.current_attack_index, 38);
  lone.forced = true;
  player_interface_update_attack_selection(lone, 0.016f);
  EXPECT_EQ(lone.current_attack_index, 5);
  player_interface_delete_attacks(lone);
}

}  // namespace
