/*
 * Answers from the clock whether an entity's time-of-day window is open and what its fade factor
 * is. Both entity questions find the window in the entity's extra block and fold the clock into
 * one day; an entity without a window counts as open with factor 1.
 */
#include "render/entity_draw/time_of_day_window.h"

#include "entity/model/entity.h"
#include "render/render_game_services.h"

bool time_of_day_window::is_open(int32_t now) const {
  if (start < end) return start <= now && now <= end + duration;
  // Past midnight the window is two pieces: start 79200, end 21600 and duration 600 are open from
  // 79200 on and from 0 to 22200.
  return now >= start || (0 <= now && now <= end + duration);
}

// A window without a fade duration switches at once: it is never fading, so
// no factor divides by zero.
bool time_of_day_window::is_fading_in(int32_t now, float* factor) const {
  if (duration <= 0 || now < start || now > start + duration) return false;
  *factor = static_cast<float>(now - start) / static_cast<float>(duration);
  return true;
}

bool time_of_day_window::is_fading_out(int32_t now, float* factor) const {
  if (duration <= 0 || now < end || now > end + duration) return false;
  *factor = 1.0f - static_cast<float>(now - end) / static_cast<float>(duration);
  return true;
}

int32_t time_of_day_now() {
  int32_t t = render_game().time_of_day() % 86400;
  // The remainder keeps the sign of the clock, so -60 becomes 86340.
  return t < 0 ? t + 86400 : t;
}

const time_of_day_window* entity_time_window(const entity_base* e) {
  if (e == nullptr || !e->is_entity()) return nullptr;
  return static_cast<const time_of_day_window*>(static_cast<const entity*>(e)->extra_block);
}

bool entity_window_open(const entity_base* e) {
  const time_of_day_window* w = entity_time_window(e);
  return w == nullptr || w->is_open(time_of_day_now());
}

float entity_window_fade(const entity_base* e) {
  const time_of_day_window* w = entity_time_window(e);
  if (w == nullptr) return 1.0f;
  int32_t now = time_of_day_now();
  float f = 1.0f;
  // Where both fades overlap, the fade-in factor wins; outside both the answer is 1, also while
  // the window is closed.
  if (w->is_fading_in(now, &f)) return f;
  if (w->is_fading_out(now, &f)) return f;
  return 1.0f;
}
