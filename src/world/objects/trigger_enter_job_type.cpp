#include "world/objects/trigger_enter_job_type.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"

trigger_enter_job_descriptor trigger_enter_jqCallback = {{nullptr}, -1, nullptr};
int32_t trigger_enter_job_type = -1;
trigger_enter_state trigger_manager_enter_state = {-1, {0, 0}, {0, 0, 0, 0, 0}, nullptr};

void trigger_enter_job(jq_job* job) {}

void register_trigger_enter_job_type() {
  platform::call_log_record("engine", "register", "trigger_enter_jqCallback");
  trigger_enter_job_type = jq_register_job_type();
  trigger_enter_jqCallback.job_type = trigger_enter_job_type;
  trigger_enter_jqCallback.self = &trigger_enter_jqCallback;
  trigger_manager_enter_state.job_type = trigger_enter_job_type;
  trigger_manager_enter_state.counters[0] = 0;
  trigger_manager_enter_state.counters[1] = 0;
  for (uint8_t& flag : trigger_manager_enter_state.flags) flag = 0;
  trigger_manager_enter_state.enter_callback = trigger_enter_job;
  trigger_enter_jqCallback.base.callback = trigger_enter_job;
}

void unregister_trigger_enter_job_type() {
  platform::call_log_record("engine", "unregister", "trigger_enter_jqCallback");
  jq_unregister_job_type(trigger_enter_job_type);
  trigger_enter_job_type = -1;
}

void trigger_frame_advance() { stub_call("trigger_frame_advance"); }
