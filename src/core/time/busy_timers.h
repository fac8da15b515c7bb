#pragma once
// Count-down timers of the main loop, one per channel, that say how much
// longer something slow (a sound bank load, pack streaming) is expected to
// keep the game busy. The main loop lowers them by each tick's time; the
// code that finishes such work clears its channel. Shared between the main
// thread and the sound bank loading callbacks, so every access holds the
// object's lock.
//
// The sound bank loads clear channel 2 when a bank has loaded.
// TODO(resources): the streaming code clears channel 1; nothing says when.

#include <cstdint>

#include "core/locks/recursive_lock.h"

struct busy_timers {
  static constexpr uint32_t channel_count = 4;

  recursive_lock lock;
  float timers[channel_count];  // seconds left, never below 0
  int32_t current_channel;      // -1 when none
  float current_value;
  float elapsed;                // the running total of every tick's time

  // Once per application tick with the frame's time.
  void advance(float dt);
  // The channel's timer to 0 (and the current one, when it is this one, to
  // none). A channel outside 0-3 is ignored.
  void clear(int32_t channel);
  float read(int32_t channel);
};
static_assert(sizeof(busy_timers) == 48);

busy_timers& g_busy_timers();
