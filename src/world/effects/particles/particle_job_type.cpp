#include "world/effects/particles/particle_job_type.h"

#include <cstdint>

#include "core/base/stub_log.h"
#include "world/effects/particles/efx_state.h"
#include "world/effects/particles/particle_generator.h"

namespace {
// The record of the frame's job, taken on the main thread. One job is in
// flight at a time: the frame step waits for the last one before it takes
// the record again.
particle_frame_record g_record;

void particle_job(jq_job* job) {
  const auto* record = reinterpret_cast<const particle_frame_record*>(static_cast<uintptr_t>(job->payload[0]));
  particle_frame_job(record != nullptr ? *record : g_record);
}
}  // namespace

job_type particle_frame_advance_job_type{"particle_frame_advance_jqCallback", particle_job};

void particles_frame_advance(float dt) {
  frame_trace("particles_frame_advance", dt);
  // A job not yet waited for may still read the record.
  particle_frame_advance_job_type.wait();
  uint32_t listed;
  {
    particle_generator_list& l = particle_generators();
    recursive_lock_guard guard(&l.lock);
    listed = l.count;
  }
  // The runtime's frame runs in the job whether or not a generator is
  // listed: effect-system instances are updated by it too.
  if (listed == 0 && efx_get_state() == nullptr) return;
  particle_frame_take_record(g_record, dt);
  jq_job job{};
  job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&g_record));
  particle_frame_advance_job_type.submit(job);
}

void particle_wait_jobs_once(int set_work_event, int set_second_event) {
  frame_trace("particle_wait_jobs_once");
  particle_frame_advance_job_type.wait(set_work_event != 0, set_second_event != 0);
}
