#include "anim/ik/crawl/crawl_ik_pass.h"

#include <algorithm>
#include <cmath>

#include "anim/ik/aim/aim_ik_rig.h"
#include "anim/ik/crawl/crawl_ik_solvers.h"
#include "anim/ik/crawl/crawl_ik_state.h"
#include "anim/ik/crawl/surface_field.h"
#include "core/math/scalar/fast_math.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"

namespace {

// Tunables of the pass.
constexpr float limb_total_height = 0.6f;
constexpr float limb_height_cap = 0.3f;
constexpr float pitch_factor_down = 1.0f;
constexpr float pitch_factor_up = 1.0f;
constexpr float reach_shortening = 2.0f;
constexpr float reach_floor = 0.5f;
constexpr float jump_factor = 15.0f;

const char* const limb_ends[crawl_limb_count] = {"BIP01 L HAND", "BIP01 R HAND", "BIP01 L FOOT", "BIP01 R FOOT"};
const char* const limb_roots[crawl_limb_count] = {"BIP01 L UPPERARM", "BIP01 R UPPERARM", "BIP01 L THIGH",
                                                  "BIP01 R THIGH"};

constexpr auto* unit = &aim_ik_unit;

vector3d reject(const vector3d& v, const vector3d& n) { return v3_sub(v, v3_scale(n, vector3d_dot(n, v))); }

matrix4x4 rotation(const vector3d& axis, float angle) {
  matrix4x4 r;
  r.set_rotation_about_axis(axis, angle);
  return r;
}

// A copy of the frame re-seated at height h of a frame `total` high.
crawl_surface_frame lift(const crawl_surface_frame& frame, float h, float total) {
  crawl_surface_frame out = frame;
  out.position = v3_add(out.position, v3_scale(out.up, h - out.body_height));
  out.body_height = h;
  out.headroom = total - h;
  return out;
}

void walk(crawl_surface_frame& frame, float distance, const crawl_collision_query* query, bool keep_heading) {
  surface_walk(frame, distance, query, keep_heading);
}

struct bone_access {
  conglomerate* g;
  matrix4x4* bones;

  int16_t index(const char* name) const { return g->find_member_index(compute_string_hash(name)); }
  // A missing bone (negative index: the conglomerate itself) is never read
  // or written.
  bool read(const char* name, matrix4x4& out) const {
    const int16_t i = index(name);
    return i >= 0 && g->get_member_abs_po(i, out, bones);
  }
  vector3d position(const char* name) const {
    matrix4x4 m;
    return read(name, m) ? po_position(m) : vector3d(0, 0, 0);
  }
  void write(const char* name, const matrix4x4& m) const {
    const int16_t i = index(name);
    if (i >= 0) g->set_member_abs_po(i, m, bones);
  }
  void turn(const char* name, const matrix4x4& r1, const matrix4x4& r2, const matrix4x4& r3) const {
    matrix4x4 m, a, b;
    if (!read(name, m)) return;
    matrix4x4_rotate_in_place(a, m, r1);
    matrix4x4_rotate_in_place(b, a, r2);
    matrix4x4_rotate_in_place(a, b, r3);
    write(name, a);
  }
};

vector3d in_frame_of(const vector3d& p, const matrix4x4& root) {
  matrix4x4 inverse;
  matrix4x4_orthonormal_inverse(inverse, root);
  return po_transform_point(inverse, p);
}

// The target of a hand: lifted to the hand's animated height, walked its
// forward offset (times the reach scale), then its sideways offset.
crawl_surface_frame hand_target(const crawl_ik_state& s, const vector3d& local, const vector3d& side, float scale) {
  crawl_surface_frame t = lift(*s.surface, std::min(local.y + s.current_pose.floor_offset, limb_height_cap),
                               limb_total_height);
  walk(t, scale * local.z, s.query, true);
  const vector3d f = t.forward;
  crawl_surface_frame_realign_forward(t, side);
  walk(t, local.x, s.query, false);
  crawl_surface_frame_realign_forward(t, f);
  return t;
}

// The target of a foot: the surface point under the animated foot, reached
// by walking over the surface from the body's point.
crawl_surface_frame foot_target(const crawl_ik_state& s, const vector3d& foot, float local_y) {
  const crawl_surface_frame& body = *s.surface;
  const vector3d g = reject(v3_sub(foot, body.position), body.up);
  const float distance = g.length();
  crawl_surface_frame t = body;
  if (distance > 0.0f) t.forward = v3_scale(g, 1.0f / distance);
  t = lift(t, std::min(local_y + s.current_pose.floor_offset, limb_height_cap), limb_total_height);
  if (distance > 0.0f) walk(t, distance, s.query, false);
  return t;
}

// Holds limb i where it was relative to its root while its target jumps.
void plant(crawl_ik_state& s, int i, const matrix4x4& root, float motion, vector3d& target, bool& jumped,
           vector3d& local) {
  const crawl_limb_pose& a = s.previous_pose;
  jumped = crawl_limb_target_jumped(target, root, a.targets[i], a.root_matrices[i], motion, local);
  if (jumped && a.planted[i]) target = po_transform_point(root, a.planted_positions[i]);
}

}  // namespace

