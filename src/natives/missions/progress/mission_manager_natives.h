#pragma once
// The natives through which mission scripts reach the mission manager: the
// end of the mission, checkpoints and their registry values, the failure
// dialog's quit option, the finished and success screens, and the queries of
// the running mission. Without a mission manager each does nothing and
// answers its default.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> mission_manager_natives();
