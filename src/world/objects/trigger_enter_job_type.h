#pragma once
// Job type of the triggers' enter tests.
//
// TODO(world): the enter test itself (the job callback's body).

#include <cstdint>

#include "core/jobs/job_queue.h"

// The descriptor keeps its own job-type id and a word pointing at itself.
struct trigger_enter_job_descriptor {
  jq_job_descriptor base;
  int32_t job_type;
  trigger_enter_job_descriptor* self;
};

extern trigger_enter_job_descriptor trigger_enter_jqCallback;

// The trigger manager's part of the enter tests: the job type its jobs run
// as, two counters and five flags of the tests, and the callback the jobs
// run. Registration sets the id, clears the counters and flags and installs
// the callback (in the descriptor too).
struct trigger_enter_state {
  int32_t job_type;
  uint32_t counters[2];
  uint8_t flags[5];
  jq_callback enter_callback;
};
extern trigger_enter_state trigger_manager_enter_state;
// The enter test of one job's triggers.
void trigger_enter_job(jq_job* job);
extern int32_t trigger_enter_job_type;  // -1 when not registered
void register_trigger_enter_job_type();
void unregister_trigger_enter_job_type();

// The trigger manager's frame: the enter tests of the triggers as
// "trigger_enter_jqCallback" jobs, submitted and waited for, then the
// triggers that were hit. TODO(world): the trigger manager.
void trigger_frame_advance();
