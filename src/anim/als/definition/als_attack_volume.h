#pragma once
// One attack volume (a strike point) of an animation state: where the
// state's attack can hurt while its attack window is open. The records are
// the first of a state's three fixed lists, 40 bytes each, loaded in place
// with the state data and read through state_machine::get_strike_point.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"

namespace als {

// How a volume's offset is applied to its reference.
enum attack_volume_kind : uint32_t {
  // The offset is a point in the reference's frame (the actor's or the
  // member's world transform).
  ATTACK_VOLUME_IN_FRAME = 0,
  // The offset turns with the actor and starts at the reference's position.
  ATTACK_VOLUME_ACTOR_AXES = 1,
  // The offset is in world axes from the reference's position.
  ATTACK_VOLUME_WORLD_AXES = 2,
};

struct attack_volume {
  uint32_t member;    // 0: the actor itself; else a member or bone name hash
  vector3d offset;    // the centre relative to the reference, by kind
  float radius;       // sphere radius
  float half_angle;   // radians; pi or more: the whole sphere counts
  vector3d axis;      // cone axis in the reference's frame
  uint32_t kind;      // attack_volume_kind
};
static_assert(sizeof(attack_volume) == 40);
static_assert(offsetof(attack_volume, offset) == 4);
static_assert(offsetof(attack_volume, radius) == 16);
static_assert(offsetof(attack_volume, half_angle) == 20);
static_assert(offsetof(attack_volume, axis) == 24);
static_assert(offsetof(attack_volume, kind) == 36);

}  // namespace als
