#pragma once
// Job type of the crawl inverse kinematics. The crawl IK pass is registered
// as a job type but always runs inline at the end of the frame's animation
// jobs (crawl_ik_run_pending); nothing submits it to the workers.

#include <cstdint>

#include "core/jobs/job_type.h"

extern job_type ikcrawl_job_type;

// At start-up, in the application's job-type registration: takes the job
// type's id and keeps it in the crawl state. At shut-down, gives it back.
void crawl_ik_register_job();
void crawl_ik_unregister_job();

// The world frame's step after the animation work: copies the frame's crawl
// IK results into the crawler (crawl_ik_apply_results).
void ikcrawl_finish();
