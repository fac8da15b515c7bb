#pragma once
// Script mutexes: a 16-byte block laid out as the engine's recursive lock
// (owner word, count), made by create_mutex and owned by the calling
// script's instance under kind 9, or the one process-wide global-data
// mutex. They are counters the script machine keeps, never OS locks: a
// lock only counts (so a run-now thread on a job worker never waits on a
// lock a main-thread script holds), an unlock at count 0 is ignored.

#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "script/vm/instances/script_instance.h"

using script_mutex = recursive_lock;

// The mutex a script value names; null for 0.
inline script_mutex* script_mutex_from_word(uint32_t word) {
  return reinterpret_cast<script_mutex*>(static_cast<uintptr_t>(word));
}

// The shared one, never freed.
script_mutex* script_global_data_mutex();

// Counts one more hold (the owner becomes the calling OS thread); one less,
// clearing the owner at 0, and nothing at 0 already. Safe from any thread.
void script_mutex_lock(script_mutex* mutex);
void script_mutex_unlock(script_mutex* mutex);

// The release of owned kind 9: frees every recorded mutex block.
void script_release_mutexes(script_instance* owner, script_owned_list* list);
