// The hero's attack classes: the melee family refusing while the kept
// vehicle is in a mode, the own-mask scoring of the momentum and civilian
// save attacks, the added handles' resets, the hero's roster table, the
// classes' registration by name, and over the hero's roster: the frame's
// choice by suit, upgrades, meter and state, the web yank's ranges and
// take-over, the prop throw's yielding, the permissions by state and the
// wall attack's turn.

#include "hero/player/hero_attack_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "hero/interface/targeting/hero_target_records.h"
#include "hero/player/hero_player_test_support.h"
#include "hero/player/hero_upgrades.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_data_file.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "interfaces/script_data_interface.h"
#include "interfaces/standing_interface.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_test_support.h"
#include "hero/cameras/game_axis.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/player_interface/controls/game_control.h"
#include "core/math/matrix4x4.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/occupant_interface.h"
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

interfaces_game_services traffic_fake() {
  interfaces_game_services s = interfaces_game();
  s.mode = [](entity_base* v) {
    g_mode_asked.push_back(v);
    return g_vehicle_mode;
  };
  return s;
}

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
    // The hero on his team, the actors added after him on a team he hates.
    hero = actors.add({0, 0, 0});
    hero->core->team = ai_team::TEAM_QUELLAN;
    actors.team = ai_team::TEAM_GANG_A;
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

  scoped_install<interfaces_game_services> traffic{interfaces_game, traffic_fake()};
  fake_actor_list actors;
  fake_actor* hero = nullptr;
  quellan_dvx_player_interface pi;
};

// The melee attack and the ground attack made from it (on the ground) refuse
// only while the kept entity is a vehicle in a mode; the grapple and the web
// yank never look.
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
  standing_interface* standing = create_standing_interface_on_demand(hero);
  standing->flags |= standing_interface::flag_standing;
  std::vector<std::unique_ptr<plr_combat_attack>> melee_family;
  melee_family.push_back(std::make_unique<quellan_dvx_melee_or_car_combat_attack>());
  melee_family.push_back(std::make_unique<quellan_dvx_melee_or_car_combat_ground_attack>());
  quellan_dvx_grapple_attack grapple;
  quellan_dvx_web_yank_attack web_yank;
  for (const auto& r : rows) {
    pi.set_stored_handle(r.kept);
    g_vehicle_mode = r.mode;
    for (const auto& a : melee_family) EXPECT_EQ(a->is_allowed(&pi), r.melee_allowed) << r.what;
    EXPECT_TRUE(grapple.is_allowed(&pi)) << r.what;
    EXPECT_TRUE(web_yank.is_allowed(&pi)) << r.what;
  }
  // The mode is asked of the vehicle itself, and only of vehicles.
  for (entity_base* asked : g_mode_asked) EXPECT_EQ(asked, &car);
  EXPECT_EQ(g_mode_asked.size(), 3u * melee_family.size());
  pi.set_stored_handle(0);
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


// ---- the hero's roster at work ----

// The upgrade store: every name the attacks ask about has an index; the
// test buys some of them.
const char* const upgrade_names[] = {
    "WEB_UPGRADE_RANGE_1", "WEB_UPGRADE_RANGE_2", "WEB_UPGRADE_RANGE_3", "ICHOR_PULL_1",   "ICHOR_PULL_2",
    "ICHOR_PULL_3",        "GROUND_POUND_1",      "RISING_WEB_1",        "BEATDOWN_1",     "MULTI_FURY_1",
    "ICHOR_GRASP_1",       "WEB_BLIZZARD_1",
};
constexpr int32_t upgrade_count = static_cast<int32_t>(std::size(upgrade_names));
bool g_bought[upgrade_count] = {};

hero_world_services upgrade_store() {
  hero_world_services s = hero_world();
  s.get_upgrade_id = [](uint32_t name) {
    for (int32_t i = 0; i < upgrade_count; ++i)
      if (compute_string_hash(upgrade_names[i]) == name) return i;
    return -1;
  };
  s.is_upgrade_purchased = [](int32_t i) { return i >= 0 && i < upgrade_count && g_bought[i]; };
  return s;
}

void buy_only(std::initializer_list<const char*> names) {
  for (bool& b : g_bought) b = false;
  for (const char* n : names)
    for (int32_t i = 0; i < upgrade_count; ++i)
      if (std::string(upgrade_names[i]) == n) g_bought[i] = true;
}

// The prop search finds the one prop the test names, whatever the frame.
entity_handle g_prop = 0;
interfaces_game_services prop_search() {
  interfaces_game_services s{};
  s.search = [](uint32_t list, entity_base*, const manip_search_frame&, float, float, float, float, float, float,
                uint32_t, const void*, target_hit_info* out) {
    if (list != manip_list_first || g_prop == 0) return false;
    *out = target_hit_info{g_prop, 0.5f, 0.5f, 0u};
    return true;
  };
  return s;
}

