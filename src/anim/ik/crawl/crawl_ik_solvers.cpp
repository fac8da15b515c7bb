/*
 * Bends a crawler's arms and legs toward targets and turns its hands onto surfaces, working on the
 * caller's array of bone matrices. Bones are looked up by hashed name, and positions are read
 * again after a write, because turning a bone moves the bones below it. The limb solve finds where
 * the middle joint should go, then swings the root bone and the middle bone in turn; for arms it
 * ends by laying the twist segments. The hand pass needs axes captured beforehand by the reference
 * read, and it replaces a hand's rotation while keeping its position.
 */
#include "anim/ik/crawl/crawl_ik_solvers.h"

#include <algorithm>
#include <cmath>

#include "anim/ik/aim/aim_ik_rig.h"
#include "anim/jobs/animation_runtime_services.h"
#include "anim/nal/nal_data.h"
#include "anim/nal/nal_lookups.h"
#include "core/math/scalar/fast_math.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"

namespace {


constexpr auto* unit = &aim_ik_unit;

int16_t bone_index(const conglomerate* g, const char* name) { return g->find_member_index(compute_string_hash(name)); }

// A missing bone (a negative index, which the conglomerate would read as
// itself) is never read or written.
bool world_po(const conglomerate* g, const char* name, const matrix4x4* bones, matrix4x4& out) {
  const int16_t index = bone_index(g, name);
  return index >= 0 && g->get_member_abs_po(index, out, bones);
}

// A bone that cannot be read counts as standing at the origin; code that must know the difference
// checks the index or calls world_po.
vector3d world_position(const conglomerate* g, const char* name, const matrix4x4* bones) {
  matrix4x4 m;
  return world_po(g, name, bones, m) ? po_position(m) : vector3d(0, 0, 0);
}

// unit(default position) of the named bone of the crawler's skeleton; bone 0
// stands in for a name the skeleton lacks.
vector3d reference_axis(const nalBoneTable* table, const char* name) {
  // Without a table there is no bone 0 to fall back on, so the axis is the zero vector.
  if (table == nullptr || table->bone_count == 0 || table->bones == nullptr) return vector3d(0, 0, 0);
  uint32_t index = 0;
  if (!nalFindBone(table, nalResourceKey{name, compute_string_hash(name)}, &index)) index = 0;
  const float* p = table->bones[index].default_position;
  return unit(vector3d(p[0], p[1], p[2]));
}

// One hand's bone names and axes: up and forward are world axes from the last read, the other two
// are the same axes in the hand's own frame. The members refer into the caller's
// crawl_hand_reference, so a hand_side must not outlive it.
struct hand_side {
  const char* hand;
  const char* upper_arm;
  const vector3d& up;
  const vector3d& forward;
  const vector3d& up_reference;
  const vector3d& forward_reference;
};

// The new rotation is built from the captured axes, not from the rotation now in bones; only the
// positions of the hand and the upper arm are read there.
void orient_hand(const hand_side& side, conglomerate* g, const matrix4x4& body, const matrix4x4& target,
                 matrix4x4* bones) {
  const int16_t hand = bone_index(g, side.hand);
  if (hand < 0) return;
  const vector3d h = world_position(g, side.hand, bones);
  const vector3d a = world_position(g, side.upper_arm, bones);
  matrix4x4 inverse_body, turn;
  matrix4x4_orthonormal_inverse(inverse_body, body);
  // The left factor applies first: a direction is expressed in the body's frame, then sent out
  // through the target's. Only directions pass through turn, so the positions of the two frames
  // play no part.
  matrix4x4_multiply(turn, inverse_body, target);
  const vector3d up = po_transform_direction(turn, side.up);
  const vector3d forward = po_transform_direction(turn, side.forward);
  matrix4x4 m;
  // The hand's up is passed as the facing and its forward as the up, so the forward is matched
  // exactly and the up as closely as the frames allow.
  rotation_between_frames(m, side.up_reference, side.forward_reference, up, forward);
  po_set_position(m, h);

  // The more the target surface rolls against the body's, and the more its
  // normal leans toward the body's side, the more the hand twists toward
  // its arm.
  const vector3d side_b = po_axis(body, 0), up_b = po_axis(body, 1), forward_b = po_axis(body, 2);
  const vector3d up_t = po_axis(target, 1), forward_t = po_axis(target, 2);
  const vector3d arm = unit(v3_sub(h, a));
  const float s = std::fabs(vector3d_dot(side_b, up_t));
  const float alpha = signed_angle_about_axis(up_b, up_t, forward_b);
  // A surface rolled 45 degrees gives s = 0.707 and alpha = 0.785, so w = 0.555 and the hand takes
  // about 35% of beta. At 120 degrees the product is 1.81 and is capped at half_pi, which keeps
  // the hand from turning past its arm.
  const float w = std::min(std::fabs(alpha * s), half_pi);
  const float beta = signed_angle_about_axis(forward_t, arm, up_t);
  matrix4x4 twist, turned;
  twist.set_rotation_about_axis(up_t, -beta * w / half_pi);
  matrix4x4_rotate_in_place(turned, m, twist);
  g->set_member_abs_po(hand, turned, bones);
}

struct limb_names {
  const char* root;
  const char* middle;
  const char* end;
};

// The lengths are passed in because they may belong to the other side's limb. The bones then only
// point toward the computed joint, since aiming turns a bone without stretching it.
void solve_limb(conglomerate* g, const limb_names& limb, const vector3d& target, float l1, float l2,
                matrix4x4* bones, vector3d* pole) {
  const vector3d r = world_position(g, limb.root, bones);
  const vector3d e = world_position(g, limb.end, bones);
  const vector3d c = world_position(g, limb.middle, bones);
  vector3d m;
  two_bone_mid_joint(m, r, target, e, l1, l2, c, pole);
  crawl_aim_bone(g, limb.root, bones, c, m);
  // Turning the root bone has already moved the end, so its position is read again; the value in e
  // is stale here.
  crawl_aim_bone(g, limb.middle, bones, world_position(g, limb.end, bones), target);
}

// Aims at the hand's position as it is now, so it must run after the arm is solved.
void lay_twist(conglomerate* g, const char* twist, const char* twist1, const char* hand, matrix4x4* bones) {
  const vector3d ft = world_position(g, twist, bones);
  const vector3d ft1 = world_position(g, twist1, bones);
  const float length = v3_sub(ft1, ft).length();
  const vector3d h = world_position(g, hand, bones);
  crawl_aim_bone(g, twist, bones, ft1, v3_add(ft, v3_scale(unit(v3_sub(h, ft)), length)));
}

}  // namespace

