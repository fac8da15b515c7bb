// The rules the hero's attack classes share, the roster table and the
// classes' binding to the class registry.

#include "hero/player/hero_attack_classes.h"

#include <cmath>
#include <new>

#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "entity/model/keld_base.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attack_roster.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "resources/classes/mash_class_registry.h"

// ---- shared rules ----

bool quellan_dvx_melee_or_car_combat_attack::is_allowed(player_interface* pi) {
  entity_handle kept = 0;
  pi->get_stored_handle(kept);
  keld_base* k = entity_from_handle(kept);
  if (k != nullptr && k->is_vehicle() && k->is_entity_base() &&
      vehicle_traffic().mode(static_cast<entity_base*>(k)) != 0)
    return false;
  return true;
}

float quellan_dvx_momentum_attack::score_target(target_hit_info* hit, player_interface* pi, uint32_t mask_override) {
  return plr_combat_attack::score_target(hit, pi, mask_override != 0 ? mask_override : target_mask);
}

float quellan_dvx_civ_save_attack::score_target(target_hit_info* hit, player_interface* pi, uint32_t mask_override) {
  return plr_combat_attack::score_target(hit, pi, mask_override != 0 ? mask_override : target_mask);
}

void quellan_dvx_car_finish_attack::post_unmash() {
  plr_combat_attack::post_unmash();
  finish_vehicle = 0;
}

void quellan_dvx_car_finish_attack::reset() {
  plr_combat_attack::reset();
  finish_vehicle = 0;
}

void quellan_dvx_throw_manip_attack::post_unmash() {
  plr_combat_attack::post_unmash();
  thrown_prop = 0;
}

void quellan_dvx_throw_manip_attack::reset() {
  plr_combat_attack::reset();
  thrown_prop = 0;
}

// ---- the roster table ----

namespace {

// The hero's command controls the attacks are bound to, by control number.
enum : int32_t {
  no_command = -1,
  cmd_light_melee = 28,
  cmd_heavy_melee = 29,
  cmd_jump_attack = 31,
  cmd_counter_attack = 33,
  cmd_brenk_save_civ = 36,
  cmd_light_ranged = 37,
  cmd_grapple = 39,
  cmd_throw_manip = 40,
  cmd_car_finisher = 43,
  cmd_boost_power_attack = 44,
  cmd_boost_speed_attack = 45,
  cmd_boost_web_attack = 47,
};

using make_fn = plr_combat_attack* (*)();

template <class X>
plr_combat_attack* make() {
  return new X();
}

struct roster_row {
  int32_t slot;
  make_fn make;
  int32_t command;
  bool engages;
  uint32_t mask;
  float min_distance, max_distance;
  float cone;
  float min_height, max_height;
  float up_cone;
  bool flag_c;
  bool prefer_on_tie;
};

// The facing cone of the close attacks: 45 degrees either side.
const float cos_45 = std::cos(45.0f * 0.017453293f);

// slot, class, command, engages, mask, distance band, cone, height band, up cone, flag c, prefer on tie
const roster_row roster[] = {
    {0, make<quellan_dvx_melee_or_car_combat_attack>, cmd_light_melee, true, 0x51580c1, 0, 5, cos_45, -5, 5, -1.1f,
     true, false},
    {1, make<quellan_dvx_melee_or_car_combat_attack>, cmd_heavy_melee, true, 0x51580c1, 0, 5, cos_45, -4, 4, -1.1f,
     true, false},
    {3, make<quellan_dvx_air_jump_attack>, cmd_jump_attack, true, 0x1580c1, 0, 6, cos_45, -10, 10, -1.1f, true, true},
    {5, make<quellan_dvx_counter_attack>, cmd_counter_attack, false, 0, 0, 0, 0, 0, 0, -1.1f, true, true},
    {6, make<plr_combat_attack>, no_command, false, 0, 0, 9999, -1.1f, -9999, 9999, -1.1f, true, false},
    {8, make<quellan_dvx_civ_save_attack>, cmd_brenk_save_civ, false, 0x5500c4, 0, 2.5f, -1.0f, -2.5f, 2.5f, -1.1f,
     false, false},
    {9, make<quellan_dvx_web_yank_attack>, cmd_light_ranged, true, 0x9580c1, 0, 30, -1.1f, -30, 30, -1.1f, false,
     false},
    {11, make<quellan_dvx_grapple_attack>, cmd_grapple, false, 0x9500c1, 0, 4, cos_45, -3, 3, -1.1f, false, false},
    {12, make<quellan_dvx_throw_manip_attack>, cmd_throw_manip, true, 0x1500c1, 0, 30, cos_45, -30, 30, -1.1f, false,
     false},
    {15, make<quellan_dvx_car_finish_attack>, cmd_car_finisher, false, 0x1500e1, 0, 15, -1.1f, -15, 15, -1.1f, true,
     false},
    {16, make<quellan_dvx_special_y_attack>, cmd_boost_power_attack, true, 0x1500c1, 0, 10, -1.1f, -10, 10, -1.1f,
     true, false},
    {17, make<quellan_dvx_special_x_attack>, cmd_boost_speed_attack, true, 0x1500c1, 0, 20, -1.1f, -10, 10, -1.1f,
     true, false},
    {19, make<quellan_dvx_special_b_attack>, cmd_boost_web_attack, true, 0x1500c1, 0, 10, -1.1f, -10, 10, -1.1f, true,
     false},
    {23, make<quellan_dvx_momentum_attack>, cmd_heavy_melee, true, 0x11500d1, 2.5f, 30, cos_45, -30, 30, -1.1f, true,
     true},
    {26, make<quellan_dvx_swing_attack>, cmd_light_melee, true, 0x11500d1, 3, 15, cos_45, -5, 5, -1.1f, true, true},
    {27, make<quellan_dvx_swing_attack>, cmd_heavy_melee, true, 0x11500d1, 3, 15, cos_45, -5, 5, -1.1f, true, true},
    {28, make<quellan_dvx_swing_attack>, cmd_grapple, true, 0x11500d5, 3, 15, cos_45, -5, 5, -1.1f, true, true},
};

const roster_row* row_for(int32_t slot) {
  for (const roster_row& r : roster)
    if (r.slot == slot) return &r;
  return nullptr;
}

}  // namespace

