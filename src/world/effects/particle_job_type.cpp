/*
 * Passes the particle wait on to one shared job type, turning its int flags into bools; the frame
 * step only traces its dt.
 */
#include "world/effects/particle_job_type.h"

#include "core/base/stub_log.h"

namespace {
void particle_job(jq_job* job) { (void)job; }
}  // namespace

job_type particle_frame_advance_job_type{"particle_frame_advance_jqCallback", particle_job};

void particles_frame_advance(float dt) { frame_trace("particles_frame_advance", dt); }

void particle_wait_jobs_once(int set_work_event, int set_second_event) {
  frame_trace("particle_wait_jobs_once");
  particle_frame_advance_job_type.wait(set_work_event != 0, set_second_event != 0);
}