matrix4x4& matrix4x4_rotate_in_place(matrix4x4& out, const matrix4x4& a, const matrix4x4& b) {
  matrix4x4_multiply_rotation(out, a, b);
  // The position is read from a after out has been written, so the two must not share storage.
  po_set_position(out, po_position(a));
  return out;
}

matrix4x4& rotation_between_frames(matrix4x4& out, const vector3d& facing_a, const vector3d& up_a,
                                   const vector3d& facing_b, const vector3d& up_b) {
  const vector3d zero(0, 0, 0);
  matrix4x4 ma, mb, inverse;
  ma.set_from_facing_up(facing_a, up_a, zero);
  mb.set_from_facing_up(facing_b, up_b, zero);
  // Both frames sit at the origin, so the transpose is the inverse: it takes a direction into
  // frame a's components, and mb then carries these out along frame b's axes.
  matrix4x4_transposed(inverse, ma);
  matrix4x4_rotation_from_rows(inverse, inverse);
  matrix4x4_multiply(out, inverse, mb);
  return out;
}

// The world axes are a snapshot of the hands' rotations in bones at this moment; later writes to
// the array do not update them.
void crawl_hand_reference::read(const conglomerate* crawler, const matrix4x4* bones) {
  const nalBoneTable* table = crawler->skeleton != nullptr
                                  ? nal_skeleton_bone_table(static_cast<const nalSkeleton*>(crawler->skeleton))
                                  : nullptr;
  left_up_reference = reference_axis(table, "lhand_ik_up");
  right_up_reference = reference_axis(table, "rhand_ik_up");
  left_forward_reference = reference_axis(table, "lhand_ik_fwd");
  right_forward_reference = reference_axis(table, "rhand_ik_fwd");
  matrix4x4 left, right;
  // world_po leaves its output alone for a missing bone, so the identity stays and the world axes
  // equal the reference axes.
  left.set_identity();
  right.set_identity();
  world_po(crawler, "BIP01 L HAND", bones, left);
  world_po(crawler, "BIP01 R HAND", bones, right);
  left_up = po_transform_direction(left, left_up_reference);
  left_forward = po_transform_direction(left, left_forward_reference);
  right_up = po_transform_direction(right, right_up_reference);
  right_forward = po_transform_direction(right, right_forward_reference);
}

void crawl_orient_hands(const crawl_hand_reference& r, conglomerate* crawler, const matrix4x4& body,
                        const matrix4x4& left_target, const matrix4x4& right_target, matrix4x4* bones) {
  orient_hand({"BIP01 L HAND", "BIP01 L UPPERARM", r.left_up, r.left_forward, r.left_up_reference,
               r.left_forward_reference},
              crawler, body, left_target, bones);
  orient_hand({"BIP01 R HAND", "BIP01 R UPPERARM", r.right_up, r.right_forward, r.right_up_reference,
               r.right_forward_reference},
              crawler, body, right_target, bones);
}

