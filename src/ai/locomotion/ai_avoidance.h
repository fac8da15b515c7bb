#pragma once
// AI avoidance: its job type, the frame step that submits the avoidance jobs
// and the wait for them. The jobs of one frame run across the frame's end:
// the next application tick waits for them first thing (and so does the next
// frame's step before it submits new ones).
//
// TODO(ai): the avoidance jobs of the actors, submitted by the frame step,
// and their callback.

#include <cstdint>

#include "core/jobs/job_queue.h"

extern jq_job_descriptor ai_avoidance_jqCallback;
extern int32_t ai_avoidance_job_type;  // -1 when not registered
void register_ai_avoidance_job_type();
void unregister_ai_avoidance_job_type();

// Waits for the avoidance jobs submitted since the last wait, if any; the
// flags are jq_wait's.
void ai_avoidance_wait_jobs_once(int set_work_event, int set_second_event);

// Queues one avoidance job (its type and descriptor are filled in here), or
// runs it at once while jobs are off.
void ai_avoidance_submit(const jq_job& job);

// The world frame's avoidance step: waits for the previous jobs, then
// submits this frame's.
void ai_avoidance_frame_advance();
