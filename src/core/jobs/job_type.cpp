#include "core/jobs/job_type.h"

#include "common/call_log.h"
#include "core/base/process_flags.h"

void job_type::register_type() {
  if (id >= 0) return;
  platform::call_log_record("engine", "register", name);
  id = jq_register_job_type();
  if (on_register != nullptr) on_register(*this);
}

void job_type::unregister_type() {
  if (id < 0) return;
  platform::call_log_record("engine", "unregister", name);
  jq_unregister_job_type(id);
  id = -1;
  submitted.store(false);
}

void job_type::submit(const jq_job& job, int32_t priority) {
  jq_job copy = job;
  if (copy.descriptor == nullptr) copy.descriptor = &descriptor;
  copy.type_id = id;
  if (!jobs_enabled || id < 0) {
    copy.descriptor->callback(&copy);
    return;
  }
  jq_submit(copy, priority);
  // Written once per wait, not with every job: the flag shares its line
  // with the descriptor, which every thread running the type's jobs reads.
  if (!submitted.load()) submitted.store(true);
}

void job_type::submit_run(jq_job* jobs, int32_t count, int32_t priority) {
  if (count <= 0) return;
  for (int32_t i = 0; i < count; ++i) {
    if (jobs[i].descriptor == nullptr) jobs[i].descriptor = &descriptor;
    jobs[i].type_id = id;
  }
  if (!jobs_enabled || id < 0) {
    for (int32_t i = 0; i < count; ++i) jobs[i].descriptor->callback(&jobs[i]);
    return;
  }
  jq_submit_run(jobs, count, priority);
  if (!submitted.load()) submitted.store(true);
}

void job_type::wait(bool set_work_event, bool set_second_event) {
  if (!submitted.exchange(false)) return;
  jq_wait(id, set_work_event, set_second_event);
}
