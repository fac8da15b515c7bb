#pragma once
// The script functions of web walls: fire one at a target or with a frame
// of its own, take it down, set its material and ask whether it stands,
// whether it is still building and where it was last built. A handle that
// names no web wall (gone, or another kind) does nothing and answers 0.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> web_wall_natives();
