#pragma once
// A screen effect's hold on one post-process mixer parameter (a channel):
// while its value is at least 0.0001 it keeps one request in the channel,
// made on first use with the effect's own default value, and the value is
// the request's weight there; a smaller value gives the request back. Each
// channel takes up to ten requests (post_process_mixer.h): an eleventh
// effect is simply not seen until one goes.

#include <cstddef>
#include <cstdint>

struct screen_effect_request {
  uint32_t instance;    // the mixer's request id; 0 = none
  uint32_t channel;     // the mixer parameter
  float default_value;  // the value the request pulls the parameter to

  // No request yet.
  void init(uint32_t channel_id, float value);
  void set(float value);
  void release();
};
static_assert(sizeof(screen_effect_request) == 12);
static_assert(offsetof(screen_effect_request, default_value) == 8);
