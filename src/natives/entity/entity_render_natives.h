#pragma once
// The scripts' render values of an entity: its render scale, colour and
// alpha (an entity that is gone, or no full entity, reads as undrawn and
// unscaled: (1, 1, 1) and 1.0), and the uniform scale of its own transform.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> entity_render_natives();
