#pragma once
// The natives that force an AI actor into a car or out of it through its car
// module: "entity_force_ai_enter_car" (car, seat, at once) and
// "entity_force_ai_exit_car" (animated). Each pushes the module's answer;
// an entity without a car module answers false.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> car_natives();
