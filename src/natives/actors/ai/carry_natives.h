#pragma once
// The natives of carrying: an AI actor picks up another (enslaving it) or
// puts down one it carries, and an actor lets go of everything it holds.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> carry_natives();
