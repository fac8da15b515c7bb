#pragma once
// Job types of the prop and ragdoll collision passes.
//
// TODO(physics): the job callbacks and the passes that submit them.

#include <cstdint>

#include "core/jobs/job_queue.h"

extern jq_job_descriptor prop_collisions_jqCallback;
extern int32_t prop_collisions_job_type;  // -1 when not registered
void register_prop_collisions_job_type();
void unregister_prop_collisions_job_type();

extern jq_job_descriptor ragdoll_collisions_jqCallback;
extern int32_t ragdoll_collisions_job_type;  // -1 when not registered
void register_ragdoll_collisions_job_type();
void unregister_ragdoll_collisions_job_type();
