#include "entity/model/services/entity_interface_services.h"

namespace {
constexpr entity_interface_services defaults = [] {
  entity_interface_services s = answering_nothing<entity_interface_services>();
  // Without the interfaces area no interface is a real one: tables from
  // data carry test stand-ins at most, which count as unhurt.
  s.damage_hit_points = [](const entity_base*) { return 1.0f; };
  s.sound_member_index = [](entity_base*, uint32_t) { return int32_t{-1}; };
  // Without the vehicle code a vehicle is only its entity: nothing runs.
  s.vehicle_setup = [](vehicle*, uint32_t) {};
  s.vehicle_set_mode = [](vehicle*, uint32_t) {};
  s.vehicle_enable_physics = [](vehicle*, bool) {};
  s.vehicle_teardown = [](vehicle*) {};
  s.vehicle_find_model = [](uint32_t, void**) { return false; };
  s.vehicle_model_applied = [](vehicle*) {};
  s.vehicle_mass_changed = [](vehicle*) {};
  return s;
}();
}  // namespace

constinit service_table<entity_interface_services> entity_interfaces{defaults};
