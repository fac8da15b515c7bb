// The hero's attack classes: the melee family refusing while the kept
// vehicle is in a mode, the own-mask scoring of the momentum and civilian
// save attacks, the added handles' resets, the hero's roster table and the
// classes' registration by name.

#include "hero/player/hero_attack_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/core/ai_core.h"
#include "ai/locomotion/ai_actor_list_test_support.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_test_support.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attack_roster.h"
#include "hero/player_interface/game_control.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/classes/register_mash_classes.h"

namespace {

using ai_actor_list_test::fake_actor;
using ai_actor_list_test::fake_actor_list;

// An entity that answers as a vehicle.
class stand_in_car : public entity {
 public:
  stand_in_car() : entity(string_hash("stand_in_car"), 0u) {}
  bool is_vehicle() const override { return true; }
};

uint32_t g_vehicle_mode = 0;
std::vector<entity_base*> g_mode_asked;

vehicle_traffic_services traffic_fake() {
  vehicle_traffic_services s{};
  s.mode = [](entity_base* v) {
    g_mode_asked.push_back(v);
    return g_vehicle_mode;
  };
  return s;
}

float idle_stick(const player_interface*, vector3d*) { return 0.0f; }

class HeroAttackClasses : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    bind_hero_attack_mash_classes();
    register_mash_classes();
    install_actor_ai_services();
    damage_interface_services_install();
    g_vehicle_mode = 0;
    g_mode_asked.clear();
    hero = actors.add({0, 0, 0});
    pi.owner = hero;
  }
  void TearDown() override {
    player_interface_delete_attacks(pi);
    pi.owner = nullptr;
    actors.clear();
    actor_ai.reset();
    damage_interface_services_remove();
    world_fixture::TearDown();
  }

  scoped_install<vehicle_traffic_services> traffic{vehicle_traffic, traffic_fake()};
  scoped_install<plr_combat_attack_services> stick{plr_combat_attack_hooks, {idle_stick}};
  fake_actor_list actors;
  fake_actor* hero = nullptr;
  quellan_dvx_player_interface pi;
};

// The melee attack and the classes made from it refuse only while the kept
// entity is a vehicle in a mode; the other classes never look.
TEST_F(HeroAttackClasses, TheMeleeFamilyRefusesWhileTheKeptVehicleIsInAMode) {
  stand_in_car car;
  entity walker(string_hash("walker"), 0u);
  uint32_t gone = 0;
  {
    stand_in_car scrapped;
    gone = scrapped.handle;
  }
  const struct {
    const char* what;
    entity_handle kept;
    uint32_t mode;
    bool melee_allowed;
  } rows[] = {
      {"nothing kept", 0, 2, true},
      {"a handle that no longer resolves", gone, 2, true},
      {"an entity that is no vehicle", walker.handle, 2, true},
      {"a vehicle in mode 0", car.handle, 0, true},
      {"a vehicle in mode 2", car.handle, 2, false},
      {"a vehicle in mode 1", car.handle, 1, false},
  };
  std::vector<std::unique_ptr<plr_combat_attack>> melee_family;
  melee_family.push_back(std::make_unique<quellan_dvx_melee_or_car_combat_attack>());
  melee_family.push_back(std::make_unique<quellan_dvx_melee_or_car_combat_ground_attack>());
  melee_family.push_back(std::make_unique<quellan_dvx_special_attack>());
  melee_family.push_back(std::make_unique<quellan_dvx_special_x_attack>());
  melee_family.push_back(std::make_unique<quellan_dvx_special_y_attack>());
  melee_family.push_back(std::make_unique<quellan_dvx_special_b_attack>());
  quellan_dvx_grapple_attack grapple;
  quellan_dvx_web_yank_attack web_yank;
  quellan_dvx_momentum_attack momentum;
  for (const auto& r : rows) {
    pi.set_stored_handle(r.kept);
    g_vehicle_mode = r.mode;
    for (const auto& a : melee_family) EXPECT_EQ(a->is_allowed(&pi), r.melee_allowed) << r.what;
    EXPECT_TRUE(grapple.is_allowed(&pi)) << r.what;
    EXPECT_TRUE(web_yank.is_allowed(&pi)) << r.what;
    EXPECT_TRUE(momentum.is_allowed(&pi)) << r.what;
  }
  // The mode is asked of the vehicle itself, and only of vehicles.
  for (entity_base* asked : g_mode_asked) EXPECT_EQ(asked, &car);
  EXPECT_EQ(g_mode_asked.size(), 3u * melee_family.size());
}

