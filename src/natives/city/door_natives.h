#pragma once
// The script functions of doors: lock and unlock, open and close at once,
// the end of the door's animation, its character and camera switches and
// what scripts read of them. Anything that is not a door is ignored (the
// reads answer 0).

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> door_natives();
