// The two on-screen displays the player interface owns: the message display
// and the trick level display, which adds the points, their rate and the
// level. The player interface reads and writes these fields through its
// accessors; the displays are built when the interface gets its owner.
//
// TODO(hero): creation with the initial values when the interface gets its
// owner, the per-frame fade and flash, and the tear-down of the widgets.
#pragma once

#include <cstddef>
#include <cstdint>

class IGO3DText;

struct player_message_display {
  IGO3DText* level_text;
  IGO3DText* points_text;
  uint8_t colour[4];  // blue, green, red, alpha
  int32_t colour_delta[4];  // red, green, blue, alpha
  float fade_duration;
  float fade_timer;
  float base_scale[2];
  float scale_pulse[2];
  float flash_duration;
  float flash_timer;
  float position[2];
  float points_offset[2];
};
static_assert(sizeof(player_message_display) == 76);

struct trick_display : player_message_display {
  int32_t points;
  int32_t points_rate;  // points per second per level
  int32_t level;        // 0 hides the display
};
static_assert(sizeof(trick_display) == 88);
