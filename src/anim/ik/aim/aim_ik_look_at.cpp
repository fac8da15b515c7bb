// The look-at and arm-aim operations of the aim IK rig. The eyes move first
// within tight limits; when the target lies beyond them the head (and in
// the full form the spine) turns by the rotation that brings the eyes'
// limited gaze onto the target, each clamped by its joint and, when
// smoothing, turning at a bounded rate from where it pointed last. Arm
// pointing straightens the elbow, swings the clavicle part of the way,
// points the arm along the forearm's line and removes the roll the turn
// leaves on the upper arm.
#include "anim/ik/aim/aim_ik_rig.h"
#include "anim/ik/aim/ik_primitives.h"
#include "core/math/quaternion.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"

namespace {

vector3d pos(const aim_ik_rig& rig, uint32_t slot) { return aim_ik_position(rig.owner, rig.bones[slot]); }

// Aims a bone along d at p: a bounded turn from the remembered direction
// when smoothing, else at once (the remembered direction then becomes the
// direction to p). An absent bone is left alone, its direction too.
bool aim_step(aim_ik_rig& rig, int16_t bone, const vector3d& d, const vector3d& p, float rate, bool smooth,
              const vector3d& pivot, vector3d& remembered) {
  if (bone < 0) return false;
  if (smooth) return ik_turn_bone_toward(rig.owner, bone, d, p, rate, aim_ik_turn_scale, pivot, remembered);
  const bool aimed = ik_aim_bone(rig.owner, bone, d, p);
  remembered = aim_ik_unit(v3_sub(p, pivot));
  return aimed;
}

// from + the clamped direction to t when the record's limits clamp it
// (about reference), else t.
vector3d clamped_target(aim_ik_joint_limit& record, const vector3d& from, const vector3d& t,
                        const vector3d& reference, bool* clamped = nullptr) {
  vector3d c;
  const bool did = record.clamp_direction(reference, aim_ik_unit(v3_sub(t, from)), &c);
  if (clamped != nullptr) *clamped = did;
  return did ? v3_add(from, c) : t;
}

// v x R transposed: v turned by the inverse of R.
vector3d times_transposed(const vector3d& v, const matrix4x4& r) {
  return vector3d(v.x * r.m[0][0] + v.y * r.m[0][1] + v.z * r.m[0][2],
                  v.x * r.m[1][0] + v.y * r.m[1][1] + v.z * r.m[1][2],
                  v.x * r.m[2][0] + v.y * r.m[2][1] + v.z * r.m[2][2]);
}

// The rotation that carries the eyes' limited gaze back onto the true
// direction from between the eyes to t, applied to v; v itself when the
// two directions agree.
vector3d turned_by_gaze(const aim_ik_rig& rig, const vector3d& t, const vector3d& gaze, const vector3d& v) {
  const vector3d m = v3_scale(v3_add(pos(rig, aim_ik_l_eye), pos(rig, aim_ik_r_eye)), 0.5f);
  const vector3d u = aim_ik_unit(v3_sub(t, m));
  quaternion_wxyz q;
  if (!shortest_arc_quaternion(u, aim_ik_unit(gaze), q)) return v;
  matrix4x4 r;
  quaternion_wxyz_to_matrix(r, q);
  return times_transposed(v, r);
}

// The eyes' world po, kept across a head or spine turn so that they keep
// their orientation and only follow in position.
struct saved_eyes {
  matrix4x4 po[2];
  bool have[2] = {false, false};

  explicit saved_eyes(const aim_ik_rig& rig) {
    for (int i = 0; i < 2; ++i) {
      const int16_t eye = rig.bones[i == 0 ? aim_ik_l_eye : aim_ik_r_eye];
      have[i] = eye >= 0 && rig.owner->get_member_abs_po(eye, po[i]);
    }
  }
  void restore(const aim_ik_rig& rig) const {
    for (int i = 0; i < 2; ++i) {
      if (!have[i]) continue;
      const int16_t eye = rig.bones[i == 0 ? aim_ik_l_eye : aim_ik_r_eye];
      const vector3d now = aim_ik_position(rig.owner, eye);
      rig.owner->set_member_abs_po(eye, po[i]);
      rig.owner->set_member_abs_position(eye, now);
    }
  }
};

// Puts the head back to its world po h at its new position: it follows a
// spine turn in position only.
void keep_head_orientation(const aim_ik_rig& rig, const matrix4x4& h) {
  const int16_t head = rig.bones[aim_ik_head];
  const vector3d now = aim_ik_position(rig.owner, head);
  rig.owner->set_member_abs_po(head, h);
  rig.owner->set_member_abs_position(head, now);
}

bool read_po(const aim_ik_rig& rig, uint32_t slot, matrix4x4& out) {
  return rig.bones[slot] >= 0 && rig.owner->get_member_abs_po(rig.bones[slot], out);
}

}  // namespace