// Given no mask, the two attacks score as with their own; a mask given is
// used as it is. The dead actor shows the mask: with bit 15 it only scores
// a reduced value.
TEST_F(HeroAttackClasses, MomentumAndCivilianSaveScoreWithTheirOwnMaskWhenGivenNone) {
  fake_actor* dead = actors.add({0, 0, 3});
  dead->core->alive = 0;
  constexpr uint32_t own_mask = 0x8000;
  std::vector<std::unique_ptr<plr_combat_attack>> attacks;
  attacks.push_back(std::make_unique<quellan_dvx_momentum_attack>());
  attacks.push_back(std::make_unique<quellan_dvx_civ_save_attack>());
  for (const auto& a : attacks) {
    a->configure(nullptr, false, own_mask, 0.0f, 6.0f, 0.5f, -5.0f, 5.0f, -1.1f, true, false);
    a->get_facing(&a->facing, &pi, nullptr);
    a->get_up(&a->up, &pi, nullptr);
    plr_combat_attack plain;
    plain.configure(nullptr, false, 0, 0.0f, 6.0f, 0.5f, -5.0f, 5.0f, -1.1f, true, false);
    plain.facing = a->facing;
    plain.up = a->up;
    target_hit_info hit = target_hit_info_for(dead->handle);
    const float with_own = plain.score_target(&hit, &pi, own_mask);
    const float without_bit_15 = plain.score_target(&hit, &pi, 0x1);
    ASSERT_LT(with_own, without_bit_15);
    EXPECT_FLOAT_EQ(a->score_target(&hit, &pi, 0), with_own);
    EXPECT_FLOAT_EQ(a->score_target(&hit, &pi, 0x1), without_bit_15);
  }
}

TEST_F(HeroAttackClasses, TheCarFinishAndPropThrowForgetTheirHandleOnResetAndLoad) {
  quellan_dvx_car_finish_attack finish;
  quellan_dvx_throw_manip_attack throw_prop;
  EXPECT_EQ(finish.finish_vehicle, 0u);
  EXPECT_EQ(throw_prop.thrown_prop, 0u);
  finish.finish_vehicle = 0x1234;
  throw_prop.thrown_prop = 0x5678;
  finish.reset();
  throw_prop.reset();
  EXPECT_EQ(finish.finish_vehicle, 0u);
  EXPECT_EQ(throw_prop.thrown_prop, 0u);
  finish.finish_vehicle = 0x1234;
  throw_prop.thrown_prop = 0x5678;
  // As a loaded attack would, these hold no list of their own when fixed up.
  finish.release_members();
  throw_prop.release_members();
  finish.post_unmash();
  throw_prop.post_unmash();
  EXPECT_EQ(finish.finish_vehicle, 0u);
  EXPECT_EQ(throw_prop.thrown_prop, 0u);
  // The base's part of the load ran too: a fresh empty list.
  ASSERT_NE(finish.get_targets(), nullptr);
  EXPECT_TRUE(finish.get_targets()->empty());
}

