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

inline constexpr uint32_t pool_report_pool_count = 14;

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

// The traffic pool's records never reach its 2048: the spawner trims the
// farthest past its trim limit (180) every pool update, so the traffic line
// names how often the records stood at the trim limit instead, with the lane
// changes the records made and their stops at lights (the traffic tallies at
// the sample):
//
//   traffic records: at the trim limit of 180 in 311 frames (...), 33 lane changes, 12 signal stops
void pool_report_observe_traffic(uint32_t in_use, uint32_t trim_limit, uint32_t lane_changes, uint32_t signal_stops);
// The traffic line (no newline) into out; the characters written.
int pool_report_traffic_line(char* out, size_t size);
// The sound layer's voices are no pool: the sound kit sets no limit to how
// many play at once (each event ends at the render after its post). The
// report keeps the most one sound frame started, over the sampled frames,
// and the total the run started, for a line of their own:
//
//   sound voices: at most 14 in one sound frame, 2210 in all (no limit)
//
// "never sampled" when no frame was sampled.
void pool_report_observe_voices(uint32_t frame_voices);
int pool_report_voices_line(char* out, size_t size);
