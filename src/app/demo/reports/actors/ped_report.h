#pragma once
// What the pooled peds did over a run, for the headless run's summary:
//
//   peds: 12 in the pool, 12 spawned, 9 wandering at the end, 12 on the sidewalks, 412.3 m walked, 5 respawned,
//   at most 128 impostors in the crowd
//
// "impostors" is the most impostor crowd records in use in one frame.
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

// Called once a world frame, after the AI has run: every pooled ped.
void ped_report_sample();
void ped_report_reset();
// The summary line (no newline) into out; the characters written.
int ped_report_line(char* out, size_t size);

// The tally's two steps, which ped_report_sample takes for each pooled ped
// and then once for the frame.
void ped_report_observe(uint32_t handle, bool in_play, const vector3d& position, bool wandering, bool on_sidewalk);
void ped_report_frame_end();

// A step longer than this from one world frame to the next is a placement,
// not a walk.
inline constexpr float ped_report_longest_step = 2.0f;
