#pragma once
// The hero's motion formulas: how long a fall under gravity takes and how
// high a jump rises. The hero's target slots, tuning curves, travel direction
// and orientation filters are the hero interface's operations
// (hero/player/quellan_dvx_player_interface.h, "targets").

// Seconds until a body `height` above its target, moving up at
// `vertical_speed`, comes down to it under `gravity` (its size is used).
// Without gravity: -1 when it does not move; when it moves away, the height
// as a negative number; else height / speed. With gravity: a negative
// answer is the (negative) height still below the target at the top of the
// rise.
float time_to_descend(float gravity, float height, float vertical_speed);
// The rise above the start of a body thrown up at `vertical_speed`; 0
// without gravity or when it moves down.
float apex_height(float gravity, float vertical_speed);

