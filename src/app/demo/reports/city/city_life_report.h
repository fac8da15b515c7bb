#pragma once
// What city life did over a run, for the headless run's summary:
//
//   city life: neighbourhood hood_a, 5 items started, at most 3 live at once, 3 wanted and 2 live at the end
//
// "started" counts the live items that came into play (each serial once),
// "live at once" the most in the spawn table manager's lists in one frame;
// the neighbourhood is the last one in force ("none" while none was chosen).
// The managers go with the game before the summary prints, so the figures
// are the last frame's.

#include <cstddef>

// Called once a world frame.
void city_life_report_sample();
void city_life_report_reset();
// The summary line (no newline) into out; the characters written.
int city_life_report_line(char* out, size_t size);
