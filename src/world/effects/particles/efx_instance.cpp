/*
 * Stopping sets a flag and releasing lowers an atomic count; neither frees the instance, and both
 * accept null. The lock and clock are shared by all callers.
 */
#include "world/effects/particles/efx_instance.h"

namespace {
recursive_lock global_lock{};
std::atomic<uint32_t> current_time{0};
}  // namespace

void efx_instance_stop(efx_instance* instance) {
  if (instance != nullptr) instance->stopped = true;
}

void efx_instance_release(efx_instance* instance) {
  if (instance != nullptr) instance->references.fetch_sub(1);
}

recursive_lock& efx_global_lock() { return global_lock; }

uint32_t efx_current_time() { return current_time.load(); }
void efx_set_current_time(uint32_t time) { current_time.store(time); }
