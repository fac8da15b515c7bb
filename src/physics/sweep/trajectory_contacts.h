#pragma once
// Within one sub-step of the moved-entity sweep: when a cluster's first
// contact happens (gathered contacts at the end of the sweep, and the sweeps
// of the capsules' end spheres against the world and the moving
// candidates), and how a trajectory answers the contacts it has: impulses
// weighted by class, a push out of penetration, the normals recorded, the
// touched entities told.

#include <cstdint>

#include "physics/sweep/trajectory_support.h"

struct closest_points_pair_t;

// Sets the cluster's step to the first contact's time within its remaining
// time (the remaining time when none), its first-contact record and contact,
// its hit marker, and its short-step byte when a sweep hit lies on a real
// path. pairs: one per record of the chain, in chain order.
void trajectory_cluster_find_first_contact(trajectory_group* cluster, const trajectory_capsule_pair* pairs);

// The first hit of the capsule's two end spheres (radius r) moving from the
// start capsule to the end capsule over `span`: static candidates through
// the segment test, moving ones in their own frames. Ties keep end 0, and
// the static hit before the moving one.
bool capsule_sweep_first_hit(const motion_capsule& start, const motion_capsule& end, float span, float radius,
                             local_collision_primitive* candidates, float& out_time, closest_points_pair_t& out_contact,
                             bool& out_on_path, bool skip_first_end);

// The nearest hit of the segment (start to end, already extended) with the
// candidates that move in the cluster, each in its own frame; the hit moved
// forward with the candidate.
bool sweep_moving_candidates(local_collision_segment& segment, float radius, local_collision_primitive* candidates);
bool sweep_segment_against_moving_body(trajectory_record* moving, entity_base* e, local_collision_segment& segment,
                                       float radius);

// The velocity answer to one contact (restitution 0.05, masses by class).
// immovable: the other side's class is lower, so this one keeps its path.
void trajectory_respond_to_contact(trajectory_record* t, const closest_points_pair_t& contact, bool& immovable);
// Every contact answered in list order, the normals recorded, the push out
// applied, then the deepest contact's entity told. capsule: the start
// capsule in the world.
void trajectory_resolve_contacts(trajectory_record* t, closest_points_pair_t* contacts, const motion_capsule& capsule);

// The entity query slot the pass holds (touched entities are noticed with it).
extern uint32_t trajectory_query_slot;
