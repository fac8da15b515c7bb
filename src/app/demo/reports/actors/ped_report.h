#pragma once
// What the pooled peds did over a run, for the headless run's summary:
//
//   peds: 12 in the pool, 12 spawned, 9 wandering at the end, 12 on the sidewalks, 412.3 m walked, 5 respawned,
//   at most 128 impostors in the crowd, 12 with a card interface
//
// "impostors" is the most impostor crowd records in use in one frame, the
// card interfaces the most pooled peds seen carrying one in one frame.
// "spawned" counts the peds that came into play at least once, "respawned"
// every later return to play; the metres are the horizontal distance peds
// in play covered from one world frame to the next (a ped set down at a new
// spawn point has not walked there). "wandering" counts the peds in play at
// the last world frame whose wander module is in its wander state, "on the
// sidewalks" the peds in play then that stand within the walking band of
// the nearest sidewalk leg (a quarter unit either side to spare). The pool
// goes with its districts when the run ends, so the report samples it as the
// run goes, at the frame's observer point after the AI step.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"

// Called once a world frame, after the AI has run: every pooled ped, and
// the zombie crowd.
void ped_report_sample();
void ped_report_reset();
// The summary line (no newline) into out; the characters written.
int ped_report_line(char* out, size_t size);

// What the zombie crowd did, its own line:
//
//   zombies: the crowd ran 2900 frames, 40 impostors placed, at most 12 shown at once, 3 made real (pool 9)
//
// "ran" counts the world frames the crowd was switched on (a script's
// zombie_set_zombies_enabled); an impostor is placed when an empty slot of
// the crowd comes to life, and made real when a pooled zombie that was
// hidden is shown; the pool is the most real zombies the crowd held.
int zombie_report_line(char* out, size_t size);
// The tally's step for one frame: whether the crowd was on, each slot's
// life (0 for an empty slot) and whether each pooled zombie is shown, by
// its handle.
struct zombie_report_pooled {
  uint32_t handle;
  bool shown;
};
void zombie_report_observe(bool on, const uint8_t* slot_life, size_t slots, const zombie_report_pooled* pool,
                           size_t pooled);

// The tally's two steps, which ped_report_sample takes for each pooled ped
// and then once for the frame.
void ped_report_observe(uint32_t handle, bool in_play, const vector3d& position, bool wandering, bool on_sidewalk,
                        bool has_card = false);
void ped_report_frame_end();

// A step longer than this from one world frame to the next is a placement,
// not a walk.
inline constexpr float ped_report_longest_step = 2.0f;
