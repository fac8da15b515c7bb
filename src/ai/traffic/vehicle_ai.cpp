#include "ai/traffic/vehicle_ai.h"

#include <cmath>

#include "ai/slim/runtime/controllers.h"
#include "ai/slim/runtime/slim_manager.h"
#include "core/math/geometry.h"
#include "entity/kinds/vehicle.h"

// ---- driving inputs -----------------------------------------------------------------------------

namespace {

float pedal(float value) {
  if (value < 0.1f) return 0.0f;
  return value > 1.0f ? 1.0f : value;
}

}  // namespace

void vehicle_controls::set_steering(float value) {
  steering = value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}

void vehicle_controls::set_gas_pedal(float value) { gas_pedal = pedal(value); }

void vehicle_controls::set_brake_pedal(float value) { brake_pedal = pedal(value); }

// ---- the behaviour machine's state --------------------------------------------------------------

ai_vehicle_state_slim::ai_vehicle_state_slim(vehicle_ai* owner_ai)
    : ai(owner_ai), controller(new slim::slim_vehicle_controller("", owner_ai->record.owner, 0, nullptr)) {
  controller->host = &owner_ai->record;
}

ai_vehicle_state_slim::~ai_vehicle_state_slim() {
  controller->reset_and_clear_machine();
  delete controller;
}

bool ai_vehicle_state_slim::is_active() const {
  return ai->record.held == 0 && ai->record.purpose == traffic_purpose_slim;
}

void ai_vehicle_state_slim::frame_advance(float dt) {
  if (!is_active()) return;
  controller->set_machine(slim::find_machine_by_name("base_vehicle_brain"));
  controller->step(dt, 0);
  controller->frame_update(dt);
}

// ---- the AI object ------------------------------------------------------------------------------

vehicle_ai::vehicle_ai(vehicle* v) { record.owner = v; }

vehicle_ai::~vehicle_ai() {
  for (ai_vehicle_state* s : states) delete s;
}

void vehicle_ai::push_state(ai_vehicle_state* state) {
  if (state != nullptr) states.insert(states.begin(), state);
}

void vehicle_ai::frame_advance(float dt) {
  if (ai_vehicle_state* s = current_state()) s->frame_advance(dt);
}

// The vehicle keeps its AI object in its driving-object slot. Other classes
// may answer is_vehicle, so the class itself is checked before the slot is
// read.
vehicle_ai* vehicle_ai_of(const entity_base* e) {
  if (e == nullptr) return nullptr;
  if (e->get_class_hash() != vehicle::mash_class_hash && !e->derives_from(vehicle::mash_class_hash)) return nullptr;
  return static_cast<vehicle_ai*>(static_cast<const vehicle*>(e)->driver_record);
}

vehicle_ai* vehicle_ai_attach(vehicle* v) {
  if (v == nullptr) return nullptr;
  if (v->driver_record == nullptr) v->driver_record = new vehicle_ai(v);
  return static_cast<vehicle_ai*>(v->driver_record);
}

void vehicle_ai_detach(vehicle* v) {
  if (v == nullptr) return;
  delete static_cast<vehicle_ai*>(v->driver_record);
  v->driver_record = nullptr;
}

// ---- steering -----------------------------------------------------------------------------------

namespace {

struct vehicle_pose {
  vector3d forward;
  vector3d front;  // the position moved half the vehicle's length forward
  float length;
};

// Reads the pose and resets the world matrix's fourth column, as both
// steering computations do; the w terms never enter the pose.
bool pose_of(traffic_vehicle_record& record, vehicle_pose& out) {
  vehicle* v = record.owner;
  if (v == nullptr || v->world_po == nullptr) return false;
  matrix4x4& m = *v->world_po;
  m.m[0][3] = 0.0f;
  m.m[1][3] = 0.0f;
  m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
  out.forward = vector3d(m.m[2][0], m.m[2][1], m.m[2][2]);
  out.length = v->box_size.z;
  out.front = vector3d_add_scaled(vector3d(m.m[3][0], m.m[3][1], m.m[3][2]), out.forward, out.length * 0.5f);
  return true;
}

// forward . ((0, 1, 0) x w): which side of the heading w lies on.
float side_of(const vector3d& forward, const vector3d& w) { return forward.x * w.z - forward.z * w.x; }

// Negated when the point lies on the non-negative side; small values damped.
float signed_and_damped(float magnitude, float side) {
  float s = side >= 0.0f ? -magnitude : magnitude;
  if (std::fabs(s) < 0.09f) s = s / 10.0f;
  return s;
}

}  // namespace

float vehicle_steer_to_point(traffic_vehicle_record& record, const vector3d& from, const vector3d& to, float) {
  vehicle_pose p;
  if (!pose_of(record, p)) return 0.0f;
  const vector3d u = vector3d_unit(vector3d_sub(to, from));
  const vector3d w = vector3d_unit(vector3d_sub(to, p.front));
  const float magnitude = vector3d_dot(p.forward, u) < 0.0f ? 1.0f : vector3d_angle_between(p.forward, w);
  return signed_and_damped(magnitude, side_of(p.forward, w));
}

float vehicle_steer_along_segment(traffic_vehicle_record& record, const vector3d& a_in, const vector3d& b_in,
                                  float look_ahead) {
  vehicle_pose p;
  if (!pose_of(record, p)) return 0.0f;
  const vector3d& a = record.reversed != 0 ? b_in : a_in;
  const vector3d& b = record.reversed != 0 ? a_in : b_in;
  const vector3d u = vector3d_unit(vector3d_sub(b, a));
  const float grow = 4.0f * p.length;
  vector3d q = a;
  closest_point_on_segment(p.front, vector3d_add_scaled(a, u, -grow), vector3d_add_scaled(b, u, grow), &q);
  const vector3d target = vector3d_add_scaled(q, u, look_ahead);
  const vector3d w = vector3d_unit(vector3d_sub(target, p.front));
  const float k = side_of(p.forward, w);
  if (vector3d_dot(p.forward, u) < -0.3f) {
    float side = k;
    if (vector3d_sub(p.front, target).length_squared() <= look_ahead * look_ahead)
      side = side_of(vector3d_unit(vector3d_sub(p.front, a)), u);  // which side of the line the front is
    return side >= 0.0f ? -1.0f : 1.0f;
  }
  float magnitude = vector3d_angle_between(p.forward, w);
  if (magnitude > 1.0f) magnitude = 1.0f;
  float s = signed_and_damped(magnitude, k);
  if (p.length > 7.5f && std::fabs(s) > 0.3f && record.speed > 5.0f) s = s * 0.75f;
  return s;
}
