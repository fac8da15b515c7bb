#pragma once
// AI avoidance: its job type and the wait for the jobs of the last frame.
//
// TODO(ai): the avoidance frame that submits the jobs, and the job callback.

#include <cstdint>

#include "core/jobs/job_queue.h"

extern jq_job_descriptor ai_avoidance_jqCallback;
extern int32_t ai_avoidance_job_type;  // -1 when not registered
void register_ai_avoidance_job_type();
void unregister_ai_avoidance_job_type();

// Waits for the avoidance jobs submitted since the last wait, if any.
void ai_avoidance_wait_jobs_once(int a, int b);
