#pragma once
// The district natives: lock, unlock, purge, force and unforce districts,
// ask whether one is loaded, and wait for the district streamer to settle.
// Each works on the world's region table and does nothing without one.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> district_natives();
