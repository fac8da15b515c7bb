#pragma once
// The world clock: the world's running times and the factors that scale
// game time against real time. One lives in the world object and advances
// once per world frame, first thing.
//
// The clock's time source (an entity with a time interface) is made and
// destroyed by the world that holds the clock: entities sit above the
// renderer, so the clock only keeps the pointer and the factor read from it.

#include <cstdint>

class entity;

// The record through which the dilation asks the sound layer to slow down:
// a request handle (0 while none is held), the kind of value and the value.
struct world_clock_value_request {
  uint32_t handle;
  uint32_t kind;
  float value;
};

struct world_clock {
  // Factors 1, times and frame count 0, owner scale 1, the last frame time
  // -999, not paused; the value request of kind 6 at 0.5, holding nothing.
  world_clock();
  // Withdraws the value request when it holds one.
  ~world_clock();
  world_clock(const world_clock&) = delete;
  world_clock& operator=(const world_clock&) = delete;

  // The global time scale: factor_d × dilation × owner_scale × factor_a,
  // formed in double and rounded to float, × factor_c, rounded again, and
  // never less than 0.01 (a product that is not a number gives 0.01 too).
  float global_time_scale() const;
  // dt × the global time scale, multiplied in double and rounded.
  float scaled(float dt) const;

  // One world frame: real time, the last frame time and the game time with
  // the scale as it stood; then the owner's factor for the next frame, the
  // frame count, the time since reset and the copy of the pause byte.
  void frame_advance(float dt, float next_owner_scale, bool paused_now);

  float get_scaled_time() const { return game_time; }

  float factor_a;
  float dilation;  // factor b: the global time dilation; 0.001 at the least
  float factor_c;
  float factor_d;
  float real_time;         // sum of frame times
  float game_time;         // sum of scaled frame times
  float time_since_reset;  // sum of frame times, cleared by its users
  uint32_t frame_count;
  entity* owner;  // the clock's time source; made by the world
  float owner_scale;
  float last_frame_time;  // -999 until the first advance
  uint8_t paused;
  world_clock_value_request slowdown_request;
  // 1 - dilation, which the sound layer slows down by.
  float sound_slowdown;
};

// The dilation back to 1 and the sound layer's slow-down cleared.
void world_clock_reset_dilation(world_clock* clock);

// The game's time scale now: the world clock's (the game state record's), 1
// without a world.
float game_time_scale();
// The world clock's game time in seconds; 0 without a world.
float world_game_time();
