#pragma once
// The time limit of every incremental operation of the pack system: a
// restartable high-resolution timer and a limit in seconds. A null budget
// never runs out.

#include <cstdint>

#include "core/time/hires_timer.h"

struct time_budget {
  hires_timer timer;  // words 0 and 1
  float limit;        // word 2: seconds
  uint32_t pad;

  explicit time_budget(float seconds = 0.0f) : limit(seconds), pad(0) { timer.restart(); }
  void restart(float seconds) {
    limit = seconds;
    timer.restart();
  }
  // The elapsed seconds are at least the limit.
  bool spent() const { return timer.elapsed_seconds() >= limit; }
};
static_assert(sizeof(time_budget) == 16);

// 1 when the budget's elapsed seconds are at least its limit; 0 otherwise
// or for a null budget.
inline bool budget_exhausted(const time_budget* budget) { return budget != nullptr && budget->spent(); }

// State of an incremental operation.
enum progress_state : uint32_t { progress_not_started = 0, progress_running = 1, progress_finished = 2 };

struct progress {
  uint32_t state;
};
static_assert(sizeof(progress) == 4);
