#pragma once
// The physical interface natives of an entity's dynamic pendulums, each by
// its index in the interface's list: the length, the attach limb and the
// two orientation switches. A pendulum that cannot be found is left alone
// and reads as 0 (its limb as -1).

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> dynamic_pendulum_natives();
