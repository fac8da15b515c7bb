#pragma once
// A running effect as its users hold it: a reference count, the shared spin
// lock that guards it (its users take the exclusive part to change it), and
// the effects' global lock and clock.
//
// TODO(world): the effect system that makes, runs and collects instances;
// here is what the particle generators need of one.

#include <atomic>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/locks/shared_spin_lock.h"

struct efx_instance {
  shared_spin_lock lock = {};
  std::atomic<int32_t> references{1};
  bool stopped = false;
};

// Stops the instance at once (no fade); the caller holds its lock exclusively.
void efx_instance_stop(efx_instance* instance);
// Drops one reference; the effect system collects an instance nobody holds.
void efx_instance_release(efx_instance* instance);

// Taken around any change to an instance that another thread may hold.
recursive_lock& efx_global_lock();

// The effect system's current time, which generators stamp their starts with.
uint32_t efx_current_time();
// Advanced by the effect system's frame.
void efx_set_current_time(uint32_t time);
