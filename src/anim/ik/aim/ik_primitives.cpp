/*
 * Turns single bones and whole limbs of a conglomerate toward targets, limits aim directions per
 * joint, and takes out the roll that aiming adds to arm bones. The operations read a bone's world
 * matrix, compose a rotation with it and write it back, so each one sees the pose left by the one
 * before. The bounded turns keep their progress in a direction owned by the caller and aim through
 * the same two functions as the immediate ones. The twist steps compare an arm marker's present
 * position around the bone with a stored reference, and work only on a rig that was bound with all
 * its arm pivots.
 */
#include "anim/ik/aim/ik_primitives.h"

#include <cmath>

#include "anim/ik/aim/aim_ik_rig.h"
#include "anim/mocomp/mocomp_math.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/geometry/geometry.h"
#include "core/math/vector4.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);

float dot(const vector3d& a, const vector3d& b) { return vector3d_dot(a, b); }

// Compares exactly with zero, the value an absent marker offset holds.
bool is_zero(const vector3d& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The part of v across the unit axis: axis x (v x axis).
vector3d across(const vector3d& v, const vector3d& axis) { return v3_cross(axis, v3_cross(v, axis)); }

// Coordinates of v in a frame of rows forward, up, side, and back.
vector3d in_frame(const vector3d& v, const vector3d& f, const vector3d& u, const vector3d& s) {
  return vector3d(dot(v, f), dot(v, u), dot(v, s));
}
vector3d from_frame(const vector3d& l, const vector3d& f, const vector3d& u, const vector3d& s) {
  // Undoes in_frame only while the three rows are orthonormal; otherwise the clamped directions
  // would come back skewed.
  return v3_add(v3_add(v3_scale(f, l.x), v3_scale(u, l.y)), v3_scale(s, l.z));
}

vector3d horizontal(const vector3d& v) { return vector3d(v.x, 0.0f, v.z); }

// forward = axis, up from the owner's y row, as the joint frames are rebuilt.
void rebuild_twist_frame(aim_ik_twist_record& r, const vector3d& axis) {
  // The temporary starts with the record's present rows, so a row the call does not write keeps
  // its old value.
  aim_ik_frame f{r.owner, r.joint_bone, r.child_bone, r.forward, r.up, r.side};
  orthonormal_frame_from_forward(f, axis);
  r.forward = f.forward;
  r.up = f.up;
  r.side = f.side;
}

// The reference of a twist record: the marker offset across the forward row,
// in frame coordinates, normalised.
vector3d twist_reference(const aim_ik_twist_record& r, const vector3d& marker_offset) {
  // Taking out the part along forward leaves only the position around the bone. With forward (0,
  // 0, 1) and up (0, 1, 0), an offset of (0, 0.1, 0.5) becomes (0, 0.1, 0) and then (0, 1, 0) in
  // frame coordinates. An offset parallel to the bone leaves the zero vector.
  return aim_ik_unit(in_frame(across(marker_offset, r.forward), r.forward, r.up, r.side));
}

bool absent(int16_t bone) { return bone < 0; }

}  // namespace

// ---- shared reads of the conglomerate ----

vector3d aim_ik_unit(vector3d v) {
  v.normalize();
  return v;
}

vector3d aim_ik_position(const conglomerate* g, int16_t bone) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (g == nullptr) return p;
  // An absent bone reads as the conglomerate itself.
  if (bone < 0) {
    if (g->world_po != nullptr) p = po_position(*g->world_po);
    return p;
  }
  g->get_member_abs_position(bone, p);
  return p;
}

vector3d aim_ik_body_row(const conglomerate* g, int row) {
  // Falls back to the world axes, so a caller asking for the facing still gets a unit direction,
  // (0, 0, 1).
  if (g == nullptr || g->world_po == nullptr) return vector3d(row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f, row == 2 ? 1.0f : 0.0f);
  return po_axis(*g->world_po, row);
}

aim_ik_frame aim_ik_frame_of(conglomerate* g, int16_t bone_a, int16_t bone_b) {
  aim_ik_frame f;
  f.owner = g;
  f.bone_a = bone_a;
  f.bone_b = bone_b;
  orthonormal_frame_from_owner(f);
  return f;
}

// ---- rotations ----

