/*
 * Answers aiming and movement questions for the hero: fall times and apex heights under constant
 * gravity, positions from three target slots, a travel direction, and vehicle handles he can act
 * on. A slot's kind picks its source: 0 is empty, 1 a fixed point, 2 an entity, 3 an offset turned
 * by an entity's axes, though the three getters don't treat the kinds alike. The setters here
 * write kind 1, and clearing resets the kind alone, so the other fields mean nothing while it is
 * 0. Entities are resolved from their handles at each read, and one that has gone gives zero.
 */
#include "hero/player/hero_targets.h"

#include <cmath>
#include <cstring>

#include "anim/als/animation_logic_system.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_base.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "physics/engine/phys_world.h"

namespace {

// Below this, gravity or a speed counts as none, which keeps the divisions by them finite.
constexpr float no_gravity = 0.0001f;

vector3d zero() { return vector3d{0.0f, 0.0f, 0.0f}; }

vector3d matrix_row(const matrix4x4& m, int row) { return vector3d{m.m[row][0], m.m[row][1], m.m[row][2]}; }

// The entity's position, or false when the handle no longer resolves.
bool entity_position(entity_handle h, vector3d& out) {
  entity_base* e = entity_base_from_handle(h);
  if (e == nullptr) return false;
  e->get_abs_position(out);
  return true;
}

// The slot's offset turned into the world by the entity's orientation (a
// direction: the position is not added); zero when the handle no longer
// resolves.
vector3d turned_offset(const hero_target_slot& slot) {
  entity_base* e = entity_base_from_handle(slot.entity);
  if (e == nullptr || e->world_po == nullptr) return zero();
  const matrix4x4& m = *e->world_po;
  const vector3d& o = slot.point;
  return vector3d{o.x * m.m[0][0] + o.y * m.m[1][0] + o.z * m.m[2][0],
                  o.x * m.m[0][1] + o.y * m.m[1][1] + o.z * m.m[2][1],
                  o.x * m.m[0][2] + o.y * m.m[1][2] + o.z * m.m[2][2]};
}

// p must not be null. Slot 2 passes its use as the word, and the two target curves choose by that
// use.
void set_point(hero_target_slot& slot, const vector3d* p, uint32_t word) {
  slot.point = *p;
  slot.extra = word;
  slot.kind = 1;
}

// lo below the lower bound, hi above the upper bound, a straight line
// between.
float curve(float x, float lower, float upper, float lo, float hi) {
  // A value exactly on a bound takes the straight line, which gives the same end value. The bounds
  // must differ, as they are divided by. With bounds 0.3 and 0.6 running from 15 to 1.5, x = 0.45
  // gives 8.25.
  if (x > upper) return hi;
  if (x < lower) return lo;
  return lo + (x - lower) / (upper - lower) * (hi - lo);
}

}  // namespace

// Height is measured above the target and speed is positive upwards; gravity's sign is ignored. A
// negative result means the target isn't reached, so callers must test the sign before using it as
// a time. With gravity 10, height 15 and speed 10, the rise takes 1 to a top of 20, the fall takes
// 2, and the result is 3.
float time_to_descend(float gravity, float height, float vertical_speed) {
  const float g = std::fabs(gravity);
  const float h = height;
  const float v = vertical_speed;
  if (g < no_gravity) {
    if (std::fabs(v) < no_gravity) return -1.0f;
    if (h / v > 0.0f) return h < 0.0f ? h : -h;  // moving away: never arrives
    return -h / v;
  }
  float t0 = 0.0f;
  float rise_height = h;
  float w = -v;
  if (v > 0.0f) {
    // The top of the rise comes first; the fall starts from rest there.
    t0 = v / g;
    rise_height = h + t0 * v * 0.5f;
    w = 0.0f;
  }
  // Even the top of the rise is below the target; the shortfall itself, being negative, is the
  // answer.
  if (rise_height < 0.0f) return rise_height;
  // Written so that it does not cancel for small heights; at rest on the
  // target there is nothing left to fall.
  const float denominator = std::sqrt(w * w + 2.0f * g * rise_height) + w;
  // Zero when the top of the rise just touches the target, where the division would be 0 / 0; the
  // rise time is then the whole answer.
  if (!(denominator > 0.0f)) return t0;
  return t0 + 2.0f * rise_height / denominator;
}

