#pragma once
// The entity natives over the script data and time interfaces: custom named
// values (numbers, vectors, texts, entities) and the custom entity list of
// an entity's script data, and the entity's own time dilation and mode.
// The script data natives make nothing: without the interface the getters
// answer 0 (a text: empty) and the setters do nothing.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> entity_interface_natives();
