// The strands of a polytube: side-by-side threads drawn along the same
// control points, each with its own widths and angles per point, colours at
// both ends of the tube and a width animation driven by noise. Twenty-three
// shared noise oscillators feed the animation; the polytube walk advances
// them once per frame.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/scalar/fast_math.h"
#include "core/math/smoothing/random_noise.h"

// Two floats per control point: the two sides of a strand.
struct polytube_pair {
  float a;
  float b;
};

struct polytube_rgba {
  float r, g, b, alpha;
};

inline constexpr uint32_t polytube_layer_parameter_count = 17;

struct polytube_strand {
  std::vector<polytube_pair> widths;    // the tube's width at each point
  std::vector<polytube_pair> angles;    // default (pi/2, pi/2)
  std::vector<polytube_pair> offsets;   // accumulated by the animation
  std::vector<polytube_pair> animated;  // recomputed by the animation
  polytube_rgba colour_end;             // at v = 1
  polytube_rgba colour_start;           // at v = 0
  float amplitude;
  uint32_t noise_index;
  uint32_t noise_step;
  uint8_t v_window_back;
  uint8_t v_flip;
  uint8_t v_window_alt;
  uint8_t taper_end;
  float speed_a;
  float speed_b;
  random_noise_generator noise_a;
  random_noise_generator noise_b;
  uint8_t animated_flag;  // some of its widths animate every frame
  float base_a;
  float base_b;
  float width_scale_a;
  float width_scale_b;
  // What a tube layer description gives besides the widths: its parameter
  // block kept as it came, its random range as the layer's value, and two
  // random words the layer's variation is seeded by.
  float layer_parameters[17];
  float layer_value;
  uint32_t seed_a;
  uint32_t seed_b;

  // Vectors empty, colours white, noise generators reset, not animated, no
  // speeds; the animation terms zero.
  polytube_strand();

  // Sizes the four vectors to the point count. New points take the width
  // of the tube (radius), the default angles and zero offsets and animated
  // widths; points beyond the count are dropped.
  void resize(uint32_t point_count, float radius);
  // Noise, offsets and animated widths for this frame (see the .cpp).
  void animate(float dt, float radius, float offset);
};

// The shared oscillators: their count and the current value of oscillator j.
inline constexpr uint32_t polytube_noise_count = 23;
float polytube_noise_value(uint32_t j);
// Once per process, starts the oscillators (period 2 s, random phase and
// values); then advances every one of them by dt.
void polytube_noise_frame_advance(float dt);
// Forgets the start, so the next advance starts them again (tests).
void polytube_noise_reset();
