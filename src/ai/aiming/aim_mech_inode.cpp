/*
 * Turns the waist, elbow and forearm bones by overwriting the matrices that animation left in the
 * conglomerate. Control enters at apply, either through the embedded add-on's update or from
 * post_frame_advance. It settles whether a target exists, then runs turn_torso and afterwards
 * aim_arm, which reads the waist matrix and torso_facing that the torso step may just have
 * changed. The stored directions carry each turn from one call to the next, and set_owner must run
 * first, because it finds the bones and registers the add-on.
 */
#include "ai/aiming/aim_mech_inode.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/services/ai_script_services.h"
#include "ai/targets/ai_simple_target.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/fast_math.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "resources/classes/mash_name_hash.h"

using namespace aim_mech_flag;

namespace {

// Index into the basic inode's target_slots; apply reads this slot and may empty it.
constexpr uint32_t aim_target_slot = 2;

constexpr uint32_t torso_turn_enabled = mash_name_hash("torso_turn_enabled");
constexpr uint32_t arm_aim_enabled = mash_name_hash("arm_aim_enabled");
constexpr uint32_t torso_turn_speed = mash_name_hash("torso_turn_speed");
constexpr uint32_t arm_turn_speed = mash_name_hash("arm_turn_speed");
constexpr uint32_t arm_dorsality_limit = mash_name_hash("arm_dorsality_limit");
constexpr uint32_t arm_verticality_limit = mash_name_hash("arm_verticality_limit");
constexpr uint32_t elbow_mediality_limit = mash_name_hash("elbow_mediality_limit");

float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vector3d cross(const vector3d& a, const vector3d& b) {
  return vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
vector3d neg(const vector3d& v) { return vector3d(-v.x, -v.y, -v.z); }
// Guards against normalising a zero vector: the fallback supplies a direction when v has none.
vector3d unit_or(const vector3d& v, const vector3d& fallback) {
  return vector3d_length_squared(v) > 0.0f ? vector3d_unit(v) : fallback;
}
// Rows 0 to 2 are the matrix's axes and row 3 is its position.
vector3d row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

// A missing bone is 0xFFFE, which is -2 as a signed index, so the sign test rejects it before the
// conglomerate is asked.
bool member_po(conglomerate* g, uint16_t bone, matrix4x4& out) {
  return g != nullptr && static_cast<int16_t>(bone) >= 0 && g->get_member_abs_po(static_cast<int16_t>(bone), out);
}

// The character's parameter can name another bone; the fallback applies when the parameter is
// absent. The parameter key and the bone name go through different hash functions, which must not
// be swapped.
uint16_t find_bone(const conglomerate* g, const param_list& p, const char* param, const char* fallback) {
  const char* name = p.get_string(mash_name_hash(param), fallback, nullptr);
  if (g == nullptr || name == nullptr) return aim_mech_no_bone;
  const int16_t index = g->find_member_index(compute_string_hash(name));
  return index >= 0 ? static_cast<uint16_t>(index) : aim_mech_no_bone;
}

}  // namespace

// ---- geometry ----

float aim_angle_between(const vector3d& a, const vector3d& b) { return std::acos(std::clamp(dot(a, b), -1.0f, 1.0f)); }

// Only the side a lies on decides the sign, so b should be the direction that side is
// perpendicular to. With a exactly on the dividing plane the angle stays positive.
float aim_signed_angle(const vector3d& a, const vector3d& b, const vector3d& side) {
  const float angle = aim_angle_between(a, b);
  return dot(a, side) > 0.0f ? -angle : angle;
}

vector3d aim_limit_direction(const vector3d& d, float limit, const vector3d& axis) {
  const float a = aim_angle_between(d, axis);
  if (!(a > limit)) return d;
  // The weight is the share of the angle that is allowed: a direction pi/2 from the axis with a
  // limit of pi/4 gets f = 0.5, and the normalised blend lies pi/4 away. Directly opposite with f
  // = 0.5 the blend cancels to zero, hence the fallback to the axis.
  const float f = limit / a;
  const vector3d blend(f * d.x + (1.0f - f) * axis.x, f * d.y + (1.0f - f) * axis.y, f * d.z + (1.0f - f) * axis.z);
  return unit_or(blend, axis);
}

// A positive angle turns +z toward +x: (0, 0, 1) becomes (sin, 0, cos). The height component is
// untouched.
vector3d aim_rotate_about_vertical(const vector3d& v, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return vector3d(v.x * c + v.z * s, v.y, -v.x * s + v.z * c);
}

vector3d aim_turn_step(const vector3d& from, const vector3d& to, float step, float* t_out) {
  // The starting direction may be an earlier blend shorter than one, so a unit copy is used to
  // measure the angle.
  const float angle = aim_angle_between(unit_or(from, to), to);
  if (angle < aim_mech_arrived_angle) {
    *t_out = 1.0f;
    return to;
  }
  const float t = std::min(step / angle, 1.0f);
  *t_out = t;
  // The blend runs along the chord and is not normalised here. A step of 0.1 over an angle of 1.0
  // gives t = 0.1, so nine tenths of the old direction remain.
  return vector3d((1.0f - t) * from.x + t * to.x, (1.0f - t) * from.y + t * to.y, (1.0f - t) * from.z + t * to.z);
}

// ---- the add-on ----

mech_ik_anim_add_on::~mech_ik_anim_add_on() { animation_add_on_unregister(this); }

void mech_ik_anim_add_on::release_members() { animation_add_on_unregister(this); }

// The module pointer is null between unmash and set_owner, and an update then does nothing.
void mech_ik_anim_add_on::update(float dt) {
  if (module != nullptr) module->apply(dt);
}

// ---- the module ----

aim_mech_inode::aim_mech_inode()
    : flags(0),
      waist_bone(aim_mech_no_bone),
      elbow_bone(aim_mech_no_bone),
      forearm_bone(aim_mech_no_bone),
      reserved_58(0),
      torso_aim_reference(0, 0, 1),
      torso_facing(0, 0, 1),
      arm_direction(0, 0, 1),
      target_point(0, 0, 0) {}

aim_mech_inode::~aim_mech_inode() { animation_add_on_unregister(&add_on); }

void aim_mech_inode::post_unmash() {
  info_node::post_unmash();
  torso_aim_reference = torso_facing = arm_direction = vector3d(0, 0, 1);
  // With the bit cleared, the next set_owner looks the bones up again and takes fresh directions
  // from the actor.
  flags &= ~set_up;
  add_on.post_unmash();
}

void aim_mech_inode::release_members() {
  add_on.release_members();
  info_node::release_members();
}

void aim_mech_inode::unmash(mash_info& info, void* owner_object, uint32_t section) {
  info_node::unmash(info, owner_object, section);
  ::new (&add_on) mech_ik_anim_add_on(mash_in_place);
  // The in-place constructor leaves this pointer uninitialised, so it has to be cleared before
  // anything can call update.
  add_on.module = nullptr;
}

void aim_mech_inode::set_owner(ai_core* core) {
  // The base must store the owner first, since get_actor and params are used right after it.
  info_node::set_owner(core);
  actor* a = get_actor();
  if ((flags & set_up) == 0) {
    flags |= set_up;
    const conglomerate* g = as_conglomerate(a);
    waist_bone = find_bone(g, params(), "waist_node", "TORSO TWIST");
    elbow_bone = find_bone(g, params(), "elbow_node", "ch_spartaexo15");
    forearm_bone = find_bone(g, params(), "forearm_node", "ch_spartaexo16");
    const vector3d f = a != nullptr && a->world_po != nullptr ? row(*a->world_po, 2) : vector3d(0, 0, 1);
    torso_facing = torso_aim_reference = f;
    // The arm starts opposite the torso facing, which is also the direction aim_arm returns it to
    // without a target.
    arm_direction = neg(f);
  }
  // The rest bits matter only while a part is disabled: they leave its bones to the animation
  // until it has been enabled once.
  flags |= torso_at_rest | arm_at_rest;
  add_on.module = this;
  // Once in the pass however often the owner is bound again.
  animation_add_on_unregister(&add_on);
  animation_add_on_register(&add_on);
}

void aim_mech_inode::reset() { animation_add_on_unregister(&add_on); }

void aim_mech_inode::post_frame_advance(float) { apply(0.0f); }

void aim_mech_inode::apply(float dt) {
  bool has_target = false;
  // A missing parameter counts as disabled. With both parts disabled the target slot is not
  // touched, so an invalid target stays there until one of them is enabled.
  if (params().get_int(torso_turn_enabled, 0, nullptr) != 0 || params().get_int(arm_aim_enabled, 0, nullptr) != 0) {
    actor* a = get_actor();
    ai_basic_inode* basic = a != nullptr && ai_is_slim_actor(a) ? ai_get_basic_inode(get_owner()) : nullptr;
    ai_simple_target** slot = basic != nullptr ? &basic->target_slots[aim_target_slot] : nullptr;
    if (slot != nullptr && *slot != nullptr) {
      if ((*slot)->get_kind() != ai_target_invalid) {
        (*slot)->get_position(target_point);
        has_target = true;
      } else {
        // A target that has become invalid is destroyed here and its slot nulled, so nobody else
        // may keep a pointer to it.
        delete *slot;
        *slot = nullptr;
      }
    }
  }
  turn_torso(dt, has_target);
  aim_arm(dt, has_target);
}

void aim_mech_inode::turn_torso(float dt, bool has_target) {
  const bool enabled = params().get_int(torso_turn_enabled, 0, nullptr) != 0;
  // A disabled torso keeps running until it has turned back to rest; after that the animation has
  // the waist to itself.
  if ((!enabled && (flags & torso_at_rest) != 0) || waist_bone == aim_mech_no_bone) return;
  actor* a = get_actor();
  conglomerate* g = as_conglomerate(a);
  matrix4x4 w;
  if (!member_po(g, waist_bone, w)) return;
  const vector3d wx = row(w, 0), wz = row(w, 2);
  const vector3d forward = a->world_po != nullptr ? row(*a->world_po, 2) : vector3d(0, 0, 1);
  vector3d n = torso_facing;
  // With no time the stored facing is posed again as it is, skipping both the animation correction
  // and the turn.
  if (dt > 0.0001f) {
    // The animation turned the waist since the last update: the facing
    // turns with it.
    torso_facing = aim_rotate_about_vertical(torso_facing, aim_signed_angle(torso_aim_reference, wz, wx));
    // Without a target the waist returns to the actor's forward direction at double speed. At the
    // default speed and dt = 0.1 the step is about 0.157 radians, against 0.079 toward a target.
    vector3d d = forward;
    float k = 2.0f;
    if (enabled && has_target) {
      vector3d at;
      a->get_abs_position(at);
      // Height is dropped so that the turn stays about the vertical; a target almost straight
      // above or below leaves no heading, and forward is used.
      const vector3d flat(target_point.x - at.x, 0.0f, target_point.z - at.z);
      d = vector3d_length_squared(flat) > 0.0001f ? vector3d_unit(flat) : forward;
      k = 1.0f;
    }
    const float step = params().get_float(torso_turn_speed, 0.7853982f, nullptr) * dt * k;
    float t = 0.0f;
    n = aim_turn_step(torso_facing, d, step, &t);
    // Once a step covers more than half of what remains, the disabled torso is released without
    // writing the bone.
    if (!enabled && t > 0.5f) {
      flags |= torso_at_rest;
      return;
    }
  }
  const vector3d facing = neg(n);
  // The bone keeps its own first axis as the reference for up. When the facing is nearly parallel
  // to it the cross product is too short to define a frame, and the waist is left alone for this
  // call.
  const vector3d up = cross(facing, wx);
  if (vector3d_length_squared(up) < 0.01f) return;
  matrix4x4 m;
  m.set_from_facing_up(facing, up, row(w, 3));
  g->set_member_abs_po(static_cast<int16_t>(waist_bone), m);
  // A blend partway through a turn is shorter than one, so it is normalised before being kept.
  torso_facing = torso_aim_reference = unit_or(n, torso_facing);
  flags &= ~torso_at_rest;
}

void aim_mech_inode::aim_arm(float dt, bool has_target) {
  const bool enabled = params().get_int(arm_aim_enabled, 0, nullptr) != 0;
  if (!enabled && (flags & arm_at_rest) != 0) return;
  actor* a = get_actor();
  conglomerate* g = as_conglomerate(a);
  if (g == nullptr) return;
  vector3d n = arm_direction;
  if (dt > 0.0001f) {
    matrix4x4 w;
    // A missing waist does not stop the arm: its limits are then measured against the whole
    // character's axes.
    if (!member_po(g, waist_bone, w)) w = g->world_po != nullptr ? *g->world_po : matrix4x4{};
    vector3d e(0, 0, 0);
    if (static_cast<int16_t>(elbow_bone) >= 0) g->get_member_abs_position(static_cast<int16_t>(elbow_bone), e);
    vector3d d = neg(torso_facing);
    if (enabled && has_target) {
      d = unit_or(vector3d(target_point.x - e.x, target_point.y - e.y, target_point.z - e.z), d);
      const float vertical = params().get_float(arm_verticality_limit, 2.3561945f, nullptr);
      // The limits apply one after another, each to the result of the one before, so their order
      // affects the outcome.
      d = aim_limit_direction(d, params().get_float(arm_dorsality_limit, half_pi, nullptr), row(w, 2));
      // Limiting against the axis and its opposite forms a band: at the default of 135 degrees,
      // directions between 45 and 135 degrees from the axis pass both unchanged.
      d = aim_limit_direction(d, vertical, row(w, 0));
      d = aim_limit_direction(d, vertical, neg(row(w, 0)));
      d = aim_limit_direction(d, params().get_float(elbow_mediality_limit, 2.3561945f, nullptr), neg(row(w, 1)));
    }
    const float step = params().get_float(arm_turn_speed, 1.0471976f, nullptr) * dt;
    float t = 0.0f;
    n = aim_turn_step(arm_direction, d, step, &t);
    if (!enabled && t > 0.5f) {
      flags |= arm_at_rest;
      return;
    }
  }
  // Both bones take the same direction but keep their own position and first axis. One that is
  // missing or nearly parallel to the direction is skipped without stopping the other.
  for (uint16_t bone : {elbow_bone, forearm_bone}) {
    matrix4x4 m;
    if (!member_po(g, bone, m)) continue;
    const vector3d up = cross(n, row(m, 0));
    if (vector3d_length_squared(up) < 0.01f) continue;
    matrix4x4 posed;
    posed.set_from_facing_up(n, up, row(m, 3));
    g->set_member_abs_po(static_cast<int16_t>(bone), posed);
  }
  // Kept without normalising; aim_turn_step allows for that when it measures the next angle.
  arm_direction = n;
  flags &= ~arm_at_rest;
}