// Height gained above the start, v * v / 2g: speed 10 under gravity 10 gives 5. Falling, or
// without gravity, it is 0.
float apex_height(float gravity, float vertical_speed) {
  const float g = std::fabs(gravity);
  if (g < no_gravity || vertical_speed < 0.0f) return 0.0f;
  return vertical_speed * (vertical_speed / g) * 0.5f;
}

// ---- target slots ----

bool quellan_dvx_player_interface::has_target_slot_1() const { return target_slot_1.kind != 0; }
bool quellan_dvx_player_interface::has_target_slot_2() const { return target_slot_2.kind != 0; }
bool quellan_dvx_player_interface::has_target_slot_3() const { return target_slot_3.kind != 0; }

void quellan_dvx_player_interface::clear_target_slot_1() { target_slot_1.kind = 0; }
void quellan_dvx_player_interface::clear_target_slot_2() { target_slot_2.kind = 0; }
void quellan_dvx_player_interface::clear_target_slot_3() { target_slot_3.kind = 0; }

void quellan_dvx_player_interface::set_target_slot_1_point(const vector3d* p, uint32_t extra) {
  set_point(target_slot_1, p, extra);
}
void quellan_dvx_player_interface::set_target_slot_2_point(const vector3d* p, int32_t use) {
  set_point(target_slot_2, p, static_cast<uint32_t>(use));
}
void quellan_dvx_player_interface::set_target_slot_3_point(const vector3d* p, uint32_t extra) {
  set_point(target_slot_3, p, extra);
}

// Writes out in every case; kind 3 isn't handled for this slot and gives zero, like an empty one.
vector3d* quellan_dvx_player_interface::get_target_slot_1_position(vector3d* out) const {
  *out = zero();
  if (target_slot_1.kind == 1)
    *out = target_slot_1.point;
  else if (target_slot_1.kind == 2 && !entity_position(target_slot_1.entity, *out))
    *out = zero();
  return out;
}

// The lead applies to vehicles alone: one moving at 20 with a lead of 0.5 is aimed at 10 units
// ahead. Without a rigid body its present position stands.
vector3d* quellan_dvx_player_interface::get_target_slot_2_position(vector3d* out, float lead_time) const {
  *out = zero();
  switch (target_slot_2.kind) {
    case 1:
      *out = target_slot_2.point;
      break;
    case 2: {
      entity_base* e = entity_base_from_handle(target_slot_2.entity);
      if (e == nullptr) break;
      e->get_abs_position(*out);
      // A moving car is aimed at where it will be.
      if (e->is_vehicle() && lead_time > 0.0001f) {
        const auto* body = static_cast<const rigid_body*>(static_cast<vehicle*>(e)->rigid_body);
        if (body != nullptr) {
          out->x += body->velocity.x * lead_time;
          out->y += body->velocity.y * lead_time;
          out->z += body->velocity.z * lead_time;
        }
      }
      break;
    }
    case 3:
      *out = turned_offset(target_slot_2);
      break;
    default:
      break;
  }
  return out;
}

// Kind 2 reads the stored point here and doesn't look up an entity, unlike the other two slots.
vector3d* quellan_dvx_player_interface::get_target_slot_3_position(vector3d* out) const {
  switch (target_slot_3.kind) {
    case 1:
    case 2:
      *out = target_slot_3.point;
      break;
    case 3:
      *out = turned_offset(target_slot_3);
      break;
    default:
      *out = zero();
      break;
  }
  return out;
}

// Falls as x grows: x = 0.5 gives 1.875 for use 1, and x = 0.45 gives 8.25 for the other uses.
float quellan_dvx_player_interface::get_target_curve_a(float x) const {
  if (target_slot_2.use == 1) return curve(x, 0.25f, 0.75f, 2.5f, 1.25f);
  return curve(x, 0.3f, 0.6f, 15.0f, 1.5f);
}

