#pragma once
// The scripts' navigation paths (the script class ai_path): a script makes
// one, asks it for a path between two points and walks its points, then
// destroys it; and the nearest point of the navigation to any point.
//
// An ai_path value is the request's address. Every native checks it against
// the live paths first, so a value kept after its path was destroyed (or a
// word that never was one) reads as no path instead of as freed memory.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> ai_path_natives();
