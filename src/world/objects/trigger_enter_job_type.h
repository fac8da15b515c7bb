#pragma once
// Job type of the triggers' enter tests.
//
// TODO(world): the trigger manager's state that the registration also sets
// (its job-type id, two counters, five flags, the enter callback) and the
// job callback itself.

#include "core/jobs/job_type.h"

// The record is the descriptor: its id follows the callback, and a job's
// descriptor word points at the record itself.
extern job_type trigger_enter_job_type;

// The trigger manager's frame: the enter tests of the triggers as
// "trigger_enter_jqCallback" jobs, submitted and waited for, then the
// triggers that were hit. TODO(world): the trigger manager.
void trigger_frame_advance();
