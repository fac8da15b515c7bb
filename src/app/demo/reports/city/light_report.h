#pragma once
// How many of the city's loaded lights were animated by their behaviours
// over a run, for the headless run's summary:
//
//   lights: 1 flickering

#include <cstddef>

// The summary line (no newline) into out; the characters written.
int light_report_line(char* out, size_t size);
