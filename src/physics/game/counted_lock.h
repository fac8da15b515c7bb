#pragma once
// Counted lock guards: a recursive lock that also counts the levels taken
// through these operations, so that a change that must run without it can
// give up every level the thread holds and take the same number back after.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"

struct counted_recursive_lock {
  recursive_lock lock;  // its padding word is the record's spare word
  int32_t levels;       // levels taken through the operations below
};
static_assert(offsetof(counted_recursive_lock, levels) == 16);

// The lock it released and how many levels.
struct counted_lock_guard {
  counted_recursive_lock* lock;
  int32_t levels;
};

// Enters the lock n times, counting each level; nothing for n <= 0.
void counted_lock_take_levels(counted_recursive_lock* lock, int32_t n);
// Enters once (so the thread owns the lock), then gives up every counted
// level including that one. A null lock only stores itself in the guard.
counted_lock_guard counted_lock_release_all(counted_recursive_lock* lock);
// Takes the released levels back and drops the extra one the release took.
void counted_lock_restore(const counted_lock_guard& guard);
// Gives up one counted level (null or no counted level: nothing).
void counted_lock_release_one(counted_recursive_lock* lock);

// TODO(render): arena_count_in_use, the number of a memory pool's eight
// arenas with blocks in use: which pool object holds eight arenas, and who
// asks the count, are not known.
