/*
 * Works on a district's light records in two steps: resolving turns each stored table index into
 * an entity pointer in place, and switching then sends a variant mask to the lights whose two keys
 * match. Resolving must come first and run once per load, because index and pointer share the same
 * storage.
 */
#include "ai/traffic/traffic_lights.h"

#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"

uint8_t traffic_lights_unresolved = 0;

// Signal and walk states use separate hex digits, so the sum cannot carry: green with walk is 0x1
// + 0x1000 = 0x1001.
uint32_t traffic_light_variant_mask(uint32_t signal_state, uint32_t walk_state) {
  uint32_t mask = signal_state == 0 ? 0x100u : signal_state == 1 ? 0x10u : signal_state == 2 ? 0x1u : 0u;
  if (walk_state == 2) mask += 0x1000u;
  else if (walk_state <= 1) mask += 0x10000u;
  return mask;
}

void traffic_light_set_variant(traffic_light_record* lights, uint32_t count, uint32_t key_a, uint32_t key_b,
                               uint32_t signal_state, uint32_t walk_state) {
  const uint32_t mask = traffic_light_variant_mask(signal_state, walk_state);
  for (uint32_t i = 0; i < count; ++i) {
    traffic_light_record& r = lights[i];
    if (r.key_a != key_a || r.key_b != key_b || r.light == nullptr) continue;
    if (interface_table_has(r.light, interface_type_simple_variant))
      entity_interfaces().set_simple_variant(r.light, mask);
  }
}

bool traffic_light_info_resolve(traffic_light_record* records, uint32_t count, entity_base* const* table,
                                uint32_t table_count) {
  for (uint32_t i = 0; i < count; ++i) {
    // Copied out before the write below, which overlays it in the union.
    const int32_t index = records[i].index;
    records[i].light = index >= 0 && table != nullptr && static_cast<uint32_t>(index) < table_count
                           ? table[index]
                           : nullptr;
  }
  traffic_lights_unresolved = 0;
  return true;
}
