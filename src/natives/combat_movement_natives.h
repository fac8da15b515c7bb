#pragma once
// The scripts' combat movement (script class cpu_combat_movement, the value
// a combat brain hands its "update_movement" callback): the actor's place
// in the pie around its target, its tether, going and strafing to points
// and facing; and the entity natives that read an actor's tether.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> combat_movement_natives();
