#pragma once
// The evaluated outdoor light of the current time of day and act: what an
// Outdoors becomes once per frame, and the sun the lighting of every draw
// and the tree lighting read. Built in the frame's render-list memory.

#include <cstddef>
#include <cstdint>

#include "core/math/vector4.h"

struct alignas(16) environment_daylight {
  vector4 act_colour;      // act colour x act scale, w 0: the sun's colour
  vector4 act_direction;   // normalised, w 0: the sun's direction
  vector4 day_colour;      // the sky body's colour x intensity, w 0
  vector4 day_direction;   // the sky body's direction, normalised, w 0
  vector4 day_colour2;     // w: the day pair's first value (the sky colour)
  vector4 day_colour3;     // w 1 (the day-light colour)
  vector4 day_direction2;  // not normalised; w: the day pair's second value
  vector4 day_colour4;     // w 1 (the night colour)
  float sun_size;
  uint32_t sky_words[2];   // the sky box draws only when both are non-zero
  uint32_t pad;
  vector4 act_colour1_squared;  // x, y, z squared, w kept
  vector4 act_colour4_squared;
};
static_assert(offsetof(environment_daylight, day_colour2) == 64);
static_assert(offsetof(environment_daylight, day_colour4) == 112);
static_assert(sizeof(environment_daylight) == 176);
static_assert(offsetof(environment_daylight, sun_size) == 128);
static_assert(offsetof(environment_daylight, act_colour1_squared) == 144);
