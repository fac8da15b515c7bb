#pragma once
// The particles' frame step and its job type. The particle jobs submitted by
// the frame step are waited for later in the same world frame.
//
// TODO(world): the particle generators, the jobs the frame step submits for
// them and the job callback.

#include <cstdint>

#include "core/jobs/job_queue.h"

extern jq_job_descriptor particle_frame_advance_jqCallback;
extern int32_t particle_frame_advance_job_type;  // -1 when not registered
void register_particle_frame_advance_job_type();
void unregister_particle_frame_advance_job_type();

// Advances the particle generators, submitting their jobs.
void particles_frame_advance(float dt);
// Queues one particle job (type and descriptor filled in here), or runs it
// at once while jobs are off.
void particles_submit(const jq_job& job);
// Waits for the particle jobs when any were submitted since the last wait.
void particle_wait_jobs_once(int set_work_event, int set_second_event);