bool aim_ik_rig::look_head_at(const vector3d& t, float rate, bool smooth) {
  if (owner == nullptr || bones[aim_ik_head] < 0) return false;
  const int16_t bone = bones[aim_ik_head];
  vector3d ph = pos(*this, aim_ik_head);
  const vector3d f = aim_ik_body_row(owner, 2);
  vector3d o = f;
  if (!get_head_target_offset(&o)) {
    const vector3d t1 = clamped_target(head, ph, t, o);
    return aim_step(*this, bone, o, t1, rate, smooth, ph, head_dir);
  }
  const bool reached = aim_step(*this, bone, o, t, rate, smooth, ph, head_dir);
  // Where the head looks now, held within its limits about the body's
  // facing.
  matrix4x4 m;
  owner->get_member_abs_po(bone, m);
  ph = po_position(m);
  const vector3d h = aim_ik_unit(v3_sub(po_transform_point(m, head_target_offset), ph));
  const vector3d t2 = clamped_target(head, ph, v3_add(ph, h), f);
  ik_aim_bone(owner, bone, h, t2);
  return reached;
}

bool aim_ik_rig::look_left_eye_at(const vector3d& t, float rate, bool smooth, const vector3d* forward) {
  const int16_t eye = bones[aim_ik_l_eye];
  if (owner == nullptr || eye < 0) return false;
  const vector3d pe = pos(*this, aim_ik_l_eye);
  const vector3d ref = forward != nullptr ? *forward : aim_ik_body_row(owner, 2);
  bool clamped = false;
  const vector3d t1 = clamped_target(left_eye, pe, t, ref, &clamped);
  aim_step(*this, eye, ref, t1, rate, smooth, pe, left_eye_dir);
  return clamped;
}

bool aim_ik_rig::look_right_eye_at(const vector3d& t, float rate, bool smooth, const vector3d* forward) {
  const int16_t eye = bones[aim_ik_r_eye];
  if (owner == nullptr || eye < 0) return false;
  const vector3d pe = pos(*this, aim_ik_r_eye);
  const vector3d ref = forward != nullptr ? *forward : aim_ik_body_row(owner, 2);
  bool clamped = false;
  const vector3d t1 = clamped_target(right_eye, pe, t, ref, &clamped);
  aim_step(*this, eye, ref, t1, rate, smooth, pe, right_eye_dir);
  return clamped;
}

bool aim_ik_rig::look_eyes_at(const vector3d& t, float rate, bool smooth, const vector3d& forward) {
  if (bones[aim_ik_l_eye] < 0 || bones[aim_ik_r_eye] < 0) return false;
  const bool left = look_left_eye_at(t, rate, smooth, &forward);
  const bool right = look_right_eye_at(t, rate, smooth, &forward);
  return left || right;
}

bool aim_ik_rig::eyes_exceed_limits(const vector3d& t, vector3d* gaze, const vector3d& forward) {
  vector3d gl = aim_ik_unit(v3_sub(t, pos(*this, aim_ik_l_eye)));
  vector3d gr = aim_ik_unit(v3_sub(t, pos(*this, aim_ik_r_eye)));
  vector3d c;
  bool exceeded = false;
  if (left_eye.clamp_direction(forward, gl, &c)) {
    gl = c;
    exceeded = true;
  } else if (right_eye.clamp_direction(forward, gr, &c)) {
    gr = c;
    exceeded = true;
  }
  if (gaze != nullptr) *gaze = aim_ik_unit(v3_scale(v3_add(gl, gr), 0.5f));
  return exceeded;
}

