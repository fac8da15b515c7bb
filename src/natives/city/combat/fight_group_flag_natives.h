#pragma once
// The fight group natives that set, clear and read one of the group's AI
// flags by name, on the group's own behaviour module. A handle that is no
// fight group, or a group without its module, is left alone and reads 0.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> fight_group_flag_natives();
