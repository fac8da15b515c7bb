#pragma once
// The performance counter and the Direct3D performance markers that bracket
// the renderer's passes.

#include <cstdint>

// The current QueryPerformanceCounter value.
int64_t perf_counter_now();

// Opens a marker: the narrow name is widened byte by byte (each byte
// sign-extended) into 260 wide characters, so at most 259 are kept. Returns
// the marker call's result.
int perf_begin_event(uint32_t colour, const char* name);
int perf_end_event();
