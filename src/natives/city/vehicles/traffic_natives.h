#pragma once
// The traffic natives: the density setters and vehicle placement.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> traffic_natives();
