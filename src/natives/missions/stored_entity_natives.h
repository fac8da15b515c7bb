#pragma once
// The script functions over the stored entity manager
// (world/peds/stored_entities.h): stored entities made from a template
// (owned by the calling script, kind 4, and filed with the manager), a
// conversion of a stored entity to another type and a delayed destroy.
// Without the manager the made entities are only owned, and nothing else
// happens.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> stored_entity_natives();
