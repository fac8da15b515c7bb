#include "anim/ikcrawl_job_type.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"

jq_job_descriptor ikcrawl_jqCallback = {nullptr};
int32_t ikcrawl_job_type = -1;

void register_ikcrawl_job_type() {
  platform::call_log_record("engine", "register", "ikcrawl_jqCallback");
  ikcrawl_job_type = jq_register_job_type();
}

void unregister_ikcrawl_job_type() {
  platform::call_log_record("engine", "unregister", "ikcrawl_jqCallback");
  jq_unregister_job_type(ikcrawl_job_type);
  ikcrawl_job_type = -1;
}

void ikcrawl_finish() { stub_call("ikcrawl_finish"); }
