/*
 * Builds the default world table at compile time, with the vehicle frame as its one entry set by
 * hand, and defines the shared table from it.
 */
#include "interfaces/base/interfaces_world.h"

#include "interfaces/vehicle/vehicle_damage.h"

namespace {

constexpr interfaces_world_services world_defaults = [] {
  interfaces_world_services s = answering_nothing<interfaces_world_services>();
  s.vehicle_frame = vehicle_basic_frame_advance;
  return s;
}();

}  // namespace

constinit service_table<interfaces_world_services> interfaces_world{world_defaults};
