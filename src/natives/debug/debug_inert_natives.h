#pragma once
// The inert development natives: the script debug menu and its entries, the
// profiler, console commands, the debug 3-D widget and texts, assertions,
// script user values and experience awards. Each removes its slots and
// pushes a fixed neutral result or nothing.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> debug_inert_natives();
