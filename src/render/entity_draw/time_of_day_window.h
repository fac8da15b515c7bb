#pragma once
// An entity's optional drawing window by time of day (its 12-byte extra
// block): start, end and fade duration in seconds of the day. A window whose
// start is not before its end runs past midnight.

#include <cstdint>

class entity_base;

struct time_of_day_window {
  int32_t start;
  int32_t end;
  int32_t duration;

  bool is_open(int32_t now) const;
  // While fading in, *factor = (now − start) / duration.
  bool is_fading_in(int32_t now, float* factor) const;
  // While fading out, *factor = 1 − (now − end) / duration.
  bool is_fading_out(int32_t now, float* factor) const;
};
static_assert(sizeof(time_of_day_window) == 12);

// The clock's time of day, modulo 86400.
int32_t time_of_day_now();
// The entity's window, or null (an entity without one is always open).
const time_of_day_window* entity_time_window(const entity_base* e);
bool entity_window_open(const entity_base* e);
// The fade factor of the window: the fade-in factor while fading in, else
// the fade-out factor while fading out, else 1.
float entity_window_fade(const entity_base* e);
