#pragma once
// The script functions of water boxes: whether an entity stands in the
// water's volume or in its surface layer. A call on anything that is not a
// water box, or about no entity, answers 0.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> water_box_natives();
