#pragma once
// Three small groups of entity members: snapping an entity onto another's
// placement (with the follow-up work of the motion natives), putting the
// hero onto a wall, and looking up the named members (member entities,
// bones and linking points) of a conglomerate.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> entity_snap_natives();