// The roster table: each filled slot's class and configuration, its command
// control found by the command's name, every other slot empty except the
// player interface's plain attack at 21.
TEST_F(HeroAttackClasses, TheHerosRosterIsMadeFromItsTable) {
  // The control records the hero's image holds.
  std::vector<game_control> base(player_base_controls), commands(player_logical_controls);
  for (game_control& c : base) c.clear();
  for (game_control& c : commands) c.clear();
  pi.base_controls = base.data();
  pi.logical_controls = commands.data();
  const float cos_45 = std::cos(45.0f * 0.017453293f);
  const struct {
    int32_t slot;
    uint32_t class_hash;
    const char* command;  // the suffix of the command's enable switch
    bool engages;
    uint32_t mask;
    float min_d, max_d, cone, min_h, max_h, up_cone;
    bool flag_c, ties;
  } rows[] = {
      {0, quellan_dvx_melee_or_car_combat_attack::mash_class_hash, "COMBAT_LIGHT_MELEE", true, 0x51580c1, 0, 5,
       cos_45, -5, 5, -1.1f, true, false},
      {1, quellan_dvx_melee_or_car_combat_attack::mash_class_hash, "COMBAT_HEAVY_MELEE", true, 0x51580c1, 0, 5,
       cos_45, -4, 4, -1.1f, true, false},
      {3, quellan_dvx_air_jump_attack::mash_class_hash, "COMBAT_JUMP_ATTACK", true, 0x1580c1, 0, 6, cos_45, -10, 10,
       -1.1f, true, true},
      {5, quellan_dvx_counter_attack::mash_class_hash, "COMBAT_COUNTER_ATTACK", false, 0, 0, 0, 0, 0, 0, -1.1f, true,
       true},
      {6, plr_combat_attack::mash_class_hash, nullptr, false, 0, 0, 9999, -1.1f, -9999, 9999, -1.1f, true, false},
      {8, quellan_dvx_civ_save_attack::mash_class_hash, "COMBAT_BRENK_SAVE_CIV", false, 0x5500c4, 0, 2.5f, -1.0f,
       -2.5f, 2.5f, -1.1f, false, false},
      {9, quellan_dvx_web_yank_attack::mash_class_hash, "COMBAT_LIGHT_RANGED", true, 0x9580c1, 0, 30, -1.1f, -30, 30,
       -1.1f, false, false},
      {11, quellan_dvx_grapple_attack::mash_class_hash, "COMBAT_GRAPPLE", false, 0x9500c1, 0, 4, cos_45, -3, 3,
       -1.1f, false, false},
      {12, quellan_dvx_throw_manip_attack::mash_class_hash, "COMBAT_THROW_MANIP", true, 0x1500c1, 0, 30, cos_45, -30,
       30, -1.1f, false, false},
      {15, quellan_dvx_car_finish_attack::mash_class_hash, "COMBAT_CAR_FINISHER", false, 0x1500e1, 0, 15, -1.1f, -15,
       15, -1.1f, true, false},
      {16, quellan_dvx_special_y_attack::mash_class_hash, "COMBAT_BOOST_POWER_ATTACK", true, 0x1500c1, 0, 10, -1.1f,
       -10, 10, -1.1f, true, false},
      {17, quellan_dvx_special_x_attack::mash_class_hash, "COMBAT_BOOST_SPEED_ATTACK", true, 0x1500c1, 0, 20, -1.1f,
       -10, 10, -1.1f, true, false},
      {19, quellan_dvx_special_b_attack::mash_class_hash, "COMBAT_BOOST_WEB_ATTACK", true, 0x1500c1, 0, 10, -1.1f,
       -10, 10, -1.1f, true, false},
      {21, plr_combat_attack::mash_class_hash, nullptr, false, 0, 0, 0, 0, 0, 0, 0, false, false},
      {23, quellan_dvx_momentum_attack::mash_class_hash, "COMBAT_HEAVY_MELEE", true, 0x11500d1, 2.5f, 30, cos_45, -30,
       30, -1.1f, true, true},
      {26, quellan_dvx_swing_attack::mash_class_hash, "COMBAT_LIGHT_MELEE", true, 0x11500d1, 3, 15, cos_45, -5, 5,
       -1.1f, true, true},
      {27, quellan_dvx_swing_attack::mash_class_hash, "COMBAT_HEAVY_MELEE", true, 0x11500d1, 3, 15, cos_45, -5, 5,
       -1.1f, true, true},
      {28, quellan_dvx_swing_attack::mash_class_hash, "COMBAT_GRAPPLE", true, 0x11500d5, 3, 15, cos_45, -5, 5, -1.1f,
       true, true},
  };
  // Something in a slot the table leaves empty goes.
  pi.attacks[2] = new plr_combat_attack();
  pi.current_attack_index = 3;
  hero_create_attacks(pi);
  EXPECT_EQ(pi.current_attack_index, 38);
  std::vector<bool> filled(38, false);
  for (const auto& r : rows) {
    filled[r.slot] = true;
    plr_combat_attack* a = pi.attacks[r.slot];
    ASSERT_NE(a, nullptr) << r.slot;
    EXPECT_EQ(a->get_class_hash(), r.class_hash) << r.slot;
    if (r.slot == 21) continue;  // the player interface's own
    if (r.command == nullptr) {
      EXPECT_EQ(a->control, nullptr) << r.slot;
    } else {
      // Disabling the command by its switch name disables this attack's button.
      ASSERT_NE(a->control, nullptr) << r.slot;
      const std::string name = std::string("ENABLE_PLR_CMD_") + r.command;
      ASSERT_TRUE(pi.set_num(string_hash(name.c_str()), 0.0f, 0)) << name;
      EXPECT_NE(a->control->flags & game_control::flag_disabled, 0) << name;
      ASSERT_TRUE(pi.set_num(string_hash(name.c_str()), 1.0f, 0)) << name;
      EXPECT_EQ(a->control->flags & game_control::flag_disabled, 0) << name;
    }
    EXPECT_EQ(a->allow_without_target, r.engages ? 1 : 0) << r.slot;
    EXPECT_EQ(a->target_mask, r.mask) << r.slot;
    EXPECT_FLOAT_EQ(a->min_distance, r.min_d) << r.slot;
    EXPECT_FLOAT_EQ(a->max_distance, r.max_d) << r.slot;
    EXPECT_FLOAT_EQ(a->cone_cosine, r.cone) << r.slot;
    EXPECT_FLOAT_EQ(a->min_height, r.min_h) << r.slot;
    EXPECT_FLOAT_EQ(a->max_height, r.max_h) << r.slot;
    EXPECT_FLOAT_EQ(a->elevation_limit, r.up_cone) << r.slot;
    EXPECT_EQ(a->close_in_when_still, r.flag_c ? 1 : 0) << r.slot;
    EXPECT_EQ(a->ties_win, r.ties ? 1 : 0) << r.slot;
    EXPECT_FLOAT_EQ(a->press_time, -1.0f) << r.slot;  // reset after filling
  }
  for (int32_t i = 0; i < 38; ++i) {
    if (!filled[i]) {
      EXPECT_EQ(pi.attacks[i], nullptr) << i;
    }
  }
  // A second run replaces the roster (the sanitizer build sees any leak).
  hero_create_attacks(pi);
  ASSERT_NE(pi.attacks[0], nullptr);
  EXPECT_EQ(pi.attacks[0]->get_class_hash(), quellan_dvx_melee_or_car_combat_attack::mash_class_hash);
  player_interface_delete_attacks(pi);
  pi.base_controls = pi.logical_controls = nullptr;
}

