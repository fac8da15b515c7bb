#pragma once
// The cut-scene natives: look a scene up by name, play it and wait for it,
// ask whether one plays, and stop it. They drive the process-wide cut-scene
// player and answer as an idle one without it.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> cut_scene_natives();

// Chains the cut-scene natives' share of a script thread's end onto the
// machine's thread-end service (after what is installed there already): a
// TOA chain whose waiting thread ends is reset.
void install_cut_scene_thread_hook();
