#pragma once
// The natives that hurt what lies within a sphere: the four forms of
// apply_radius_damage and apply_radius_damage_ignore_hero.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> radius_damage_natives();
