#include "world/effects/particles/particle_job_type.h"

#include <atomic>
#include <cstdint>

#include "core/base/stub_log.h"
#include "core/jobs/job_batch.h"
#include "world/effects/particles/efx_state.h"
#include "world/effects/particles/particle_generator.h"

namespace {
// The record of the frame's job, taken on the main thread. Set while a job
// that reads it is queued or running: the frame step waits for that job
// before it takes the record again.
particle_frame_record g_record;
std::atomic<bool> g_record_in_use{false};

void particle_job(jq_job* job) {
  const auto* record = reinterpret_cast<const particle_frame_record*>(static_cast<uintptr_t>(job->payload[0]));
  particle_frame_job(record != nullptr ? *record : g_record);
  g_record_in_use.store(false);
}
}  // namespace

job_type particle_frame_advance_job_type{"particle_frame_advance_jqCallback", particle_job};

void particles_frame_advance(float dt) {
  frame_trace("particles_frame_advance", dt);
  // The last frame's job was not waited for and may still read the record.
  if (g_record_in_use.load()) particle_frame_advance_job_type.wait();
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
  g_record_in_use.store(true);
  jq_job job{};
  job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&g_record));
  // Queued at normal priority, a lone job is left to the thread that waits
  // for it, and the whole update runs in the wait on this thread. Queued
  // urgent, a worker would take it at once and run it beside the main
  // thread's steps up to the wait, but the hand-off costs more than it
  // hides: in the capacity scene (512 instances, every particle and trail
  // point in use) the update takes 0.05 ms a frame in the wait, while on a
  // worker the submission took 0.015 ms (the wake) and the wait still 0.13
  // ms after the 0.07 ms of steps between them, as the worker reads the
  // records from this processor's cache. The tests that compare the update
  // on a worker with its run here waive the spread rules to queue it urgent.
  particle_frame_advance_job_type.submit(job, jq_spread_rules_waived ? jq_priority_high : jq_priority_normal);
}

void particle_wait_jobs_once(int set_work_event, int set_second_event) {
  frame_trace("particle_wait_jobs_once");
  particle_frame_advance_job_type.wait(set_work_event != 0, set_second_event != 0);
}
