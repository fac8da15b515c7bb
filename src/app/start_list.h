#pragma once
// The app's part of the process's start list, in order: the app object,
// each library's list bottom layer first (the app's own last), then the
// game's lists with the natives' between them. WinMain runs it with the platform's lists around it, in its
// one runner; shut-down stops everything in reverse.

#include <cstdint>

struct start_list;
class start_runner;

// Every library's list, bottom layer first.
extern const start_list* const library_start_lists[];
extern const uint32_t library_start_list_count;

// Starts the app object, the libraries and the game in `runner`. A step that
// fails undoes what this call started, says which step through the debug
// reporter, and answers false: the game object is then never made (a library
// that cannot start leaves the process nothing to play). What started is
// the caller's to stop (runner.stop()), newest first.
bool app_start_up(start_runner& runner);
