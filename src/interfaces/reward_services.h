#pragma once
// What the combo and rpg interfaces need of the areas above them: the HUD's
// texts, message display and debug panel, the front end's screen-point
// effects, the quest manager, achievements, the mission state and the orb
// effect. Each default records its call in the call log ("engine" channel)
// and answers nothing, so tests can read the order.

#include <cstdint>

#include "interfaces/base/interfaces_game.h"
#include "core/math/vector3d.h"

class entity_base;

// They are members of interfaces_game (interfaces/base/interfaces_game.h).
