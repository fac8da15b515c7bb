#include "core/jobs/job_type.h"

#include "common/call_log.h"
#include "core/base/process_flags.h"

namespace {

// Each thread's marks of the types it queued jobs of since it last waited
// for them, a bit per id. A mark lives with the thread, not the type: with
// one mark per type, the first of two submitting threads to wait would take
// it, and the second's wait would return with its job still queued or
// running.
// Ids past the marks have none and always wait on the queue.
constexpr int32_t marked_ids = 1024;
thread_local uint32_t t_marks[marked_ids / 32];

// Sets the mark (nothing for an id past the marks).
inline void mark(int32_t id) {
  if (id < marked_ids) t_marks[id >> 5] |= 1u << (id & 31);
}

// Takes the mark down, with whether a wait is due: the mark was up, or the
// id has none.
inline bool take_mark(int32_t id) {
  if (id >= marked_ids) return true;
  uint32_t& word = t_marks[id >> 5];
  const uint32_t bit = 1u << (id & 31);
  if ((word & bit) == 0) return false;
  word &= ~bit;
  return true;
}

}  // namespace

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
  // Other threads' marks of the id may stay up: the unregistration waited
  // for every job, so such a mark costs a later holder of the id no more
  // than one wait on the queue that finds nothing of its own.
  take_mark(id);
  id = -1;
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
  mark(id);
}

void job_type::run_here(const jq_job& job) {
  jq_job copy = job;
  if (copy.descriptor == nullptr) copy.descriptor = &descriptor;
  copy.type_id = id;
  copy.descriptor->callback(&copy);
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
  mark(id);
}

void job_type::wait(bool set_work_event, bool set_second_event) {
  if (id < 0 || !take_mark(id)) return;
  jq_wait(id, set_work_event, set_second_event);
}

void job_type::forget_submitted() {
  if (id >= 0) take_mark(id);
}
