#pragma once
// The script functions of the running mission's numbered objectives:
// registering and unregistering them, their actual values and completion,
// and the actual score of an objective data record. Results are numbers
// (1 or 0 for the tests).

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> mission_objective_natives();
