#pragma once
// The script functions on an entity's switch interface: creating it, the
// flag switches, the state, the flick animation and the radius modifier.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> switch_natives();
