/*
 * Turns look-at and arm requests into aim IK solves for one actor, once per frame.
 * post_frame_advance reads the request bits and targets, and the look and aim methods all end in
 * serve, which settles the point, chooses between snap and blend, calls the solver and records the
 * chains it drove. At the end of the pass those records move into the last-frame bits, from which
 * return_to_neutral picks its chains on the next one. set_owner has to come before the first
 * frame, since it binds the solver and sets the chain limits.
 */
#include "ai/aiming/aim_util_inode.h"

#include <algorithm>
#include <new>

#include "ai/aiming/aim_mech_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/services/game_state.h"
#include "resources/classes/mash_name_hash.h"

using namespace aim_util_flag;

namespace {


float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// One chain's limits from the module's parameters; minimums raised to -1,
// maximums lowered to 1; the sideways range is always whole.
aim_ik_constraint chain_limits(const param_list& p, const char* fwd_max, float fwd_max_d, const char* fwd_min,
                               float fwd_min_d, const char* up_max, float up_max_d, const char* up_min,
                               float up_min_d) {
  // Callers pass each maximum before its minimum, the reverse of the order filled here; the types
  // match, so a swapped pair would still compile. A forward minimum of -3 becomes -1, an upward
  // maximum of 2 becomes 1.
  aim_ik_constraint c;
  c.forward_min = std::max(p.get_float(mash_name_hash(fwd_min), fwd_min_d, nullptr), -1.0f);
  c.forward_max = std::min(p.get_float(mash_name_hash(fwd_max), fwd_max_d, nullptr), 1.0f);
  c.up_min = std::max(p.get_float(mash_name_hash(up_min), up_min_d, nullptr), -1.0f);
  c.up_max = std::min(p.get_float(mash_name_hash(up_max), up_max_d, nullptr), 1.0f);
  c.side_min = -1.0f;
  c.side_max = 1.0f;
  return c;
}

}  // namespace

aim_util_inode::aim_util_inode()
    : flags(0),
      previous_forward(0, 0, 1),
      target_a(0, 0, 0),
      target_b(0, 0, 0),
      target_c(0, 0, 0),
      reserved(0) {
  ::new (solver_storage) aim_ik_rig();
}

aim_util_inode::~aim_util_inode() { solver().~aim_ik_rig(); }

// The in-place constructor builds no rig in the solver bytes, so one is constructed here. With
// set_up cleared, the next set_owner binds it and reads the limits again.
void aim_util_inode::post_unmash() {
  info_node::post_unmash();
  ::new (solver_storage) aim_ik_rig();
  flags &= ~set_up;
}

// Row 2 of the world matrix is the actor's z axis. Without an actor or a matrix the answer is +z.
vector3d aim_util_inode::actor_forward() const {
  const actor* a = get_actor();
  if (a == nullptr || a->world_po == nullptr) return vector3d(0, 0, 1);
  const auto& m = a->world_po->m;
  return vector3d(m[2][0], m[2][1], m[2][2]);
}

vector3d aim_util_inode::bone_position(const char* bone) const {
  actor* a = get_actor();
  vector3d p(0, 0, 0);
  if (a == nullptr) return p;
  if (const conglomerate* g = as_conglomerate(a); g != nullptr &&
                                                   g->get_member_abs_position_by_name(compute_string_hash(bone), p))
    return p;
  // Without the bone the actor's own position stands in.
  a->get_abs_position(p);
  return p;
}

