#pragma once
// The cut-scene natives: look a scene up by name, play it and wait for it,
// ask whether one plays, and stop it. They drive the process-wide cut-scene
// player and answer as an idle one without it.

#include <span>

#include "script/library/script_core_natives.h"

struct vm_thread;

std::span<const script_core_native> cut_scene_natives();

// A script thread ends: when it drove the running TOA chain, the chain is
// reset (nothing else would advance it). Run from the natives' thread-end
// hook.
void cut_scene_thread_ending(const vm_thread* thread);
