#pragma once
// Weapon fire from combat moves: a move names up to two weapons (its
// weapon_pair) and flags per slot how each fires. Guns fire in every frame
// of the attack window their cool-down allows; rockets, grenades and plain
// shots once, when the window opens. combat_state::fire_move_weapons is the
// step; it finds the items in the actor's weapon module and fires them
// through the AI's fire entry.

#include <cstdint>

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
