/*
 * Lets callers that hold only an entity handle use the pool and vehicle brain functions, which
 * take pointers. Each call turns handle 0 away before any lookup and resolves the handle anew, so
 * no pointer is kept between calls.
 */
#include "ai/traffic/traffic_vehicle_table.h"

#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "ai/traffic/vehicle_ai.h"
#include "entity/model/entity_base.h"

namespace traffic_vehicle_table {

bool contains(uint32_t handle) {
  return handle != 0 && traffic_vehicle_table_contains(entity_base_from_handle(handle));
}

void set_held(uint32_t handle, bool on) {
  if (handle != 0) traffic_vehicle_set_held(entity_base_from_handle(handle), on);
}

bool is_held(uint32_t handle) { return handle != 0 && traffic_vehicle_is_held(entity_base_from_handle(handle)); }

// The answer is the handle of the vehicle the claim returned, so the caller should go on with that
// one instead of the handle it passed in.
uint32_t claim(uint32_t handle) {
  entity_base* light = handle != 0 ? entity_base_from_handle(handle) : nullptr;
  if (light == nullptr) return 0;
  entity_base* v = traffic_vehicle_claim(light);
  return v != nullptr ? v->handle : 0;
}

void set_purpose(uint32_t handle, int32_t purpose) {
  vehicle_ai* ai = handle != 0 ? vehicle_ai_of(entity_base_from_handle(handle)) : nullptr;
  // Negative values stop here, since the cast below would turn -1 into 0xFFFFFFFF.
  if (ai == nullptr || purpose < 0) return;
  traffic_vehicle_set_purpose(ai, static_cast<uint32_t>(purpose));
}

int32_t get_purpose(uint32_t handle) {
  const vehicle_ai* ai = handle != 0 ? vehicle_ai_of(entity_base_from_handle(handle)) : nullptr;
  if (ai == nullptr || ai->record == nullptr) return -1;
  return static_cast<int32_t>(ai->record->purpose);
}

}  // namespace traffic_vehicle_table
