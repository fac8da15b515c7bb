#pragma once
// What the actors' AI did over a run, for the headless run's summary:
//
//   AI: at most 1 core active and 12 light over 658 world frames, 600 frames with a behaviour machine running; last: test_guard in "idle" for 9.8 s
//
// The cores go with their districts when the run ends, so the report samples
// them as the run goes, at the frame's observer point after the AI step.

#include <cstddef>

// Called once a world frame, after the AI has run.
void ai_report_sample();
void ai_report_reset();
// The summary line (no newline) into out; the characters written.
int ai_report_line(char* out, size_t size);
