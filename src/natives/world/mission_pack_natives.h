#pragma once
// The script functions of mission packs: a script pushes and pops packs of
// its own into partition 3 through the mission memory manager, waiting
// until nothing the manager asked for is in flight, and asks whether a pack
// counts as pushed. Without the manager each finishes at once and answers 0.

#include <span>

#include "script/library/script_core_natives.h"

struct vm_thread;

std::span<const script_core_native> mission_pack_natives();

// A script thread ends: a push or pop it marked pending but never started
// (it was killed mid-wait) is pending no more. Run from the natives'
// thread-end hook.
void mission_pack_thread_ending(const vm_thread* thread);
