#pragma once
// What the vehicles, their seats and bodies and the hero's car moves need of
// the AI above them (the traffic code, the vehicle brain, the occupants' AI),
// with the few things the app's vehicle link answers for the
// animation, the actor and the audio. Each default records its call in the
// call log ("engine" channel) and answers nothing: no traffic record, no
// claim, no conversion, mode 0, no AI for an occupant.

#include <cstdint>

#include "interfaces/base/interfaces_game.h"
#include "core/math/vector3d.h"

class entity_base;
class vehicle;

// They are members of interfaces_game (interfaces/base/interfaces_game.h).

// The default of interfaces_game's clown doors: the state of that name on
// layer 10 of the owner's animation logic system, when the layer knows it and
// is not in it already.
void request_clown_door_state(entity_base* owner, const char* name);
