/*
 * Owns a vehicle's driving brain and keeps its record, which holds the purpose, in step with the
 * brain's stack of states. Every purpose setter writes the record first and then calls
 * on_purpose_changed, which tells the stacked states. Each frame updates the record, then runs the
 * top state, whose controls the getters expose. The setters and the frame step hold
 * collision_lock, and nested calls take it again, so it has to be recursive.
 */
#include "ai/traffic/vehicle_ai.h"

#include "ai/targets/ai_simple_target.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "entity/kinds/vehicle.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "physics/engine/phys_world.h"

// The brain is built from the record, so the class must declare record before brain: members are
// initialised in declaration order, whatever the order of this list.
vehicle_ai::vehicle_ai(vehicle* v)
    : record(new ai_vehicle_record(v)), brain(new ai_vehicle_brain(record)), patrol(new ai_simple_target_patrol()) {}

vehicle_ai::~vehicle_ai() {
  recursive_lock_guard hold(&collision_lock);
  // The brain goes first because it was constructed on the record.
  delete brain;
  delete record;
  delete patrol;
}

// A null body is accepted; get_velocity then answers zero.
void vehicle_ai::ref_set_xyz(void* physics_part, void* body, void* wheel_controller) {
  record->physics_part = physics_part;
  record->body = body;
  record->wheel_controller = wheel_controller;
}

void vehicle_ai::frame_advance(float dt) {
  recursive_lock_guard hold(&collision_lock);
  // Without lanes the vehicle keeps applying its last outputs.
  if (!g_traffic_lanes_ready) return;
  const ai_vehicle_state* top = brain->top();
  // Read before the updates below, so it keeps the drive mode in force when this frame began.
  last_drive_mode = top != nullptr ? top->controls.drive_mode : vehicle_drive_coast;
  record->frame_update(dt);
  // Settles pending changes first; the top is then fetched again, since this update may have
  // replaced the state read above.
  brain->update();
  if (ai_vehicle_state* s = brain->top()) s->frame_advance(dt);
  // Requests and endings of this frame take effect at once.
  brain->update();
}

void traffic_vehicle_set_purpose(vehicle_ai* ai, uint32_t purpose) {
  if (ai == nullptr) return;
  recursive_lock_guard hold(&collision_lock);
  ai_vehicle_record& r = *ai->record;
  // Wander set again keeps the route it is driving.
  if (!(purpose == vehicle_purpose_wander && r.purpose == vehicle_purpose_wander)) {
    // The reset comes before the assignment, which it would otherwise undo; the pursuit group is
    // updated once the new purpose is in place.
    r.reset_purpose();
    r.purpose = purpose;
    r.update_pursuit_group();
  }
  // Runs even when wander was kept, so the states hear of the repeated request too.
  ai->on_purpose_changed();
}

void vehicle_ai::set_purpose_with_argument(uint32_t purpose, uint32_t argument) {
  recursive_lock_guard hold(&collision_lock);
  record->set_purpose(purpose, argument);
  on_purpose_changed();
}

bool vehicle_ai::set_purpose_with_position(uint32_t purpose, const vector3d& position, float radius) {
  recursive_lock_guard hold(&collision_lock);
  const bool ok = record->set_purpose_position(purpose, position, radius);
  // A refused position leaves the record reset to idle; the states follow
  // it, so the vehicle does not drive on under the purpose it had.
  on_purpose_changed();
  return ok;
}

void vehicle_ai::set_purpose_with_waypoints(uint32_t purpose, const std::vector<vector3d>& positions,
                                            const std::vector<float>& radii) {
  recursive_lock_guard hold(&collision_lock);
  record->set_purpose_waypoints(purpose, positions, radii);
  on_purpose_changed();
}

void vehicle_ai::set_hold(bool hold_on) {
  recursive_lock_guard hold(&collision_lock);
  // The purpose is left as it is, so it is still there when the hold ends.
  record->held = hold_on ? 1 : 0;
  on_purpose_changed();
}