bool shortest_arc_quaternion(const vector3d& a, const vector3d& b, quaternion_wxyz& out) {
  quaternion_wxyz q;
  if (!shortest_arc_rotation(b, a, q)) return false;
  // Negating the vector part of a unit quaternion inverts its rotation, which makes up for the
  // swapped arguments above. `out` is written only on success.
  out = quaternion_wxyz{q.w, -q.x, -q.y, -q.z};
  return true;
}

quaternion_wxyz quaternion_from_axis_angle(const vector3d& axis, float angle) {
  const float half = angle * 0.5f;
  // One call gives both values, because cos(x + 3pi/2) = sin x: c.x is the cosine and c.y the sine
  // of the half angle. The axis is used as given, so it must be unit length for the quaternion to
  // be unit.
  const vector4 c = vector4_cos(vector4(half, half + three_half_pi, 0.0f, 0.0f),
                                vector4(inverse_two_pi, inverse_two_pi, inverse_two_pi, inverse_two_pi));
  return quaternion_wxyz{c.x, axis.x * c.y, axis.y * c.y, axis.z * c.y};
}

vector3d vector3d_rotate_about_axis(const vector3d& v, const vector3d& axis, float angle) {
  // Normalised here, so callers may pass a raw cross product. A zero axis stays zero and would
  // only shrink v by the cosine, so it has to be replaced beforehand.
  const vector3d k = aim_ik_unit(axis);
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  // Uses v x k, not k x v, so a positive angle turns against the right-hand rule: (0, 0, 1) turned
  // by +90 degrees about +y gives (-1, 0, 0). Callers choose their signs to match.
  return v3_add(v3_add(v3_scale(v, c), v3_scale(v3_cross(v, k), s)), v3_scale(k, dot(k, v) * (1.0f - c)));
}

// ---- bones and limbs ----

bool ik_aim_bone(conglomerate* g, int16_t bone, const vector3d& d, const vector3d& t) {
  // A missing bone is refused instead of being read as the body's position, so no matrix is
  // written for a negative index.
  if (g == nullptr || absent(bone)) return false;
  matrix4x4 m;
  m.set_identity();
  g->get_member_abs_po(bone, m);
  const vector3d p = po_position(m);
  const vector3d r0 = po_axis(m, 0), r1 = po_axis(m, 1), r2 = po_axis(m, 2);
  const vector3d to = v3_sub(t, p);
  // Both directions are measured along the bone's own axes, so the rotation found from them
  // belongs before the bone's matrix, as in the multiply below.
  const vector3d a(dot(d, r0), dot(d, r1), dot(d, r2));
  const vector3d b(dot(to, r0), dot(to, r1), dot(to, r2));
  quaternion_wxyz q;
  if (!shortest_arc_quaternion(a, b, q)) return false;
  matrix4x4 r;
  quaternion_wxyz_to_matrix(r, q);
  matrix4x4 turned;
  matrix4x4_multiply(turned, r, m);
  // The result is read again by later turns, so rounding errors in the axes would otherwise build
  // up into scale or skew.
  po_orthonormalize(turned);
  return g->set_member_abs_po(bone, turned);
}

bool ik_point_limb(conglomerate* g, int16_t upper, int16_t middle, int16_t end, const vector3d& t) {
  if (g == nullptr || absent(upper) || absent(middle) || absent(end)) return false;
  const vector3d pu = aim_ik_position(g, upper);
  const vector3d pm = aim_ik_position(g, middle);
  const vector3d pe = aim_ik_position(g, end);
  // Its squared length is the squared radius of a sphere around the upper joint that passes
  // through the target.
  const vector3d reach = v3_sub(pu, t);
  vector3d x;
  // Finds the point on the line from middle toward end that is as far from the upper joint as the
  // target. With upper (0, 0, 0), middle (3, 0, 0), end (3, 0, 1) and target (0, 5, 0), the
  // squared radius is 25 and the point is (3, 0, 4). No hit leaves the limb unmoved.
  if (!ray_sphere_first_hit(pm, pe, pu, dot(reach, reach), x)) return false;
  // Turns only the upper bone. Both directions have equal length, so the found point lands on the
  // target itself and the limb's line goes through it.
  ik_aim_bone(g, upper, v3_sub(x, pu), t);
  return true;
}

