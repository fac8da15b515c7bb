#pragma once
// The natives that reach an entity's combat target record (the z-lock
// ranges, its line-of-sight flag, its lock-on right and the camera's
// priority boost) and the hero's threat ping, on the single combat target
// list (hero/cameras/targets/combat_target_list.h).

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> combat_target_natives();
