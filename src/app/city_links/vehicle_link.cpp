#include "app/city_links/vehicle_link.h"

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/civilian/car/ai_occupant_answers.h"
#include "core/strings/string_hash.h"
#include "ai/pathfinding/entity_orient.h"
#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "ai/traffic/traffic_vehicle_table.h"
#include "ai/traffic/vehicle_ai.h"
#include "anim/mocomp/sync/sync_alignment.h"
#include "audio/sounds/vehicle_sound.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/kinds/vehicle.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "world/weapons/frame/vehicle_frame.h"

namespace {

void vehicle_setup(vehicle* v, uint32_t) {
  // TODO(traffic): the set-up's further flag byte (set to 1), its float
  // 100.0 and its rest vector: what they hold for a vehicle is not known.
  vehicle_sound_of(v).reset();
  vehicle_register_event_handlers(v);
  // Every drivable vehicle owns a brain, and the traffic frame runs the
  // frame of every vehicle it lists.
  vehicle_ai_attach(v);
  live_vehicle_list_add(v->handle);
  // A vehicle whose physics description names wheel members it has drives
  // as a body from the start: placing it moves the body, and its brain's
  // drive reaches the wheels.
  vehicle_physics_set_up(v);
  if (vehicle_take_wheel_members(v)) vehicle_enable_physics(v, true);
  vehicle_init_runtime(v, v->physics_on != 0);
}

void vehicle_teardown(vehicle* v) {
  vehicle_sound_of(v).release();
  vehicle_release_runtime(v);
  vehicle_ai_detach(v);
}

// The session's depot is the vehicles' model table.
bool find_vehicle_model(uint32_t name_hash, void** model) {
  if (g_vehicle_model_depot == nullptr) return false;
  *model = g_vehicle_model_depot->find(name_hash);
  return true;
}


}  // namespace

void vehicle_actor_answers(entity_interface_services& vehicles) {
  vehicles.vehicle_find_model = find_vehicle_model;
  vehicles.vehicle_enable_physics = vehicle_enable_physics;
  vehicles.vehicle_setup = vehicle_setup;
  vehicles.vehicle_model_applied = vehicle_model_applied;
  vehicles.vehicle_mass_changed = vehicle_mass_changed;
  vehicles.vehicle_teardown = vehicle_teardown;
  vehicles.vehicle_set_mode = vehicle_set_condition;
}

void vehicle_answers(interfaces_game_services& seats) {
  // (The AI's answers for the seats, ai_occupant_answers, start the table.)
  vehicle_brain_answers(seats);
  seats.orient_to = entity_orient_to;
  // A vehicle keeps its occupants out of its collisions while they sit in
  // it; the entry goes when they leave.
  seats.remove_collision_ignorance = [](entity_base* car, entity_base* e) {
    if (car == nullptr || e == nullptr || !car->is_actor()) return;
    static_cast<actor*>(car)->remove_collision_ignorance(e->handle);
  };
  // Seated occupants ride the vehicle: each frame the occupant is snapped
  // onto the vehicle's seat marker, the vehicle held where it is.
  seats.sync_align = [](entity_base* e, entity_base* vehicle) {
    if (e != nullptr && vehicle != nullptr) als_sync_align_to_entity(vehicle, true, true, e, false, false, 1.0f, 1.0f, -1.0f);
  };
  // A vehicle's mode word is its condition (2 thrown: a vehicle attack).
  interfaces_game_services& traffic = seats;
  // What the vehicles and the hero's car moves ask of the traffic table.
  traffic.table_contains = [](uint32_t h) { return traffic_vehicle_table::contains(h); };
  traffic.table_set_claimed = [](uint32_t h, bool on) { traffic_vehicle_table::set_held(h, on); };
  traffic.claim = [](entity_base* e) -> entity_base* {
    return e != nullptr ? entity_base_from_handle(traffic_vehicle_table::claim(e->handle)) : nullptr;
  };
  // The vehicle's frame runs its brain's.
  traffic.brain_frame = vehicle_ai_brain_frame;
  traffic.mode = [](entity_base* e) -> uint32_t {
    return e != nullptr && e->is_vehicle() && !e->is_vehicle_placeholder()
               ? vehicle_get_condition(static_cast<vehicle*>(e))
               : 0u;
  };
  // A parked placeholder the hero acts on becomes a traffic vehicle in its
  // place.
  traffic.convert_parked = traffic_replace_with_vehicle;
}
