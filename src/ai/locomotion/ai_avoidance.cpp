#include "ai/locomotion/ai_avoidance.h"

#include "common/call_log.h"
#include "core/base/process_flags.h"
#include "core/base/stub_log.h"

namespace {

// Set by a submission, cleared by the wait that follows it.
bool jobs_submitted = false;

void avoidance_job(jq_job* job) {
  // TODO(ai): steer the actor of the job away from its neighbours.
  (void)job;
}

}  // namespace

jq_job_descriptor ai_avoidance_jqCallback = {avoidance_job};
int32_t ai_avoidance_job_type = -1;

void register_ai_avoidance_job_type() {
  platform::call_log_record("engine", "register", "ai_avoidance_jqCallback");
  ai_avoidance_job_type = jq_register_job_type();
}

void unregister_ai_avoidance_job_type() {
  platform::call_log_record("engine", "unregister", "ai_avoidance_jqCallback");
  jq_unregister_job_type(ai_avoidance_job_type);
  ai_avoidance_job_type = -1;
}

void ai_avoidance_wait_jobs_once(int set_work_event, int set_second_event) {
  if (!jobs_submitted) return;
  jobs_submitted = false;
  jq_wait(ai_avoidance_job_type, set_work_event != 0, set_second_event != 0);
}

void ai_avoidance_submit(const jq_job& job) {
  jq_job copy = job;
  if (copy.descriptor == nullptr) copy.descriptor = &ai_avoidance_jqCallback;
  copy.type_id = ai_avoidance_job_type;
  if (!jobs_enabled || ai_avoidance_job_type < 0) {
    copy.descriptor->callback(&copy);
    return;
  }
  jq_submit(copy, jq_priority_normal);
  jobs_submitted = true;
}

void ai_avoidance_frame_advance() {
  stub_call("ai_avoidance_frame_advance");
  ai_avoidance_wait_jobs_once(0, 0);
}