// The hero (an AI actor at the origin facing +z, with his animation node)
// with his interface over zeroed bytes and the roster the hero builds.
class HeroRoster : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    bind_hero_attack_mash_classes();
    register_mash_classes();
    install_actor_ai_services();
    damage_interface_services_install();
    buy_only({});
    g_prop = 0;
    // The hero on his team, the actors added after him on a team he hates.
    hero = actors.add({0, 0, 0});
    hero->core->team = ai_team::TEAM_QUELLAN;
    actors.team = ai_team::TEAM_GANG_A;
    anim = new als_inode();
    hero->core->add_inode(anim);
    anim->system = &als.system;
    als.base.length = 1.0f;
    als.base.floats[compute_string_hash("combat_button_begin_time")] = 0.0f;
    als.base.floats[compute_string_hash("combat_button_end_time")] = 1.0f;
    std::memset(static_cast<void*>(controls), 0, sizeof(controls));
    q().logical_controls = controls;
    q().owner = hero;
    q().state_id = q().last_frame_state_id = hero_state_standing;
    hero_create_attacks(q());
    previous_meters = g_meter_manager;
    g_meter_manager = &meters;
    file.meters.owns_elements = 0;
    file.meters.push_back(&quell);
    meters.register_meters(&file);
  }
  void TearDown() override {
    meters.clear_meters();
    g_meter_manager = previous_meters;
    player_interface_delete_attacks(q());
    q().logical_controls = nullptr;
    q().owner = nullptr;
    anim->system = nullptr;
    actors.clear();
    actor_ai.reset();
    damage_interface_services_remove();
    world_fixture::TearDown();
  }

  quellan_dvx_player_interface& q() { return *hero_pi; }
  plr_combat_attack* attack(int32_t kind) { return q().attacks[kind]; }
  void press(int32_t command) {
    controls[command].flags = game_control::flag_pressed | game_control::flag_down;
  }
  void release_all() {
    for (game_control& c : controls) c.flags = 0;
  }
  // The hero stands on the ground, or is in the air.
  void set_on_ground(bool on) {
    standing_interface* s = create_standing_interface_on_demand(hero);
    s->flags = on ? (s->flags | standing_interface::flag_standing) : (s->flags & ~standing_interface::flag_standing);
  }
  // One frame of the selection at the animation time.
  int32_t select(float t) {
    als.base.progress = t;
    player_interface_update_attack_selection(q(), 0.016f);
    q().last_frame_state_id = q().state_id;
    return q().current_attack_index;
  }

  scoped_install<hero_world_services> store{hero_world, upgrade_store()};
  scoped_install<interfaces_game_services> props{interfaces_game, prop_search()};
  fake_actor_list actors;
  fake_actor* hero = nullptr;
  als_stand_in::scripted_system als;
  als_inode* anim = nullptr;
  hero_test::zeroed_hero<> hero_pi;
  game_control controls[player_logical_controls];
  meter_manager meters;
  meter_manager* previous_meters = nullptr;
  meter_data_file file{};
  quell_meter quell;
};

constexpr int32_t cmd_light_melee = 28;
constexpr int32_t cmd_counter = 33;
constexpr int32_t cmd_light_ranged = 37;
constexpr int32_t cmd_grapple = 39;
constexpr int32_t cmd_throw = 40;
constexpr int32_t cmd_power = 44;
constexpr int32_t cmd_speed = 45;
constexpr int32_t cmd_web = 47;

