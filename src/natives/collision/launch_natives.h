#pragma once
// The scripts' throw: the velocity that carries a body from one point over an
// apex and down onto another.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> launch_natives();
