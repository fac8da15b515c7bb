#pragma once
// The scripts' look-up of a world entity by its name, and the thin making
// and destruction of entities from templates that a minimal mission needs.
//
// TODO(natives): the preregistered forms of "create_entity" and the
// look-ups by id and by existence join these.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> entity_lookup_natives();
