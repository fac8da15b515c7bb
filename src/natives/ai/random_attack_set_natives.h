#pragma once
// The scripts' weighted random attack sets: a set refers to a dynamic array
// of attack records (id, maximum weight, current weight, recharge rate and a
// scratch exclusion mark); the natives recharge sets over time and draw an
// attack by weight.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> random_attack_set_natives();
