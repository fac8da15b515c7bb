/*
 * Counts the ticks of a periodic multimedia timer and turns a tick count into seconds. The
 * callback and the readers share two atomics, while timer_id is a plain variable of the calling
 * side, so starts and stops must not overlap.
 */
#include "render/ngl/frame/ngl_timer.h"

#include <atomic>

#include "win32/win_kernel.h"
#include "win32/winmm.h"

namespace {

constexpr UINT timer_period_ms = 17;

std::atomic<uint32_t> timer_ticks{0};
std::atomic<int64_t> last_tick_time{0};
UINT timer_id = 0;

// Runs on the timer thread: nothing here may touch what the frame owns.
void CALLBACK count_tick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // The stamp goes in before the release increment, so a reader that acquires the new count also
  // sees a stamp at least this recent.
  last_tick_time.store(now.QuadPart, std::memory_order_relaxed);
  timer_ticks.fetch_add(1, std::memory_order_release);
}

}  // namespace

bool ngl_timer_start() {
  ngl_timer_stop();
  timer_id = timeSetEvent(timer_period_ms, 0, count_tick, 0, TIME_PERIODIC);
  return timer_id != 0;
}

void ngl_timer_stop() {
  if (timer_id == 0) return;
  timeKillEvent(timer_id);
  timer_id = 0;
}

bool ngl_timer_running() { return timer_id != 0; }

uint32_t ngl_timer_ticks() { return timer_ticks.load(std::memory_order_acquire); }

int64_t ngl_timer_last_tick_time() { return last_tick_time.load(std::memory_order_relaxed); }

float ngl_renderer_clock_seconds(uint32_t ticks, bool fifty_hertz) {
  const float tick_ms = fifty_hertz ? 20.0f : 16.666666f;
  return static_cast<float>(ticks) * tick_ms / 1000.0f;
}
