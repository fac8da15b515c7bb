#pragma once
// The vehicle purpose natives: a vehicle's purpose set in its six forms and
// read back, its arrival, whether a character may steal it, its flags and
// top speed, and the controls scripts set while the script state drives.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> vehicle_purpose_natives();
