#include "world/objects/trigger_enter_job_type.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"

trigger_enter_job_descriptor trigger_enter_jqCallback = {{nullptr}, -1, nullptr};
int32_t trigger_enter_job_type = -1;

void register_trigger_enter_job_type() {
  platform::call_log_record("engine", "register", "trigger_enter_jqCallback");
  trigger_enter_job_type = jq_register_job_type();
  trigger_enter_jqCallback.job_type = trigger_enter_job_type;
  trigger_enter_jqCallback.self = &trigger_enter_jqCallback;
}

void unregister_trigger_enter_job_type() {
  platform::call_log_record("engine", "unregister", "trigger_enter_jqCallback");
  jq_unregister_job_type(trigger_enter_job_type);
  trigger_enter_job_type = -1;
}

void trigger_frame_advance() { stub_call("trigger_frame_advance"); }