// Loaded data names the attacks by class: every class is registered with
// its table and size.
TEST_F(HeroAttackClasses, EveryClassIsRegisteredByName) {
  const struct {
    const char* name;
    uint32_t size;
  } rows[] = {
      {"quellan_dvx_grapple_attack", 76}, {"quellan_dvx_air_attack", 76}, {"quellan_dvx_air_jump_attack", 76},
      {"quellan_dvx_web_yank_attack", 76}, {"quellan_dvx_melee_or_car_combat_attack", 76},
      {"quellan_dvx_momentum_attack", 76}, {"quellan_dvx_civ_save_attack", 76}, {"quellan_dvx_wall_attack", 88},
      {"quellan_dvx_pole_swing_attack", 76}, {"quellan_dvx_swing_attack", 76},
      {"quellan_dvx_melee_or_car_combat_ground_attack", 76}, {"quellan_dvx_special_attack", 76},
      {"quellan_dvx_special_x_attack", 76}, {"quellan_dvx_special_y_attack", 76},
      {"quellan_dvx_special_b_attack", 76}, {"quellan_dvx_counter_attack", 76},
      {"quellan_dvx_car_finish_attack", 80}, {"quellan_dvx_throw_manip_attack", 80},
  };
  for (const auto& r : rows) {
    const mash_class_entry* entry = mash_class_registry::find(compute_string_hash(r.name));
    ASSERT_NE(entry, nullptr) << r.name;
    EXPECT_NE(entry->vtable, nullptr) << r.name;
    EXPECT_EQ(entry->size, r.size) << r.name;
  }
  quellan_dvx_special_x_attack special_x;
  EXPECT_TRUE(special_x.derives_from(quellan_dvx_special_attack::mash_class_hash));
  EXPECT_TRUE(special_x.derives_from(quellan_dvx_melee_or_car_combat_attack::mash_class_hash));
  EXPECT_TRUE(special_x.derives_from(plr_combat_attack::mash_class_hash));
}

}  // namespace
