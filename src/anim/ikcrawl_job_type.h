#pragma once
// Job type of the crawl inverse kinematics.
//
// TODO(anim): the job callback and the crawl IK frame that submits it.

#include <cstdint>

#include "core/jobs/job_queue.h"

extern jq_job_descriptor ikcrawl_jqCallback;
extern int32_t ikcrawl_job_type;  // -1 when not registered
void register_ikcrawl_job_type();
void unregister_ikcrawl_job_type();

// Waits for the frame's crawl IK jobs, copies their results back and resets
// the per-frame crawl state. TODO(anim): the crawl IK results.
void ikcrawl_finish();
