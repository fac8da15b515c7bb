#pragma once
// The entity natives that put entities into a fakir's group and take them
// out: add_fakir_entity and remove_fakir_entity (the fakir, the member). A
// target that is not a fakir, or is gone, changes nothing.
// TODO(script): add_fakir_array and remove_fakir_array, once the script
// machine has its dynamic arrays of entity handles.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> fakir_natives();