void hero_create_attacks(quellan_dvx_player_interface& hero) {
  player_interface& pi = hero;
  player_interface_create_attacks(pi);
  for (int32_t slot = 0; slot < static_cast<int32_t>(player_attack_slots); ++slot) {
    if (slot == roster_plain_slot) continue;  // the player interface's own
    delete pi.attacks[slot];
    pi.attacks[slot] = nullptr;
    const roster_row* r = row_for(slot);
    if (r == nullptr) continue;
    plr_combat_attack* a = nullptr;
    // The mash heap throws when it is out of room: the slot then stays empty.
    try {
      a = r->make();
    } catch (const std::bad_alloc&) {
      continue;
    }
    a->configure(r->command != no_command ? pi.get_logical_control(r->command) : nullptr, r->engages, r->mask,
                 r->min_distance, r->max_distance, r->cone, r->min_height, r->max_height, r->up_cone, r->flag_c,
                 r->prefer_on_tie);
    pi.attacks[slot] = a;
  }
  player_interface_reset_attacks(pi, true);
}

void bind_hero_attack_mash_classes() {
  mash_bind_class<quellan_dvx_grapple_attack>();
  mash_bind_class<quellan_dvx_air_attack>();
  mash_bind_class<quellan_dvx_air_jump_attack>();
  mash_bind_class<quellan_dvx_web_yank_attack>();
  mash_bind_class<quellan_dvx_melee_or_car_combat_attack>();
  mash_bind_class<quellan_dvx_momentum_attack>();
  mash_bind_class<quellan_dvx_civ_save_attack>();
  mash_bind_class<quellan_dvx_wall_attack>();
  mash_bind_class<quellan_dvx_pole_swing_attack>();
  mash_bind_class<quellan_dvx_swing_attack>();
  mash_bind_class<quellan_dvx_melee_or_car_combat_ground_attack>();
  mash_bind_class<quellan_dvx_special_attack>();
  mash_bind_class<quellan_dvx_special_x_attack>();
  mash_bind_class<quellan_dvx_special_y_attack>();
  mash_bind_class<quellan_dvx_special_b_attack>();
  mash_bind_class<quellan_dvx_counter_attack>();
  mash_bind_class<quellan_dvx_car_finish_attack>();
  mash_bind_class<quellan_dvx_throw_manip_attack>();
}
