/*
 * Defines the enter-test job type and the state shared with it. Registration calls the hook, which
 * copies the type's id into that state, zeroes the counters and flags, and installs the callback.
 */
#include "world/objects/trigger_enter_job_type.h"

#include "core/base/stub_log.h"

// The id of -1 and the null callback stand until registration.
trigger_enter_state trigger_manager_enter_state = {-1, {0, 0}, {0, 0, 0, 0, 0}, nullptr};

void trigger_enter_job(jq_job* job) {}

namespace {
void trigger_enter_registered(job_type& type) {
  trigger_manager_enter_state.job_type = type.id;
  trigger_manager_enter_state.counters[0] = 0;
  trigger_manager_enter_state.counters[1] = 0;
  for (uint8_t& flag : trigger_manager_enter_state.flags) flag = 0;
  trigger_manager_enter_state.enter_callback = trigger_enter_job;
}
}  // namespace

job_type trigger_enter_job_type{"trigger_enter_jqCallback", trigger_enter_job, trigger_enter_registered};

void trigger_frame_advance() { frame_trace("trigger_frame_advance"); }
