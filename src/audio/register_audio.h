#pragma once
// The sound library's part of start-up: the game's sound and the sound engine's
// process-wide state.

struct start_list;

// The library's steps in start order (register_audio starts them all,
// unregister_audio stops them in reverse).
extern const start_list audio_start;

void register_audio();
void unregister_audio();
