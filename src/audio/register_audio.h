#pragma once
// The sound library's part of start-up: the game's sound and the sound engine's
// process-wide state.

void register_audio();
void unregister_audio();
