#pragma once
// The entity members that play animations on an actor's animation logic
// system and read its layer-0 machine: the category and state, the
// animation's times, its parameters and the data of the current state. The
// play natives act only on actors without an AI (which choose their own).

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> als_natives();
