// Multimedia timers: one timer thread serves every timer, as Windows' does.
// Due times are game-clock ticks. In real mode the thread sleeps until the
// earliest one; with a driven clock it waits for the clock's observer, which
// wakes it on every advance and holds the advancing thread until the thread
// has run what fell due, so ticks follow the clock deterministically.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "common/call_log.h"
#include "common/game_clock.h"
#include "win32/winmm.h"
#include "win32/kernel/winmm_control.h"

namespace {

constexpr int64_t ticks_per_ms = platform::game_clock_frequency / 1000;

struct mm_timer {
  UINT id;
  int64_t period_ticks;
  LPTIMECALLBACK callback;
  DWORD_PTR user;
  bool periodic;
  int64_t due;  // game-clock ticks
};

struct timer_service {
  std::mutex lock;
  std::condition_variable wake;      // to the timer thread: timers or the clock changed
  std::condition_variable progress;  // from it: a callback ended, or it caught up
  std::map<UINT, mm_timer> timers;
  UINT next_id = 1;
  bool thread_started = false;
  std::thread::id thread_id;
  UINT running = 0;          // the timer whose callback runs now
  uint64_t requested = 0;    // clock advances reported by the observer
  uint64_t served = 0;       // advances the thread has caught up with
  // `served` as the thread last stored it, for an advance that watches for
  // it without the lock (see catch_up_watch).
  std::atomic<uint64_t> served_seen{0};
  std::atomic<uint64_t> callbacks{0};
};

// Never destroyed: the timer thread outlives static destruction.
timer_service& service() {
  static timer_service* s = new timer_service;
  return *s;
}

bool on_timer_thread(const timer_service& s) { return s.thread_started && std::this_thread::get_id() == s.thread_id; }

mm_timer* earliest_locked(timer_service& s) {
  mm_timer* best = nullptr;
  for (auto& [id, t] : s.timers) {
    if (!best || t.due < best->due) best = &t;
  }
  return best;
}

void timer_thread_main() {
  pthread_setname_np(pthread_self(), "mm timer");
  timer_service& s = service();
  std::unique_lock<std::mutex> lock(s.lock);
  for (;;) {
    const uint64_t generation = s.requested;
    const int64_t now = platform::game_clock_now();
    mm_timer* next = earliest_locked(s);
    if (next && next->due <= now) {
      mm_timer fire = *next;
      if (fire.periodic) {
        next->due += fire.period_ticks;
      } else {
        s.timers.erase(fire.id);
      }
      s.running = fire.id;
      lock.unlock();
      fire.callback(fire.id, 0, fire.user, 0, 0);
      s.callbacks.fetch_add(1, std::memory_order_relaxed);
      lock.lock();
      s.running = 0;
      s.progress.notify_all();
      continue;
    }
    s.served = generation;
    s.served_seen.store(generation, std::memory_order_release);
    s.progress.notify_all();
    if (next && !platform::game_clock_is_driven()) {
      s.wake.wait_for(lock, std::chrono::nanoseconds((next->due - now) * 100));
    } else {
      s.wake.wait(lock);
    }
  }
}

// How long an advance watches for the timer thread to catch up before it
// blocks. The thread's look and a due callback take a few microseconds; an
// advancing thread that blocks instead gives its processor up and waits to
// be woken (once or more a frame on the main thread, and on a virtual
// machine the wake of a halted processor is tens of microseconds). An
// advance that found the thread slower than that last time (a long
// callback, a machine with no processor for it) blocks at once, so a busy
// machine's processors are not spent on a watch that would not pay.
constexpr auto catch_up_watch = std::chrono::microseconds(50);
thread_local bool t_quick_catch_up = true;

void watch_for_catch_up(const timer_service& s, uint64_t mine, std::chrono::steady_clock::time_point until) {
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (s.served_seen.load(std::memory_order_acquire) >= mine) return;
      __builtin_ia32_pause();
    }
    if (std::chrono::steady_clock::now() >= until) return;
  }
}

// The game clock's observer. A mode switch moves every due time with the
// clock, so switching to a driven clock that starts at 0 neither fires the
// timers at once nor strands them far in the future. An advance waits until
// the thread has run everything that fell due.
void clock_changed(int64_t moved, bool mode_switch) {
  timer_service& s = service();
  std::unique_lock<std::mutex> lock(s.lock);
  if (mode_switch) {
    for (auto& [id, t] : s.timers) t.due += moved;
    s.wake.notify_all();
    return;
  }
  if (s.timers.empty() || on_timer_thread(s)) return;
  // Nothing falls due by the clock's new time, no callback runs and the
  // thread has caught up with every advance: it would only look and sleep
  // again. The round trip costs the advancing thread (a frame's main
  // thread, once or more a frame) two wakes and the wait until the timer
  // thread gets a processor, which on a busy machine is long.
  if (s.running == 0 && s.served == s.requested) {
    const mm_timer* next = earliest_locked(s);
    if (next != nullptr && next->due > platform::game_clock_now()) return;
  }
  const uint64_t mine = ++s.requested;
  s.wake.notify_all();
  const auto asked = std::chrono::steady_clock::now();
  if (t_quick_catch_up) {
    lock.unlock();
    watch_for_catch_up(s, mine, asked + catch_up_watch);
    lock.lock();
  }
  s.progress.wait(lock, [&] { return s.served >= mine; });
  t_quick_catch_up = std::chrono::steady_clock::now() - asked < catch_up_watch;
}

std::string timer_args(UINT delay, UINT resolution, UINT flags, UINT id) {
  char text[96];
  snprintf(text, sizeof text, "%u %u %s -> %u", delay, resolution, (flags & TIME_PERIODIC) ? "periodic" : "one-shot",
           id);
  return text;
}

}  // namespace

MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  if (delay == 0 || callback == nullptr || (flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE))) {
    platform::call_log_record("win32", "timeSetEvent", timer_args(delay, resolution, flags, 0));
    return 0;
  }
  timer_service& s = service();
  UINT id = 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.thread_started) {
      platform::game_clock_set_observer(&clock_changed);
      std::thread thread(&timer_thread_main);
      s.thread_id = thread.get_id();
      s.thread_started = true;
      thread.detach();
    }
    do {
      id = s.next_id++;
    } while (id == 0 || s.timers.count(id) || id == s.running);
    const int64_t period = static_cast<int64_t>(delay) * ticks_per_ms;
    s.timers[id] = mm_timer{id, period, callback, user, (flags & TIME_PERIODIC) != 0,
                            platform::game_clock_now() + period};
    s.wake.notify_all();
  }
  platform::call_log_record("win32", "timeSetEvent", timer_args(delay, resolution, flags, id));
  return id;
}

MMRESULT timeKillEvent(UINT timer_id) {
  timer_service& s = service();
  MMRESULT result = MMSYSERR_INVALPARAM;
  {
    std::unique_lock<std::mutex> lock(s.lock);
    if (s.timers.erase(timer_id)) result = TIMERR_NOERROR;
    s.wake.notify_all();
    if (timer_id != 0 && !on_timer_thread(s)) {
      s.progress.wait(lock, [&] { return s.running != timer_id; });
    }
  }
  char text[32];
  snprintf(text, sizeof text, "%u -> %u", timer_id, result);
  platform::call_log_record("win32", "timeKillEvent", text);
  return result;
}

size_t winmm_control_live_timers() {
  timer_service& s = service();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.timers.size();
}

uint64_t winmm_control_callbacks_run() { return service().callbacks.load(); }
