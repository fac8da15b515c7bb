/*
 * Holds a vehicle's damage state and its visible results: speed-dependent damage scales, intact
 * parts swapped for damaged partners, claims and the last attacker. The setters normalise their
 * ramp values before storing them, and the two scale getters feed the stored values to one shared
 * ramp. Part and member changes only toggle visibility on entities the vehicle already has, so a
 * repair is the reverse toggle. Event handlers get a handle rather than a pointer; those that act
 * on the vehicle resolve it first, then switch its physics body with limbo and destruction.
 */
#include "interfaces/vehicle/vehicle_damage.h"
#include "interfaces/base/interfaces_world.h"

#include <cmath>

#include "core/base/stub_log.h"

#include "core/math/matrix4x4.h"
#include "core/math/scalar/fast_math.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_names.h"
#include "interfaces/damage/hits/damage_event.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "script/events/script_event_raise.h"

namespace {

// A vehicle counts as on screen for breaking parts while it is visible and
// not suspended.
bool on_screen(const vehicle* v) {
  return (v->flags & entity_base::flag_visible) != 0 && (v->flags2 & entity_base::flags2_suspended) == 0;
}

// Bounds the by-index access to both lists: with 5 parts and 3 partners only indices 0 to 2 can be
// damaged or repaired.
uint32_t part_count(const vehicle* v) {
  // The damaged members run beside the intact ones; a shorter vector covers fewer.
  return v->parts.count < v->partners.count ? v->parts.count : v->partners.count;
}

// Either list may hold an empty slot, so null is accepted and the other half of the pair still
// changes.
void show(entity_base* e, bool on) {
  if (e == nullptr) return;
  e->set_visible(on, false);
  e->set_flag_13(on);
}

// Shows or hides the member of that name: a member entity, or the vehicle
// itself for its own id (-1); bone indices and unknown names do nothing.
void show_member(vehicle* v, uint32_t name, bool on) {
  // The index is signed and -1 is a valid answer, so it is tested before the cast to unsigned.
  // Other negative values match neither branch.
  const int16_t index = v->find_member_index(name);
  if (index == -1) {
    v->set_visible(on, false);
  } else if (index >= 0 && uint32_t(index) < v->member_count()) {
    entity_base* member = v->get_member_entity(index);
    if (member != nullptr) member->set_visible(on, false);
  }
}

// The names are hashed once, on the first call, and the same array is returned afterwards.
const uint32_t* window_names() {
  static const uint32_t names[4] = {compute_string_hash("winfl"), compute_string_hash("winfr"),
                                    compute_string_hash("winbl"), compute_string_hash("winbr")};
  return names;
}

uint32_t driver_name() {
  static const uint32_t name = compute_string_hash("driver");
  return name;
}

}  // namespace

// ---- damage ramps ----

float vehicle_damage_ramp(float low_scale, float high_scale, float low_speed, float high_speed, float speed) {
  // Outside the two speeds the scale is flat, between them it is linear. Scales 1 and 3 over
  // speeds 10 to 20 give, at speed 15, t = 0.5 and a scale of 2.
  if (speed < low_speed) return low_scale;
  if (speed > high_speed) return high_scale;
  // Equal speeds leave no ramp: the speed on them takes the low scale rather
  // than dividing by zero.
  const float span = high_speed - low_speed;
  if (!(span > 0.0f)) return low_scale;
  float t = (speed - low_speed) / span;
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  return t * high_scale + (1.0f - t) * low_scale;
}

void vehicle_set_self_damage(vehicle* v, float low_scale, float high_scale, float low_speed, float high_speed) {
  v->self_low_scale = low_scale;
  // A negative high scale means no ramp: 0.5 and -1 are stored as 0.5 and 0.5. The speeds are only
  // kept from going negative, not put in order; with low 10 and high 0 the ramp becomes a step,
  // low scale below 10 and high scale from 10 up.
  v->self_high_scale = high_scale < 0.0f ? low_scale : high_scale;
  v->self_low_speed = low_speed < 0.0f ? 0.0f : low_speed;
  v->self_high_speed = high_speed < 0.0f ? 0.0f : high_speed;
}

