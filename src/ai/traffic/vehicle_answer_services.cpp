/*
 * Supplies the answers the traffic and car code get about vehicles until a link installs real
 * ones. The defaults use only what the entity model offers, and the table starts out with them.
 */
#include "ai/traffic/vehicle_answer_services.h"

#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_base.h"

namespace {

float default_length(entity_base*) { return 5.0f; }
float no_offset(entity_base*) { return 0.0f; }
// Without the vehicle code, only the transform moves.
void move_entity(entity_base* v, const matrix4x4& t) { v->set_abs_po(t); }

bool default_available(vehicle* v, bool force, uint32_t, uint32_t seat) { return v->can_be_taken(force, seat); }
bool default_has_animation(entity_base* e) { return e->is_actor() && static_cast<actor*>(e)->get_als() != nullptr; }
uint32_t default_zero(vehicle*) { return 0; }
// Starts from zero, which is what remains if the entity writes no velocity.
vector3d default_velocity(entity_base* e) {
  vector3d v(0.0f, 0.0f, 0.0f);
  e->get_abs_velocity(v);
  return v;
}
void default_windows(vehicle*, bool) {}

// Starts with every member answering nothing and then replaces the ones that need a useful
// default. Being constexpr, it lets the table below be constant-initialised, so start-up code in
// other files already finds the defaults in place.
constexpr vehicle_answer_services no_vehicles = [] {
  vehicle_answer_services s = answering_nothing<vehicle_answer_services>();
  s.length = default_length;
  s.centre_offset = no_offset;
  s.set_po = move_entity;
  s.available_to = default_available;
  s.has_animation = default_has_animation;
  s.condition = default_zero;
  s.state_word = default_zero;
  s.velocity = default_velocity;
  s.set_windows_visible = default_windows;
  return s;
}();

}  // namespace

constinit service_table<vehicle_answer_services> vehicle_answers{no_vehicles};
const service_default_declared ai_car_has_animation{vehicle_answers, "has_animation",
                                                    "the actor's own animation system"};
const service_default_declared ai_car_velocity{vehicle_answers, "velocity", "the body's world velocity"};
