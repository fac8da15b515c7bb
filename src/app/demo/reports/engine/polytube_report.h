#pragma once
// What the tubes' drawing did over a run, for the headless run's summary:
//
//   tubes: 412 windows drawn from the device's grid, 0 without it; the grid made on 1 device

#include <cstddef>

// The summary line (no newline) into out; the characters written.
int polytube_report_line(char* out, size_t size);
