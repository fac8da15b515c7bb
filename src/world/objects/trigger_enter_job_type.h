#pragma once
// Job type of the triggers' enter tests.
//
// TODO(world): the trigger manager's state that the registration also sets
// (its job-type id, two counters, five flags, the enter callback) and the
// job callback itself.

#include <cstdint>

#include "core/jobs/job_queue.h"

// The descriptor keeps its own job-type id and a word pointing at itself.
struct trigger_enter_job_descriptor {
  jq_job_descriptor base;
  int32_t job_type;
  trigger_enter_job_descriptor* self;
};

extern trigger_enter_job_descriptor trigger_enter_jqCallback;
extern int32_t trigger_enter_job_type;  // -1 when not registered
void register_trigger_enter_job_type();
void unregister_trigger_enter_job_type();

// The trigger manager's frame: the enter tests of the triggers as
// "trigger_enter_jqCallback" jobs, submitted and waited for, then the
// triggers that were hit. TODO(world): the trigger manager.
void trigger_frame_advance();
