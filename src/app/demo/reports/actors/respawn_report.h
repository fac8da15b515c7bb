#pragma once
// How often the hero came back after dying over a run, for the headless
// run's summary:
//
//   respawns: 0

#include <cstddef>

// The summary line (no newline) into out; the characters written.
int respawn_report_line(char* out, size_t size);
