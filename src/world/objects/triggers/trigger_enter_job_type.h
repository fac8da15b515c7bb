#pragma once
// Job type of the triggers' enter tests, and the test each job runs.

#include "core/jobs/job_type.h"

class entity_base;

// The record is the descriptor: its id follows the callback, and a job's
// descriptor word points at the record itself.
extern job_type trigger_enter_job_type;

// The trigger manager's part of the enter tests: the job type its jobs run
// as, two counters (the first: jobs submitted since the last wait) and five
// flags of the tests, and the callback the jobs run. The type's registration
// sets the id, clears the counters and flags and installs the callback.
struct trigger_enter_state {
  int32_t job_type;
  uint32_t counters[2];
  uint8_t flags[5];
  jq_callback enter_callback;
};
extern trigger_enter_state trigger_manager_enter_state;

// The enter test of one batch of characters: the job's word 0 points at an
// array of entity pointers, word 3 holds their count. Each character is
// tested against the manager's index for it (the hero's, or the
// use-any-character one), and every trigger it is found in is recorded as a
// hit.
void trigger_enter_job(jq_job* job);

// The world frame's trigger step: the manager's frame for this hero.
void trigger_frame_advance(entity_base* hero);