vector3d& two_bone_mid_joint(vector3d& out, const vector3d& r, const vector3d& t, const vector3d& e, float l1,
                             float l2, const vector3d& c, vector3d* pole_store) {
  const vector3d to_target = v3_sub(t, r), to_end = v3_sub(e, r);
  const float distance = to_target.length(), end_distance = to_end.length();
  // A target or end at the root has no direction to bend about.
  if (distance < 0.0001f || end_distance < 0.0001f) {
    out = c;
    return out;
  }
  const vector3d d = v3_scale(to_target, 1.0f / distance);
  const float reach = l1 + l2 - 0.0001f;
  const double dr = std::min(distance, reach);
  // Distance from the root, along the target line, to the centre of the circle of possible joints.
  // For lengths 0.5 and 0.3 and a target 0.7 away it is 0.65 / 1.4 = 0.464, and the radius is
  // 0.186.
  const double a = (dr * dr - double(l2) * l2 + double(l1) * l1) / (2.0 * dr);
  const vector3d centre = v3_add(r, v3_scale(d, static_cast<float>(a)));
  // Only the radius uses the clamped value. With the same lengths and a target 0.112 away, a is
  // 0.771, beyond the upper length; the radius becomes 0 instead of the root of a negative number,
  // and the joint lies on the target line.
  const double clamped = std::clamp(a, -double(l1), double(l1));
  const float radius = static_cast<float>(std::sqrt(std::max(double(l1) * l1 - clamped * clamped, 0.0)));

  // The present bend: the middle joint against the centre of the present
  // circle.
  const vector3d d2 = v3_scale(to_end, 1.0f / end_distance);
  const float er = std::min(end_distance, reach);
  const float a2 = (er * er - l2 * l2 + l1 * l1) / (2.0f * er);
  vector3d pole = v3_sub(c, v3_add(r, v3_scale(d2, a2)));
  if (pole.length() < 0.01f && pole_store != nullptr) pole = *pole_store;
  // A limb straight now bends across the target line: the fallback is
  // taken across the present reach, which the rebuild below carries to
  // across the target's.
  if (pole.length() < 0.01f) pole = vector3d_perpendicular(to_end);
  pole = unit(pole);
  // Stored before the parallel check below, so the pole is refreshed even when the joint itself is
  // left where it is.
  if (pole_store != nullptr) *pole_store = pole;

  const vector3d n = v3_cross(to_end, to_target);
  if (n.length() < 0.0001f) {
    out = c;
    return out;
  }
  // The pole in the present frame (d2, k, k x d2), rebuilt in the wanted one.
  const vector3d k = unit(n);
  // For an end along +x and a target along +y, k is +z, and a pole of -y comes out as +x: the bend
  // turns with the reach.
  const vector3d kd = v3_cross(k, d), kd2 = v3_cross(k, d2);
  const vector3d moved = v3_add(v3_add(v3_scale(d, vector3d_dot(pole, d2)), v3_scale(k, vector3d_dot(pole, k))),
                                v3_scale(kd, vector3d_dot(pole, kd2)));
  out = v3_add(centre, v3_scale(moved, radius));
  return out;
}

void crawl_solve_limb_pair(conglomerate* g, const crawl_surface_frame& left_target,
                           const crawl_surface_frame& right_target, bool arms, matrix4x4* bones,
                           vector3d* left_pole, vector3d* right_pole) {
  const limb_names left = arms ? limb_names{"BIP01 L UPPERARM", "BIP01 L FOREARM", "BIP01 L HAND"}
                               : limb_names{"BIP01 L THIGH", "BIP01 L CALF", "BIP01 L FOOT"};
  const limb_names right = arms ? limb_names{"BIP01 R UPPERARM", "BIP01 R FOREARM", "BIP01 R HAND"}
                                : limb_names{"BIP01 R THIGH", "BIP01 R CALF", "BIP01 R FOOT"};
  // Both sides take the left limb's lengths.
  const vector3d lr = world_position(g, left.root, bones), lm = world_position(g, left.middle, bones);
  const vector3d le = world_position(g, left.end, bones);
  const float l1 = v3_sub(lm, lr).length(), l2 = v3_sub(le, lm).length();
  solve_limb(g, left, left_target.position, l1, l2, bones, left_pole);
  solve_limb(g, right, right_target.position, l1, l2, bones, right_pole);
  if (!arms) return;
  // The twist segments come last because they follow the hands' solved positions.
  lay_twist(g, "BIP01 L FORETWIST", "BIP01 L FORETWIST1", "BIP01 L HAND", bones);
  lay_twist(g, "BIP01 R FORETWIST", "BIP01 R FORETWIST1", "BIP01 R HAND", bones);
}

bool crawl_aim_bone(conglomerate* g, const char* bone, matrix4x4* bones, const vector3d& current,
                    const vector3d& wanted) {
  const int16_t index = bone_index(g, bone);
  matrix4x4 m;
  if (index < 0 || !g->get_member_abs_po(index, m, bones)) return false;
  const vector3d p = po_position(m);
  const vector3d a = unit(v3_sub(current, p)), b = unit(v3_sub(wanted, p));
  const vector3d x = v3_cross(a, b);
  // The cross product vanishes for opposite directions as well as for equal ones; neither gives an
  // axis to turn about.
  if (x.length() < 0.0001f) return false;
  // The turn by theta about a x b by the right-hand rule carries a onto b;
  // the rotation matrix is built with the angle's opposite for that sense.
  const float theta = half_pi - fast_asin(vector3d_dot(a, b));
  matrix4x4 turn, turned;
  turn.set_rotation_about_axis(unit(x), -theta);
  matrix4x4_rotate_in_place(turned, m, turn);
  return g->set_member_abs_po(index, turned, bones);
}
