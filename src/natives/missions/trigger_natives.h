#pragma once
// The trigger natives: scripts make sphere, double-sphere and box triggers
// (each owned by the calling script's instance, so it goes when the
// instance ends), find them by name or by the entity they follow, and read
// and set their shape and flags. Every native resolves the handle on each
// call; a handle that no longer names a trigger does nothing and answers
// the neutral value, and a trigger game code controls refuses the setters.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> trigger_natives();
