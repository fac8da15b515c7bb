#pragma once
// The particles' frame step and its job type. The particle jobs submitted by
// the frame step are waited for later in the same world frame.
//
// TODO(world): the particle generators, the jobs the frame step submits for
// them and the job callback.

#include <cstdint>

#include "core/jobs/job_type.h"

// Its jobs are queued with particle_frame_advance_job_type.submit (inline
// while jobs are off).
extern job_type particle_frame_advance_job_type;

// Advances the particle generators, submitting their jobs.
void particles_frame_advance(float dt);
// Waits for the particle jobs when any were submitted since the last wait.
void particle_wait_jobs_once(int set_work_event, int set_second_event);