// The frame's choice over the hero's whole roster, each row from a fresh
// roster: the specials by meter, state and the upgrade of the suit worn,
// the counter while its window is open against a newer melee press, the
// block taking the counter outright, and a grapple with nothing to grab.
TEST_F(HeroRoster, TheFrameChoosesByPressSuitUpgradesMeterAndState) {
  fake_actor* enemy = actors.add({0, 0, 2});
  const struct {
    const char* what;
    std::vector<int32_t> pressed;
    bool black;
    std::initializer_list<const char*> bought;
    float meter;
    int32_t state;
    bool counter_window;
    bool blocking;
    int32_t chosen;
  } rows[] = {
      {"a light melee press", {cmd_light_melee}, false, {}, 0, hero_state_standing, false, false, 0},
      {"power attack, red with its upgrade and a full meter", {cmd_power}, false, {"MULTI_FURY_1"}, 300,
       hero_state_standing, false, false, 16},
      {"the meter just short", {cmd_power}, false, {"MULTI_FURY_1"}, 299.9f, hero_state_standing, false, false, 38},
      {"the red upgrade in the black suit", {cmd_power}, true, {"MULTI_FURY_1"}, 300, hero_state_standing, false,
       false, 38},
      {"the black upgrade in the black suit", {cmd_power}, true, {"BEATDOWN_1"}, 300, hero_state_standing, false,
       false, 16},
      {"a special while swinging", {cmd_power}, false, {"MULTI_FURY_1"}, 500, hero_state_swing, false, false, 38},
      {"speed attack, red", {cmd_speed}, false, {"RISING_WEB_1"}, 300, hero_state_standing, false, false, 17},
      {"speed attack, black needs its own", {cmd_speed}, true, {"RISING_WEB_1"}, 300, hero_state_standing, false,
       false, 38},
      {"speed attack, black", {cmd_speed}, true, {"GROUND_POUND_1"}, 300, hero_state_standing, false, false, 17},
      {"web attack, black", {cmd_web}, true, {"ICHOR_GRASP_1"}, 300, hero_state_standing, false, false, 19},
      {"web attack, red", {cmd_web}, false, {"WEB_BLIZZARD_1"}, 300, hero_state_standing, false, false, 19},
      {"the counter window open beats a melee press", {cmd_light_melee}, false, {}, 0, hero_state_blocking, true,
       false, 5},
      {"the window shut: the melee press", {cmd_light_melee}, false, {}, 0, hero_state_blocking, false, false, 0},
      {"the window open outside the blocking state", {cmd_light_melee}, false, {}, 0, hero_state_standing, true,
       false, 0},
      {"blocking takes the counter over any press", {cmd_light_melee, cmd_power}, false, {"MULTI_FURY_1"}, 300,
       hero_state_standing, false, true, 5},
      {"a grapple with no grab to take", {cmd_grapple}, false, {}, 0, hero_state_standing, false, false, 38},
  };
  for (const auto& r : rows) {
    player_interface_reset_attacks(q(), true);
    release_all();
    buy_only(r.bought);
    q().black_suit = r.black ? 1 : 0;
    quell.value = r.meter;
    quell.max_value = 1000.0f;
    q().state_id = q().last_frame_state_id = r.state;
    q().block_flags[1] = r.counter_window ? 1 : 0;
    q().block_entity = enemy->handle;  // the attack the hero blocked came from the enemy
    q().block_armed = r.blocking ? 1 : 0;
    for (int32_t c : r.pressed) press(c);
    if (r.blocking) controls[player_command_block].flags = game_control::flag_down;
    EXPECT_EQ(select(0.5f), r.chosen) << r.what;
  }
  // The counter goes for the attacker it answers.
  player_interface_reset_attacks(q(), true);
  release_all();
  q().state_id = q().last_frame_state_id = hero_state_blocking;
  q().block_flags[1] = 1;
  ASSERT_TRUE(attack(5)->find_targets(&q(), nullptr, true, true));
  ASSERT_EQ(attack(5)->get_targets()->size(), 1u);
  EXPECT_EQ(attack(5)->get_targets()->front().handle, enemy->handle);
}

// The web yank's two ranges: the lock-on target is pulled from anywhere
// within the locked range, anything else is searched for ahead within the
// search range. Both grow with the suit's own upgrades, the best bought
// counting.
TEST_F(HeroRoster, TheWebYankRangesFollowTheSuitAndItsUpgrades) {
  const struct {
    bool black;
    std::initializer_list<const char*> bought;
    float search, locked;
  } rows[] = {
      {false, {}, 15, 15},
      {false, {"WEB_UPGRADE_RANGE_1"}, 30, 30},
      {false, {"WEB_UPGRADE_RANGE_1", "WEB_UPGRADE_RANGE_3"}, 50, 50},
      {false, {"ICHOR_PULL_3"}, 15, 15},
      {true, {}, 15, 18},
      {true, {"ICHOR_PULL_1"}, 30, 37},
      {true, {"ICHOR_PULL_2"}, 40, 44},
      {true, {"ICHOR_PULL_2", "ICHOR_PULL_3"}, 50, 54},
      {true, {"WEB_UPGRADE_RANGE_3"}, 15, 18},
  };
  plr_combat_attack* yank = attack(9);
  for (const auto& r : rows) {
    buy_only(r.bought);
    q().black_suit = r.black ? 1 : 0;
    const std::string what = std::string(r.black ? "black" : "red") + " with " + std::to_string(r.bought.size());
    const struct {
      float z;        // along the hero's facing; negative: behind him
      bool locked_on;
      bool taken;
    } places[] = {
        {-(r.locked - 0.5f), true, true},      // the lock-on target behind, just inside
        {r.locked + 0.5f, true, false},        // just outside: and beyond the search too
        {r.search - 0.5f, false, true},        // searched for ahead
        {r.search + 0.5f, false, false},
        {-5.0f, false, false},                 // the search looks ahead only
    };
    for (const auto& p : places) {
      fake_actor* target = actors.add({0, 0, p.z});
      q().current_target = p.locked_on ? target->handle : 0;
      EXPECT_EQ(yank->find_targets(&q(), nullptr, true, true), p.taken) << what << " at " << p.z;
      if (p.taken) {
        ASSERT_EQ(yank->get_targets()->size(), 1u) << what;
        EXPECT_EQ(yank->get_targets()->front().handle, target->handle) << what;
        if (p.locked_on) {
          EXPECT_FLOAT_EQ(yank->get_targets()->front().value, 1.0f) << what;
        }
      } else {
        EXPECT_TRUE(yank->get_targets()->empty()) << what << " at " << p.z;
      }
      EXPECT_EQ(yank->has_target(&q(), true), p.taken) << what << " at " << p.z;
      actors.remove_last();
    }
  }
  q().current_target = 0;
}

