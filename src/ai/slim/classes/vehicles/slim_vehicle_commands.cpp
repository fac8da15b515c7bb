/*
 * Turns the steps of a behaviour machine into pedal, steering, speed-limit and route changes on a
 * vehicle, and answers the machine's questions about speed and route. Small helpers resolve the
 * controller to its vehicle, AI and traffic record, and most commands go through driving_controls
 * first. Commands and senses hold just their construction parameters; whatever changes lives in
 * the AI state's controls, the record's max_speed and the patrol's index, which they share. Order
 * therefore matters: a new max_speed shows in the next accelerate run, and an advance changes the
 * waypoint that steering and the at-waypoint sense see. Senses write nothing and answer even while
 * something else drives.
 */
#include "ai/slim/classes/vehicles/slim_vehicle_commands.h"

#include "ai/slim/runtime/controllers.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/traffic/vehicle_ai.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"

namespace slim {

namespace {

// The vehicle and its traffic record, only under a vehicle controller.
entity_base* vehicle_owner(const slim_generic_controller* c) {
  // The cast below is unchecked, so the kind tag is what makes it valid; it has to be tested
  // first.
  if (c == nullptr || c->kind != SLIM_CONTROLLER_VEHICLE) return nullptr;
  return static_cast<const slim_vehicle_controller*>(c)->owner;
}

// Null can mean two things: the controller is of another kind, or it is a vehicle controller
// without a host. A caller that must tell them apart tests the kind itself, as the stopped sense
// does.
ai_vehicle_record* traffic_host(const slim_generic_controller* c) {
  if (c == nullptr || c->kind != SLIM_CONTROLLER_VEHICLE) return nullptr;
  return static_cast<const slim_vehicle_controller*>(c)->host;
}

vehicle_ai* vehicle_ai_for(const slim_generic_controller* c) { return vehicle_ai_of(vehicle_owner(c)); }

// The inputs a command may write: those of the current AI state while the
// behaviour machine's state is current, the record is not held and the
// purpose is the machine's; null otherwise.
vehicle_controls* driving_controls(const slim_generic_controller* c) {
  // A non-null result also proves that the AI and the record exist. Commands rely on this when
  // they dereference traffic_host() or vehicle_ai_for() straight after the check, so keep both
  // tests if this function changes.
  vehicle_ai* ai = vehicle_ai_for(c);
  ai_vehicle_record* record = traffic_host(c);
  if (ai == nullptr || record == nullptr) return nullptr;
  ai_vehicle_state* state = ai->top_state();
  if (state == nullptr || state->get_kind() != ai_vehicle_state_kind_slim) return nullptr;
  if (record->held != 0 || record->purpose != vehicle_purpose_slim) return nullptr;
  // The pointer reaches into the state that is on top now. Fetch it anew in each run rather than
  // keeping it, since another state may be on top by then.
  return &state->controls;
}

// Brakes only while the vehicle still moves; a stopped one keeps its pedals.
void brake_if_moving(vehicle_controls& controls, const ai_vehicle_record& record) {
  // At or below the limit neither pedal is written, so whatever the previous run set stays in
  // force.
  if (record.speed > 0.001f) {
    controls.set_gas_pedal(0.0f);
    controls.set_brake_pedal(1.0f);
  }
}

// Writes both pedals together, so gas from an earlier run can't linger under a new brake value.
void set_pedals(vehicle_controls& controls, float gas, float brake) {
  controls.set_gas_pedal(gas);
  controls.set_brake_pedal(brake);
}

}  // namespace

// ---- speed ----------------------------------------------------------------------------------

slim_veh_accelerate_to_max_speed_command::slim_veh_accelerate_to_max_speed_command(const mString& command_name,
                                                                                   uint32_t phase_mask,
                                                                                   float speed_tolerance)
    : slim_command(command_name, phase_mask), tolerance(speed_tolerance) {}

void slim_veh_accelerate_to_max_speed_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  vehicle_controls* controls = driving_controls(controller);
  if (controls == nullptr) return;
  const ai_vehicle_record& record = *traffic_host(controller);
  const float target = record.max_speed * record.speed_factor;
  const float diff = record.speed - target;
  // With max_speed 20, speed_factor 0.5 and tolerance 1 the target is 10: speed 8 gives diff -2
  // and full gas, 12 gives 2 and brakes, 10.5 coasts. The zero-target test is needed because a
  // speed of 0.5 would otherwise fall within the tolerance and roll on instead of braking.
  if (diff < -tolerance)
    set_pedals(*controls, 1.0f, 0.0f);
  else if (diff > tolerance || target == 0.0f)
    brake_if_moving(*controls, record);
  else
    set_pedals(*controls, 0.0f, 0.0f);
}

slim_veh_stop_vehicle_command::slim_veh_stop_vehicle_command(const mString& command_name, uint32_t phase_mask)
    : slim_command(command_name, phase_mask) {}

void slim_veh_stop_vehicle_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  vehicle_controls* controls = driving_controls(controller);
  if (controls == nullptr) return;
  // Unlike brake_if_moving, this applies the brake at standstill too, so it replaces any gas left
  // over from an earlier command.
  set_pedals(*controls, 0.0f, 1.0f);
  controls->set_steering(0.0f);
}

