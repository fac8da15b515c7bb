#pragma once
// The trigger natives that hand a script lists: the entities inside a
// trigger, and a box trigger's three half-axis vectors. Both empty the
// script's array before they fill it.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> trigger_list_natives();