bool crawl_limb_target_jumped(const vector3d& target, const matrix4x4& root, const vector3d& previous_target,
                              const matrix4x4& previous_root, float motion, vector3d& local_target) {
  const vector3d p = in_frame_of(previous_target, previous_root);
  local_target = in_frame_of(target, root);
  const float e = v3_sub(p, local_target).length();
  if (e < 0.0001f) return false;
  return e > jump_factor * motion;
}

void crawl_ik_job() { crawl_ik_pass(crawl_ik); }

void crawl_ik_pass(crawl_ik_state& s) {
  conglomerate* g = s.crawler != nullptr ? as_conglomerate(s.crawler) : nullptr;
  if (s.surface == nullptr || s.disabled != 0 || g == nullptr) {
    crawl_ik_unlock();
    return;
  }
  const bone_access bones{g, s.bone_buffer};
  const crawl_limb_pose& b = s.current_pose;
  crawl_limb_pose& a = s.previous_pose;
  s.hand_reference.read(g, s.bone_buffer);
  const vector3d feet[2] = {bones.position(limb_ends[2]), bones.position(limb_ends[3])};

  const vector3d p = s.surface->position, u = s.surface->up, f = s.surface->forward;
  const vector3d side = v3_cross(u, f);

  // Spine, neck and head bend toward the surface under the head's reach.
  {
    const float d = v3_sub(bones.position("BIP01 HEAD"), p).length();
    crawl_surface_frame ahead = *s.surface;
    walk(ahead, d, s.query, false);
    float pitch = -signed_angle_about_axis(f, ahead.forward, side);
    pitch *= pitch < 0.0f ? pitch_factor_down : pitch_factor_up;
    // A walk that stays put has no direction to turn toward.
    const vector3d to_ahead = v3_sub(ahead.position, p);
    const float yaw = to_ahead.length() > 0.0001f ? signed_angle_about_axis(f, unit(to_ahead), u) : 0.0f;
    const float roll =
        signed_angle_about_axis(po_transform_direction(rotation(side, -pitch), ahead.up), u, f);
    // The rotation builder turns by the negated angle: the yaw, measured from
    // the heading to the surface ahead, is negated so that the spine turns
    // toward the surface ahead as the pitch (negated where it is measured)
    // and the roll do.
    const matrix4x4 r_yaw = rotation(u, -0.2f * yaw), r_roll = rotation(f, 0.2f * roll);
    const matrix4x4 r_pitch = rotation(side, 0.95f * 0.25f * pitch), r_head = rotation(side, 0.05f * pitch);
    for (const char* bone : {"BIP01 SPINE", "BIP01 SPINE1", "BIP01 SPINE2", "BIP01 NECK"})
      bones.turn(bone, r_yaw, r_roll, r_pitch);
    bones.turn("BIP01 HEAD", r_yaw, r_roll, r_head);
  }

  // The hands' reach shortens where the surface falls away ahead.
  const vector3d& left_hand = b.limb_local_positions[0];
  const vector3d& right_hand = b.limb_local_positions[1];
  float scale = 1.0f;
  {
    const float y = right_hand.z > left_hand.z ? right_hand.y : left_hand.y;
    crawl_surface_frame reach =
        lift(*s.surface, std::min(y + b.floor_offset, limb_height_cap), limb_total_height);
    walk(reach, std::max(left_hand.z, right_hand.z), s.query, false);
    const float bend = -signed_angle_about_axis(f, reach.forward, side);
    if (bend < 0.0f)
      scale = std::clamp(1.0f - std::fabs(bend) * reach_shortening / half_pi, reach_floor, 1.0f);
  }

  crawl_surface_frame targets[crawl_limb_count];
  targets[0] = hand_target(s, left_hand, side, scale);
  targets[1] = hand_target(s, right_hand, side, scale);

  matrix4x4 left_orientation, right_orientation;
  targets[0].get_orientation(left_orientation);
  targets[1].get_orientation(right_orientation);
  crawl_orient_hands(s.hand_reference, g, s.surface_frame_matrix, left_orientation, right_orientation, s.bone_buffer);
  matrix4x4 ml, mr;
  ml.set_identity();
  mr.set_identity();
  bones.read(limb_ends[0], ml);
  bones.read(limb_ends[1], mr);

  matrix4x4 roots[crawl_limb_count];
  for (int i = 0; i < crawl_limb_count; ++i) {
    roots[i].set_identity();
    bones.read(limb_roots[i], roots[i]);
  }

  // How far the animation moved each limb end against its root since the
  // last pass; without a last pass every limb counts as jumped.
  float motion[crawl_limb_count] = {0, 0, 0, 0};
  bool jumped[crawl_limb_count] = {true, true, true, true};
  vector3d local[crawl_limb_count] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  if (s.previous_pose_valid)
    for (int i = 0; i < crawl_limb_count; ++i)
      motion[i] = v3_sub(in_frame_of(b.limb_world_positions[i], roots[i]),
                         in_frame_of(a.limb_world_positions[i], a.root_matrices[i]))
                      .length();

  if (s.previous_pose_valid)
    for (int i = 0; i < 2; ++i) plant(s, i, roots[i], motion[i], targets[i].position, jumped[i], local[i]);
  crawl_solve_limb_pair(g, targets[0], targets[1], true, s.bone_buffer, nullptr, nullptr);

  // The arm solve moved the hands; the orientation they were laid onto stays.
  po_set_position(ml, bones.position(limb_ends[0]));
  po_set_position(mr, bones.position(limb_ends[1]));
  bones.write(limb_ends[0], ml);
  bones.write(limb_ends[1], mr);

  for (int i = 2; i < crawl_limb_count; ++i)
    targets[i] = foot_target(s, feet[i - 2], b.limb_local_positions[i].y);
  if (s.previous_pose_valid)
    for (int i = 2; i < crawl_limb_count; ++i)
      plant(s, i, roots[i], motion[i], targets[i].position, jumped[i], local[i]);
  crawl_solve_limb_pair(g, targets[2], targets[3], false, s.bone_buffer, nullptr, nullptr);

  // What the next pass compares against; the held places carry over.
  uint8_t planted[crawl_limb_count];
  vector3d planted_positions[crawl_limb_count];
  std::copy(a.planted, a.planted + crawl_limb_count, planted);
  std::copy(a.planted_positions, a.planted_positions + crawl_limb_count, planted_positions);
  a.assign(b);
  std::copy(planted, planted + crawl_limb_count, a.planted);
  std::copy(planted_positions, planted_positions + crawl_limb_count, a.planted_positions);
  for (int i = 0; i < crawl_limb_count; ++i) {
    a.targets[i] = targets[i].position;
    if (!jumped[i]) {
      a.planted[i] = 1;
      a.planted_positions[i] = local[i];
    }
    a.root_matrices[i] = roots[i];
  }
  s.previous_pose_valid = true;
  crawl_ik_unlock();
}
