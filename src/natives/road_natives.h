#pragma once
// The road natives: the vehicle spawn point search.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> road_natives();
