#pragma once
// Job type of the moved entities' region refresh.
//
// TODO(render): the job callback and the region refresh that submits it.

#include <cstdint>

#include "core/jobs/job_type.h"

extern job_type entity_sphere_region_helper_job_type;

// The world frame's region refresh of the entities that moved: the moved
// entities in jobs of 20 (inline while jobs are off), waited for, then each
// one's region lists. TODO(render): the refresh and its job body.
void entity_sphere_regions_update(float dt);
