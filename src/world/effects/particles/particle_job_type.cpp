#include "world/effects/particles/particle_job_type.h"

#include <atomic>

#include "core/base/stub_log.h"
#include "world/effects/particles/efx_state.h"
#include "world/effects/particles/particle_generator.h"

namespace {
// The frame time the update job works with, set by the frame step.
std::atomic<float> particle_frame_time{0.0f};

void particle_job(jq_job* job) {
  (void)job;
  particle_generator_update(particle_frame_time.load());
}
}  // namespace

job_type particle_frame_advance_job_type{"particle_frame_advance_jqCallback", particle_job};

void particles_frame_advance(float dt) {
  frame_trace("particles_frame_advance", dt);
  particle_frame_time.store(dt);
  uint32_t listed;
  {
    particle_generator_list& l = particle_generators();
    recursive_lock_guard guard(&l.lock);
    listed = l.count;
  }
  // The runtime's frame runs in the job whether or not a generator is
  // listed: effect-system instances are updated by it too.
  if (listed != 0 || efx_get_state() != nullptr) particle_frame_advance_job_type.submit(jq_job{});
}

void particle_wait_jobs_once(int set_work_event, int set_second_event) {
  frame_trace("particle_wait_jobs_once");
  particle_frame_advance_job_type.wait(set_work_event != 0, set_second_event != 0);
}
