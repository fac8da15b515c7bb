#pragma once
// The world frame's region refresh of the entities that moved: each moved
// entity gets a bounding sphere and the set of regions that sphere touches
// (its home region first), worked out in batches of 20 entities on the job
// queue (inline while jobs are off, or inside another run that uses jobs);
// once every batch is done each entity is re-filed in its regions' lists on
// the world's thread. The world answers which regions a sphere touches and
// which region an index names (region_records, run on job threads).

#include <cstdint>

#include "core/jobs/job_type.h"

class entity;
struct region;
struct vector3d;

extern job_type entity_sphere_region_helper_job_type;

// The regions one update gathers (the entity itself keeps fewer).
inline constexpr uint32_t entity_sphere_region_max = 15;
inline constexpr uint32_t entity_region_batch_size = 20;
inline constexpr uint16_t entity_no_home_region = 0xFFFF;

// The sphere that holds what is drawn of the entity and, for an actor with
// collision geometry, its collision bounds too.
void entity_bounding_sphere(entity* e, vector3d& centre, float& radius);

// The region update of one entity with its sphere, at once. False when the
// world has no region table (nothing changed).
bool entity_update_regions(entity* e);

// The batches of a run over `count` entities: {first, count} pairs of 20,
// the last one shorter. Returns how many were written (at most max).
struct entity_region_batch {
  uint32_t first;
  uint32_t count;
};
uint32_t entity_region_batches(uint32_t count, entity_region_batch* out, uint32_t max);

// The job's body: payload word 0 is the batch's first index, word 1 its
// count, into the run's arrays.
void entity_region_job_body(jq_job* job);

// The per-frame run (third in the world frame advance).
void entity_sphere_regions_update(float dt);
