/*
 * Keeps one process-wide time in ticks of 100 ns, read either from the steady clock plus an offset
 * or from a counter that callers move by hand. Readers take only atomics, so they never wait for
 * the mutex and may run while it is held. Advances, mode switches and releases change the state
 * under the mutex, then wake the sleepers, which test their deadline again. The observer is called
 * last, once the mutex is free.
 */
#include "common/game_clock.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

namespace platform {
namespace {

using steady = std::chrono::steady_clock;

// The mutex guards release_generation and sleepers. Whatever ends or redirects a sleep is also
// changed under it, atomic or not, so that no change can slip between a sleeper's test and its
// wait and leave it asleep.
struct clock_state {
  std::mutex mutex;
  std::condition_variable changed;  // advance, mode switch, release
  std::atomic<bool> driven{false};
  std::atomic<int64_t> driven_ticks{0};
  // Real mode reads (steady now - origin) + real_offset, so leaving driven
  // mode continues from the driven value instead of jumping.
  std::atomic<int64_t> real_offset{0};
  steady::time_point origin = steady::now();
  uint64_t release_generation = 0;
  int sleepers = 0;
  std::atomic<int64_t> unix_base{1262304000};  // 2010-01-01 00:00:00 UTC
  std::atomic<uint32_t> main_thread{0};
  std::atomic<bool> real_sleeps{false};
  std::atomic<game_clock_observer> observer{nullptr};
};

// Never destroyed: threads may still read the clock while statics are torn down.
clock_state& state() {
  static clock_state* s = new clock_state;
  return *s;
}

int64_t real_ticks(const clock_state& s) {
  // 1 ms is 1,000,000 ns, which makes 10,000 ticks.
  auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now() - s.origin).count();
  return elapsed / 100 + s.real_offset.load(std::memory_order_relaxed);
}

constexpr int64_t ticks_per_ms = game_clock_frequency / 1000;

}  // namespace

int64_t game_clock_now() {
  clock_state& s = state();
  if (s.driven.load(std::memory_order_acquire)) return s.driven_ticks.load(std::memory_order_acquire);
  return real_ticks(s);
}

void game_clock_set_driven(bool driven, int64_t start_ticks) {
  clock_state& s = state();
  int64_t before = 0, after = 0;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    before = game_clock_now();
    if (driven) {
      // The value goes in before the flag: a reader that sees driven mode then also sees the new
      // start.
      s.driven_ticks.store(start_ticks, std::memory_order_release);
      s.driven.store(true, std::memory_order_release);
    } else if (s.driven.load()) {
      int64_t now = s.driven_ticks.load();
      s.real_offset.store(0);
      // With the offset at 0, real_ticks gives the bare elapsed time. Driven at 5000 with 2000
      // elapsed stores 3000, so real mode goes on from 5000.
      s.real_offset.store(now - real_ticks(s));
      s.driven.store(false, std::memory_order_release);
    }
    after = game_clock_now();
  }
  s.changed.notify_all();
  if (game_clock_observer observer = s.observer.load()) observer(after - before, true);
}

bool game_clock_is_driven() { return state().driven.load(std::memory_order_acquire); }

void game_clock_advance_ticks(int64_t ticks) {
  clock_state& s = state();
  if (ticks <= 0) return;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.driven.load()) return;
    s.driven_ticks.fetch_add(ticks, std::memory_order_acq_rel);
  }
  s.changed.notify_all();
  if (game_clock_observer observer = s.observer.load()) observer(ticks, false);
}

void game_clock_set_observer(game_clock_observer observer) { state().observer.store(observer); }

void game_clock_advance_ms(double milliseconds) {
  // The cast drops any part of a tick: 16.5 ms gives 165,000 ticks, and less than 0.0001 ms gives
  // 0, which advances nothing.
  game_clock_advance_ticks(static_cast<int64_t>(milliseconds * static_cast<double>(ticks_per_ms)));
}

void game_clock_sleep_ms(uint32_t milliseconds) {
  clock_state& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  // A release ends only the sleeps that began before it; a later sleeper starts from the new
  // number, so nothing has to be reset.
  const uint64_t generation = s.release_generation;
  ++s.sleepers;
  s.changed.notify_all();  // lets a test see the sleeper arrive
  // This choice is made once, on entry; turning real sleeps on later does not move a sleeper out
  // of the loop below.
  if (s.driven.load() && s.real_sleeps.load()) {
    const steady::time_point until = steady::now() + std::chrono::milliseconds(milliseconds);
    while (s.release_generation == generation && steady::now() < until) s.changed.wait_until(lock, until);
    --s.sleepers;
    return;
  }
  // Widened before the multiplication, since 32 bits would overflow from 429,497 ms on.
  const int64_t deadline = game_clock_now() + static_cast<int64_t>(milliseconds) * ticks_per_ms;
  for (;;) {
    if (s.release_generation != generation) break;
    int64_t now = game_clock_now();
    if (now >= deadline) break;
    // The mode is read again on each pass, so a switch during the sleep changes how it waits but
    // keeps its deadline.
    if (s.driven.load()) {
      s.changed.wait(lock);
    } else {
      s.changed.wait_for(lock, std::chrono::nanoseconds((deadline - now) * 100));
    }
  }
  --s.sleepers;
}

void game_clock_release_sleepers() {
  clock_state& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.release_generation;
  }
  s.changed.notify_all();
}

void game_clock_set_real_sleeps(bool real) {
  clock_state& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.real_sleeps.store(real);
  }
  s.changed.notify_all();
}

bool game_clock_real_sleeps() { return state().real_sleeps.load(); }

// A sleeper counts itself and fixes its deadline under one hold of the mutex, so whoever sees it
// counted here can advance the clock without shifting that deadline.
int game_clock_sleeper_count() {
  clock_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.sleepers;
}

void game_clock_set_main_thread() { state().main_thread.store(static_cast<uint32_t>(gettid())); }

bool game_clock_is_main_thread() {
  // 0 stands for no main thread set yet, and then no thread counts as it.
  uint32_t main = state().main_thread.load();
  return main != 0 && main == static_cast<uint32_t>(gettid());
}

int64_t game_clock_unix_seconds() {
  clock_state& s = state();
  if (s.driven.load(std::memory_order_acquire)) {
    return s.unix_base.load() + s.driven_ticks.load() / game_clock_frequency;
  }
  return static_cast<int64_t>(std::time(nullptr));
}

void game_clock_set_unix_base(int64_t seconds) { state().unix_base.store(seconds); }

}  // namespace platform
