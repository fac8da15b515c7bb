#pragma once
// The entity natives that put entities into a fakir's group and take them
// out: add_fakir_entity and remove_fakir_entity (the fakir, the member), and
// add_fakir_array and remove_fakir_array (the fakir, an array of members,
// taken in order). A target that is not a fakir, or is gone, changes
// nothing.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> fakir_natives();
