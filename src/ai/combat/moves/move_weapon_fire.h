#pragma once
// Weapon fire from combat moves: a move names up to two weapons (its
// weapon_pair) and flags per slot how each fires. Guns fire in every frame
// of the attack window their cool-down allows; rockets, grenades and plain
// shots once, when the window opens. combat_state::fire_move_weapons is the
// step; the weapon module and the fire entry are the weapon code's,
// installed above the AI.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class actor;
class entity_base;

// The point a shot aims at when it has none.
inline const vector3d combat_no_fire_position(-10000.0f, -10000.0f, -10000.0f);

// Shot kinds of the fire entry.
namespace combat_shot_kind {
inline constexpr int32_t gun = 0;
inline constexpr int32_t grenade = 2;
inline constexpr int32_t rocket = 3;
}  // namespace combat_shot_kind

// One item of the actor's weapon module.
struct combat_weapon_item {
  entity_handle weapon;  // the weapon entity
  uint8_t ready;
  int32_t shot_kind;  // the item's own kind, for a plain shot
  uint32_t name;
};

struct combat_weapon_services {
  // Whether the actor has a weapon module (behaviour-module kind 32).
  bool (*has_weapon_module)(actor* owner);
  // The actor's weapon module's item of that name (null when none has it,
  // or the actor has no module).
  const combat_weapon_item* (*find_weapon)(actor* owner, uint32_t name);
  // Whether the weapon entity carries a gun (thrown-weapon) interface; a
  // gun's time until its next shot (ready at 0 or below).
  bool (*has_gun)(entity_base* weapon);
  bool (*has_thrown)(entity_base* weapon);
  float (*gun_cool_down)(entity_base* weapon);
  // The fire entry: one shot of the weapon at target and point.
  void (*fire_weapon)(actor* owner, entity_base* weapon, int32_t kind, bool burst, uint32_t target,
                      const vector3d& point);
  // Holsters the item.
  void (*holster_weapon)(actor* owner, const combat_weapon_item* item);
};
extern service_table<combat_weapon_services> combat_weapons;