// A host-less enemy cannot be pulled in the black suit, neither as the
// lock-on target nor by the search; the red suit pulls it.
TEST_F(HeroRoster, TheBlackSuitsWebYankLeavesAHostlessEnemy) {
  fake_actor* hostless = actors.add({0, 0, 6});
  script_data_interface* data = create_script_data_interface_on_demand(hostless);
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->set_string(string_hash("Combat_ID"), "dvx_symbiotehostless", 0));
  fake_actor* other = actors.add({0, 0, 8});
  script_data_interface* other_data = create_script_data_interface_on_demand(other);
  ASSERT_TRUE(other_data->set_string(string_hash("Combat_ID"), "dvx_brute", 0));
  plr_combat_attack* yank = attack(9);
  for (bool black : {false, true}) {
    q().black_suit = black ? 1 : 0;
    for (bool locked : {false, true}) {
      q().current_target = locked ? hostless->handle : 0;
      ASSERT_TRUE(yank->find_targets(&q(), nullptr, true, true));
      std::vector<entity_handle> found;
      for (const target_hit_info& t : *yank->get_targets()) found.push_back(t.handle);
      const bool has_hostless = std::find(found.begin(), found.end(), hostless->handle) != found.end();
      EXPECT_EQ(has_hostless, !black) << (black ? "black" : "red") << (locked ? ", locked on" : ", searched");
      if (!locked || black) {
        EXPECT_NE(std::find(found.begin(), found.end(), other->handle), found.end());
      }
    }
  }
  q().current_target = 0;
}

// Pressed in the same frame as a grapple or prop throw (so not newer), the
// web yank takes over when the two aim differently: the other's target
// behind the hero's facing and its own ahead, at least 5 away unless it is
// asked as kind 13; or the other's target far above an airborne hero; or
// both after the same prop.
TEST_F(HeroRoster, TheWebYankTakesOverAGrappleAimedBehindFromFiveAhead) {
  const struct {
    const char* what;
    int32_t best_kind;
    vector3d grapple_target;
    vector3d yank_target;
    int32_t kind;
    bool in_air;
    bool same_prop;
    bool takes_over;
  } rows[] = {
      {"grapple behind, yank 5 ahead", 11, {0, 0, -2}, {0, 0, 5}, 9, false, false, true},
      {"the same from a prop throw", 12, {0, 0, -2}, {0, 0, 5}, 9, false, false, true},
      {"yank 4.9 ahead", 11, {0, 0, -2}, {0, 0, 4.9f}, 9, false, false, false},
      {"4.9 ahead as kind 13", 11, {0, 0, -2}, {0, 0, 4.9f}, 13, false, false, true},
      {"grapple ahead too", 11, {1, 0, 2}, {0, 0, 6}, 9, false, false, false},
      {"yank behind too", 11, {0, 0, -2}, {0, 0, -6}, 9, false, false, false},
      {"after a melee choice", 0, {0, 0, -2}, {0, 0, 5}, 9, false, false, false},
      {"airborne, the grapple's target 2.5 above", 11, {0, 2.5f, 2}, {1, 0, 2}, 9, true, false, true},
      {"on the ground the height does not count", 11, {0, 2.5f, 2}, {1, 0, 2}, 9, false, false, false},
      {"airborne, only 1.5 above", 11, {0, 1.5f, 2}, {1, 0, 2}, 9, true, false, false},
      {"both after one prop", 12, {0, 0, 2}, {0, 0, 2}, 9, false, true, true},
  };
  plr_combat_attack* yank = attack(9);
  for (const auto& r : rows) {
    player_interface_reset_attacks(q(), true);
    release_all();
    set_on_ground(!r.in_air);
    fake_actor* t1 = actors.add(r.grapple_target);
    fake_actor* t2 = r.same_prop ? t1 : actors.add(r.yank_target);
    if (r.same_prop) {
      interface_table_get_or_create(t1, interface_type_manip_obj,
                                    []() -> generic_interface* { return new manip_obj_interface(); });
    }
    damage_interface_of(t1)->flags |= 0x80000000u;
    damage_interface_of(t2)->flags |= 0x80000000u;
    // The other attack was pressed in this frame too and holds its target.
    plr_combat_attack* other = attack(r.best_kind);
    als.base.progress = 0.5f;
    other->start_with_target(&q(), target_hit_info_for(t1->handle), 0);
    float best = other->press_time;
    q().current_target = t2->handle;
    press(cmd_light_ranged);
    const bool took = yank->evaluate(r.kind, &q(), anim, 0.016f, &best, r.best_kind, other);
    EXPECT_EQ(took, r.takes_over) << r.what;
    ASSERT_TRUE(yank->has_targets()) << r.what;
    EXPECT_EQ(yank->get_targets()->front().handle, t2->handle) << r.what;
    if (took) {
      EXPECT_FLOAT_EQ(best, yank->press_time) << r.what;
    }
    if (r.best_kind == 11 || r.best_kind == 12) {
      // The two targets weighed lose the damage flags' top bit.
      EXPECT_EQ(damage_interface_of(t1)->flags & 0x80000000u, 0u) << r.what;
      EXPECT_EQ(damage_interface_of(t2)->flags & 0x80000000u, 0u) << r.what;
    }
    q().current_target = 0;
    if (!r.same_prop) actors.remove_last();
    actors.remove_last();
  }
  // Outside combat a press is needed: a held button is not one.
  player_interface_reset_attacks(q(), true);
  release_all();
  controls[cmd_light_ranged].flags = game_control::flag_down;
  float best = -1.0f;
  EXPECT_FALSE(yank->evaluate(9, &q(), anim, 0.016f, &best, 38, nullptr));
}

