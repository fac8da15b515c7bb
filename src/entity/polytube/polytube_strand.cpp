/*
 * Keeps a strand's per-point vectors at the tube's point count and turns noise into animated
 * widths. Each strand moves its offsets with two generators of its own, while its widths read a
 * table of oscillators shared by all strands. That table is advanced separately from the strands,
 * once per frame; without that step the noise part of the widths stands still.
 */
#include "entity/polytube/polytube_strand.h"

#include <cstddef>

namespace {

random_noise_generator shared_noise[polytube_noise_count];
bool shared_noise_started = false;

constexpr float shared_noise_period = 2.0f;

}  // namespace

polytube_strand::polytube_strand()
    : colour_end{1.0f, 1.0f, 1.0f, 1.0f},
      colour_start{1.0f, 1.0f, 1.0f, 1.0f},
      amplitude(0.0f),
      noise_index(0),
      noise_step(0),
      v_window_back(0),
      v_flip(0),
      v_window_alt(0),
      taper_end(0),
      speed_a(0.0f),
      speed_b(0.0f),
      noise_a{},
      noise_b{},
      animated_flag(0),
      base_a(0.0f),
      base_b(0.0f),
      width_scale_a(0.0f),
      width_scale_b(0.0f),
      layer_parameters{},
      layer_value(0.0f),
      seed_a(0),
      seed_b(0) {}

// Points that stay keep their values, since resize fills in just the new ones: after a change of
// radius the old widths remain.
void polytube_strand::resize(uint32_t point_count, float radius) {
  widths.resize(point_count, polytube_pair{radius, radius});
  angles.resize(point_count, polytube_pair{half_pi, half_pi});
  offsets.resize(point_count, polytube_pair{0.0f, 0.0f});
  animated.resize(point_count, polytube_pair{0.0f, 0.0f});
}

void polytube_strand::animate(float dt, float radius, float offset) {
  // Here a is still a rate and meets dt in the loop, while b already contains dt.
  const float a = noise_sample(noise_a, dt) + speed_a;
  const float b = (noise_sample(noise_b, dt) + speed_b) * dt;
  uint32_t k = noise_index;
  // The vectors follow the point count, but a strand is never read past the
  // shortest of them.
  size_t n = widths.size();
  if (offsets.size() < n) n = offsets.size();
  if (animated.size() < n) n = animated.size();
  for (size_t i = 0; i < n; ++i) {
    offsets[i].a += a * dt;
    offsets[i].b += b;
    // Each side takes its own oscillator: with index 22 and step 1, point 0 reads channels 22 and
    // 0. With step 0 all points share one value.
    animated[i].a = (polytube_noise_value(k % polytube_noise_count) * amplitude + base_a + offset) *
                    (widths[i].a * width_scale_b + width_scale_a * radius);
    k += noise_step;
    animated[i].b = (polytube_noise_value(k % polytube_noise_count) * amplitude + base_b + offset) *
                    (widths[i].b * width_scale_b + width_scale_a * radius);
    k += noise_step;
  }
  if (taper_end) {
    // Of five points, 3 and 4 become zero. Below two points the start is 0, because n - 2 would
    // wrap around.
    for (size_t i = n >= 2 ? n - 2 : 0; i < n; ++i) animated[i] = polytube_pair{0.0f, 0.0f};
  }
}

float polytube_noise_value(uint32_t j) {
  return j < polytube_noise_count ? shared_noise[j].value : 0.0f;
}

void polytube_noise_frame_advance(float dt) {
  if (!shared_noise_started) {
    shared_noise_started = true;
    for (random_noise_generator& channel : shared_noise) unit_noise_start(channel, shared_noise_period);
  }
  for (random_noise_generator& channel : shared_noise) unit_noise_step(channel, dt);
}

void polytube_noise_reset() {
  shared_noise_started = false;
  for (random_noise_generator& channel : shared_noise) noise_reset(channel);
}
