#pragma once
// What the post-processing did over a run, for the headless run's summary:
//
//   post-process: 300 frames through the chain (38 passes in the last), 0 colour copies without one

#include <cstddef>
#include <cstdint>

// The summary line (no newline) into out; the characters written.
int post_process_report_line(char* out, size_t size);
