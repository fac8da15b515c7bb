// The performance counter reads the game clock at 10 MHz, so the engine's
// ticks_per_millisecond is exactly 10000.
#include "common/game_clock.h"
#include "win32/win_kernel.h"

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count == nullptr) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  count->QuadPart = platform::game_clock_now();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  frequency->QuadPart = platform::game_clock_frequency;
  return TRUE;
}

DWORD GetTickCount() {
  return static_cast<DWORD>(platform::game_clock_now() / (platform::game_clock_frequency / 1000));
}
