#pragma once
// The entity natives that set an entity's own flag words: whether its damage
// counts as the hero's (set_damage_locked) and whether it blocks an AI's
// line of sight (set_ai_los_block). A handle that is not a live entity is
// ignored.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> entity_flag_natives();
