#include "core/time/busy_timers.h"

void busy_timers::advance(float dt) {
  recursive_lock_guard guard(&lock);
  elapsed += dt;
  // A timer that would go below 0 stops at 0, so a later read never sees
  // work that is overdue as time still to wait.
  for (float& t : timers) t = t - dt < 0.0f ? 0.0f : t - dt;
}

void busy_timers::clear(int32_t channel) {
  if (channel < 0 || channel >= static_cast<int32_t>(channel_count)) return;
  recursive_lock_guard guard(&lock);
  timers[channel] = 0.0f;
  if (channel == current_channel) {
    current_value = 0.0f;
    current_channel = -1;
  }
}

float busy_timers::read(int32_t channel) {
  if (channel < 0 || channel >= static_cast<int32_t>(channel_count)) return 0.0f;
  recursive_lock_guard guard(&lock);
  return timers[channel];
}

busy_timers& g_busy_timers() {
  static busy_timers timers{{}, {0.0f, 0.0f, 0.0f, 0.0f}, -1, 0.0f, 0.0f};
  return timers;
}
