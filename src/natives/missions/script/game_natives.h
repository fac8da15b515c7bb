#pragma once
// The natives whose bodies reach above the script machine (the world's
// managers, the online service) and are built today. The app installs them
// once, before the first session registers the library; every other slot
// stays the registry's placeholder until its area is built.

#include <span>

#include "script/library/script_core_natives.h"

// The rows of every area's table of natives, one after the other.
std::span<const script_core_native> game_natives();

// Installs the natives' thread-end hook (once, over the one that stands).
void install_natives_thread_ending();
// Puts back the hook that stood before it (nothing when it is not in force).
void remove_natives_thread_ending();
struct start_list;
// The natives' start, as paired steps: each release hook of the kinds the
// natives own with its removal, the thread-end hook, then each area's table
// handed to the registry (script_native_install_table), so every place gets
// its body for every later registration; a row whose place holds another
// name is reported and skipped. The game's list runs it before any session
// registers the library.
extern const start_list game_natives_start;