slim_veh_set_max_speed_command::slim_veh_set_max_speed_command(const mString& command_name, uint32_t phase_mask,
                                                               float speed)
    : slim_command(command_name, phase_mask), max_speed(speed) {}

void slim_veh_set_max_speed_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  if (driving_controls(controller) == nullptr) return;
  // Changes the limit in the shared record, not the pedals. The vehicle reacts once a command that
  // reads max_speed runs, and the value stays after this command ends.
  traffic_host(controller)->max_speed = max_speed;
}

slim_veh_set_max_speed_from_patrol_target_command::slim_veh_set_max_speed_from_patrol_target_command(
    const mString& command_name, uint32_t phase_mask)
    : slim_command(command_name, phase_mask) {}

void slim_veh_set_max_speed_from_patrol_target_command::execute(slim_generic_controller* controller, float,
                                                                uint32_t) const {
  if (driving_controls(controller) == nullptr) return;
  const ai_simple_target* current = vehicle_ai_for(controller)->patrol->get_current();
  // The kind is tested before the downcast because speed is read from the location type. With no
  // current target, or one of another kind, the earlier max_speed stays.
  if (current == nullptr || current->get_kind() != ai_target_waypoint_location) return;
  traffic_host(controller)->max_speed = static_cast<const ai_waypoint_location*>(current)->speed;
}

// ---- steering and route ---------------------------------------------------------------------

slim_veh_turn_to_next_waypoint_command::slim_veh_turn_to_next_waypoint_command(const mString& command_name,
                                                                               uint32_t phase_mask, float look)
    : slim_command(command_name, phase_mask), look_ahead(look) {}

void slim_veh_turn_to_next_waypoint_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  vehicle_controls* controls = driving_controls(controller);
  if (controls == nullptr) return;
  const ai_simple_target_patrol& route = *vehicle_ai_for(controller)->patrol;
  vector3d from;
  // Index 0 has no waypoint before it, so the leg starts at the vehicle's own position.
  if (route.current == 0)
    vehicle_owner(controller)->get_abs_position(from);
  else
    route.get_previous_position(from);
  vector3d to;
  route.get_position(to);
  // Only steering is written; the pedals keep their values, so a speed command has to accompany
  // this one.
  controls->set_steering(traffic_host(controller)->steer_toward(from, to));
}

slim_veh_advance_waypoint_command::slim_veh_advance_waypoint_command(const mString& command_name,
                                                                     uint32_t phase_mask)
    : slim_command(command_name, phase_mask) {}

void slim_veh_advance_waypoint_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  if (driving_controls(controller) == nullptr) return;
  vehicle_ai_for(controller)->patrol->advance(ai_patrol_once);
}

slim_veh_clear_waypoints_command::slim_veh_clear_waypoints_command(const mString& command_name, uint32_t phase_mask)
    : slim_command(command_name, phase_mask) {}

void slim_veh_clear_waypoints_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  if (driving_controls(controller) == nullptr) return;
  // Touches the route alone: pedals and steering keep their last values, so stopping the vehicle
  // takes a separate command.
  vehicle_ai_for(controller)->patrol->clear();
}

slim_veh_raise_done_event_command::slim_veh_raise_done_event_command(const mString& command_name,
                                                                     uint32_t phase_mask, const string_hash& named)
    : slim_command(command_name, phase_mask), event(named) {}

void slim_veh_raise_done_event_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  // Needs just the vehicle, not its AI or record, so the event goes out even when those are
  // absent.
  if (entity_base* v = vehicle_owner(controller)) v->raise_event(event_id::VEHICLE_PURPOSE_DONE);
}

slim_hack_experimental::slim_hack_experimental(const mString& command_name, uint32_t phase_mask)
    : slim_command(command_name, phase_mask) {}

void slim_hack_experimental::execute(slim_generic_controller* controller, float, uint32_t) const {
  vehicle_ai* ai = vehicle_ai_for(controller);
  ai_vehicle_record* record = traffic_host(controller);
  if (ai == nullptr || record == nullptr) return;
  // The route moves and the steering is set whoever drives; only the pedals
  // wait for the behaviour machine to be the driver.
  vector3d a;
  // The order of reads and advances matters: a is taken before the first advance and b after it,
  // which makes them the two ends of the leg. The second advance comes after both reads, so it
  // affects the next run and not this steering.
  ai->patrol->get_position(a);
  ai->patrol->advance(ai_patrol_once);
  vector3d b;
  ai->patrol->get_position(b);
  ai->patrol->advance(ai_patrol_ping_pong);
  const float steering = record->steer_along(a, b, 4.0f);
  if (ai_vehicle_state* state = ai->top_state()) state->controls.set_steering(steering);
  vehicle_controls* controls = driving_controls(controller);
  if (controls == nullptr) return;
  // There is no coasting band and no speed_factor here. With max_speed 20 and factor 0.5, a
  // vehicle at 12 still gets full gas, where the accelerate command with tolerance 1 would brake;
  // at exactly 20 this one brakes.
  if (record->speed < record->max_speed)
    set_pedals(*controls, 1.0f, 0.0f);
  else
    brake_if_moving(*controls, *record);
}

