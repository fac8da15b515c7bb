#pragma once
// The script functions of water boxes: find one by name, move it, read the
// water's height at a point and its type, and whether an entity stands in
// the water's volume or in its surface layer. A name or handle of anything
// that is not a water box finds nothing and answers neutrally (the point's
// own height for the height).

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> water_box_natives();
