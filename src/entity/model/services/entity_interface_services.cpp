#include "entity/model/services/entity_interface_services.h"

namespace {
constexpr entity_interface_services defaults = [] {
  entity_interface_services s = answering_nothing<entity_interface_services>();
  // Without the interfaces area no interface is a real one: tables from
  // data carry test stand-ins at most, which count as unhurt.
  s.damage_hit_points = [](const entity_base*) { return 1.0f; };
  return s;
}();
}  // namespace

constinit service_table<entity_interface_services> entity_interfaces{defaults};
