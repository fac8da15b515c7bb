#pragma once
// The game's collision stage of every physics sub-step: after the engine has
// predicted the bodies' poses and before it builds islands, it finds the
// contacts of ragdolls and props with the world and with each other (as jobs
// on the job-queue workers, or inline with the jobs off: the same results),
// lets the engine turn the queued pair tests into contacts, and raises the
// contact events. Everything it makes is carved from the sub-step's scratch
// arena and void once it returns.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/math/vector3d.h"
#include "physics/game/candidates/phys_collision_proxy.h"
#include "physics/game/phys_records.h"

class entity_base;
class phys_gjk_geom;
struct rigid_body;
struct jq_job;

// ---- the collision part of a ragdoll ----

inline constexpr int32_t phys_ragdoll_max_parts = 10;
inline constexpr int32_t phys_ragdoll_max_part_pairs = 45;

struct phys_ragdoll_part {
  vector3d bounding_centre;  // body axes
  vector3d world_centre;
  vector3d bounds_min;
  vector3d bounds_max;
  float bounding_radius;
  vector3d last_centre;  // the last safe centre the guard sweeps from
  vector3d correction;
  float radius;
  int32_t counter;  // sub-steps in a row whose jump outran the body's move
  rigid_body* body;
  int32_t part_index;
  const phys_gjk_geom* shape;
};

struct phys_ragdoll_collision {
  entity_base* entity;
  phys_ragdoll_part parts[phys_ragdoll_max_parts];
  int32_t part_count;
  uint8_t pairs[phys_ragdoll_max_part_pairs][2];  // parts tested against each other
  int32_t pair_count;
  vector3d bounds_min;
  vector3d bounds_max;
  vector3d sphere_centre;
  float sphere_radius;
  uint8_t was_hit;
  vector3d hit_normal;
  vector3d hit_position;
};

// The live ragdolls the stage works on: a ragdoll record registers its
// collision part when it is made and leaves when it is destroyed.
inline constexpr int32_t phys_ragdoll_capacity = 16;
bool phys_ragdoll_register(phys_ragdoll_collision* ragdoll);
void phys_ragdoll_unregister(phys_ragdoll_collision* ragdoll);
int32_t phys_ragdoll_count();

// ---- the stage ----

// The world's sub-step callback.
void physics_substep_collide();

// One box of the prop pair pass: a body record's bounds and its place in
// the pool.
struct phys_pair_box {
  vector3d min;
  vector3d max;
  int32_t index;
};
// The pairs of boxes that overlap (closed bounds on all three axes), each
// as (lower index, higher index), in the order of the lower index and then
// the higher: the order a loop over every pair of records meets them. The
// boxes are sorted by their lowest x and swept along it, so boxes far apart
// on x are never tested; a box with a NaN on x overlaps nothing.
void phys_overlapping_pairs(phys_pair_box* boxes, int32_t n, std::vector<std::pair<int32_t, int32_t>>& out);

// The two job types' callbacks (payload word 0 points at the job's index).
void ragdoll_collisions_jq_callback(jq_job* job);
void prop_collisions_jq_callback(jq_job* job);

// The ragdoll job body and its steps.
void ragdoll_collision_work(phys_ragdoll_collision* ragdoll, int32_t slot);
void ragdoll_parts_update(phys_ragdoll_collision* ragdoll);
void ragdoll_part_tunnel_guard(phys_ragdoll_collision* ragdoll, phys_query_context& context);
void ragdoll_proxy_contacts(phys_ragdoll_collision* ragdoll, phys_query_context& context);

// What the last sub-step did, for tests and the benchmark.
struct phys_stage_stats {
  int32_t query_records;  // after the groups merged, summed over the batch rounds
  int32_t batch_rounds;   // prop batches run (more than 1 when props were started)
  int32_t pair_tests;
  int32_t pair_tests_queried_by_jobs;  // of them, those whose queries ran as the batch's jobs
  int32_t manifolds_built_by_jobs;     // contacts whose points the jobs found (the rest were built here)
  int32_t prop_pairs;
  int32_t started;
  int32_t events;
};
extern phys_stage_stats g_phys_stage_stats;

// The fewest pair tests whose queries the sub-step hands to the collision
// jobs (8): below it the jobs cost more than the queries they would share,
// and the engine's serial collision step runs them.
extern int32_t phys_stage_pair_jobs_least;

// Bytes of the per-sub-step arena (the scratch block).
inline constexpr uint32_t phys_stage_arena_bytes = phys_scratch_block_bytes;
inline constexpr uint32_t phys_stage_candidate_arena_bytes = 16384;
inline constexpr int32_t phys_stage_max_query_records = 512;
