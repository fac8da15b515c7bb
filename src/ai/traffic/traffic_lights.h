#pragma once
// The traffic lights of a district: records that tie a light entity to the
// two keys of the junction it controls, resolved from their district's
// table of entities when the district has loaded, and switched to the
// variant of the signal and walk states the traffic asks for.

#include <cstddef>
#include <cstdint>

class entity_base;

struct traffic_light_record {
  // As stored: an index into the district's entity table (-1 = none);
  // once resolved: the light entity.
  union {
    int32_t index;
    entity_base* light;
  };
  uint32_t key_a;
  uint32_t key_b;
};
static_assert(sizeof(traffic_light_record) == 12);

// Set while a district's traffic lights still hold table indices.
extern uint8_t traffic_lights_unresolved;

// The variant mask of a signal state (0 red, 1 amber, 2 green) and a walk
// state (2 walk, 0 and 1 don't walk); 0 for states outside those.
uint32_t traffic_light_variant_mask(uint32_t signal_state, uint32_t walk_state);
// Every record whose keys are the given ones has its light's simple-variant
// word set to the mask.
void traffic_light_set_variant(traffic_light_record* lights, uint32_t count, uint32_t key_a, uint32_t key_b,
                               uint32_t signal_state, uint32_t walk_state);
// Replaces each record's index by the entity the table holds there; -1 and
// an index outside the table give null. Answers true.
bool traffic_light_info_resolve(traffic_light_record* records, uint32_t count, entity_base* const* table,
                                uint32_t table_count);
