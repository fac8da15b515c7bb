// Weapon fire from combat moves.

#include "ai/combat/moves/move_weapon_fire.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ai/combat/moves/move_test_support.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/cpu_combat_inode_test_support.h"
#include "core/base/service_table.h"

namespace {

using namespace move_test;

constexpr const char* rocket_fire_accepted = "Rocket_Info_High";
constexpr const char* rocket_fire_declined = "Rocket_Info_Low";

struct shot {
  entity_base* weapon;
  int32_t kind;
  bool burst;
  uint32_t target;
  vector3d point;
};

// The weapon code stood in for: two items by name, their kinds of
// interface and cool-downs, and what was fired and holstered.
struct armoury {
  combat_weapon_item items[2] = {};
  uint32_t names[2] = {h("weapon_one"), h("weapon_two")};
  bool gun[2] = {false, false};
  bool thrown[2] = {false, false};
  float cool_down = 0.0f;
  std::vector<shot> shots;
  std::vector<const combat_weapon_item*> holstered;
  int32_t index_of(entity_base* weapon) const {
    for (int32_t i = 0; i < 2; ++i)
      if (entity_base_from_handle(items[i].weapon) == weapon) return i;
    return -1;
  }
};
armoury* arms = nullptr;

combat_weapon_services fake_weapons() {
  combat_weapon_services s{};
  s.has_weapon_module = [](actor*) { return true; };
  s.find_weapon = [](actor*, uint32_t name) -> const combat_weapon_item* {
    for (int32_t i = 0; i < 2; ++i)
      if (name != 0 && arms->names[i] == name) return &arms->items[i];
    return nullptr;
  };
  s.has_gun = [](entity_base* w) {
    const int32_t i = arms->index_of(w);
    return i >= 0 && arms->gun[i];
  };
  s.has_thrown = [](entity_base* w) {
    const int32_t i = arms->index_of(w);
    return i >= 0 && arms->thrown[i];
  };
  s.gun_cool_down = [](entity_base*) { return arms->cool_down; };
  s.fire_weapon = [](actor*, entity_base* w, int32_t kind, bool burst, uint32_t target, const vector3d& point) {
    arms->shots.push_back({w, kind, burst, target, point});
  };
  s.holster_weapon = [](actor*, const combat_weapon_item* item) { arms->holstered.push_back(item); };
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

class MoveWeaponFire : public fixture {
 protected:
  void SetUp() override {
    combat_kit_options o;
    o.states = scripted_states();
    o.states.push_back(scripted_move(rocket_fire_accepted, move_script_kit_scorer_high, 1.0f, false));
    o.states.push_back(scripted_move(rocket_fire_declined, move_script_kit_scorer_low, 1.0f, false));
    o.fighters = 3;
    start(o);
    arms = &kit_arms;
    weapons.emplace(combat_weapons, fake_weapons());
    // The two weapons are stood in for by fighters 1 and 2's bodies; the
    // state's actor holds both names.
    for (int32_t i = 0; i < 2; ++i) {
      kit_arms.items[i] = {fighter(static_cast<uint32_t>(i) + 1)->handle, 1, 7, kit_arms.names[i]};
    }
    state(0).weapon_pair->weapon_to_use = string_hash(kit_arms.names[0]);
    state(0).weapon_pair->weapon_to_use_2 = string_hash(kit_arms.names[1]);
    state(0).alternate_weapon_index = 0;
  }
  void TearDown() override {
    weapons.reset();
    arms = nullptr;
    fixture::TearDown();
  }
  bool fire(const move_record& m, bool window_started, cpu_combat_inode* controller = nullptr) {
    return state(0).fire_move_weapons(&m.move, nullptr, controller, window_started);
  }
  entity_base* weapon(int32_t slot) { return fighter(static_cast<uint32_t>(slot) + 1); }

  armoury kit_arms;
  std::optional<scoped_install<combat_weapon_services>> weapons;
};

void expect_no_position(const vector3d& p) {
  EXPECT_EQ(p.x, -10000.0f);
  EXPECT_EQ(p.y, -10000.0f);
  EXPECT_EQ(p.z, -10000.0f);
}

TEST_F(MoveWeaponFire, alternating_rockets_fire_slot_one_then_slot_two) {
  kit_arms.thrown[0] = kit_arms.thrown[1] = true;
  move_record m;
  m.with(combo_move_flags::fire_rocket[0]).with(combo_move_flags::fire_rocket[1]).with(
      combo_move_flags::alternate_weapons);
  state(0).add_target(fighter(2)->handle);
  EXPECT_FALSE(fire(m, true));
  ASSERT_EQ(kit_arms.shots.size(), 1u);
  EXPECT_EQ(kit_arms.shots[0].weapon, weapon(0));
  EXPECT_EQ(kit_arms.shots[0].kind, combat_shot_kind::rocket);
  EXPECT_EQ(kit_arms.shots[0].target, fighter(2)->handle) << "aimed at the first target";
  expect_no_position(kit_arms.shots[0].point);
  EXPECT_EQ(state(0).alternate_weapon_index, 1);
  // Later frames of the same window fire no rocket.
  fire(m, false);
  EXPECT_EQ(kit_arms.shots.size(), 1u);
  // The next window fires slot two and switches back.
  fire(m, true);
  ASSERT_EQ(kit_arms.shots.size(), 2u);
  EXPECT_EQ(kit_arms.shots[1].weapon, weapon(1));
  EXPECT_EQ(state(0).alternate_weapon_index, 0);
}

TEST_F(MoveWeaponFire, alternating_guns_fire_slot_one_whenever_cooled_down_and_never_switch) {
  kit_arms.gun[0] = kit_arms.gun[1] = true;
  move_record m;
  m.with(combo_move_flags::fire_gun[0]).with(combo_move_flags::fire_gun[1]).with(
      combo_move_flags::alternate_weapons).with(combo_move_flags::fire_burst[0]);
  fire(m, true);
  fire(m, false);
  kit_arms.cool_down = 0.2f;
  fire(m, false);  // still cooling down
  ASSERT_EQ(kit_arms.shots.size(), 2u);
  for (const shot& s : kit_arms.shots) {
    EXPECT_EQ(s.weapon, weapon(0));
    EXPECT_EQ(s.kind, combat_shot_kind::gun);
    EXPECT_TRUE(s.burst);
    EXPECT_EQ(s.target, 0u) << "no target";
    expect_no_position(s.point);
  }
  EXPECT_EQ(state(0).alternate_weapon_index, 0);
}

TEST_F(MoveWeaponFire, a_gun_wins_over_a_rocket_on_the_same_slot) {
  kit_arms.gun[0] = kit_arms.thrown[0] = true;
  kit_arms.items[1].ready = 0;  // slot two would make a plain shot
  move_record m;
  m.with(combo_move_flags::fire_gun[0]).with(combo_move_flags::fire_rocket[0]);
  fire(m, true);
  ASSERT_EQ(kit_arms.shots.size(), 1u);
  EXPECT_EQ(kit_arms.shots[0].kind, combat_shot_kind::gun);
}

TEST_F(MoveWeaponFire, a_weapon_without_the_interface_its_flag_needs_is_not_fired) {
  move_record m;
  m.with(combo_move_flags::fire_gun[0]).with(combo_move_flags::fire_grenade[1]);
  fire(m, true);
  EXPECT_TRUE(kit_arms.shots.empty());
  kit_arms.items[1].ready = 0;
  kit_arms.thrown[1] = true;
  fire(m, true);
  EXPECT_TRUE(kit_arms.shots.empty()) << "an item that is not ready";
}

TEST_F(MoveWeaponFire, plain_shots_use_the_item_s_kind_and_holster_after_fire) {
  move_record m;
  m.with(combo_move_flags::holster_after_fire[0]);
  fire(m, false);
  EXPECT_TRUE(kit_arms.shots.empty()) << "a plain shot only when the window opens";
  fire(m, true);
  ASSERT_EQ(kit_arms.shots.size(), 2u);
  EXPECT_EQ(kit_arms.shots[0].kind, 7);
  ASSERT_EQ(kit_arms.holstered.size(), 1u);
  EXPECT_EQ(kit_arms.holstered[0], &kit_arms.items[0]);
}

TEST_F(MoveWeaponFire, holding_fire_keeps_the_hit_results_and_a_shot_clears_them) {
  ai_test::fake_cpu_combat_inode controller;
  move_record hold;
  hold.with(combo_move_flags::hold_fire[0]).with(combo_move_flags::hold_fire[1]);
  state(0).attack_dodged = 1;
  controller.state_word = 0x20 | 0x80 | 0x100 | 0x1;
  EXPECT_TRUE(fire(hold, true, &controller));
  EXPECT_TRUE(kit_arms.shots.empty());
  EXPECT_EQ(state(0).attack_dodged, 1);
  EXPECT_EQ(controller.state_word, 0x1a1u);

  kit_arms.gun[0] = true;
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
  kit_arms.thrown[0] = true;
  kit_arms.items[1].ready = 0;  // slot two would make a plain shot
  ai_core* core = kit->fighters[0].body->ai;
  core->params.set_entity(h("COMBAT_ROCKET_FIRE_TARGET"), fighter(1)->handle);
  core->params.set_vector3d(h("COMBAT_ROCKET_FIRE_POS"), vector3d(1.0f, 2.0f, 3.0f));
  state(0).add_target(fighter(2)->handle);
  struct row {
    const char* move;
    uint32_t target;
    float x;
  };
  for (const row& r : {row{rocket_fire_accepted, fighter(1)->handle, 1.0f},
                       row{rocket_fire_declined, fighter(2)->handle, -10000.0f}}) {
    SCOPED_TRACE(r.move);
    play(0, r.move);
    state(0).bind_move_script(0.0f);
    kit_arms.shots.clear();
    move_record m;
    m.with(combo_move_flags::fire_rocket[0]);
    fire(m, true);
    ASSERT_EQ(kit_arms.shots.size(), 1u);
    EXPECT_EQ(kit_arms.shots[0].target, r.target);
    EXPECT_EQ(kit_arms.shots[0].point.x, r.x);
  }
}

}  // namespace
