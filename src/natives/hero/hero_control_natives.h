#pragma once
// The global natives through which scripts steer the hero beyond his suit and
// quell locks (natives/player/hero_natives.h): the mode lock and the desired
// mode, a forced evade, the thrown props' explosions, the grace time before
// anyone attacks him, the attack indicator on an enemy, the pole, wall-hang
// and web-subdue searches, and his combo counter.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> hero_control_natives();
