#pragma once
// The natives that fire weapons: a weapon entity fired as a gun, rocket or
// grenade by itself, and an AI actor's weapon fired by name.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> weapon_fire_natives();
