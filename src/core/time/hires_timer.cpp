#include "core/time/hires_timer.h"

#include "win32/win_kernel.h"

namespace {
float read_ticks_per_millisecond() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<float>(static_cast<double>(frequency.QuadPart) / 1000.0);
}
}  // namespace

float ticks_per_millisecond = 0.0f;

namespace {
// Set before any other static object of the engine, so static initialisers
// that time themselves already see the frequency.
struct ticks_per_millisecond_initialiser {
  ticks_per_millisecond_initialiser() { ticks_per_millisecond = read_ticks_per_millisecond(); }
};
ticks_per_millisecond_initialiser initialiser __attribute__((init_priority(101)));
}  // namespace

int64_t hires_timer_now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}
