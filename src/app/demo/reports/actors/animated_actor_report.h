#pragma once
// What the actors' logic systems did over a run, for the headless run's
// summary:
//
//   animated actors: 1 with a logic system, 2 state changes, moved 1.50 m by root motion
//
// Sampled once a world frame after the animation step: the logic systems
// then filed, the base state each is in, and where each one's actor
// stands. The distance is the sum of the actors' frame-to-frame moves while
// a logic system drives them.

#include <cstddef>
#include <cstdint>

struct animated_actor_totals {
  uint32_t most_systems = 0;  // logic systems with an actor filed at once, at most
  uint32_t state_changes = 0; // base-state changes seen between samples
  double distance = 0.0;      // metres the actors moved between samples
};

// Reads the registry's logic systems; outside the frame pass.
void animated_actor_report_sample();
animated_actor_totals animated_actor_totals_get();
void animated_actor_report_reset();
// The summary line (no newline) into out; the characters written.
int animated_actor_report_line(char* out, size_t size);
