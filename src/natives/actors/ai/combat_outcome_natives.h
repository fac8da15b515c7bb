#pragma once
// The move scripts' dodge and block checks: the running move of the
// calling script's instance asks the target.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> combat_outcome_natives();