// The prop throw yields to whatever was chosen before it except the web
// yank, whose choice it takes when it has a prop and its press is at least
// as new; with nothing chosen yet it competes as any attack.
TEST_F(HeroRoster, ThePropThrowYieldsExceptToTheWebYank) {
  fake_actor* prop = actors.add({0, 0, 2}, false);
  fake_actor* enemy = actors.add({0, 0, 3});
  actors.add({0, 0, 6});  // a second enemy: only the best is thrown at
  set_on_ground(true);
  const struct {
    const char* what;
    int32_t best_kind;
    float best;
    bool prop_found;
    bool taken;
  } rows[] = {
      {"nothing chosen", 38, -1.0f, true, true},
      {"the web yank pressed with it", 9, 0.5f, true, true},
      {"the web yank pressed later", 9, 0.6f, true, false},
      {"the web yank, no prop", 9, 0.5f, false, false},
      {"a melee choice", 0, 0.1f, true, false},
      {"a grapple choice", 11, 0.1f, true, false},
  };
  plr_combat_attack* throw_prop = attack(12);
  for (const auto& r : rows) {
    player_interface_reset_attacks(q(), true);
    release_all();
    g_prop = r.prop_found ? prop->handle : 0;
    press(cmd_throw);
    als.base.progress = 0.5f;
    float best = r.best;
    plr_combat_attack* chosen = r.best_kind == 38 ? nullptr : attack(r.best_kind);
    EXPECT_EQ(throw_prop->evaluate(12, &q(), anim, 0.016f, &best, r.best_kind, chosen), r.taken) << r.what;
    if (r.taken) {
      EXPECT_FLOAT_EQ(best, 0.5f) << r.what;
      // The prop first, then the enemy it is thrown at.
      ASSERT_EQ(throw_prop->get_targets()->size(), 2u) << r.what;
      EXPECT_EQ(throw_prop->get_targets()->at(0).handle, prop->handle) << r.what;
      EXPECT_EQ(throw_prop->get_targets()->at(1).handle, enemy->handle) << r.what;
      EXPECT_EQ(static_cast<quellan_dvx_throw_manip_attack*>(throw_prop)->thrown_prop, prop->handle) << r.what;
    } else if (r.best_kind != 9) {
      EXPECT_FLOAT_EQ(throw_prop->press_time, -1.0f) << r.what << ": reset";
    }
  }
  // In the frame's order the web yank comes first: pressed with it, the
  // throw takes its place when there is a prop to throw.
  for (bool with_prop : {true, false}) {
    player_interface_reset_attacks(q(), true);
    release_all();
    g_prop = with_prop ? prop->handle : 0;
    press(cmd_light_ranged);
    press(cmd_throw);
    EXPECT_EQ(select(0.5f), with_prop ? 12 : 9) << with_prop;
  }
  // Only on the ground.
  player_interface_reset_attacks(q(), true);
  set_on_ground(false);
  EXPECT_FALSE(throw_prop->is_allowed(&q()));

  // The prop stays a target while it is a manipulable object nobody holds
  // (or one on its way after the throw); the enemy by the base's rule.
  auto* thrower = static_cast<quellan_dvx_throw_manip_attack*>(throw_prop);
  thrower->thrown_prop = prop->handle;
  const target_hit_info prop_hit = target_hit_info_for(prop->handle);
  const target_hit_info enemy_hit = target_hit_info_for(enemy->handle);
  EXPECT_FALSE(thrower->keeps_target(&prop_hit, &q())) << "no manipulable object";
  auto* m = static_cast<manip_obj_interface*>(interface_table_get_or_create(
      prop, interface_type_manip_obj, []() -> generic_interface* { return new manip_obj_interface(); }));
  m->holder = 0;
  EXPECT_TRUE(thrower->keeps_target(&prop_hit, &q())) << "lying free";
  m->holder = hero->handle;
  EXPECT_FALSE(thrower->keeps_target(&prop_hit, &q())) << "in someone's hands";
  EXPECT_TRUE(thrower->keeps_target(&enemy_hit, &q()));
  m->holder = 0;
}