bool ik_rotate_bone_about_axis(conglomerate* g, int16_t bone, const vector3d& k, float a) {
  if (g == nullptr || absent(bone)) return false;
  matrix4x4 r;
  quaternion_wxyz_to_matrix(r, quaternion_from_axis_angle(k, a));
  // The rotation must carry no translation of its own, or composing it would also shift the bone.
  r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
  r.m[3][3] = 1.0f;
  matrix4x4 m;
  m.set_identity();
  g->get_member_abs_po(bone, m);
  // The rotation composed in world space about the bone's own position.
  matrix4x4_compose_offset(m, r);
  po_orthonormalize(m);
  return g->set_member_abs_po(bone, m);
}

namespace {

// The bounded turn shared by bones and limbs: aim(point) aims at a point.
template <class Aim>
bool turn_toward(const vector3d& t, float rate, float scale, const vector3d& q, vector3d& c, Aim aim) {
  // c is both input and output: the direction reached so far, which the caller keeps between
  // calls.
  c = aim_ik_unit(c);
  const vector3d g = aim_ik_unit(v3_sub(t, q));
  vector3d k = v3_cross(c, g);
  // Finishes the turn by aiming at the target itself, with no step, and stores the goal so that
  // the next call starts from there.
  const auto direct = [&] {
    aim(t);
    c = g;
    return true;
  };
  // For unit vectors the squared cross product is the squared sine, so 0.0001 means within about
  // 0.57 degrees. The dot product rules out the opposite direction, where the sine is just as
  // small.
  if (vector3d_length_squared(k) < 0.0001f && dot(g, c) > 0.0f) return direct();
  const float alpha = signed_angle_about_axis(c, g, k);
  // True only for an angle of zero, or one so small that it is lost in rounding; a quarter turn
  // gives 0.5.
  if (1.0f - std::fabs(alpha) / pi >= 1.0f) return direct();
  // The largest turn for one call, in radians: a rate of 0.05 with a scale of pi gives 9 degrees.
  // A target 30 degrees away takes three such steps, and the fourth call covers the last 3 degrees
  // directly.
  const float step = rate * scale;
  float turn;
  if (alpha > 0.0f) {
    // Once a step would reach or pass the goal it is replaced by the direct aim, so the direction
    // never swings past and back.
    if (alpha - step <= 0.0f) return direct();
    // Opposite in sign to alpha because vector3d_rotate_about_axis turns against the right-hand
    // rule: a negative angle about +y takes +z toward +x.
    turn = -step;
  } else {
    if (alpha + step >= 0.0f) return direct();
    turn = step;
  }
  // Written as a negated range test so that NaN, which fails both comparisons, counts as wild too.
  const auto wild = [](float v) { return !(v > -1e30f && v < 1e30f); };
  // Opposite directions have no cross product: from (0, 0, 1) to (0, 0, -1) k is zero, and the
  // turn goes round the vertical instead.
  if (is_zero(k) || wild(k.x) || wild(k.y) || wild(k.z)) k = world_up;
  c = vector3d_rotate_about_axis(c, k, turn);
  // The aim functions take a point, so the new direction is handed over as the point one unit from
  // q.
  aim(v3_add(q, c));
  return false;
}

}  // namespace

bool ik_turn_bone_toward(conglomerate* g, int16_t bone, const vector3d& d, const vector3d& t, float rate,
                         float scale, const vector3d& q, vector3d& current) {
  // This false means there is nothing to turn, but it looks the same to the caller as a turn still
  // under way, and `current` is left untouched.
  if (g == nullptr || absent(bone)) return false;
  return turn_toward(t, rate, scale, q, current, [&](const vector3d& p) { ik_aim_bone(g, bone, d, p); });
}

bool ik_turn_limb_toward(conglomerate* g, int16_t upper, int16_t middle, int16_t end, const vector3d& t,
                         float rate, float scale, const vector3d& q, vector3d& current) {
  if (g == nullptr || absent(upper) || absent(middle) || absent(end)) return false;
  // Same stepping as for a bone; only the aim differs, so q and `current` should describe the line
  // that the limb is meant to point along.
  return turn_toward(t, rate, scale, q, current,
                     [&](const vector3d& p) { ik_point_limb(g, upper, middle, end, p); });
}

