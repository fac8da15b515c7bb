#pragma once
// AI avoidance: its job type, the frame step that submits the avoidance jobs
// and the wait for them. The jobs of one frame run across the frame's end:
// the next application tick waits for them first thing (and so does the next
// frame's step before it submits new ones).
//
// TODO(ai): the avoidance jobs of the actors, submitted by the frame step,
// and their callback.

#include <cstdint>

#include "core/jobs/job_type.h"

// Its jobs are queued with ai_avoidance_job_type.submit (inline while jobs
// are off).
extern job_type ai_avoidance_job_type;

// Waits for the avoidance jobs submitted since the last wait, if any; the
// flags are jq_wait's.
void ai_avoidance_wait_jobs_once(int set_work_event, int set_second_event);

// The world frame's avoidance step: waits for the previous jobs, then
// submits this frame's.
void ai_avoidance_frame_advance();
