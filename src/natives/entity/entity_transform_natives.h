#pragma once
// The scripts' reading and writing of an entity's placement: world and
// local transforms, facings, parent and velocity. Setters that move, turn
// or re-parent the free debug camera do nothing for a thread that does not
// hold it; degenerate directions leave the entity as it is.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> entity_transform_natives();