// ---- joint limits ----

void aim_ik_joint_limit::set(const aim_ik_frame& from, float forward_min, float forward_max, float up_min,
                             float up_max, float side_min, float side_max, int16_t joint, int16_t child) {
  // The record keeps its own copy of the frame because clamp_direction rebuilds it in place around
  // each reference.
  ik_joint_record_copy(frame, from);
  forward = {forward_min, forward_max};
  up = {up_min, up_max};
  side = {side_min, side_max};
  joint_bone = joint;
  child_bone = child;
}

bool aim_ik_joint_limit::clamp_direction(const vector3d& reference, vector3d d, vector3d* out, uint32_t) {
  // Limits are relative to the reference, so the frame is rebuilt on every call and what an
  // earlier call left in its rows does not matter.
  orthonormal_frame_from_forward(frame, reference);
  const vector3d& f = frame.forward;
  const vector3d& u = frame.up;
  const vector3d& s = frame.side;
  // Flat min and max pairs in the order forward, up, side, matching the x, y and z coordinates
  // that in_frame produces.
  const float limits[6] = {forward.min, forward.max, up.min, up.max, side.min, side.max};
  bool any = false;

  // Forward, on the horizontal part; d keeps its own height.
  vector3d l = aim_ik_unit(in_frame(horizontal(d), f, u, s));
  if (clamp_direction_x(limits, l)) {
    const vector3d w = from_frame(l, f, u, s);
    // Only the heading is taken from the clamped vector. The height is d's own, and normalising
    // then rescales both together.
    d = aim_ik_unit(vector3d(w.x, d.y, w.z));
    any = true;
  }

  // Up, in the reference's vertical plane: d's heading turned onto the
  // reference's, clamped there and turned back.
  const float theta = signed_angle_about_axis(horizontal(reference), horizontal(d), world_up);
  l = aim_ik_unit(in_frame(vector3d_rotate_about_axis(d, world_up, theta), f, u, s));
  if (clamp_direction_y(limits, l)) {
    // The opposite angle gives d its heading back, so this stage changes only the elevation.
    d = aim_ik_unit(vector3d_rotate_about_axis(from_frame(l, f, u, s), world_up, -theta));
    any = true;
  }

  // Side, on the horizontal part again.
  vector3d result = d;
  // Measured afresh from d, which the two stages above may have changed.
  l = aim_ik_unit(in_frame(horizontal(d), f, u, s));
  if (clamp_direction_z(limits, l)) {
    const vector3d w = from_frame(l, f, u, s);
    result = aim_ik_unit(vector3d(w.x, d.y, w.z));
    any = true;
  }

  // False means that d was already within the limits. `out` is not written then, so the caller
  // goes on with its own direction.
  if (!any) return false;
  if (out != nullptr) *out = aim_ik_unit(result);
  return true;
}

// ---- twist correction ----

void aim_ik_twist_record::set(const aim_ik_frame& frame, int16_t turned, const vector3d& marker_offset) {
  owner = frame.owner;
  joint_bone = frame.bone_a;
  child_bone = frame.bone_b;
  forward = frame.forward;
  up = frame.up;
  side = frame.side;
  turned_bone = turned;
  // Has to come last, since it reads the forward, up and side rows assigned just above.
  reference = twist_reference(*this, marker_offset);
}

void aim_ik_twist_record::capture_reference(const vector3d& bone_axis, const vector3d& marker_offset) {
  // Makes the present roll the new baseline: after this, the same axis and marker offset measure
  // as no twist.
  rebuild_twist_frame(*this, bone_axis);
  reference = twist_reference(*this, marker_offset);
}

float aim_ik_twist_record::twist_angle(const vector3d& marker_offset) const {
  const vector3d l = twist_reference(*this, marker_offset);
  // In frame coordinates x is the forward row, so turning about (1, 0, 0) is rolling about the
  // bone. A marker that moved from (0, 1, 0) to (0, 0, 1) has rolled by a quarter turn.
  return signed_angle_about_axis(reference, l, vector3d(1.0f, 0.0f, 0.0f));
}

