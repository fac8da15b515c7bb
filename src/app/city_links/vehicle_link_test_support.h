#pragma once
// The vehicle code's answers over the actor table in force, as the actor
// answers install them, for tests that install the vehicle link alone.

#include "app/city_links/vehicle_link.h"
#include "core/base/service_table.h"
#include "entity/actor/actor_services.h"

namespace vehicle_link_test {

inline entity_interface_services with_vehicle_code() {
  entity_interface_services s = entity_interfaces();
  vehicle_actor_answers(s);
  return s;
}

struct answers_scope {
  scoped_install<entity_interface_services> installed{entity_interfaces, with_vehicle_code()};
};

}  // namespace vehicle_link_test
