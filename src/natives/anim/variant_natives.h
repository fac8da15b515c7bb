#pragma once
// The entity natives that choose how a character or object looks: which of
// its model variants it shows and the textures the variant uses (the
// variant interface, type 12), and the simple variant mode and number of
// actors (type 13). Indexes and texture slots outside the entity's own read
// as nothing and change nothing.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> variant_natives();
