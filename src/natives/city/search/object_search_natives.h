#pragma once
// The searches that hand scripts the objects near a point: the electrical
// swing objects, the throwable and the thrown manipulable objects, and the
// marker names of an actor's conglomerate. Results are appended to the script's array, never cleared
// first.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> object_search_natives();
