#pragma once
// The impacts of props and bodies over a run, for the headless run's
// summary: the collisions whose impact reaction ran and the impact sounds
// those posted, e.g.
//
//   prop impacts: 57, 20 sounds posted

#include <cstddef>

// The summary line (no newline) into out; the characters written.
int impact_report_line(char* out, size_t size);
