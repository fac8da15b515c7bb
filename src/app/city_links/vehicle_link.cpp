#include "app/city_links/vehicle_link.h"

#include "ai/civilian/car/ai_occupant_answers.h"
#include "ai/pathfinding/entity_orient.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/vehicle_ai.h"
#include "audio/vehicle_sound.h"
#include "entity/kinds/vehicle.h"
#include "interfaces/occupant/occupant_interface.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "world/weapons/vehicle_frame.h"

namespace {

void vehicle_setup(vehicle* v, uint32_t) {
  // TODO(traffic): the rest of the vehicle's set-up step.
  vehicle_sound_of(v).reset();
  vehicle_register_event_handlers(v);
  // Every drivable vehicle owns a brain, and the traffic frame runs the
  // frame of every vehicle it lists.
  vehicle_ai_attach(v);
  live_vehicle_list_add(v->handle);
  vehicle_init_runtime(v, v->physics_on != 0);
}

void vehicle_teardown(vehicle* v) {
  vehicle_sound_of(v).release();
  vehicle_release_runtime(v);
  vehicle_ai_detach(v);
}

}  // namespace

void install_vehicle_services() {
  vehicle_entity_services vehicles{};
  vehicles.setup = vehicle_setup;
  vehicles.teardown = vehicle_teardown;
  vehicles.set_mode = vehicle_set_condition;
  vehicle_hooks.install(vehicles);
  install_vehicle_brain_services();
  occupant_services seats = ai_occupant_answers();
  seats.orient_to = entity_orient_to;
  occupant_hooks.install(seats);
}

void remove_vehicle_services() {
  occupant_hooks.reset();
  remove_vehicle_brain_services();
  vehicle_hooks.reset();
}
