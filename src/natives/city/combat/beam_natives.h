#pragma once
// The script functions of beams: the setters of their look and of what they
// collide with, and the questions about what they touch. A call on anything
// that is not a beam does nothing and answers 0 (or the origin).

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> beam_natives();