bool aim_ik_rig::aim_spine_at(const vector3d& t, float rate, bool smooth) {
  if (owner == nullptr || bones[aim_ik_spine] < 0) return false;
  const vector3d ps = pos(*this, aim_ik_spine);
  const vector3d ref = bones[aim_ik_spine_pivot] >= 0 ? aim_ik_unit(v3_sub(pos(*this, aim_ik_spine_pivot), ps))
                                                      : aim_ik_body_row(owner, 2);
  const vector3d t1 = clamped_target(spine, ps, t, ref);
  return aim_step(*this, bones[aim_ik_spine], ref, t1, rate, smooth, ps, spine_dir);
}

bool aim_ik_rig::aim_spine_and_head_at(const vector3d& t, float rate, bool smooth) {
  matrix4x4 h;
  if (owner == nullptr || !read_po(*this, aim_ik_head, h)) return false;
  aim_spine_at(t, rate, smooth);
  keep_head_orientation(*this, h);
  return look_head_at(t, rate, smooth);
}

bool aim_ik_rig::look_at(const vector3d& t, float rate, bool smooth, bool straight_ahead) {
  if (owner == nullptr || bones[aim_ik_head] < 0) return false;
  const vector3d ph = pos(*this, aim_ik_head);
  if (straight_ahead) {
    const vector3d t0 = v3_add(ph, aim_ik_body_row(owner, 2));
    const saved_eyes eyes(*this);
    look_head_at(t0, rate, smooth);
    eyes.restore(*this);
    return look_eyes_at(t0, rate, smooth, head_dir);
  }
  vector3d gaze;
  const vector3d head_target = eyes_exceed_limits(t, &gaze, head_dir)
                                   ? v3_add(ph, turned_by_gaze(*this, t, gaze, head_dir))
                                   : v3_add(ph, head_dir);
  look_head_at(head_target, rate, smooth);
  return look_eyes_at(t, rate, smooth, head_dir);
}

bool aim_ik_rig::look_at_with_spine(const vector3d& t, float rate, bool smooth, bool straight_ahead) {
  if (owner == nullptr || bones[aim_ik_head] < 0) return false;
  const vector3d ph = pos(*this, aim_ik_head);
  if (straight_ahead) {
    const vector3d t0 = v3_add(ph, aim_ik_body_row(owner, 2));
    const saved_eyes eyes(*this);
    aim_spine_and_head_at(t0, rate, smooth);
    eyes.restore(*this);
    return look_eyes_at(t0, rate, smooth, head_dir);
  }
  vector3d gaze;
  vector3d s1 = spine_dir;
  vector3d h1 = head_dir;
  if (eyes_exceed_limits(t, &gaze, head_dir)) {
    s1 = turned_by_gaze(*this, t, gaze, spine_dir);
    h1 = turned_by_gaze(*this, t, gaze, head_dir);
  }
  matrix4x4 h;
  read_po(*this, aim_ik_head, h);
  aim_spine_at(v3_add(pos(*this, aim_ik_spine), s1), rate, smooth);
  keep_head_orientation(*this, h);
  look_head_at(v3_add(pos(*this, aim_ik_head), h1), rate, smooth);
  return look_eyes_at(t, rate, smooth, head_dir);
}

// ---- arms ----

