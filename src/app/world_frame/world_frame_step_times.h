#pragma once
// The world frame's own step timers, for measuring where a frame goes (the
// figures are the machine's, never the game's: nothing the frame computes
// reads them). While they are on, the frame stamps the machine's steady clock
// after each of its numbered steps, so each step's time is the span from the
// previous stamp. The observers at the frame's points run outside every
// step: the frame restarts the clock once they have run.
//
// Main thread; off unless a run asks (the headless runner's --frame-times).

#include <cstdint>

inline constexpr uint32_t world_frame_step_count = 49;  // steps 0-48

void world_frame_step_times_enable(bool on);
bool world_frame_step_times_enabled();

// From the frame: the clock (re)starts, at the frame's beginning and after
// the observers of a point ...
void world_frame_step_times_restart();
// ... and step `step` ended now. A step above the last is ignored.
void world_frame_step_time_end(uint32_t step);

// Seconds of each step in the frame in progress or the last one (0 for a
// step the frame has not reached); cleared as each timed frame begins.
const double* world_frame_step_seconds();
// Forgets the steps' times (a new frame begins).
void world_frame_step_times_clear();

// A short name of what step `step` runs, for reports ("" past the last).
const char* world_frame_step_name(uint32_t step);
