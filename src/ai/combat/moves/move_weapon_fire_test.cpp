// Weapon fire from combat moves.

#include "ai/combat/moves/move_weapon_fire.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ai/combat/moves/move_test_support.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/cpu_combat_inode_test_support.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "ai/weapons/ai_weapon_test_support.h"
#include "core/base/service_table.h"

namespace {

using namespace move_test;

constexpr const char* rocket_fire_accepted = "Rocket_Info_High";
constexpr const char* rocket_fire_declined = "Rocket_Info_Low";

// What a weapon did when fired: a gun's shot (refilled from an empty clip
// for a burst, aimed at the target and point it was given or found) or a
// thrown weapon's launch.
struct shot {
  entity_base* weapon;
  bool gun;
  bool burst;
  uint32_t target;
  vector3d point;
};
std::vector<shot>* g_shots = nullptr;

// The world's weapon interfaces stood in for (the AI's seam to them), with
// every shot and launch logged in order. Each gun shot spends its clip, so
// the next one refills only for a burst.
ai_world_services logged_weapons() {
  ai_world_services s = ai_weapon_test::fake_interfaces();
  s.fire = [](entity_base* e) {
    ai_weapon_test::fake_weapon* w = ai_weapon_test::find(e);
    g_shots->push_back({e, true, w->rounds > 0, w->aim_set != 0 ? w->aim_target : 0, w->aim_point});
    w->rounds = 0;
    w->aim_set = 0;
  };
  s.launch = [](entity_base* e, uint32_t target, const vector3d& p) { g_shots->push_back({e, false, false, target, p}); };
  return s;
}

struct move_record {
  combo_move_data move;
  move_record() {
    for (uint32_t& w : move.flags) w = 0;
  }
  move_record& with(const combo_move_flag& f) {
    move.flags[f.word - 1] |= 1u << f.bit;
    return *this;
  }
};

// The state's fighter holds a real weapon module with two weapons, one
// entry a hand, named by the move's weapon pair; the weapons' interfaces
// are the stood-in world's.
class MoveWeaponFire : public fixture {
 protected:
  void SetUp() override {
    combat_kit_options o;
    o.states = scripted_states();
    o.states.push_back(scripted_move(rocket_fire_accepted, move_script_kit_scorer_high, 1.0f, false));
    o.states.push_back(scripted_move(rocket_fire_declined, move_script_kit_scorer_low, 1.0f, false));
    o.fighters = 3;
    start(o);
    ai_weapon_test::g_arms = &arms;
    g_shots = &shots;
    interfaces.emplace(ai_world, logged_weapons());
    module = new ai_weapon_inode();
    ASSERT_EQ(kit->fighters[0].body->ai->add_inode(module), module);
    for (uint32_t i = 0; i < 2; ++i) {
      ai_weapon_test::fake_weapon w;
      w.holder = fighter(0)->handle;
      w.clip = 6;
      weapons[i] = arms.add(w);
      entries[i] = ai_weapon_test::make_entry(names[i], i, static_cast<uint32_t>(combat_shot_kind::gun), 0);
      entries[i]->entity = weapons[i]->handle;
      entries[i]->enabled = 1;
      ASSERT_TRUE(module->add_entry(entries[i], true));
    }
    state(0).weapon_pair->weapon_to_use = string_hash(names[0]);
    state(0).weapon_pair->weapon_to_use_2 = string_hash(names[1]);
    state(0).alternate_weapon_index = 0;
  }
  void TearDown() override {
    // The weapons go first: the module then finds none to let go.
    arms.weapons.clear();
    arms.made.clear();
    fixture::TearDown();
    interfaces.reset();
    g_shots = nullptr;
    ai_weapon_test::g_arms = nullptr;
  }
  bool fire(const move_record& m, bool window_started, cpu_combat_inode* controller = nullptr) {
    return state(0).fire_move_weapons(&m.move, nullptr, controller, window_started);
  }
  entity_base* weapon(int32_t slot) { return weapons[slot]; }
  ai_weapon_test::fake_weapon& arm(int32_t slot) { return arms.of(weapons[slot]); }

  const uint32_t names[2] = {h("weapon_one"), h("weapon_two")};
  ai_weapon_test::armoury arms;
  std::vector<shot> shots;
  std::optional<scoped_install<ai_world_services>> interfaces;
  ai_weapon_inode* module = nullptr;
  entity* weapons[2] = {};
  ai_weapon_entry* entries[2] = {};
};

// The move handed the shot no point: the weapon code aimed at the target's
// own position.
void expect_aimed_at(const shot& s, entity_base* target) {
  vector3d at;
  target->get_abs_position(at);
  EXPECT_EQ(s.point.x, at.x);
  EXPECT_EQ(s.point.y, at.y);
  EXPECT_EQ(s.point.z, at.z);
}

TEST_F(MoveWeaponFire, alternating_rockets_fire_slot_one_then_slot_two) {
  arm(0).thrown = arm(1).thrown = true;
  move_record m;
  m.with(combo_move_flags::fire_rocket[0]).with(combo_move_flags::fire_rocket[1]).with(
      combo_move_flags::alternate_weapons);
  state(0).add_target(fighter(2)->handle);
  EXPECT_FALSE(fire(m, true));
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].weapon, weapon(0));
  EXPECT_FALSE(shots[0].gun) << "launched as a rocket";
  EXPECT_EQ(shots[0].target, fighter(2)->handle) << "aimed at the first target";
  expect_aimed_at(shots[0], fighter(2));
  EXPECT_EQ(state(0).alternate_weapon_index, 1);
  // Later frames of the same window fire no rocket.
  fire(m, false);
  EXPECT_EQ(shots.size(), 1u);
  // The next window fires slot two and switches back.
  fire(m, true);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[1].weapon, weapon(1));
  EXPECT_EQ(state(0).alternate_weapon_index, 0);
}