namespace {

// The bones, records, markers and directions of one side.
struct arm_side {
  uint32_t upperarm, forearm, hand, clavicle;
  const char* foretwist;
  aim_ik_joint_limit aim_ik_rig::*shoulder;
  aim_ik_twist_record aim_ik_rig::*upperarm_twist;
  aim_ik_twist_record aim_ik_rig::*clavicle_twist;
  bool (aim_ik_rig::*upperarm_pivot)(vector3d*) const;
  bool (aim_ik_rig::*clavicle_pivot)(vector3d*) const;
  bool (aim_ik_rig::*restore_upperarm)();
  bool (aim_ik_rig::*restore_clavicle)();
  vector3d aim_ik_rig::*arm_dir;
  float outward;  // the side's sign along the body's x row: -1 right, +1 left
};

const arm_side right_side = {aim_ik_r_upperarm,
                             aim_ik_r_forearm,
                             aim_ik_r_hand,
                             aim_ik_r_clavicle,
                             "BIP01 R FORETWIST",
                             &aim_ik_rig::right_shoulder,
                             &aim_ik_rig::right_upperarm_twist,
                             &aim_ik_rig::right_clavicle_twist,
                             &aim_ik_rig::get_right_upperarm_pivot_offset,
                             &aim_ik_rig::get_right_clavicle_pivot_offset,
                             &aim_ik_rig::restore_right_upperarm_twist,
                             &aim_ik_rig::restore_right_clavicle_twist,
                             &aim_ik_rig::right_arm_dir,
                             -1.0f};
const arm_side left_side = {aim_ik_l_upperarm,
                            aim_ik_l_forearm,
                            aim_ik_l_hand,
                            aim_ik_l_clavicle,
                            "BIP01 L FORETWIST",
                            &aim_ik_rig::left_shoulder,
                            &aim_ik_rig::left_upperarm_twist,
                            &aim_ik_rig::left_clavicle_twist,
                            &aim_ik_rig::get_left_upperarm_pivot_offset,
                            &aim_ik_rig::get_left_clavicle_pivot_offset,
                            &aim_ik_rig::restore_left_upperarm_twist,
                            &aim_ik_rig::restore_left_clavicle_twist,
                            &aim_ik_rig::left_arm_dir,
                            1.0f};

bool straighten_elbow(aim_ik_rig& rig, const arm_side& side) {
  const vector3d ph = pos(rig, side.hand);
  const vector3d pf = pos(rig, side.forearm);
  const vector3d pu = pos(rig, side.upperarm);
  const vector3d d = v3_sub(ph, pf);
  const vector3d x = v3_add(pf, v3_scale(v3_sub(pf, pu), 3.0f));
  ik_aim_bone(rig.owner, rig.bones[side.forearm], d, x);
  // The twist bone is looked up by name on every call; without it the rig
  // reports a missing bone and the step is skipped.
  const int16_t twist = rig.owner->find_member_index(compute_string_hash(side.foretwist));
  if (twist < 0) {
    rig.bones_found = 0;
    return false;
  }
  return ik_aim_bone(rig.owner, twist, d, x);
}

bool swing_clavicle(aim_ik_rig& rig, const arm_side& side, const vector3d& t) {
  const conglomerate* g = rig.owner;
  const vector3d up = aim_ik_body_row(g, 1);
  const vector3d f = aim_ik_body_row(g, 2);
  const vector3d out = v3_scale(aim_ik_body_row(g, 0), side.outward);
  const vector3d pu = pos(rig, side.upperarm);
  const vector3d d = aim_ik_unit(v3_sub(t, pu));
  const vector3d dh = v3_cross(up, v3_cross(d, up));
  // Only a target ahead of the body and on this arm's side.
  if (!(vector3d_dot(dh, f) >= 0.0001f && vector3d_dot(dh, out) >= 0.0001f)) return false;
  const vector3d pc = pos(rig, side.clavicle);
  const vector3d e = aim_ik_unit(v3_sub(pu, pc));
  const vector3d eh = aim_ik_unit(v3_cross(up, v3_cross(e, up)));
  const float theta = signed_angle_about_axis(aim_ik_unit(dh), f, up) / 3.0f;
  const vector3d n = vector3d_rotate_about_axis(eh, up, theta);
  if (!rig.no_arm_pivots) {
    vector3d v(0.0f, 0.0f, 0.0f);
    (rig.*side.clavicle_pivot)(&v);
    (rig.*side.clavicle_twist).capture_reference(e, v);
  }
  const bool aimed = ik_aim_bone(rig.owner, rig.bones[side.clavicle], eh, v3_add(pc, n));
  (rig.*side.restore_clavicle)();
  return aimed;
}

bool point_arm(aim_ik_rig& rig, const arm_side& side, const vector3d& t, float rate, bool smooth) {
  if (rig.owner == nullptr) return false;
  const int16_t* b = rig.bones;
  const vector3d pu = pos(rig, side.upperarm);
  const vector3d a = aim_ik_unit(v3_sub(pos(rig, side.forearm), pu));
  straighten_elbow(rig, side);
  if (!rig.no_arm_pivots) {
    vector3d v(0.0f, 0.0f, 0.0f);
    (rig.*side.upperarm_pivot)(&v);
    (rig.*side.upperarm_twist).capture_reference(a, v);
  }
  const vector3d t1 = clamped_target(rig.*side.shoulder, pu, t, aim_ik_body_row(rig.owner, 2));
  swing_clavicle(rig, side, t1);
  bool reached;
  if (smooth) {
    reached = ik_turn_limb_toward(rig.owner, b[side.upperarm], b[side.forearm], b[side.hand], t1, rate,
                                  aim_ik_turn_scale, pu, rig.*side.arm_dir);
  } else {
    reached = ik_point_limb(rig.owner, b[side.upperarm], b[side.forearm], b[side.hand], t1);
    rig.*side.arm_dir = aim_ik_unit(v3_sub(t1, pu));
  }
  (rig.*side.restore_upperarm)();
  return reached;
}

}  // namespace

