#pragma once
// A module's list of the jobs it has submitted: a three-word vector (begin,
// end, capacity end) of job records. Start-up clears each list to empty and
// makes some of them on the heap; shut-down frees those.

#include <cstddef>
#include <cstdint>

#include "core/jobs/job_queue.h"

struct job_list {
  jq_job* begin;
  jq_job* end;
  jq_job* capacity_end;
};
static_assert(sizeof(job_list) == 12, "three words");

// Empty, with no storage (the storage it had is released).
void job_list_clear(job_list* list);
// Appends a copy of the job; false when the storage cannot grow (the list
// is left as it was).
bool job_list_append(job_list* list, const jq_job& job);
size_t job_list_size(const job_list* list);

// A list on the heap, empty; null when the allocation fails.
job_list* job_list_create();
// Releases the list's storage and the list itself; null is ignored.
void job_list_destroy(job_list* list);

// The lists of the modules that submit per-frame jobs, one per module; they
// live here so that every area can reach its own. Start-up clears the static
// ones and makes the heap ones (in this order); shut-down frees the heap
// ones (in the same order) and clears their pointers. The modules submit
// their jobs through their job types and keep nothing here.
extern job_list game_sound_submitted_jobs;
extern job_list trigger_enter_submitted_jobs;
extern job_list* ai_avoidance_submitted_jobs;
extern job_list* ped_spawn_search_submitted_jobs;
extern job_list* particle_submitted_jobs;
void job_lists_start();
void job_lists_stop();
