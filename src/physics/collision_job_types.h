#pragma once
// Job types of the prop and ragdoll collision passes.
//
// TODO(physics): the job callbacks and the passes that submit them.

#include <cstdint>

#include "core/jobs/job_type.h"

extern job_type prop_collisions_job_type;
extern job_type ragdoll_collisions_job_type;