bool aim_ik_rig::point_right_arm_at(const vector3d& t, float rate, bool smooth) {
  return point_arm(*this, right_side, t, rate, smooth);
}
bool aim_ik_rig::point_left_arm_at(const vector3d& t, float rate, bool smooth) {
  return point_arm(*this, left_side, t, rate, smooth);
}
bool aim_ik_rig::straighten_right_elbow() { return owner != nullptr && straighten_elbow(*this, right_side); }
bool aim_ik_rig::straighten_left_elbow() { return owner != nullptr && straighten_elbow(*this, left_side); }
bool aim_ik_rig::swing_right_clavicle_toward(const vector3d& t) {
  return owner != nullptr && swing_clavicle(*this, right_side, t);
}
bool aim_ik_rig::swing_left_clavicle_toward(const vector3d& t) {
  return owner != nullptr && swing_clavicle(*this, left_side, t);
}

// ---- the solver face of the aiming node ----

namespace {

// The bounded turn of one call: the look speed over the frame, in the
// rate's units of pi radians.
float rate_of(float dt) { return aim_ik_look_turn_speed * dt / aim_ik_turn_scale; }

}  // namespace

void aim_ik_set_constraint(aim_ik_rig& rig, aim_ik_chain chain, const aim_ik_constraint& c) {
  aim_ik_joint_limit* record = nullptr;
  switch (chain) {
    case aim_ik_chain_left_eye:
      record = &rig.left_eye;
      break;
    case aim_ik_chain_right_eye:
      record = &rig.right_eye;
      break;
    case aim_ik_chain_head:
      record = &rig.head;
      break;
    case aim_ik_chain_upper_body:
      record = &rig.spine;
      break;
  }
  if (record == nullptr) return;
  record->forward = {c.forward_min, c.forward_max};
  record->up = {c.up_min, c.up_max};
  record->side = {c.side_min, c.side_max};
}

bool aim_ik_solve_eyes(aim_ik_rig& rig, const vector3d& t, float dt, bool immediate) {
  if (rig.owner == nullptr) return false;
  return rig.look_eyes_at(t, rate_of(dt), !immediate, aim_ik_body_row(rig.owner, 2));
}

bool aim_ik_solve_eyes_head(aim_ik_rig& rig, const vector3d& t, float dt, bool immediate) {
  return rig.look_at(t, rate_of(dt), !immediate, false);
}

bool aim_ik_solve_eyes_head_body(aim_ik_rig& rig, const vector3d& t, float dt, bool immediate) {
  return rig.look_at_with_spine(t, rate_of(dt), !immediate, false);
}

bool aim_ik_solve_eyes_body(aim_ik_rig& rig, const vector3d& t, float dt, bool immediate) {
  if (rig.owner == nullptr) return false;
  rig.aim_spine_at(t, rate_of(dt), !immediate);
  return rig.look_eyes_at(t, rate_of(dt), !immediate, aim_ik_body_row(rig.owner, 2));
}

bool aim_ik_solve_left_arm(aim_ik_rig& rig, const vector3d& t, float dt, bool immediate) {
  return rig.point_left_arm_at(t, rate_of(dt), !immediate);
}

bool aim_ik_solve_right_arm(aim_ik_rig& rig, const vector3d& t, float dt, bool immediate) {
  return rig.point_right_arm_at(t, rate_of(dt), !immediate);
}

vector3d aim_ik_look_direction(const aim_ik_rig& rig) { return rig.head_dir; }