void vehicle_set_other_damage(vehicle* v, float low_scale, float high_scale, float low_speed, float high_speed) {
  v->other_low_scale = low_scale;
  // Unlike the self-damage setter, this one raises the high values to at least the low ones, so
  // the scale never falls as speed rises: scales 2 and 1 become a flat 2. Negative speeds are
  // stored as given.
  v->other_high_scale = high_scale > low_scale ? high_scale : low_scale;
  v->other_low_speed = low_speed;
  v->other_high_speed = high_speed > low_speed ? high_speed : low_speed;
}

float vehicle_get_self_damage_scale(const vehicle* v, float speed) {
  return vehicle_damage_ramp(v->self_low_scale, v->self_high_scale, v->self_low_speed, v->self_high_speed, speed);
}

float vehicle_get_other_damage_scale(const vehicle* v, float speed) {
  return vehicle_damage_ramp(v->other_low_scale, v->other_high_scale, v->other_low_speed, v->other_high_speed,
                             speed);
}

// ---- breakable parts ----

void vehicle_damage_part_at(vehicle* v, uint32_t index) {
  // Only damaging depends on the vehicle being on screen; repairing does not, so a hidden or
  // suspended vehicle can still be restored.
  if (index >= part_count(v) || !on_screen(v)) return;
  show(v->parts.data[index], false);
  show(v->partners.data[index], true);
}

void vehicle_repair_part_at(vehicle* v, uint32_t index) {
  if (index >= part_count(v)) return;
  show(v->parts.data[index], true);
  show(v->partners.data[index], false);
}

void vehicle_damage_part(vehicle* v, uint32_t id) {
  const uint32_t n = part_count(v);
  for (uint32_t i = 0; i < n; ++i) {
    // The id is matched against the intact member, not its damaged partner, and the search ends at
    // the first match.
    if (v->parts.data[i] != nullptr && v->parts.data[i]->id == id) {
      vehicle_damage_part_at(v, i);
      return;
    }
  }
}

void vehicle_repair_part(vehicle* v, uint32_t id) {
  const uint32_t n = part_count(v);
  for (uint32_t i = 0; i < n; ++i) {
    if (v->parts.data[i] != nullptr && v->parts.data[i]->id == id) {
      vehicle_repair_part_at(v, i);
      return;
    }
  }
}

void vehicle_damage_all_parts(vehicle* v) {
  const uint32_t n = part_count(v);
  for (uint32_t i = 0; i < n; ++i) vehicle_damage_part_at(v, i);
}

void vehicle_repair_all_parts(vehicle* v) {
  const uint32_t n = part_count(v);
  for (uint32_t i = 0; i < n; ++i) vehicle_repair_part_at(v, i);
}

void vehicle_damage_parts_in_radius(vehicle* v, float amount, const vector3d& point) {
  v->damage_parts_in_sphere(amount, point.x, point.y, point.z);
}

// ---- wheels ----

entity_base* vehicle_get_wheel(const vehicle* v, uint32_t index) {
  // Null can also come back for an index in range, since the wheel list keeps an empty place for a
  // member the vehicle lacks.
  return index < v->wheels.count ? v->wheels.data[index] : nullptr;
}

vector3d& vehicle_get_rotated_wheel_position(const vehicle* v, vector3d& out, uint32_t index) {
  // Set first, so a missing wheel yields the zero vector.
  out = vector3d(0.0f, 0.0f, 0.0f);
  entity_base* wheel = vehicle_get_wheel(v, index);
  if (wheel == nullptr) return out;
  vector3d p;
  wheel->get_abs_position(p);
  // The engine's rotation about the vehicle's up axis by -pi/2, applied to
  // the position as a row vector, no translation.
  vector3d u(0.0f, 1.0f, 0.0f);
  // Row 1 of the pose is the up axis; without a pose the world's Y axis stands in.
  if (v->world_po != nullptr) u = vector3d(v->world_po->m[1][0], v->world_po->m[1][1], v->world_po->m[1][2]);
  matrix4x4 turn;
  turn.set_rotation_about_axis(u, -half_pi);
  // The absolute position is what gets turned, so the rotation is about the world origin and not
  // the vehicle's centre.
  const vector4 r = vector4_transform(vector4(p.x, p.y, p.z, 0.0f), turn);
  out = vector3d(r.x, r.y, r.z);
  return out;
}

// ---- claims and the last attacker ----