TEST_F(MoveWeaponFire, alternating_guns_fire_slot_one_whenever_cooled_down_and_never_switch) {
  arm(0).gun = arm(1).gun = true;
  move_record m;
  m.with(combo_move_flags::fire_gun[0]).with(combo_move_flags::fire_gun[1]).with(
      combo_move_flags::alternate_weapons).with(combo_move_flags::fire_burst[0]);
  fire(m, true);
  fire(m, false);
  arm(0).cool_down = 0.2f;
  fire(m, false);  // still cooling down
  ASSERT_EQ(shots.size(), 2u);
  for (const shot& s : shots) {
    EXPECT_EQ(s.weapon, weapon(0));
    EXPECT_TRUE(s.gun);
    EXPECT_TRUE(s.burst) << "a burst refills the empty clip";
    EXPECT_EQ(s.target, 0u) << "no target";
  }
  EXPECT_EQ(state(0).alternate_weapon_index, 0);
}

TEST_F(MoveWeaponFire, a_gun_wins_over_a_rocket_on_the_same_slot) {
  arm(0).gun = arm(0).thrown = true;
  entries[1]->enabled = 0;  // slot two would make a plain shot
  move_record m;
  m.with(combo_move_flags::fire_gun[0]).with(combo_move_flags::fire_rocket[0]);
  fire(m, true);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_TRUE(shots[0].gun);
}

TEST_F(MoveWeaponFire, a_weapon_without_the_interface_its_flag_needs_is_not_fired) {
  move_record m;
  m.with(combo_move_flags::fire_gun[0]).with(combo_move_flags::fire_grenade[1]);
  fire(m, true);
  EXPECT_TRUE(shots.empty());
  entries[1]->enabled = 0;
  arm(1).thrown = true;
  fire(m, true);
  EXPECT_TRUE(shots.empty()) << "an item that is not ready";
}

// A plain shot fires as the item's own kind: slot one's entry is a gun,
// slot two's a rocket.
TEST_F(MoveWeaponFire, plain_shots_use_the_item_s_kind_and_holster_after_fire) {
  arm(0).gun = true;
  arm(1).thrown = true;
  entries[1]->category = static_cast<uint32_t>(combat_shot_kind::rocket);
  module->wanted[0] = entries[0];
  move_record m;
  m.with(combo_move_flags::holster_after_fire[0]);
  fire(m, false);
  EXPECT_TRUE(shots.empty()) << "a plain shot only when the window opens";
  EXPECT_EQ(module->wanted[0], entries[0]);
  fire(m, true);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].weapon, weapon(0));
  EXPECT_TRUE(shots[0].gun);
  EXPECT_EQ(shots[1].weapon, weapon(1));
  EXPECT_FALSE(shots[1].gun);
  EXPECT_EQ(module->wanted[0], nullptr) << "slot one holstered";
}

TEST_F(MoveWeaponFire, holding_fire_keeps_the_hit_results_and_a_shot_clears_them) {
  ai_test::fake_cpu_combat_inode controller;
  move_record hold;
  hold.with(combo_move_flags::hold_fire[0]).with(combo_move_flags::hold_fire[1]);
  state(0).attack_dodged = 1;
  controller.state_word = 0x20 | 0x80 | 0x100 | 0x1;
  EXPECT_TRUE(fire(hold, true, &controller));
  EXPECT_TRUE(shots.empty());
  EXPECT_EQ(state(0).attack_dodged, 1);
  EXPECT_EQ(controller.state_word, 0x1a1u);

  arm(0).gun = true;
  move_record gun;
  gun.with(combo_move_flags::fire_gun[0]).with(combo_move_flags::hold_fire[1]);
  EXPECT_TRUE(fire(gun, true, &controller)) << "slot two holds";
  move_record shoot;
  shoot.with(combo_move_flags::fire_gun[0]);
  EXPECT_FALSE(fire(shoot, true, &controller));
  EXPECT_EQ(state(0).attack_dodged, 0);
  EXPECT_EQ(controller.state_word, 0x1u);
}

// The script's fire info: above 0.5 the shot takes the target and point the
// script left in the fighter's AI parameters.
TEST_F(MoveWeaponFire, the_script_may_aim_a_shot) {
  arm(0).thrown = true;
  entries[1]->enabled = 0;  // slot two would make a plain shot
  ai_core* core = kit->fighters[0].body->ai;
  core->params.set_entity(h("COMBAT_ROCKET_FIRE_TARGET"), fighter(1)->handle);
  core->params.set_vector3d(h("COMBAT_ROCKET_FIRE_POS"), vector3d(1.0f, 2.0f, 3.0f));
  state(0).add_target(fighter(2)->handle);
  struct row {
    const char* move;
    uint32_t target;
    bool scripted_point;
  };
  for (const row& r : {row{rocket_fire_accepted, fighter(1)->handle, true},
                       row{rocket_fire_declined, fighter(2)->handle, false}}) {
    SCOPED_TRACE(r.move);
    play(0, r.move);
    state(0).bind_move_script(0.0f);
    shots.clear();
    move_record m;
    m.with(combo_move_flags::fire_rocket[0]);
    fire(m, true);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].target, r.target);
    if (r.scripted_point) {
      EXPECT_EQ(shots[0].point.x, 1.0f);
      EXPECT_EQ(shots[0].point.z, 3.0f);
    } else {
      expect_aimed_at(shots[0], fighter(2));
    }
  }
}

}  // namespace
