#pragma once
// Attack volumes at run time: placing the volumes of an animation state on
// the actor, the one sphere that covers all of them and their sweeps, the
// swept hit test with its cone and capsule fall-back, and the line of attack.
// The attack-enabled states and the combat states' strike points share them.

#include <cstdint>
#include <vector>

#include "anim/als/definition/als_attack_volume.h"
#include "core/math/vector3d.h"

class entity_base;
namespace als {
class state_machine;
}

// The volumes a state may use; a state that lists more is reported once and
// its first attack_volume_limit are used.
inline constexpr uint32_t attack_volume_limit = 8;

// The number of volumes of the machine's current state that are used (0
// without a machine).
uint32_t attack_volume_count(const als::state_machine* machine);

// Where the volume lies this frame for the actor: false when it cannot be
// placed (a member the actor's conglomerate does not know, a kind other
// than 0, 1 or 2), and such a volume takes no part in the attack.
bool attack_volume_world_position(const als::attack_volume& volume, entity_base* actor, vector3d* out);
// The same for every used volume of the machine's current state into
// positions (attack_volume_limit entries; an unplaced one gets
// attack_volume_unplaced); the count.
uint32_t attack_volume_place_all(const als::state_machine* machine, entity_base* actor, vector3d* positions);
// The volume's cone axis in world axes (the reference frame's rotation of
// its axis); false as above.
bool attack_volume_world_axis(const als::attack_volume& volume, entity_base* actor, vector3d* out);

// One frame of a state's volumes: the machine's records beside the
// positions the state keeps for them (count entries each).
struct attack_volume_frame {
  const als::state_machine* machine;
  uint32_t count;
  const vector3d* positions;       // this frame
  const vector3d* prev_positions;  // one attack frame earlier
  const uint8_t* prev_valid;       // the previous position may be swept from
};

// The position a volume that could not be placed holds: outside the range
// in which a vector counts as set, so every test passes it over.
vector3d attack_volume_unplaced();
bool attack_volume_is_placed(const vector3d& position);

// The sphere around every current position and every valid previous one,
// grown by the largest volume radius and 0.0001: the one radius query that
// covers all volumes and their sweeps. Its radius, 0 (and centre untouched)
// without volumes.
float attack_volume_sweep_sphere(const attack_volume_frame& frame, vector3d* centre);

// The volumes in index order; the first that touches the target with a clear
// line of attack wins: true with its point. A volume with a valid previous
// position tests the segment it swept, else its point; inside its radius a
// cone (half-angle below pi) must also hold the target's direction, and an
// actor target with a capsule is hit when the capsule lies within the
// capsule radius of the volume point. A blocked line tries the next volume.
bool attack_volume_hit_test(entity_base* attacker, entity_base* target, const attack_volume_frame& frame,
                            vector3d* hit_point);

// Whether static geometry or another entity lies on the line from the
// volume point to 0.1 short of the target point; the target, its
// conglomerate owner and its members do not block. The attacker is left out
// of the query.
bool attack_line_blocked(entity_base* attacker, entity_base* target, const vector3d& target_point,
                         const vector3d& volume_point);

// The entities within the radius that pass the damage query's tests
// (damage_queries.h flags), for the combat searches: the damage system's
// radius query in its order, then the AI actors its grid does not hold
// (an actor without collision geometry is not filed there) that pass the
// same tests. The caller holds the damage lock; out is emptied first. The
// count.
uint32_t gather_radius_victims(const vector3d& centre, float radius, uint32_t flags,
                               std::vector<entity_base*>& out);

