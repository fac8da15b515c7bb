#pragma once
// When the hero fell and came back over a run, for the headless run's
// summary (frames are the game's frame count, as the game flow's line):
//
//   respawns: 1 (on frame 2460); hero deaths: 1 (on frame 1888)
//
// A death is the hero's hit points reaching 0 from above; a respawn is the
// respawn dialog's close bringing him back. A dialog left open holds the
// game paused, which the summary's pause line counts.

#include <cstddef>
#include <cstdint>

// One sample, at any frame point: what changed since the last.
void respawn_report_sample();
// The summary line (no newline) into out; the characters written.
int respawn_report_line(char* out, size_t size);

// The tallies behind the line, fed by the sample; a test feeds its own.
struct respawn_report_events {
  uint32_t deaths = 0;
  uint32_t respawns = 0;
  // The frames of the first few of each.
  static constexpr uint32_t kept = 4;
  uint32_t death_frames[kept] = {};
  uint32_t respawn_frames[kept] = {};
};
void respawn_report_note(bool hero_alive, uint32_t respawn_count, uint32_t frame);
const respawn_report_events& respawn_report_get();
void respawn_report_reset();
