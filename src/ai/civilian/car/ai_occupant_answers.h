#pragma once
// What the AI answers for a vehicle's seats: the AI flags and target
// locations of the characters who board and leave, whether a character has
// an AI, its team and how teams regard each other, whether its behaviour
// takes a door and its leaving at once. The game installs these into the
// seats' hooks at start-up.

#include "interfaces/occupant_interface.h"

// The seats' members of interfaces_game the AI answers, every other one null
// (it keeps its default).
interfaces_game_services ai_occupant_answers();
