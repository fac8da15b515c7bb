#pragma once
// The most meta animations playing at once over a run and the parameter and
// variable reads they made of their state machines, for the headless run's
// summary:
//
//   meta animations: 3 playing at most, 1200 parameter reads

#include <cstddef>

// The summary line (no newline) into out; the characters written.
int anim_report_line(char* out, size_t size);
