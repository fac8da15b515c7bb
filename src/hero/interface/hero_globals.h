// Values the hero's code keeps once for the whole process rather than in
// the hero's interface: the frame writes the default drag coefficient that
// the jump, fly, trick and swing states read, and the jump press keeps its
// hold-to-rise latch here (the default gravity multiplier lives with the
// physical interface, which reads it as the ragdoll gravity floor). One record, so that a test
// (or a new session of the game) can put every one of them back at once.
#pragma once

#include <cstdint>

class player_jump_info;

struct hero_globals {
  // The hero's default drag coefficient; the frame writes 0.002 each frame.
  float default_drag_coefficient;
  // The hold-to-rise jump's press latch: a press sets it, firing clears it.
  bool hold_to_rise_latch;
  // The description a jump of a kind the hero's table lacks falls back on.
  player_jump_info* default_jump_info;
};

hero_globals& hero_global_values();

// Every value back at its start: 0.0035, latch set, no description, and the
// hero's default gravity multiplier (the physical interface's ragdoll gravity
// floor, where it lives) 3.75.
void reset_hero_globals();

// Later additions register a reset of their own, run by reset_hero_globals
// after the record's own values (at most a few: the array is fixed).
void add_hero_globals_reset_hook(void (*hook)());
