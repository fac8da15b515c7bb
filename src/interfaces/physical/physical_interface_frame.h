// The per-frame updates of the physical and standing interfaces, as batches
// of jobs: the physical update in ranges of at most ten interfaces before the
// physics step, the standing update one job per interface after it. A batch
// runs its jobs on the workers when the job queue is on and no other batch is
// open, else it calls the same callbacks in order on the world thread; both
// give the same result.
#pragma once

#include <cstdint>
#include <vector>

#include "core/jobs/job_queue.h"

// One physical job's entries: [begin, end) of the frame's copy of the registry.
struct physical_job_range {
  uint32_t begin;
  uint32_t end;
  bool operator==(const physical_job_range&) const = default;
};

// How a batch of n interfaces is split on a queue of `threads` threads: jobs
// of c = max(1, min(10, n / threads)) entries and a last one of 1 to c.
std::vector<physical_job_range> physical_interface_job_ranges(uint32_t n, uint32_t threads);
// The same split written over `out`, whose storage is kept: the frame's own
// list is refilled every frame without a new allocation on the world thread.
void physical_interface_job_ranges(uint32_t n, uint32_t threads, std::vector<physical_job_range>& out);
// A range as the job carries it: the first index in the low 16 bits, the end
// in the high 16 bits.
uint32_t physical_job_payload(const physical_job_range& r);
physical_job_range physical_job_range_of(uint32_t payload);

// Every registered physical interface advanced by one frame of s seconds.
void physical_interface_frame_update(float s);
void physical_interface_jqCallback(jq_job* job);

// Every standing interface the frame job wants (in registry order) managed.
void standing_interface_frame_update(float s);
void standing_jqCallback(jq_job* job);

// The jobs of the last physical batch, in the order they were handed out
// (for tests and the benchmark).
const std::vector<physical_job_range>& physical_interface_last_batch();
// Whether the last physical batch's arrays came from the frame scratch.
bool physical_interface_last_batch_in_scratch();
