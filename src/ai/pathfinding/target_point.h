#pragma once
// The point of a target entity that an attacker aims at: what attack reach,
// hit placement and the hero's target distance measure to.

#include "core/math/vector3d.h"

class entity_base;

// The target's point for the attacker; the zero vector when either is null.
// TODO(ai): the nearest point of the target's collision shape (its capsule
// surface, or the probes and sphere test of a mesh or hull, a conglomerate
// without a shape of its own answering for its nearest member), measured
// from the attacker's capsule segment when he has one; until that lands,
// the target's world position, which is the answer for a target without
// collision geometry.
vector3d& compute_target_point(vector3d& out, const entity_base* target, const entity_base* attacker);

// The aim point on the member of a conglomerate target found at
// member_position, seen from attacker_position; the zero vector without a
// target.
// TODO(ai): the member's nearest surface point; until then the member's
// position.
vector3d& compute_member_target_point(vector3d& out, const entity_base* target, const vector3d& attacker_position,
                                      const vector3d& member_position);

// The point of the target's collision shapes (its members' included) nearest
// to the segment from a to b, and the one that faces `from`; the zero vector
// without a target.
// TODO(ai): the shapes themselves (capsule, mesh, hull, members); until then
// the target's world position, as compute_target_point answers.
vector3d& compute_target_point_by_segment(vector3d& out, const entity_base* target, const vector3d& a,
                                          const vector3d& b);
vector3d& compute_target_point_by_bounds(vector3d& out, const entity_base* target, const vector3d& from);
