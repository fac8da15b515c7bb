/*
 * Defines the health ring table with a default that draws nothing, so frames can call it
 * unconditionally.
 */
#include "interfaces/damage/damage_health_ring.h"

namespace {

constexpr damage_health_ring_services defaults = [] {
  damage_health_ring_services s{};
  s.update = [](entity_base*, int32_t, int32_t, int32_t) {};
  return s;
}();

}  // namespace

constinit service_table<damage_health_ring_services> damage_health_ring{defaults};