void aim_util_inode::set_owner(ai_core* core) {
  info_node::set_owner(core);
  // Later calls store the new core and stop here, so parameters changed after the first one do not
  // reach the solver's limits.
  if ((flags & set_up) != 0) return;
  flags |= set_up;
  if (conglomerate* g = as_conglomerate(get_actor())) solver().bind(g);
  previous_forward = actor_forward();
  const param_list& p = params();
  const aim_ik_constraint eyes = chain_limits(p, "eye_forward_max_constraint", 1.0f, "eye_forward_min_constraint", 0.9f,
                                              "eye_up_max_constraint", 0.1f, "eye_up_min_constraint", -0.1f);
  aim_ik_set_constraint(solver(), aim_ik_chain_left_eye, eyes);
  aim_ik_set_constraint(solver(), aim_ik_chain_right_eye, eyes);
  aim_ik_set_constraint(solver(), aim_ik_chain_head,
                        chain_limits(p, "head_forward_max_constraint", 1.0f, "head_forward_min_constraint", 0.6f,
                                     "head_up_max_constraint", 0.5f, "head_up_min_constraint", -0.5f));
  aim_ik_set_constraint(solver(), aim_ik_chain_upper_body,
                        chain_limits(p, "upper_body_forward_max_constraint", 1.0f,
                                     "upper_body_forward_min_constraint", 0.8f, "upper_body_up_max_constraint", 0.01f,
                                     "upper_body_up_min_constraint", -0.01f));
  flags |= at_neutral;
}

vector3d aim_util_inode::get_neutral_point() const {
  const vector3d head = bone_position("BIP01 HEAD");
  const vector3d f = actor_forward();
  return vector3d(head.x + f.x, head.y + f.y, head.z + f.z);
}

bool aim_util_inode::is_behind(const vector3d& point) const {
  const actor* a = get_actor();
  if (a == nullptr) return false;
  vector3d at;
  const_cast<actor*>(a)->get_abs_position(at);
  const vector3d d(point.x - at.x, point.y - at.y, point.z - at.z);
  const float l2 = vector3d_length_squared(d);
  // The length is tested first because a point on the actor's own position has no direction to
  // normalise. A point exactly to the side gives 0 and does not count as behind.
  return l2 > 0.0f && dot(actor_forward(), vector3d_unit(d)) < 0.0f;
}

bool aim_util_inode::look_suspended() const {
  if (const std_carry_inode* carry = ai_carry_of(get_owner()); carry != nullptr && carry_inode_has_links(carry))
    return true;
  // A cut scene plays: look-at requests wait.
  return g_game_state.cut_scene_playing;
}

void aim_util_inode::serve(look_op op, vector3d p, float dt) {
  // A return to neutral under way ignores requests.
  if ((flags & returning) != 0 && (flags & in_return_step) == 0) return;
  // The point is a by-value copy, so the caller's target stays as it was. An arm is given the
  // place of its own hand, a look the point ahead of the head.
  if ((flags & behind_substitute) != 0 && is_behind(p)) {
    if (op == look_op::left_arm)
      p = bone_position("BIP01 L HAND");
    else if (op == look_op::right_arm)
      p = bone_position("BIP01 R HAND");
    else
      p = get_neutral_point();
  }
  const vector3d now = actor_forward();
  bool snap = (flags & immediate) != 0;
  // previous_forward dates from the last served look, so turning adds up over frames without one.
  // A turn of 70 degrees gives about 0.34, below 0.4, and blends; 60 degrees gives 0.5 and still
  // snaps.
  if ((flags & turned_not_immediate) != 0 &&
      previous_forward.x * now.x + previous_forward.z * now.z < aim_turned_dot)
    snap = false;
  uint32_t served = 0;
  switch (op) {
    case look_op::eyes:
      aim_ik_solve_eyes(solver(), p, dt, snap);
      served = served_eyes;
      break;
    case look_op::eyes_head:
      aim_ik_solve_eyes_head(solver(), p, dt, snap);
      served = served_eyes | served_head;
      break;
    case look_op::eyes_head_body:
      aim_ik_solve_eyes_head_body(solver(), p, dt, snap);
      served = served_eyes | served_head | served_body;
      break;
    case look_op::eyes_body:
      aim_ik_solve_eyes_body(solver(), p, dt, snap);
      served = served_eyes | served_body;
      break;
    case look_op::left_arm:
      aim_ik_solve_left_arm(solver(), p, dt, snap);
      served = served_left_arm;
      break;
    case look_op::right_arm:
      aim_ik_solve_right_arm(solver(), p, dt, snap);
      served = served_right_arm;
      break;
  }
  // Leaving the neutral state here is what lets the return start once the requests stop.
  flags = (flags | served) & ~at_neutral;
  previous_forward = now;
}

