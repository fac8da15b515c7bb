#pragma once
// A checksum of the world's moving state, taken once a world frame, so that
// two headless runs can be compared frame by frame and not only by their
// totals: the hero's, the peds' and the impostor crowd's positions, the
// traffic records' places and speeds, the particle runtime's live instances
// and their sprites, the props with physics, and the counts the run's
// summary prints. A run that takes a different path anywhere changes it from the
// frame the paths part on.
//
//   state checksum: 0x1f3a99c2 over 657 world frames
//
// The value folds the bits of each float, so it only agrees between builds
// of the same code on the same target; it is for comparing two runs of one
// executable (with and without job workers, say), not for pinning in a test.

#include <cstddef>
#include <cstdint>

class world;

// Folds this world frame's state into the running checksum.
void run_checksum_frame(const world* w);
// The checksum so far and the frames folded into it (0 and 0 before the first).
uint32_t run_checksum_value();
uint32_t run_checksum_frames();
// The summary line (no newline); answers the characters written.
int run_checksum_line(char* out, size_t size);
// From now on the value after each world frame goes to `path`, one line a
// frame as it is folded ("N 0x...", N counted from the last reset), so two
// runs can be compared frame by frame; nothing is kept in memory, however
// long the run. False when the file cannot be opened.
bool run_checksum_log_open(const char* path);
// Ends the log; false when it was open and a line could not be written.
bool run_checksum_log_close();
// Back to no frames; ends the log.
void run_checksum_reset();