void vehicle_claim(vehicle* v) { ++v->claim_count; }
// The count is not clamped, so each release must pair with one earlier claim.
void vehicle_release_claim(vehicle* v) { --v->claim_count; }

bool vehicle_is_unclaimed(const vehicle* v) {
  // An occupant keeps the vehicle taken even with no claims; a vehicle without an occupant
  // interface is judged by its claims alone.
  const occupant_interface* seats = occupant_interface_of(v);
  if (seats != nullptr && seats->occupant_count > 0) return false;
  return v->claim_count < 1;
}

void vehicle_set_last_attacker(vehicle* v, uint32_t handle) {
  v->last_attacker = handle;
  // Naming an attacker, even the same one again, restarts the full time; handle 0 clears both
  // fields.
  v->last_attacker_timer = handle != 0 ? vehicle_last_attacker_time : 0.0f;
}

void vehicle_advance_last_attacker(vehicle* v, float dt) {
  if (v->last_attacker == 0) return;
  v->last_attacker_timer -= dt;
  if (v->last_attacker_timer <= 0.0f) vehicle_set_last_attacker(v, 0);
}

void vehicle_frame_advance(vehicle* v, float dt) { interfaces_world().vehicle_frame(v, dt); }

void vehicle_basic_frame_advance(vehicle* v, float dt) {
  // Occupants are aligned last, after the brain has had its step for the frame.
  interfaces_game().brain_frame(v, dt);
  vehicle_advance_last_attacker(v, dt);
  if (occupant_interface* seats = occupant_interface_of(v)) seats->align_occupants();
}

// ---- window and driver members ----

void vehicle_set_windows_visible(vehicle* v, bool visible) {
  for (int i = 0; i < 4; ++i) show_member(v, window_names()[i], visible);
}

void vehicle_hide_driver_member(vehicle* v) { show_member(v, driver_name(), false); }
void vehicle_show_driver_member(vehicle* v) { show_member(v, driver_name(), true); }

// ---- events ----

namespace {

void on_damaged(event* e, uint32_t recipient, uint32_t) {
  // The class is checked before the cast, because the attacker is read from a field only a
  // damage_event has.
  if (e == nullptr || e->get_class_hash() != damage_event::mash_class_hash) return;
  const auto* hit = static_cast<const damage_event*>(e);
  raise_script_library_event<brisc_sle_VEHICLE_EXTENDED_DAMAGED_t>(recipient, {recipient, hit->info.attacker});
}

vehicle* vehicle_of(uint32_t handle);

void on_destroyed(event*, uint32_t recipient, uint32_t) {
  if (vehicle* v = vehicle_of(recipient)) vehicle_destroyed_handler(v);
}

vehicle* vehicle_of(uint32_t handle) {
  // A handle that resolves to nothing, or to something other than a vehicle, gives null, and the
  // handlers calling this then do nothing.
  keld_base* object = entity_from_handle(handle);
  return object != nullptr && object->is_vehicle() ? static_cast<vehicle*>(object) : nullptr;
}

// Switched off the body goes; switched on again a vehicle whose physics is
// on gets it back.
void on_limbo(event*, uint32_t recipient, uint32_t) {
  if (vehicle* v = vehicle_of(recipient)) vehicle_on_deactivated(v);
}
void on_out_of_limbo(event*, uint32_t recipient, uint32_t) {
  if (vehicle* v = vehicle_of(recipient)) vehicle_on_activated(v);
}

}  // namespace

void vehicle_register_event_handlers(vehicle* v) {
  static const uint32_t damaged = compute_string_hash("DAMAGED");
  static const uint32_t destroyed = compute_string_hash("DESTROYED");
  v->add_callback(damaged, on_damaged, 0, false);
  v->add_callback(destroyed, on_destroyed, 0, false);
  v->add_callback(event_id::IN_LIMBO, on_limbo, 0, false);
  v->add_callback(event_id::OUT_LIMBO, on_out_of_limbo, 0, false);
}

void vehicle_destroyed_handler(vehicle* v) {
  // Out first, so nobody rides a body that is going.
  if (occupant_interface* seats = occupant_interface_of(v)) seats->eject_all_occupants();
  // This turns the physics switch off as well as releasing the body, so leaving limbo later does
  // not rebuild it; entering limbo releases the body but leaves the switch on.
  vehicle_enable_physics(v, false);
}
