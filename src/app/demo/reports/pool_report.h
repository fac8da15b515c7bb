#pragma once
// How full the engine's fixed pools got over a run, for the headless run's
// summary: one line a pool, with the most records it held at once in one
// sampled frame and its limit, so a scene meant to fill every pool shows the
// ones it never filled:
//
//   pool effect instances: at most 512 of 512 (full in 240 frames)
//   pool entity trackers: at most 3 of 192 (never full)
//
// The limits are the pools' own sizes as the engine holds them at the
// sample (the impostor crowd's is the record count its settings ask for, the
// peds' the ped cap). No pool holds AI cores: the AI actors in combat are
// held to the moving-actor body pool, those walking on paths to the ped cap. A pool the run never made (its owner was not up) says
// "not in play". The pools go with their owners when the run ends, so the
// report samples them as the run goes, once a world frame.

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t pool_report_pool_count = 12;

struct pool_report_entry {
  const char* name;
  uint32_t most = 0;         // the most in use at one sample
  uint32_t limit = 0;        // the limit at the sample that set `most` (or the last)
  uint32_t full_frames = 0;  // samples with the pool at its limit
  bool seen = false;         // sampled at least once with its owner up
};

// Called once a world frame: every pool's use now.
void pool_report_sample();
void pool_report_reset();
// The tally of one pool: folds a sample of `in_use` records out of `limit`.
// A pool whose owner is down is not sampled.
void pool_report_observe(uint32_t pool, uint32_t in_use, uint32_t limit);
const pool_report_entry& pool_report_get(uint32_t pool);
// The summary line of one pool (no newline) into out; the characters written.
int pool_report_line(uint32_t pool, char* out, size_t size);
