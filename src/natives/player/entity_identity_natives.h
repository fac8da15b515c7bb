#pragma once
// The entity members that tell who an entity is and how the hero treats it:
// its name, whether its handle is valid and it lives, the special-target,
// lock-on and walkable flags and its weight among the hero's targets; the
// three tests of which way its up axis points (floor, wall, ceiling); and
// the orbit that places it round a centre, facing it.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> entity_identity_natives();
