#pragma once
// The scripts' showing, hiding and tinting of one named member of a
// conglomerate or of a dynamic clone (which keeps its own per-member
// colours over its source's members), at once or faded over time, and the
// world's switch for fading entities with distance.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> member_color_natives();
