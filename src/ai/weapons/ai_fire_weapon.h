#pragma once
// Firing a weapon entity on behalf of an actor: a gun at an aim point, a
// rocket along a straight line, a grenade on an arc between a low and a
// high reference throw. Without a target and a position the shot is first
// estimated by a ray with a random spread towards the actor's combat target
// or straight ahead. Runs on the caller's thread and takes no lock of its
// own; stop_firing takes the weapon module's lock.

#include <cstdint>

#include "ai/combat/moves/move_weapon_fire.h"
#include "core/math/vector3d.h"

class entity_base;
class ai_weapon_inode;
struct ai_weapon_entry;

// Fire types: the combat shots' kinds (0 gun, 2 grenade, 3 rocket); 1 fires
// nothing.
namespace ai_fire_type {
using namespace combat_shot_kind;
inline constexpr int32_t none = 1;
}  // namespace ai_fire_type

// The position that means "no position" (the combat shots' own).
inline const vector3d& ai_unset_position = combat_no_fire_position;
// Within a squared distance of 0.0001 of the unset position.
bool vector3d_is_unset(const vector3d& v);

// The shot estimate's values.
inline constexpr float estimate_accuracy = 0.75f;
inline constexpr float estimate_spread = 0.2617994f;  // 15 degrees
inline constexpr float estimate_range = 30.0f;
// A shot ray that hits nothing aims this far out, whatever its range.
inline constexpr float missed_shot_distance = 1000.0f;

// True when fired or launched; false when the weapon is gone, the type is
// not 0, 2 or 3, or the weapon lacks the interface of its type.
bool fire_weapon(entity_base* shooter, uint32_t weapon, int32_t fire_type, bool refill, uint32_t target,
                 const vector3d& target_position);
// The entry's entity with its category as fire type (false for a null
// entry, or one without a live entity).
bool fire_weapon_entry(entity_base* shooter, const ai_weapon_entry* entry, bool refill, uint32_t target,
                       const vector3d& target_position);
bool fire_weapon_entry_as(entity_base* shooter, const ai_weapon_entry* entry, int32_t fire_type, bool refill,
                          uint32_t target, const vector3d& target_position);
// The script function's form: the weapon found by name in the actor's
// weapon module, the fire type a script number (truncated; values outside
// 0-3 do nothing), refilled. False when nothing fired.
bool fire_ai_weapon_by_name(entity_base* actor, uint32_t weapon_name, float fire_type, uint32_t target,
                            const vector3d& target_position);

// The ray of a shot towards the shooter's combat target (range = its
// distance + 10) or straight ahead, and the ray itself from the weapon's
// origin (the muzzle of a gun) with a spread of (1 - accuracy) x spread
// about the shooter's x and y axes. The shooter itself is never hit. Without
// a hit the point lies 1000 units along the ray, the normal faces back and
// the entity is 0. True on a hit.
bool estimate_shot(entity_base* shooter, uint32_t* out_entity, vector3d* out_point, vector3d* out_normal,
                   entity_base* weapon, float accuracy, float spread, float range);
bool compute_shot(entity_base* shooter, const vector3d& aim, uint32_t* out_entity, vector3d* out_point,
                  vector3d* out_normal, entity_base* weapon, float accuracy, float spread, float range);

// Removes the hand's fire actions ("FIRE_WEAPON_R", "FIRE_WEAPON_L") from
// the module's queue; true when the hand's weapon-action slot held one.
// Hand 2: both hands. A weapon that does not aim by itself stops aiming.
bool stop_firing(ai_weapon_inode* module, uint32_t hand);

// The grenade arc's two reference throws.
float ballistic_apex_height(const vector3d& v, float g);
float ballistic_range(const vector3d& v, float g);
