#pragma once
// The record of what the game could not load of what it needs to start:
// the table of contents, the "game" pack, the text table, the level (named
// by the level set, in a memory layout that fits), the level's pack, the
// districts the hero starts in, and the resources, or parts of them, those
// packs refused.
// A failure ends the game at start-up; the process's exit code is read here
// and nowhere else, so a run says the same however it ended (by itself or
// at the end of its frames). Optional data (an ini line, a pad script, a
// save, a widget's layout) is reported where it is read and never recorded.

#include <cstddef>
#include <cstdint>

// Adds a failure, in a few words ("the text table did not load"); the
// first one is kept for the summary.
void start_up_failure_record(const char* what);
uint32_t start_up_failure_count();
// The first failure recorded, or "".
const char* start_up_first_failure();
// 0, or 1 once any failure is recorded.
int32_t start_up_exit_code();
// A new game starts with a clean record.
void start_up_failures_clear();
// "start-up: no failure" or "start-up: N failures, first: <what>".
void start_up_failures_line(char* out, size_t size);
