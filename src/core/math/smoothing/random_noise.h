// Smooth random noise: a channel that moves linearly from one random value
// to the next over each period and draws a new value at the end of it. The
// camera shakes, the strands of tubes and other jitter effects use it; each
// draw comes from the run time's rand(), so the order of draws is fixed.
#pragma once

#include <cstdint>

struct random_noise_generator {
  float period;    // seconds
  float previous;  // the value at the start of the period
  float next;      // the value at its end
  float time;      // time into the period
  float value;     // the amplitude (noise_start) or the last unit value (unit_noise_step)
  uint8_t active;
  uint8_t pad_[3];
};
static_assert(sizeof(random_noise_generator) == 24);

// Inactive, all zero.
void noise_reset(random_noise_generator& channel);
// Time into the period = rand01 × period; previous, then next, random in
// [-amplitude, amplitude]; active.
void noise_start(random_noise_generator& channel, float amplitude, float period);
// Advances by dt and answers the value (0 when inactive). A period of a
// thirtieth of a second or less, or one that is not finite, gives a fresh
// random value each call.
float noise_sample(random_noise_generator& channel, float dt);
// The same with values in [-1, 1]; the value goes into the channel's value
// word instead (0 when inactive).
void unit_noise_start(random_noise_generator& channel, float period);
void unit_noise_step(random_noise_generator& channel, float dt);
