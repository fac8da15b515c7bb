/*
 * Turns points and directions into angles in radians around a body, and works out the facing that
 * goes with a new up direction. The target bearings and the hands' bearing share one path: take
 * the owner's placement, form the unit direction to a point, cross it with a placement row, and
 * pass both vectors to bearing_about, which uses only their y components. A missing input ends in
 * a fixed answer, not an error. Only align_to_up can change the owner's placement.
 */
#include "interfaces/player/target_bearings.h"

#include <cmath>
#include <cstring>

#include "core/math/scalar/fast_math.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"

namespace {

vector3d sub(const vector3d& a, const vector3d& b) { return vector3d{a.x - b.x, a.y - b.y, a.z - b.z}; }
vector3d cross(const vector3d& a, const vector3d& b) {
  return vector3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
vector3d unit(vector3d v) {
  v.normalize();
  return v;
}

const matrix4x4* placement(const entity_base* e) { return e != nullptr ? e->world_po : nullptr; }

// The current target's position when the hand record holds one.
bool hand_target(const player_interface& pi, vector3d& target) {
  const uint8_t* record = pi.get_current_hand_record();
  if (record == nullptr) return false;
  float weight;
  std::memcpy(&weight, record + player_hand_weight_offset, sizeof(weight));
  // The negated test also refuses a NaN weight, along with zero and negative ones. The target is
  // then left unwritten.
  if (!(weight > 0.0f)) return false;
  std::memcpy(&target, record + player_hand_target_offset, sizeof(target));
  return true;
}

// With an identity placement and row 0, a target straight ahead gives d = (0, 0, 1) and c = (0,
// -1, 0), so the bearing is pi.
float target_bearing_about_axis(const player_interface& pi, int axis_row) {
  const matrix4x4* m = placement(pi.owner);
  vector3d target;
  if (m == nullptr || !hand_target(pi, target)) return bearing_no_target;
  const vector3d d = unit(sub(target, po_axis(*m, 3)));
  const vector3d c = cross(po_axis(*m, axis_row), d);
  return bearing_about(pi.owner, &c, &d);
}

// Writes out only on success; an entity that is no conglomerate, an unknown name or a member
// without a placement gives false.
bool member_position(entity_base* owner, const char* name, vector3d& out) {
  conglomerate* c = as_conglomerate(owner);
  if (c == nullptr) return false;
  const int16_t index = c->find_member_index(compute_string_hash(name));
  entity_base* member = index >= 0 ? c->get_member_entity(index) : nullptr;
  if (member == nullptr || member->world_po == nullptr) return false;
  out = po_axis(*member->world_po, 3);
  return true;
}

}  // namespace

float wrap_angle(float v) {
  if (v >= 0.0f) return std::fmod(v, two_pi);
  return two_pi - std::fmod(-v, two_pi);
}

float bearing_about(const entity_base* e, const vector3d* a, const vector3d* b) {
  const matrix4x4* m = placement(e);
  const vector3d zero{0.0f, 0.0f, 0.0f};
  const float ya = a != nullptr ? unit(*a).y : (m != nullptr ? po_axis(*m, 2).y : zero.y);
  const float yb = b != nullptr ? unit(*b).y : (m != nullptr ? po_axis(*m, 1).y : zero.y);
  const float t = fast_atan2(yb, ya);
  // t lies within -pi to pi, so r is never negative: -pi / 2 gives pi / 2, and 0 gives 2 pi, which
  // the wrap turns into 0.
  const float r = t < 0.0f ? -t : two_pi - t;
  return wrap_angle(r);
}

float player_interface::get_target_bearing_side() const { return target_bearing_about_axis(*this, 0); }

float player_interface::get_target_bearing_facing() const { return target_bearing_about_axis(*this, 2); }

float player_interface::get_target_heading_to_velocity() const {
  const matrix4x4* m = placement(owner);
  vector3d target;
  if (m == nullptr || !hand_target(*this, target)) return 0.0f;
  physical_interface* phys = find_physical_interface(owner);
  if (phys == nullptr) return 0.0f;
  vector3d d = unit(sub(target, po_axis(*m, 3)));
  // Flattens the direction so that the target's height hardly counts; for an upright body the y
  // term drops out of both dot products below. The length no longer matters, since the arctangent
  // takes a ratio.
  d.y = 0.01f;
  vector3d v;
  phys->get_velocity(v);
  const vector3d x = po_axis(*m, 0);
  const vector3d z = po_axis(*m, 2);
  const float ax = -vector3d_dot(d, x);
  const float az = vector3d_dot(d, z);
  const float bx = -vector3d_dot(v, x);
  const float bz = vector3d_dot(v, z);
  // The arguments are the cross and dot products of the two flat directions, hence a signed angle
  // between them. Facing z with the target ahead and velocity (3, 0, 0): az = 1, bx = -3, so the
  // angle is -pi / 2 and the answer 3 pi / 2.
  const float a = fast_atan2(az * bx - ax * bz, ax * bx + az * bz);
  // A target straight along the travel is a whole turn, never 0: 0 means
  // no target.
  return a > 0.0f ? a : a + two_pi;
}

float player_interface::get_hands_bearing_side() const {
  const matrix4x4* m = placement(owner);
  vector3d left;
  vector3d right;
  if (m == nullptr || !member_position(owner, "BIP01 PROP L HAND", left) ||
      !member_position(owner, "BIP01 PROP R HAND", right))
    return bearing_no_target;
  const vector3d mid{0.5f * (left.x + right.x), 0.5f * (left.y + right.y), 0.5f * (left.z + right.z)};
  const vector3d d = unit(sub(mid, po_axis(*m, 3)));
  const vector3d c = cross(po_axis(*m, 0), d);
  return bearing_about(owner, &c, &d);
}

vector3d* player_interface::align_to_up(vector3d* out, const vector3d* new_up, bool apply) {
  const matrix4x4* m = placement(owner);
  if (m == nullptr) {
    *out = vector3d{0.0f, 0.0f, 0.0f};
    return out;
  }
  const vector3d f = po_axis(*m, 2);
  const vector3d up = po_axis(*m, 1);
  const vector3d& u = *new_up;
  // For unit vectors 0.5 is the cosine of 60 degrees. A smaller tilt returns the present facing
  // and writes no placement, even with apply set.
  if (vector3d_dot(up, u) >= 0.5f) {
    *out = f;
    return out;
  }
  const vector3d minus_u{-u.x, -u.y, -u.z};
  const float k = vector3d_dot(f, minus_u);
  // Removes the part of the facing that lies along the new up, leaving its direction within the
  // new ground plane. This relies on new_up having unit length.
  const vector3d p = unit(vector3d{f.x - minus_u.x * k, f.y - minus_u.y * k, f.z - minus_u.z * k});
  physical_interface* phys = find_physical_interface(owner);
  vector3d v{0.0f, 0.0f, 0.0f};
  if (phys != nullptr) phys->get_velocity(v);
  // How far the full speed exceeds the horizontal speed, not the fall speed itself: velocity (20,
  // -13, 0) gives about 23.85 - 20 = 3.85.
  const float s = v.length() - std::sqrt(v.x * v.x + v.z * v.z);
  const vector3d w = previous_state_id == hero_state_swing ? vector3d{0.0f, 1.0f, 0.0f} : up;
  vector3d facing;
  // The projection is used while the old facing is at least 60 degrees away from the new up's
  // axis. Nearer to it little of the facing is left to project, so the up direction w stands in.
  if (std::fabs(k) <= fast_cos(1.0471976f)) {
    facing = p;
  } else if (k < 0.0f) {
    facing = vector3d{-w.x, -w.y, -w.z};
  } else {
    facing = w;
    // k is above 0.5 here and weights w against the projection: k = 0.8 mixes 0.8 w with 0.2 p. A
    // descent with s above 12.5 keeps plain w.
    if (phys != nullptr && (v.y >= 0.0f || s <= 12.5f))
      facing = unit(vector3d{w.x * k + p.x * (1.0f - k), w.y * k + p.y * (1.0f - k), w.z * k + p.z * (1.0f - k)});
  }
  if (apply) {
    // Starts from a copy so that the position in row 3 survives; only the three axis rows are
    // replaced.
    matrix4x4 po = *m;
    const vector3d side = cross(u, facing);
    const vector3d rows[3] = {side, u, facing};
    for (int r = 0; r < 3; ++r) {
      po.m[r][0] = rows[r].x;
      po.m[r][1] = rows[r].y;
      po.m[r][2] = rows[r].z;
    }
    owner->set_abs_po(po);
  }
  *out = facing;
  return out;
}
