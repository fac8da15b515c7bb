#include "core/math/smoothing/random_noise.h"

#include <cmath>

#include "crt/crt.h"

namespace {

constexpr float inverse_rand_max = 3.0518509447574615e-5f;
constexpr float fresh_value_period = 0.033333335f;

float rand01() { return static_cast<float>(rand()) * inverse_rand_max; }
float random_signed(float amplitude) { return (2.0f * rand01() - 1.0f) * amplitude; }

// One step of the channel with new values drawn in [-amplitude, amplitude].
float step(random_noise_generator& c, float dt, float amplitude) {
  if (!c.active) return 0.0f;
  // A period of no use to a straight line (infinite, or not a number: what
  // 0.5 / frequency gives for a frequency of 0 or NaN) would make every
  // value NaN; such a channel draws afresh as a very short one does.
  if (!std::isfinite(c.period) || c.period <= fresh_value_period) return random_signed(amplitude);
  c.time += dt;
  if (c.time > c.period) {
    c.previous = c.next;
    c.time -= c.period;
    c.next = random_signed(amplitude);
    // A step of more than two periods starts the new period afresh.
    if (c.time > c.period) c.time = 0.0f;
  }
  return ((c.period - c.time) * c.previous + c.time * c.next) / c.period;
}

}  // namespace

void noise_reset(random_noise_generator& channel) { channel = random_noise_generator{}; }

void noise_start(random_noise_generator& channel, float amplitude, float period) {
  channel.period = period;
  channel.time = rand01() * period;
  channel.previous = random_signed(amplitude);
  channel.next = random_signed(amplitude);
  channel.value = amplitude;
  channel.active = 1;
}

float noise_sample(random_noise_generator& channel, float dt) { return step(channel, dt, channel.value); }

void unit_noise_start(random_noise_generator& channel, float period) {
  channel.period = period;
  channel.time = rand01() * period;
  channel.previous = random_signed(1.0f);
  channel.next = random_signed(1.0f);
  channel.value = 0.0f;
  channel.active = 1;
}

void unit_noise_step(random_noise_generator& channel, float dt) {
  channel.value = channel.active ? step(channel, dt, 1.0f) : 0.0f;
}
