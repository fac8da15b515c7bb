#pragma once
// The script functions over the stored entity manager
// (world/peds/stored_entities.h): a conversion of a stored entity to another
// type and a delayed destroy. Nothing happens while the manager does not
// exist.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> stored_entity_natives();
