#pragma once
// Where a running mission stands in the story: the place of each mission
// script (by its script index) in the mission sequence, as the main menu,
// the scrapbook and the game flow show progress.
//
// Its askers are the main menu's and the scrapbook's progress pages and the
// game flow, with the running mission's script index; what each of them
// shows or decides with the place is not known, so nothing asks it yet.

#include <cstdint>

// 0 unless kind is 1; for kind 1 the script's place in the sequence (0 to
// 43), -1 for a script that is not in it.
int32_t mission_index_for_script(int32_t kind, uint32_t script_index);
