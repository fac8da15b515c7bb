/*
 * Applies the meter changes asked for by combat on the main thread. A request made on a job worker
 * goes into a fixed queue behind a lock; the next main-thread request, or an explicit call,
 * empties that queue in order before the newer change is applied. Additions are also tallied by
 * what the meter really took.
 */
#include "hero/states/combat/hero_combat_services.h"

#include "core/debug/debug.h"
#include "core/jobs/job_queue.h"
#include "core/locks/recursive_lock.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/occupant_interface.h"

namespace {

// ---- meter changes asked for off the main thread ----

struct meter_change {
  uint32_t type;
  float amount;  // negative: a subtraction
};
constexpr uint32_t meter_queue_capacity = 32;
struct meter_queue {
  recursive_lock lock{};
  uint32_t count = 0;
  meter_change changes[meter_queue_capacity];
};
meter_queue off_thread_changes;

hero_combat_meter_tally meter_tally{};

void apply(const meter_change& c) {
  // Without a manager the change is dropped and the tally does not move.
  if (g_meter_manager == nullptr) return;
  if (c.amount >= 0.0f) {
    // What the meter took, which its maximum may hold below the amount.
    const float before = g_meter_manager->get_meter_value(c.type);
    g_meter_manager->add_to_meter(c.type, c.amount);
    ++meter_tally.gains;
    // With a maximum of 100 and a value of 95, an addition of 10 counts as 5 gained.
    meter_tally.gained += g_meter_manager->get_meter_value(c.type) - before;
  } else {
    g_meter_manager->subtract_from_meter(c.type, -c.amount);
  }
}

void change_meter(uint32_t type, float amount) {
  const meter_change c{type, amount};
  if (jq_on_worker_thread()) {
    recursive_lock_guard guard(&off_thread_changes.lock);
    if (off_thread_changes.count == meter_queue_capacity) {
      debug_printf("plr_combat_state: %u meter changes kept off the main thread; a change of %g to meter %u is dropped\n",
                   meter_queue_capacity, static_cast<double>(amount), type);
      return;
    }
    off_thread_changes.changes[off_thread_changes.count++] = c;
    return;
  }
  // Older worker requests go first, so the change made here cannot overtake them.
  apply_queued_meter_changes();
  apply(c);
}

}  // namespace

void hero_add_to_meter(uint32_t type, float amount) { change_meter(type, amount); }
const hero_combat_meter_tally& hero_combat_meter_tally_get() { return meter_tally; }
void hero_subtract_from_meter(uint32_t type, float amount) { change_meter(type, -amount); }

void hero_set_car_rider(entity_base* vehicle, entity_base* rider, bool attach) {
  if (occupant_interface* seats = vehicle != nullptr ? occupant_interface_of(vehicle) : nullptr)
    seats->set_car_combat_target(rider, attach);
}

void apply_queued_meter_changes() {
  meter_change taken[meter_queue_capacity];
  uint32_t n = 0;
  {
    // The queue is copied out under the lock and applied after it is released, so workers can
    // queue more meanwhile; those wait for the next call.
    recursive_lock_guard guard(&off_thread_changes.lock);
    n = off_thread_changes.count;
    for (uint32_t i = 0; i < n; ++i) taken[i] = off_thread_changes.changes[i];
    off_thread_changes.count = 0;
  }
  for (uint32_t i = 0; i < n; ++i) apply(taken[i]);
}
