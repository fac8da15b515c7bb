#pragma once
// The world clock: the world's running times and the factors that scale
// game time against real time. One lives in the world object and advances
// once per world frame, first thing.
//
// TODO(render): the clock's own time-source entity (an entity with a time
// interface whose factor refreshes owner_scale at every advance), the sound
// slow-down request the dilation setter changes, and the copy of the pause
// byte.

#include <cstdint>

class entity;

struct world_clock {
  world_clock();

  // The global time scale: factor_d × dilation × owner_scale × factor_a,
  // formed in double and rounded to float, × factor_c, rounded again, and
  // never less than 0.01 (a product that is not a number gives 0.01 too).
  float global_time_scale() const;
  // dt × the global time scale, multiplied in double and rounded.
  float scaled(float dt) const;

  // One world frame: the totals, the frame count and the last frame time.
  void frame_advance(float dt);

  float get_scaled_time() const { return game_time; }

  float factor_a;
  float dilation;  // the global time dilation; 0.001 at the least
  float factor_c;
  float factor_d;
  float real_time;         // sum of frame times
  float game_time;         // sum of scaled frame times
  float time_since_reset;  // sum of frame times, cleared by its users
  uint32_t frame_count;
  entity* owner;  // the clock's time source; none yet
  float owner_scale;
  float last_frame_time;  // -999 until the first advance
  uint8_t paused;
  // 1 - dilation, which the sound layer slows down by.
  float sound_slowdown;
};
