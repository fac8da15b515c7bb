#pragma once
// The two geometric queries over a list of collision candidates besides the
// GJK pair tests: the nearest hit of a segment, and how far a moving point
// has entered the candidates' shapes; and the copy of a candidate.

#include "core/math/vector3d.h"
#include "physics/game/candidates/phys_collision_proxy.h"

// Copies everything but `left` (the word after the links), which keeps the
// destination's value.
void phys_collision_proxy_copy(phys_collision_proxy& destination, const phys_collision_proxy& source);

// Candidates of capsule-geometry entities and of entities with a prop body
// are seen by neither query.
bool phys_proxy_skipped_by_queries(const phys_collision_proxy& proxy);

// The nearest hit of the segment on the list's shapes: point and world
// normal; out_point is the end when nothing is hit.
bool proxy_segment_query(const phys_proxy_list& list, const vector3d& start, const vector3d& end,
                         vector3d& out_point, vector3d& out_normal);

// How far the point that moved from p to q has entered the shapes, the
// shapes' bodies having moved over the sub-step too: the longest push
// vector back out (world space, from q to the surface).
bool proxy_push_out_query(const phys_proxy_list& list, const vector3d& p, const vector3d& q,
                          vector3d& out_push);
