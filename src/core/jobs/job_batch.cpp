#include "core/jobs/job_batch.h"

#include "core/base/process_flags.h"
#include "core/jobs/job_section.h"
#include "core/locks/visit_slots.h"

int32_t jq_thread_count() { return jq_worker_count() + 1; }

job_batch::job_batch(job_type& t)
    : type(t), parallel(jobs_enabled && t.registered() && jq_no_section_open()), open(true) {
  if (!parallel) {
    // The callbacks run here one after another: like a worker's run of
    // them, they keep their visit slots until the batch finishes.
    visit_slots_keep_begin();
    return;
  }
  jq_open_section();
  jq_keep_workers_awake();
  jq_lock();
}

void job_batch::submit(const jq_job& job) {
  if (parallel) {
    pending[pending_count++] = job;
    if (pending_count >= run_length) queue_pending();
    return;
  }
  jq_job copy = job;
  if (copy.descriptor == nullptr) copy.descriptor = &type.descriptor;
  copy.type_id = type.id;
  jq_callback_scope running;
  copy.descriptor->callback(&copy);
}

void job_batch::queue_pending() {
  type.submit_run(pending, pending_count, jq_priority_normal);
  pending_count = 0;
  if (run_length < pending_capacity) run_length *= 2;
}

void job_batch::finish() {
  if (!open) return;
  open = false;
  if (!parallel) {
    visit_slots_keep_end();
    return;
  }
  if (pending_count > 0) queue_pending();
  jq_unlock();
  type.wait();
  jq_let_workers_sleep();
  jq_close_section();
}
