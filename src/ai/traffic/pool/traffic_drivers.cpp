/*
 * Keeps the script drivers as bare handles in one list, guarded by a recursive lock. Registration
 * picks, removes and reports drivers until a place is free, then appends the new handle.
 */
#include "ai/traffic/pool/traffic_drivers.h"

#include "core/locks/recursive_lock.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"

namespace {

// Script threads and the traffic frame may both touch the list.
recursive_lock g_drivers_lock{};
std::vector<uint32_t> g_drivers;

}  // namespace

int32_t traffic_driver_to_drop(const vector3d& reference) {
  // Registration calls this with the lock already held, which works because the lock is recursive.
  recursive_lock_guard hold(&g_drivers_lock);
  int32_t farthest = -1;
  float farthest_sq = -1.0f;
  for (size_t i = 0; i < g_drivers.size(); ++i) {
    entity_base* e = entity_base_from_handle(g_drivers[i]);
    if (e == nullptr) return static_cast<int32_t>(i);
    vector3d p;
    e->get_abs_position(p);
    const float d2 = vector3d_sub(p, reference).length_squared();
    // The running best starts below zero, so a driver exactly at the reference still counts; the
    // strict comparison keeps the earlier of two equal distances.
    if (d2 > farthest_sq) {
      farthest_sq = d2;
      farthest = static_cast<int32_t>(i);
    }
  }
  return farthest;
}

void traffic_register_driver(uint32_t handle, const vector3d& reference, traffic_driver_drop drop) {
  recursive_lock_guard hold(&g_drivers_lock);
  while (g_drivers.size() >= traffic_driver_limit) {
    const int32_t i = traffic_driver_to_drop(reference);
    if (i < 0) break;
    const uint32_t dropped = g_drivers[static_cast<size_t>(i)];
    // Unlisted before the callback runs, so the callback sees the list without it.
    g_drivers.erase(g_drivers.begin() + i);
    // TODO(traffic): the event the dropped driver is told before it goes.
    if (drop != nullptr) drop(dropped);
  }
  g_drivers.push_back(handle);
}

const std::vector<uint32_t>& traffic_drivers() { return g_drivers; }

void traffic_drivers_clear() {
  recursive_lock_guard hold(&g_drivers_lock);
  g_drivers.clear();
}
