#pragma once
// Job type of the crawl inverse kinematics.
//
// TODO(anim): the job callback and the crawl IK frame that submits it.

#include <cstdint>

#include "core/jobs/job_type.h"

extern job_type ikcrawl_job_type;

// Waits for the frame's crawl IK jobs, copies their results back and resets
// the per-frame crawl state. TODO(anim): the crawl IK results.
void ikcrawl_finish();
