#pragma once
// Job types of the prop and ragdoll collision passes (the sub-step stage
// submits them; physics_substep_stage.h).

#include <cstdint>

#include "core/jobs/job_type.h"

extern job_type prop_collisions_job_type;
extern job_type ragdoll_collisions_job_type;
