#pragma once
// The entity native that lists an AI actor's weapons by name: one element
// for each weapon of both hands' four lists, in hand and list order. The
// weapons are known only by their hashes, so each element is a new empty
// script string.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> weapon_name_natives();