void aim_util_inode::look_with_eyes(const vector3d& p, float dt) { serve(look_op::eyes, p, dt); }
void aim_util_inode::look_with_eyes_and_head(const vector3d& p, float dt) { serve(look_op::eyes_head, p, dt); }
void aim_util_inode::look_with_eyes_head_and_body(const vector3d& p, float dt) {
  serve(look_op::eyes_head_body, p, dt);
}
void aim_util_inode::look_with_eyes_and_body(const vector3d& p, float dt) { serve(look_op::eyes_body, p, dt); }
aim_util_inode* aim_util_module(ai_core* core) {
  info_node* m = core != nullptr ? core->get_inode(aim_util_module_kind) : nullptr;
  const bool aim = m != nullptr && (m->get_class_hash() == aim_util_inode::mash_class_hash ||
                                    m->derives_from(aim_util_inode::mash_class_hash));
  return aim ? static_cast<aim_util_inode*>(m) : nullptr;
}

void aim_util_inode::aim_left_arm(const vector3d& p, float dt) { serve(look_op::left_arm, p, dt); }
void aim_util_inode::aim_right_arm(const vector3d& p, float dt) { serve(look_op::right_arm, p, dt); }

void aim_util_inode::return_to_neutral(float dt) {
  const vector3d n = get_neutral_point();
  // serve records the eyes with every look, so head or body does not stand without them and the
  // four branches cover each recorded set. Two looks in one frame add up: eyes-head and eyes-body
  // return as all three.
  const bool eyes = (flags & last_eyes) != 0, head = (flags & last_head) != 0, body = (flags & last_body) != 0;
  if (eyes && head && body)
    look_with_eyes_head_and_body(n, dt);
  else if (eyes && head)
    look_with_eyes_and_head(n, dt);
  else if (eyes && body)
    look_with_eyes_and_body(n, dt);
  else if (eyes)
    look_with_eyes(n, dt);
  if ((flags & last_left_arm) != 0) aim_left_arm(bone_position("BIP01 L HAND"), dt);
  if ((flags & last_right_arm) != 0) aim_right_arm(bone_position("BIP01 R HAND"), dt);
}

void aim_util_inode::post_frame_advance(float dt) {
  if (!look_suspended()) {
    // The first request that applies; the arms besides.
    if ((flags & (eyes_a | eyes_b)) != 0)
      look_with_eyes(target_a, dt);
    else if ((flags & eyes_head) != 0)
      look_with_eyes_and_head(target_a, dt);
    else if ((flags & eyes_head_body) != 0)
      look_with_eyes_head_and_body(target_a, dt);
    else if ((flags & (eyes_body_a | eyes_body_b)) != 0)
      look_with_eyes_and_body(target_a, dt);
    if ((flags & left_arm) != 0) aim_left_arm(target_b, dt);
    if ((flags & right_arm) != 0) aim_right_arm(target_c, dt);
  }
  if ((flags & back_to_neutral) != 0) {
    // A look served in this pass puts the return off until a pass without one.
    const bool served_now = (flags & served_mask) != 0 && (flags & returning) == 0;
    if (!served_now && (flags & at_neutral) == 0) {
      const float d = dot(actor_forward(), aim_ik_look_direction(solver()));
      // 0.99 is about 8 degrees off the facing; the upper bound above 1 leaves room for rounding.
      if (d > aim_neutral_dot_low && d < aim_neutral_dot_high) {
        flags = (flags & ~returning) | at_neutral;
      } else {
        // serve drops requests while returning is set, so this bit lets the return's own looks
        // through. It is lowered right after the call.
        flags |= in_return_step;
        return_to_neutral(dt);
        flags = (flags & ~in_return_step) | returning;
      }
    }
  }
  // This comes last because return_to_neutral still reads the old last bits above. Eyes and head
  // served are 0x30 and become 0x3000, last_eyes and last_head; a pass that serves nothing leaves
  // the last bits empty.
  flags = (flags & ~(served_mask | last_mask)) | ((flags & served_mask) << 8);
}

void bind_aiming_mash_classes() {
  mash_bind_class<aim_util_inode>();
  mash_bind_class<aim_mech_inode>();
  mash_bind_class<mech_ik_anim_add_on>();
}
