#pragma once
// The sound library's part of start-up: the game's sound and the sound engine's
// process-wide state.

struct start_list;

// The library's steps in start order (the process's start list in
// app/start_list.cpp names it; shut-down stops them in reverse).
extern const start_list audio_start;

