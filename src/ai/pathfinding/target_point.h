#pragma once
// The point of a target entity nearest to an attacker: what attack reach,
// hit placement, thrown props and the target rating measure to. Exact for
// capsules; for meshes and hulls three probe segments and a sphere test
// around the reference point; an entity without geometry answers its
// position, a conglomerate without geometry of its own its nearest member.
// Pure queries: they read the target's transform and geometry only.

#include "core/math/vector3d.h"

class entity_base;

// The target's point nearest to the attacker (to his capsule's segment when
// he has one, else to his position); the zero vector when either is null.
vector3d& compute_target_point(vector3d& out, const entity_base* target, const entity_base* attacker);

// The aim point on the member of a conglomerate target found at
// member_position, seen from attacker_position; the zero vector without a
// target.
// TODO(ai): the query that gives the member's nearest surface point is not
// known, so the member's position is used.
vector3d& compute_member_target_point(vector3d& out, const entity_base* target, const vector3d& attacker_position,
                                      const vector3d& member_position);

// The target's point nearest to the segment from a to b; the zero vector
// without a target.
vector3d& compute_target_point_by_segment(vector3d& out, const entity_base* target, const vector3d& a,
                                          const vector3d& b);
// The target's point nearest to the reference point; the zero vector
// without a target.
vector3d& compute_target_point_by_bounds(vector3d& out, const entity_base* target, const vector3d& from);
