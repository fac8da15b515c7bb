#pragma once
// The evaluated outdoor light of the current time of day and act: what an
// Outdoors becomes once per frame, and the sun the lighting of every draw
// and the tree lighting read. Built in the frame's render-list memory.

#include <cstddef>
#include <cstdint>

#include "core/math/vector4.h"

struct alignas(16) environment_daylight {
  vector4 act_colour;     // the sun's colour (w 0)
  vector4 act_direction;  // towards the sun, normalised (w 0)
  vector4 day_colour;
  vector4 day_direction;
  vector4 day_colour_2;  // the sky colour
  vector4 day_colour_3;
  vector4 day_direction_2;
  vector4 day_colour_4;  // the night colour
  float sun_size;
  uint32_t sky_words[2];  // the sky box draws only when both are non-zero
  uint32_t pad;
  vector4 act_colour_1_squared;
  vector4 act_colour_4_squared;
};
static_assert(offsetof(environment_daylight, day_colour_2) == 64);
static_assert(offsetof(environment_daylight, day_colour_4) == 112);
static_assert(offsetof(environment_daylight, sun_size) == 128);
static_assert(sizeof(environment_daylight) == 176);
