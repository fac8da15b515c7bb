/*
 * Groups animation jobs into batches, one module per job type. Opening a module takes the job
 * queue lock and keeps the workers awake, submits then go out under that hold, and ending gives
 * both up and waits for the jobs. A shared counter tells whether a batch is open in some module.
 */
#include "anim/jobs/animation_job_module.h"

#include <atomic>

#include "anim/jobs/animation_job_types.h"
#include "core/base/process_flags.h"

namespace {

std::atomic<int32_t> open_batches{0};

animation_job_module modules[] = {
    {&animation_event_signal_job_type, 0, 0, 0, 0, 0},
    {&multi_animation_event_signal_job_type, 0, 0, 0, 0, 0},
    {&pre_animation_event_signal_job_type, 0, 0, 0, 0, 0},
    {&multi_pre_animation_event_signal_job_type, 0, 0, 0, 0, 0},
    {&animation_controller_job_type, 0, 0, 0, 0, 0},
    {&multi_animation_controller_job_type, 0, 0, 0, 0, 0},
    {&animation_signal_job_type, 0, 0, 0, 0, 0},
    {&multi_animation_signal_job_type, 0, 0, 0, 0, 0},
    {&animation_pose_job_type, 0, 0, 0, 0, 0},
    {&als_job_type, 0, 0, 0, 0, 0},
    {&als_mocomp_job_type, 0, 0, 0, 0, 0},
    {&multi_als_mocomp_job_type, 0, 0, 0, 0, 0},
};

// Each flag is tested and then cleared, so a second call does nothing.
void give_up_lock(animation_job_module& m) {
  if (m.holds_lock) jq_unlock();
  if (m.keeps_awake) jq_let_workers_sleep();
  m.holds_lock = 0;
  m.keeps_awake = 0;
}

}  // namespace

animation_job_module* animation_job_module_of(const job_type& type) {
  for (animation_job_module& m : modules)
    if (m.type == &type) return &m;
  return nullptr;
}

void job_module_registered(job_type& type) {
  if (animation_job_module* m = animation_job_module_of(type)) {
    m->submitted = 0;
    m->batch_open = m->holds_lock = m->keeps_awake = 0;
  }
}

bool animation_no_batch_open() { return open_batches.load() == 0; }

void job_module_open(animation_job_module& m) {
  if (m.batch_open) return;
  open_batches.fetch_add(1);
  m.batch_open = 1;
  jq_lock();
  m.holds_lock = 1;
  jq_keep_workers_awake();
  m.keeps_awake = 1;
}

void job_module_submit(animation_job_module& m, const jq_job& job, int32_t queue) {
  // Without an open batch, enabled jobs and a registered type, the job runs at once on the calling
  // thread, on a copy. It is not counted in submitted, so nothing waits for it.
  if (!m.batch_open || !jobs_enabled || !m.type->registered()) {
    jq_job copy = job;
    if (copy.descriptor == nullptr) copy.descriptor = &m.type->descriptor;
    copy.type_id = m.type->id;
    if (copy.descriptor->callback) copy.descriptor->callback(&copy);
    return;
  }
  m.type->submit(job, queue);
  ++m.submitted;
}

void job_module_wait(animation_job_module& m) {
  if (m.submitted == 0) return;
  // Remembers what was held, since the lock is given up for the blocking wait and retaken only
  // while the batch is open.
  bool retake = m.holds_lock;
  bool reawake = m.keeps_awake;
  give_up_lock(m);
  m.type->wait();
  if (m.batch_open) {
    if (retake) {
      jq_lock();
      m.holds_lock = 1;
    }
    if (reawake) {
      jq_keep_workers_awake();
      m.keeps_awake = 1;
    }
  }
  m.submitted = 0;
}

void job_module_end(animation_job_module& m) {
  if (!m.batch_open) return;
  give_up_lock(m);
  m.batch_open = 0;
  job_module_wait(m);
  // Lowered after the wait, so animation_no_batch_open stays false until the jobs are done.
  open_batches.fetch_sub(1);
}

void animation_job_types_register_all() {
  for (animation_job_module& m : modules) m.type->register_type();
}

void animation_job_types_unregister_all() {
  for (animation_job_module& m : modules) m.type->unregister_type();
}
