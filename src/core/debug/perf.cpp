/*
 * Reads the performance counter and opens and closes Direct3D markers, widening names on the
 * stack.
 */
#include "core/debug/perf.h"

#include "d3d9/d3d9.h"
#include "win32/win_kernel.h"

namespace {
constexpr int marker_name_capacity = 260;
}

int64_t perf_counter_now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

int perf_begin_event(uint32_t colour, const char* name) {
  char16_t wide[marker_name_capacity];
  int length = 0;
  while (length < marker_name_capacity - 1 && name[length] != '\0') {
    // Through the sign extension byte 0xE9 becomes 0xFFE9, not 0x00E9; ASCII bytes keep their
    // value.
    wide[length] = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(name[length])));
    ++length;
  }
  wide[length] = u'\0';
  return D3DPERF_BeginEvent(colour, wide);
}

int perf_end_event() { return D3DPERF_EndEvent(); }
