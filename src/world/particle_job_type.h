#pragma once
// Job type of the particle frame advance.
//
// TODO(world): the job callback and the particle frame that submits it.

#include <cstdint>

#include "core/jobs/job_queue.h"

extern jq_job_descriptor particle_frame_advance_jqCallback;
extern int32_t particle_frame_advance_job_type;  // -1 when not registered
void register_particle_frame_advance_job_type();
void unregister_particle_frame_advance_job_type();
