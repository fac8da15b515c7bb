#pragma once
// What the objective records ask of the mission manager, answered from the
// one the world made (no mission runs while there is none).

#include <cstdint>

bool mission_is_in_mission();
// The running mission script's index, 0 when no mission script runs.
uint32_t mission_running_script_index();
// Whether the mission manager keeps the zombie crowd away. TODO(world): the
// mission manager's flag word has no bit for it yet, so nothing blocks the
// crowd.
bool mission_crowd_blocked();
// The mission state's experience block byte: while it is set no experience
// is credited. TODO(world): which mission step sets and clears it is not
// known, so it stays clear unless a script or test sets it.
bool mission_experience_blocked();