// ---- senses ---------------------------------------------------------------------------------

slim_veh_is_turn_ahead_sense::slim_veh_is_turn_ahead_sense(const mString& sense_name) : slim_sense(sense_name, 52) {}
const char* slim_veh_is_turn_ahead_sense::get_class_name() const {
  return "slim::slim_veh_is_turn_ahead_sense::cname";
}
bool slim_veh_is_turn_ahead_sense::evaluate(slim_generic_controller*, uint32_t, float) const { return false; }

slim_veh_is_stop_ahead_sense::slim_veh_is_stop_ahead_sense(const mString& sense_name) : slim_sense(sense_name, 53) {}
const char* slim_veh_is_stop_ahead_sense::get_class_name() const {
  return "slim::slim_veh_is_stop_ahead_sense::cname";
}
bool slim_veh_is_stop_ahead_sense::evaluate(slim_generic_controller*, uint32_t, float) const { return false; }

slim_veh_need_to_turn_sense::slim_veh_need_to_turn_sense(const mString& sense_name) : slim_sense(sense_name, 54) {}
const char* slim_veh_need_to_turn_sense::get_class_name() const { return "slim::slim_veh_need_to_turn_sense::cname"; }
bool slim_veh_need_to_turn_sense::evaluate(slim_generic_controller*, uint32_t, float) const { return false; }

slim_veh_is_stopped_sense::slim_veh_is_stopped_sense(const mString& sense_name) : slim_sense(sense_name, 55) {}
const char* slim_veh_is_stopped_sense::get_class_name() const { return "slim::slim_veh_is_stopped_sense::cname"; }
bool slim_veh_is_stopped_sense::evaluate(slim_generic_controller* controller, uint32_t, float) const {
  // Tested here as well as in traffic_host, because a null record counts as stopped below while a
  // controller of another kind must give false.
  if (controller == nullptr || controller->kind != SLIM_CONTROLLER_VEHICLE) return false;
  const ai_vehicle_record* record = traffic_host(controller);
  // The limit is a tenth of the one in brake_if_moving: at 0.0005 the pedals are no longer
  // rewritten, yet the vehicle doesn't count as stopped.
  return record == nullptr || static_cast<double>(record->speed) < static_cast<double>(0.0001f);
}

// A negative type wraps to a large unsigned value, so -1 matches no named case and ends in the
// default branch of evaluate.
slim_veh_is_at_waypoint_sense::slim_veh_is_at_waypoint_sense(const mString& sense_name, float radius, int32_t type)
    : slim_sense(sense_name, 56), waypoint_type(static_cast<uint32_t>(type)), radius_sq(radius) {}
const char* slim_veh_is_at_waypoint_sense::get_class_name() const {
  return "slim::slim_veh_is_at_waypoint_sense::cname";
}
bool slim_veh_is_at_waypoint_sense::evaluate(slim_generic_controller* controller, uint32_t, float) const {
  const vehicle_ai* ai = vehicle_ai_for(controller);
  if (ai == nullptr) return false;
  const ai_simple_target_patrol& route = *ai->patrol;
  // The size is made signed before subtracting, so an empty route gives -1 rather than a huge
  // number. With three waypoints the last index is 2; with one, index 0 is both first and last.
  const bool last = route.current == static_cast<int32_t>(route.size()) - 1;
  switch (waypoint_type) {
    case WAYPOINT_TYPE_FIRST:
      if (route.current != 0) return false;
      break;
    case WAYPOINT_TYPE_ANY_BUT_FIRST:
      if (route.current == 0) return false;
      break;
    case WAYPOINT_TYPE_LAST:
      if (!last) return false;
      break;
    case WAYPOINT_TYPE_ANY_BUT_LAST:
      if (last) return false;
      break;
    // WAYPOINT_TYPE_ANY and unknown values land here and leave the decision to distance alone.
    default:
      break;
  }
  vector3d p;
  vehicle_owner(controller)->get_abs_position(p);
  vector3d q;
  route.get_position(q);
  const float dx = q.x - p.x;
  const float dz = q.z - p.z;
  // Both sides are squared distances, which avoids a square root. Offsets of 3 and 4 give 25, so
  // reaching 5 units takes a radius_sq of 25; the edge itself counts as inside.
  return radius_sq >= dx * dx + dz * dz;
}

slim_veh_has_waypoint_sense::slim_veh_has_waypoint_sense(const mString& sense_name) : slim_sense(sense_name, 57) {}
const char* slim_veh_has_waypoint_sense::get_class_name() const { return "slim::slim_veh_has_waypoint_sense::cname"; }
bool slim_veh_has_waypoint_sense::evaluate(slim_generic_controller* controller, uint32_t, float) const {
  const vehicle_ai* ai = vehicle_ai_for(controller);
  // Looks at the route's length, not its index: a route of three that has been advanced past its
  // end still answers true.
  return ai != nullptr && ai->patrol->size() >= 1;
}

}  // namespace slim
