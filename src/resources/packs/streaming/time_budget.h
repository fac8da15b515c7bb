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

// The budget checks of a walk over many small entries, where reading the
// clock would cost more than an entry's own work. After each read the walk
// works out, from the dearest entries seen so far (the highest average over
// a stretch between two reads), how many more entries fit in half of what is
// left of the budget, and takes up to that many before it reads again; once
// little is left it reads after every entry. Stretches start at one entry and at
// most double (to budget_check_stride), so the estimate comes from stretches
// as long as the one it plans. A read costs about as much as two or three of
// the cheapest entries (the counter, a 64-bit division, the float work): the
// longest stretch makes that a few percent of a walk, while an interrupted
// stretch still ends within a few microseconds of work. No entry starts after a read found the budget
// spent, so a step runs past its budget by about the one entry that crossed
// it, unless an entry costs far more than the stretches before it. A read
// answers exactly as budget_exhausted does.
class budget_sampler {
 public:
  static constexpr uint32_t budget_check_stride = 64;

  explicit budget_sampler(const time_budget* budget) : budget_(budget) {}
  // Forgets what was learnt of the entries' cost: the next check reads the
  // clock. A walk calls it where dearer entries begin.
  void restart() {
    has_last_ = false;
    skip_ = stretch_ = 0;
    longest_ = 0.0f;
  }
  // After each entry: true when the walk must stop.
  // Between reads only the count of entries still to take changes.
  bool spent() {
    if (skip_ != 0) {
      --skip_;
      return false;
    }
    return budget_ != nullptr && read();
  }

 private:
  bool read();

  const time_budget* budget_;
  int64_t last_ = 0;      // counter value at the last read
  bool has_last_ = false;
  uint32_t skip_ = 0;     // entries still to take without reading
  // The skip planned at the last read: the entries taken without reading
  // since then, once skip_ is down to 0.
  uint32_t stretch_ = 0;
  float longest_ = 0.0f;  // counter ticks of the dearest entry seen
};

inline bool budget_sampler::read() {
  const int64_t now = hires_timer_now();
  const float elapsed =
      static_cast<float>(static_cast<double>(now - budget_->timer.start) / ticks_per_millisecond / 1000.0);
  if (elapsed >= budget_->limit) return true;
  if (has_last_) {
    const float per_entry = static_cast<float>(now - last_) / static_cast<float>(stretch_ + 1);
    if (per_entry > longest_) longest_ = per_entry;
  }
  const bool first = !has_last_;
  last_ = now;
  has_last_ = true;
  // Until one stretch was measured nothing is known of an entry's cost.
  if (first) return false;
  const float left = (budget_->limit - elapsed) * ticks_per_millisecond * 1000.0f;
  // (n + 1) entries of the dearest kind must fit in half of what is left, so
  // that a stretch twice as dear as those before it still ends in time and
  // the stretches shorten as the end of the budget nears.
  float fit = longest_ > 0.0f ? left / (2.0f * longest_) - 1.0f : static_cast<float>(budget_check_stride);
  if (fit < 0.0f) fit = 0.0f;
  uint32_t limit = 2 * stretch_ + 1;
  if (limit > budget_check_stride) limit = budget_check_stride;
  skip_ = fit >= static_cast<float>(limit) ? limit : static_cast<uint32_t>(fit);
  stretch_ = skip_;
  return false;
}

// State of an incremental operation.
enum progress_state : uint32_t { progress_not_started = 0, progress_running = 1, progress_finished = 2 };

struct progress {
  uint32_t state;
};
static_assert(sizeof(progress) == 4);