// Which attacks are allowed in which state: the air attacks by the ground
// under the hero, the lock-on attacks by the lock target and the off-ground
// flag, the swing attacks by the swing, the civilian save outside it.
TEST_F(HeroRoster, TheAttacksAreAllowedByStateGroundAndLock) {
  fake_actor* locked = actors.add({0, 0, 3});
  quellan_dvx_air_attack air;
  quellan_dvx_melee_or_car_combat_ground_attack ground;
  enum attack_id { air_attack, air_jump, momentum, civ_save, swing, ground_attack, counter };
  plr_combat_attack* const attacks[] = {&air, attack(3), attack(23), attack(8), attack(26), &ground, attack(5)};
  const char* const names[] = {"air", "air jump", "momentum", "civ save", "swing", "ground", "counter"};
  const struct {
    const char* what;
    int32_t state;
    bool on_ground;
    bool off_ground_flag;
    bool lock;
    bool swing_hold;
    int32_t current;
    bool allowed[7];  // by attack_id
  } rows[] = {
      {"standing", hero_state_standing, true, false, false, false, 38,
       {false, false, false, false, false, true, false}},
      {"standing after a chosen melee", hero_state_standing, true, false, false, false, 0,
       {false, true, false, false, false, true, false}},
      {"standing locked on, off-ground flag", hero_state_standing, true, true, true, false, 38,
       {false, false, true, true, false, true, false}},
      {"jumping locked on", hero_state_jump, false, true, true, false, 38,
       {true, false, true, true, false, false, false}},
      {"jumping locked on, flag clear", hero_state_jump, false, false, true, false, 38,
       {true, false, false, true, false, false, false}},
      {"swinging locked on", hero_state_swing, false, true, true, true, 38,
       {true, false, true, false, true, false, false}},
      {"in combat holding the swing", hero_state_combat, false, true, true, true, 38,
       {true, true, true, false, true, false, false}},
      {"in combat", hero_state_combat, true, false, false, false, 38,
       {false, true, false, false, false, true, false}},
      {"crawling locked on", hero_state_crawl, true, true, true, false, 38,
       {false, false, false, true, false, true, false}},
      {"blocking an attacker", hero_state_blocking, true, false, false, false, 38,
       {false, false, false, false, false, true, true}},
  };
  for (const auto& r : rows) {
    q().state_id = r.state;
    set_on_ground(r.on_ground);
    q().off_ground = r.off_ground_flag ? 1 : 0;
    q().lock_target = r.lock ? locked->handle : 0;
    q().swing_hold() = r.swing_hold ? 1 : 0;
    q().current_attack_index = r.current;
    q().block_entity = r.state == hero_state_blocking ? locked->handle : 0;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(attacks[i]->is_allowed(&q()), r.allowed[i]) << r.what << ": " << names[i];
  }
  // A swing too slow does not attack.
  physical_interface* body = create_physical_interface_on_demand(hero);
  ASSERT_NE(body, nullptr);
  q().state_id = hero_state_swing;
  for (const auto& [speed, allowed] : {std::pair{2.9f, false}, std::pair{3.1f, true}}) {
    body->set_velocity({0, 0, speed});
    vector3d v;
    body->get_velocity(v);
    ASSERT_FLOAT_EQ(v.z, speed);
    EXPECT_EQ(attack(26)->is_allowed(&q()), allowed) << speed;
  }
  q().lock_target = 0;
  q().block_entity = 0;

  // The specials, with the meter full and their upgrades bought, answer as
  // the melee attack does to the kept vehicle's mode.
  scoped_install<interfaces_game_services> traffic{interfaces_game, traffic_fake()};
  stand_in_car car;
  q().set_stored_handle(car.handle);
  q().state_id = hero_state_standing;
  quell.max_value = 1000.0f;
  quell.value = 300.0f;
  buy_only({"RISING_WEB_1", "MULTI_FURY_1", "WEB_BLIZZARD_1"});
  for (uint32_t mode : {0u, 2u}) {
    g_vehicle_mode = mode;
    for (int32_t kind : {16, 17, 19}) EXPECT_EQ(attack(kind)->is_allowed(&q()), mode == 0) << kind << " " << mode;
  }
  g_vehicle_mode = 0;
  q().set_stored_handle(0);
}

