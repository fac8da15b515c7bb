#pragma once
// The natives of the bone mutation module: set, animate, stop and read the
// scale and translation of a conglomerate actor's bones by name, and switch
// a bone between an offset and a pinned world position. The entity must be
// a conglomerate with an AI; otherwise nothing happens and a getter pushes
// its default. The setters make the module on first use.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> mutation_natives();
