#pragma once
// The particles' frame step and its job type. The particle jobs submitted by
// the frame step are waited for later in the same world frame.
//
// The frame step queues one update job while the particle runtime runs or
// any generator is registered; the job runs particle_generator_update with
// the frame's time, which drives the runtime's frame (efx_frame.h).

#include <cstdint>

#include "core/jobs/job_type.h"

// Its jobs are queued with particle_frame_advance_job_type.submit (inline
// while jobs are off).
extern job_type particle_frame_advance_job_type;

// Advances the particle generators, submitting their update job.
void particles_frame_advance(float dt);
// Waits for the particle jobs when any were submitted since the last wait.
void particle_wait_jobs_once(int set_work_event, int set_second_event);
