#pragma once
// The world frame's region refresh of the entities that moved: which
// regions each moved entity's sphere lies in is worked out in jobs of 20
// entities (inline while jobs are off), waited for, and then each entity's
// region lists are brought up to date on the world's thread.
//
// TODO(render): the render data's own sphere-region helper (regions whose
// bounds the sphere touches); until it exists the world answers with the
// district that holds the sphere's centre.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/jobs/job_type.h"

struct region;
struct vector3d;

extern job_type entity_sphere_region_helper_job_type;

// How many regions one entity may stand in: the entity's own list's size.
inline constexpr uint32_t entity_sphere_region_max = 8;

// The world answers which regions a sphere lies in. Runs on job threads.
// Without it nothing moves between regions.
struct entity_sphere_region_services {
  // Writes at most `max` regions into `out`; returns how many. A negative
  // answer means "no region table": the entity's regions stay as they are.
  int32_t (*regions_for_sphere)(const vector3d& centre, float radius, region** out, uint32_t max);
};
extern service_table<entity_sphere_region_services> entity_sphere_regions;

void entity_sphere_regions_update(float dt);
