#pragma once
// Job type of the triggers' enter tests.
//
// TODO(world): the enter test itself (the job callback's body).

#include "core/jobs/job_type.h"

// The record is the descriptor: its id follows the callback, and a job's
// descriptor word points at the record itself.
extern job_type trigger_enter_job_type;

// The trigger manager's part of the enter tests: the job type its jobs run
// as, two counters and five flags of the tests, and the callback the jobs
// run. The type's registration sets the id, clears the counters and flags
// and installs the callback.
struct trigger_enter_state {
  int32_t job_type;
  uint32_t counters[2];
  uint8_t flags[5];
  jq_callback enter_callback;
};
extern trigger_enter_state trigger_manager_enter_state;
// The enter test of one job's triggers.
void trigger_enter_job(jq_job* job);

// The trigger manager's frame: the enter tests of the triggers as
// "trigger_enter_jqCallback" jobs, submitted and waited for, then the
// triggers that were hit. TODO(world): the trigger manager.
void trigger_frame_advance();
