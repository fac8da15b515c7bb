#pragma once
// Job type of the moved entities' region refresh.
//
// TODO(render): the job callback and the region refresh that submits it.

#include <cstdint>

#include "core/jobs/job_queue.h"

extern jq_job_descriptor entity_sphere_region_helper_jqCallback;
extern int32_t entity_sphere_region_helper_job_type;  // -1 when not registered

void register_entity_sphere_region_helper_job_type();
void unregister_entity_sphere_region_helper_job_type();
