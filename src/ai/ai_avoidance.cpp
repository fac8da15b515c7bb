#include "ai/ai_avoidance.h"

#include "common/call_log.h"

jq_job_descriptor ai_avoidance_jqCallback = {nullptr};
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

// Nothing submits avoidance jobs yet, so there is nothing to wait for.
void ai_avoidance_wait_jobs_once(int a, int b) {}