// The civilian save takes the locked-on civilian (the lock target and the
// current target alike) while it faces the hero, from beyond its own reach;
// otherwise it gathers as any attack.
bool g_facing_hero = false;
TEST_F(HeroRoster, TheCivilianSaveTakesTheLockedCivilianFacingTheHero) {
  scoped_install<hero_world_services> puppets{hero_world, [] {
                                                hero_world_services s = hero_world();
                                                s.puppet_facing = [](ai_core*) { return g_facing_hero; };
                                                return s;
                                              }()};
  fake_actor* civilian = actors.add({0, 0, 4});
  fake_actor* other = actors.add({1, 0, 4});
  plr_combat_attack* save = attack(8);
  const struct {
    const char* what;
    bool facing;
    entity_handle current;
    bool taken;
  } rows[] = {
      {"locked on and facing", true, civilian->handle, true},
      {"not facing", false, civilian->handle, false},
      {"the current target another", true, other->handle, false},
  };
  q().state_id = hero_state_standing;
  q().lock_target = civilian->handle;
  for (const auto& r : rows) {
    g_facing_hero = r.facing;
    q().current_target = r.current;
    EXPECT_EQ(save->find_targets(&q(), nullptr, true, true), r.taken) << r.what;
    if (r.taken) {
      ASSERT_EQ(save->get_targets()->size(), 1u);
      EXPECT_EQ(save->get_targets()->front().handle, civilian->handle);
    }
  }
  q().lock_target = q().current_target = 0;
}

// The pole swing aims along the hero's forward axis whatever the stick says;
// the other attacks follow the stick.
TEST_F(HeroRoster, ThePoleSwingAimsWhereTheHeroFaces) {
  // The stick pushed fully along +x.
  player_axis_control pushed;
  pushed.magnitude = 1.0f;
  pushed.ground_direction = vector3d{1, 0, 0};
  q().axis_controls[0] = &pushed;
  quellan_dvx_pole_swing_attack pole;
  vector3d aim;
  pole.get_facing(&aim, &q(), nullptr);
  EXPECT_NEAR(aim.x, 0.0f, 1e-6f);
  EXPECT_NEAR(aim.z, 1.0f, 1e-6f);
  attack(0)->get_facing(&aim, &q(), nullptr);
  EXPECT_NEAR(aim.x, 1.0f, 1e-6f);
  q().axis_controls[0] = nullptr;
}

// Winning, the wall attack turns the hero's back to the wall where he
// stands. A normal too short to give a direction (never stored), or one
// along the world's up axis, leaves his facing as it was.
TEST_F(HeroRoster, TheWallAttackTurnsTheHeroFromTheWall) {
  hero->set_abs_position({3, 1, 4});
  game_control button;
  button.clear();
  const struct {
    const char* what;
    vector3d normal;
    vector3d facing;  // afterwards
  } rows[] = {
      {"a wall ahead", {0, 0, -1}, {0, 0, 1}},
      {"a wall to the left, not unit", {2, 0, 0}, {-1, 0, 0}},
      {"a leaning wall", {0, 0.6f, 0.8f}, {0, 0, -1}},
      {"no normal stored", {0, 0, 0}, {1, 0, 0}},
      {"a normal worn to nothing", {0.005f, 0, 0.005f}, {1, 0, 0}},
      {"a floor's normal", {0, 1, 0}, {1, 0, 0}},
  };
  for (const auto& r : rows) {
    // He starts facing +x.
    matrix4x4 start;
    start.set_from_facing_up({1, 0, 0}, {0, 1, 0}, {3, 1, 4});
    hero->set_abs_po(start);
    quellan_dvx_wall_attack wall;
    wall.configure(&button, true, 0, 0, 5, -1.1f, -5, 5, -1.1f, false, false);
    wall.wall_normal = r.normal;
    button.flags = game_control::flag_pressed | game_control::flag_down;
    als.base.progress = 0.5f;
    float best = 0.2f;
    ASSERT_TRUE(wall.evaluate(2, &q(), anim, 0.016f, &best, 38, nullptr)) << r.what;
    EXPECT_FLOAT_EQ(best, 0.5f) << r.what;
    const float* f = hero->world_po->m[2];
    EXPECT_NEAR(f[0], r.facing.x, 1e-5f) << r.what;
    EXPECT_NEAR(f[1], r.facing.y, 1e-5f) << r.what;
    EXPECT_NEAR(f[2], r.facing.z, 1e-5f) << r.what;
    EXPECT_NEAR(hero->world_po->m[1][1], 1.0f, 1e-5f) << r.what;
    vector3d at;
    hero->get_abs_position(at);
    EXPECT_FLOAT_EQ(at.x, 3.0f) << r.what;
    EXPECT_FLOAT_EQ(at.z, 4.0f) << r.what;
  }
  // An older press than the best does not win and does not turn him.
  quellan_dvx_wall_attack late;
  late.configure(&button, true, 0, 0, 5, -1.1f, -5, 5, -1.1f, false, false);
  late.wall_normal = {0, 0, 1};
  float best = 0.7f;
  EXPECT_FALSE(late.evaluate(2, &q(), anim, 0.016f, &best, 38, nullptr));
  EXPECT_NEAR(hero->world_po->m[2][0], 1.0f, 1e-5f);
}