bool aim_ik_twist_record::restore_twist(const vector3d& bone_axis, const vector3d& marker_offset) {
  // The frame must follow the bone's present direction before the angle is measured; with the old
  // rows, the swing from aiming would be mistaken for roll.
  rebuild_twist_frame(*this, bone_axis);
  const float alpha = twist_angle(marker_offset);
  // The threshold works out to zero, so any non-zero angle is corrected, while a NaN compares
  // false and leaves the bone alone. The axis is the bone's own direction, so only the roll
  // changes.
  if (std::fabs(alpha) > 0.0f * radians_per_degree) ik_rotate_bone_about_axis(owner, turned_bone, forward, alpha);
  return true;
}

// ---- the rig's markers and twist wrappers ----

namespace {

bool marker_offset(const conglomerate* g, int16_t bone, const vector3d& offset, vector3d* out) {
  // A zero offset marks a marker that was not found when the rig was bound.
  if (absent(bone) || is_zero(offset) || g == nullptr) return false;
  matrix4x4 m;
  m.set_identity();
  g->get_member_abs_po(bone, m);
  // Subtracting the bone's position leaves a world-space offset that follows the bone's rotation
  // but not its location. With a null `out` the call only tells whether the marker can be used.
  if (out != nullptr) *out = v3_sub(po_transform_point(m, offset), po_position(m));
  return true;
}

bool restore_twist_of(aim_ik_rig& rig, aim_ik_twist_record& record, uint32_t bone, uint32_t child,
                      bool (aim_ik_rig::*offset)(vector3d*) const) {
  // Without all four pivots the records were never filled, so there is no reference to turn back
  // to.
  if (rig.no_arm_pivots) return false;
  vector3d v;
  // v has no initial value; it is read only after the getter has returned true, and by then it has
  // been written.
  if (!(rig.*offset)(&v)) return false;
  // Taken from the current positions, so the step belongs after the aiming that moved the bones.
  const vector3d a =
      aim_ik_unit(v3_sub(aim_ik_position(rig.owner, rig.bones[child]), aim_ik_position(rig.owner, rig.bones[bone])));
  return record.restore_twist(a, v);
}

}  // namespace

bool aim_ik_rig::get_head_target_offset(vector3d* out) const {
  return marker_offset(owner, bones[aim_ik_head], head_target_offset, out);
}
bool aim_ik_rig::get_left_clavicle_pivot_offset(vector3d* out) const {
  return marker_offset(owner, bones[aim_ik_l_clavicle], left_clavicle_pivot_offset, out);
}
bool aim_ik_rig::get_right_clavicle_pivot_offset(vector3d* out) const {
  return marker_offset(owner, bones[aim_ik_r_clavicle], right_clavicle_pivot_offset, out);
}
bool aim_ik_rig::get_left_upperarm_pivot_offset(vector3d* out) const {
  return marker_offset(owner, bones[aim_ik_l_upperarm], left_upperarm_pivot_offset, out);
}
bool aim_ik_rig::get_right_upperarm_pivot_offset(vector3d* out) const {
  return marker_offset(owner, bones[aim_ik_r_upperarm], right_upperarm_pivot_offset, out);
}

bool aim_ik_rig::restore_left_upperarm_twist() {
  // The bone's axis runs to the next joint down the arm: upper arm to forearm here, clavicle to
  // upper arm in the clavicle versions. The pair must match the one bind used for the record.
  return restore_twist_of(*this, left_upperarm_twist, aim_ik_l_upperarm, aim_ik_l_forearm,
                          &aim_ik_rig::get_left_upperarm_pivot_offset);
}
bool aim_ik_rig::restore_right_upperarm_twist() {
  return restore_twist_of(*this, right_upperarm_twist, aim_ik_r_upperarm, aim_ik_r_forearm,
                          &aim_ik_rig::get_right_upperarm_pivot_offset);
}
bool aim_ik_rig::restore_left_clavicle_twist() {
  return restore_twist_of(*this, left_clavicle_twist, aim_ik_l_clavicle, aim_ik_l_upperarm,
                          &aim_ik_rig::get_left_clavicle_pivot_offset);
}
bool aim_ik_rig::restore_right_clavicle_twist() {
  return restore_twist_of(*this, right_clavicle_twist, aim_ik_r_clavicle, aim_ik_r_upperarm,
                          &aim_ik_rig::get_right_clavicle_pivot_offset);
}
