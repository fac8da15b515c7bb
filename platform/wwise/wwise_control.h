// Test control of the sound engine stand-in. Inert unless used.
#pragma once

#include <cstddef>
#include <vector>

#include "wwise/wwise.h"

// Terminates the engine and forgets objects and counts.
void wwise_control_reset();
// Registered game objects, ascending.
std::vector<AkGameObjectID> wwise_control_game_objects();
// StopAll calls so far, with their object argument.
std::vector<AkGameObjectID> wwise_control_stop_all_calls();
size_t wwise_control_render_calls();