void vehicle_ai::set_sleeps_on_stop(bool on) {
  recursive_lock_guard hold(&collision_lock);
  sleeps_on_stop = on ? 1 : 0;
  const bool stopped = record->held != 0 || record->purpose == vehicle_purpose_stop;
  // Takes effect at once: switching on disables physics if the vehicle is already held or stopped,
  // and switching off enables it in every case, so a sleeping vehicle is not left asleep.
  if (record->owner != nullptr) record->owner->enable_physics(on ? !stopped : true);
}

void vehicle_ai::on_purpose_changed() {
  recursive_lock_guard hold(&collision_lock);
  // The first update settles the stack, so the states told are the current ones; the second
  // applies what they asked for in response.
  brain->update();
  for (size_t i = 0; i < brain->stack.size(); ++i) brain->stack[i]->on_purpose_changed();
  brain->update();
  // Physics follows the new situation only while sleeping on stop is on: off when held or stopped,
  // on otherwise.
  if (sleeps_on_stop != 0 && record->owner != nullptr)
    record->owner->enable_physics(!(record->held != 0 || record->purpose == vehicle_purpose_stop));
}

vector3d vehicle_ai::get_velocity() const {
  if (record->body == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  const vector4& v = static_cast<const rigid_body*>(record->body)->velocity;
  return vector3d(v.x, v.y, v.z);
}

namespace {

// The top state's controls, or a coasting set with an empty stack.
const vehicle_controls& top_controls(const ai_vehicle_brain* brain) {
  // Static because the function returns a reference, which must outlive the call.
  static const vehicle_controls none;
  const ai_vehicle_state* s = brain->top();
  return s != nullptr ? s->controls : none;
}

}  // namespace

uint32_t vehicle_ai::get_drive_mode() const { return top_controls(brain).drive_mode; }
float vehicle_ai::get_steering() const { return top_controls(brain).steering; }
float vehicle_ai::get_gas_pedal() const { return top_controls(brain).gas_pedal; }
float vehicle_ai::get_brake_pedal() const { return top_controls(brain).brake_pedal; }
// The horn is a field of the state itself, not of its controls, so the empty stack is handled
// here.
uint8_t vehicle_ai::get_horn() const {
  const ai_vehicle_state* s = brain->top();
  return s != nullptr ? s->horn : 0;
}

// Repeated calls return the brain already attached and do not refresh its physics pointers;
// hand_to_controls passes on later ones.
vehicle_ai* vehicle_ai_attach(vehicle* v) {
  if (v == nullptr) return nullptr;
  if (v->driver_record == nullptr) {
    auto* ai = new vehicle_ai(v);
    ai->ref_set_xyz(v->body_record, v->rigid_body, v->wheel_controller);
    v->driver_record = ai;
  }
  return static_cast<vehicle_ai*>(v->driver_record);
}

void vehicle_ai_detach(vehicle* v) {
  if (v == nullptr) return;
  delete static_cast<vehicle_ai*>(v->driver_record);
  // Cleared so that a second detach deletes null, which does nothing, and a later attach builds a
  // new brain.
  v->driver_record = nullptr;
}

// ---- the vehicles' hooks --------------------------------------------------------------------

void vehicle_ai_brain_frame(vehicle* v, float dt) {
  if (vehicle_ai* ai = vehicle_ai_of(v)) ai->frame_advance(dt);
}

namespace {

// A vehicle without a brain is passed over; attaching reads the pointers from the vehicle itself.
void hand_to_controls(vehicle* v, void* record, void* body, void* controller) {
  if (vehicle_ai* ai = vehicle_ai_of(v)) ai->ref_set_xyz(record, body, controller);
}

}  // namespace

// Sets this one entry and leaves the rest of the service table as the caller filled it.
void vehicle_brain_answers(interfaces_game_services& s) { s.hand_to_controls = hand_to_controls; }
