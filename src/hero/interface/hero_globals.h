// Values the hero's code keeps once for the whole process rather than in
// the hero's interface: the frame writes the default drag coefficient that
// the jump, fly, trick and swing states read, and the jump press keeps its
// hold-to-rise latch here (the default gravity multiplier lives with the
// physical interface, which reads it as the ragdoll gravity floor). One record, so that a test
// (or a new session of the game) can put every one of them back at once.
#pragma once

#include <cstdint>

#include "core/math/vector3d.h"

class player_jump_info;

struct hero_globals {
  // The hero's default drag coefficient; the frame writes 0.002 each frame.
  float default_drag_coefficient;
  // The hold-to-rise jump's press latch: a press sets it, firing clears it.
  bool hold_to_rise_latch;
  // The description a jump of a kind the hero's table lacks falls back on.
  player_jump_info* default_jump_info;
  // The swing's thrust scale as its first use read it from the hero (kept
  // from then on; taken says whether it has been read).
  float swing_thrust_scale;
  bool swing_thrust_scale_taken;
  // The wall the swing last touched: its normal (zero: none remembered) and
  // the distance from the hero to the contact point then.
  vector3d swing_wall_normal;
  float swing_wall_distance;
  // The push away from a wall the swing's contact step builds up; every
  // swing entry clears it.
  vector3d swing_wall_push;
};

hero_globals& hero_global_values();

// Every value back at its start: 0.0035, latch set, no description, the
// swing's values zero (no thrust scale taken, no wall remembered), and the
// hero's default gravity multiplier (the physical interface's ragdoll gravity
// floor, where it lives) 3.75.
void reset_hero_globals();

// Later additions register a reset of their own, run by reset_hero_globals
// after the record's own values (at most a few: the array is fixed).
void add_hero_globals_reset_hook(void (*hook)());