// The seats and the AI's car module as the vehicles and the AI will answer.
entity_handle g_rider = 0;
uint32_t g_ride_mode = 0;
ai_core* g_driving_core = nullptr;
entity_handle g_driven = 0;
hero_world_services car_world() {
  hero_world_services s = hero_world();
  s.vehicle_rider = [](entity_base*) { return g_rider; };
  s.ride_mode = [](entity_base*) { return g_ride_mode; };
  s.car_module_vehicle = [](ai_core* core) { return core == g_driving_core ? g_driven : entity_handle(0); };
  return s;
}

// Riding a vehicle the close attacks only go for its driver, from farther
// and any side; sitting on top they gather nothing. The car finisher takes
// the vehicle and its driver unless the vehicle is in state 1 or 3.
TEST_F(HeroRoster, OnAVehicleTheCloseAttacksFightItsDriverAndTheFinisherTakesBoth) {
  scoped_install<hero_world_services> world{hero_world, car_world()};
  scoped_install<interfaces_game_services> traffic{interfaces_game, traffic_fake()};
  g_vehicle_mode = 0;
  stand_in_car car;
  occupant_interface* seats = create_occupant_interface_on_demand(&car);
  ASSERT_NE(seats, nullptr);
  fake_actor* driver = actors.add({0, 0, 12});
  fake_actor* walker = actors.add({0, 0, 2});
  seats->seats[0] = driver->handle;
  // The AI's car module seats the driver for the target filter.
  auto* car_module = static_cast<ai_car_inode*>(driver->core->add_inode(new ai_car_inode()));
  ASSERT_NE(car_module, nullptr);
  car_module->car = car.handle;
  car_module->in_car = 1;
  car_module->seat = 0;
  g_driving_core = driver->core.get();
  g_driven = car.handle;
  q().set_stored_handle(car.handle);

  plr_combat_attack* melee = attack(0);
  auto score = [&](const fake_actor* a) {
    melee->get_facing(&melee->facing, &q(), nullptr);
    melee->get_up(&melee->up, &q(), nullptr);
    target_hit_info hit = target_hit_info_for(a->handle);
    return melee->score_target(&hit, &q(), 0);
  };
  // Not the rider: the plain close attack.
  g_rider = 0;
  EXPECT_LT(score(driver), 0.0f);
  EXPECT_GT(score(walker), 0.0f);
  // The rider, beside the driver: only the driver, at 12.
  g_rider = hero->handle;
  g_ride_mode = 0;
  EXPECT_GT(score(driver), 0.0f);
  EXPECT_FLOAT_EQ(score(walker), -1.0f);
  target_hit_info kept = target_hit_info_for(walker->handle);
  EXPECT_TRUE(melee->keeps_target(&kept, &q()));
  // Close by, beside the driver he is found; on top of the vehicle, with a
  // driver in, nothing is gathered.
  driver->set_abs_position({0, 0, 3});
  EXPECT_TRUE(melee->find_targets(&q(), nullptr, true, false));
  g_ride_mode = 1;
  EXPECT_FALSE(melee->find_targets(&q(), nullptr, true, false));
  EXPECT_FALSE(melee->has_targets());

  auto* finisher = static_cast<quellan_dvx_car_finish_attack*>(attack(15));
  for (const auto& [state, takes] : {std::pair{0u, true}, std::pair{1u, false}, std::pair{2u, true},
                                     std::pair{3u, false}}) {
    g_vehicle_mode = state;
    EXPECT_EQ(finisher->find_targets(&q(), nullptr, true, false), takes) << state;
    if (!takes) continue;
    ASSERT_EQ(finisher->get_targets()->size(), 2u);
    EXPECT_EQ(finisher->get_targets()->at(0).handle, car.handle);
    EXPECT_EQ(finisher->get_targets()->at(1).handle, driver->handle);
    EXPECT_EQ(finisher->finish_vehicle, car.handle);
    // Only the vehicle is kept, while the hero rides it and it has a driver.
    target_hit_info c = target_hit_info_for(car.handle), d = target_hit_info_for(driver->handle);
    EXPECT_TRUE(finisher->keeps_target(&c, &q()));
    EXPECT_FALSE(finisher->keeps_target(&d, &q()));
  }
  g_vehicle_mode = 0;
  seats->seats[0] = 0;
  EXPECT_FALSE(finisher->find_targets(&q(), nullptr, true, false));
  g_rider = 0;
  EXPECT_FALSE(finisher->find_targets(&q(), nullptr, true, false));
  q().set_stored_handle(0);
  g_driving_core = nullptr;
  g_driven = 0;
}

}  // namespace