// Equal end values make a curve constant, so only use 3 depends on x: 0.75 gives 75.
float quellan_dvx_player_interface::get_target_curve_b(float x) const {
  switch (target_slot_2.use) {
    case 1:
      return curve(x, 0.25f, 0.75f, 30.0f, 30.0f);
    case 2:
      return curve(x, 0.25f, 0.75f, 20.0f, 20.0f);
    case 3:
      return curve(x, 0.5f, 1.0f, 30.0f, 120.0f);
    default:
      return curve(x, 0.3f, 0.6f, 45.0f, 45.0f);
  }
}

// ---- travel direction and orientation ----

vector3d* quellan_dvx_player_interface::get_travel_direction(vector3d* out, uint32_t,
                                                            const vector3d* reference) const {
  *out = *const_cast<quellan_dvx_player_interface*>(this)->get_average_velocity();
  out->normalize();
  // Moving mostly across the reference: the velocity is the answer.
  const float d = reference != nullptr ? vector3d_dot(*out, *reference) : 0.0f;
  // Without a reference the dot product is 0, so the velocity is returned. For a unit reference,
  // 0.5 means within 60 degrees of its line, either way along it.
  if (!(std::fabs(d) > 0.5f)) return out;
  // Along it, the way to the current hand's hook point decides when it
  // agrees with the velocity; else the hero's forward axis.
  vector3d c = zero();
  const uint8_t* record = get_current_hand_record();
  if (record != nullptr && owner != nullptr) {
    vector3d hook, position;
    std::memcpy(&hook, record + player_hand_target_offset, sizeof(hook));
    owner->get_abs_position(position);
    // The height difference is dropped, so a hook high above the hero still gives a level
    // direction.
    c = vector3d{hook.x - position.x, 0.0f, hook.z - position.z};
    c.normalize();
  }
  // With no hand record or owner, c is still zero and fails this test, which leads to the forward
  // axis.
  if (vector3d_dot(c, *out) > 0.0f) {
    *out = c;
    return out;
  }
  *out = owner != nullptr && owner->world_po != nullptr ? matrix_row(*owner->world_po, 2) : zero();
  return out;
}

// Both filters are emptied before being seeded with the owner's present forward and up axes, so no
// earlier orientation blends in. Without an owner or its transform they stay empty.
void quellan_dvx_player_interface::reset_orientation_filters() {
  facing_filter.clear();
  up_filter.clear();
  if (owner == nullptr || owner->world_po == nullptr) return;
  facing_filter.reset(matrix_row(*owner->world_po, 2));
  up_filter.reset(matrix_row(*owner->world_po, 1));
}

// ---- gunfire and vehicle targets ----

bool quellan_dvx_player_interface::is_immune_to_gunfire() const {
  // Static, so the name is hashed once and not on each query.
  static const string_hash immune("immune_to_gunfire");
  if (owner != nullptr && owner->is_actor()) {
    if (als::animation_logic_system* system = static_cast<const actor*>(owner)->get_als())
      if (als::state_machine* machine = system->get_layer_state_machine(0))
        if (machine->get_int_param_or_default(immune.value, 0, nullptr) != 0) return true;
  }
  // Also reached when there is no owner, animation system or state machine to ask; exactly 20
  // isn't immune.
  return get_sync_value() > 20.0f;
}

// The result may differ from h, so callers must go on with the returned handle. A vehicle, or a
// handle that no longer resolves, comes back unchanged.
entity_handle quellan_dvx_player_interface::resolve_vehicle_target(entity_handle h) const {
  entity_base* e = entity_base_from_handle(h);
  if (e == nullptr || e->is_vehicle()) return h;
  if (interfaces_game().table_contains(h)) {
    // A traffic car becomes a full entity the hero may act on.
    interfaces_game().table_set_claimed(h, true);
    entity_base* claimed = interfaces_game().claim(e);
    return claimed != nullptr ? claimed->handle : h;
  }
  if (e->is_vehicle_placeholder()) {
    entity_base* converted = interfaces_game().convert_parked(e);
    // A parked car that can't be converted gives 0, whereas a failed claim above falls back to h.
    return converted != nullptr ? converted->handle : 0;
  }
  return h;
}
