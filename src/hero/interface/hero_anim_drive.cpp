// The hero's animation drive: run speed, turn and look springs, camera hints
// and the collision capsule by state.
#include "hero/interface/hero_anim_drive.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/locomotion/als_inode.h"
#include "anim/mocomp/mocomp_math.h"
#include "core/math/scalar/angles.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_skeleton.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/game_axis.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "physics/collision/entities/capsule_updater.h"

namespace {

// The angle between a direction and the hero's forward axis in degrees,
// negative to his left (against his side axis).
float facing_angle(const vector3d& direction, const matrix4x4& hero) {
  // Row 2 of the transform is his forward axis and row 0 his side axis, the same rows
  // hero_look_amount uses.
  const vector3d forward = po_axis(hero, 2);
  const vector3d side = po_axis(hero, 0);
  float d = direction.length();
  float f = forward.length();
  // A zero-length vector has no angle; answering 0 reads as straight ahead and avoids a division
  // by zero.
  if (d <= 0.0f || f <= 0.0f) return 0.0f;
  // Rounding can carry the cosine of parallel vectors just past 1, where acos gives NaN, so it is
  // clamped first.
  const float c = std::clamp(vector3d_dot(direction, forward) / (d * f), -1.0f, 1.0f);
  float a = std::acos(c) * degrees_per_radian;
  // acos gives only 0 to 180; the side axis supplies the sign. A direction exactly behind has a
  // side product of 0 and comes out as +180.
  return vector3d_dot(direction, side) < 0.0f ? -a : a;
}

// Both spring steps call this before updating, so the constants hold whatever the spring carried
// before.
void set_spring_constants(float_spring& s) {
  s.stiffness = 70.0f;
  s.damping = 10.0f;
  s.friction = 10.0f;
}

// The class hash is checked before the cast, since the module in slot 10 may be of another class.
// Callers get null for a missing owner, core or module as well, and each handles it.
als_inode* hero_als(entity_base* owner) {
  ai_core* core = owner != nullptr ? ai_core_of(owner) : nullptr;
  info_node* module = core != nullptr ? core->get_inode(10) : nullptr;
  return module != nullptr && module->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(module) : nullptr;
}

vector3d stick_direction(const quellan_dvx_player_interface& q) {
  return q.axis_controls[0] != nullptr ? q.axis_controls[0]->ground_direction : vector3d{0.0f, 0.0f, 0.0f};
}

// The capsule's bone lists by state: crawl, wallplant, and every other.
const hero_capsule_layout crawl_layout{
    {{"BIP01 SPINE2", 1.0f}, {"BIP01 NECK", 1.0f}}, 2,
    {{"BIP01 L FOOT", 0.25f}, {"BIP01 R FOOT", 0.25f}, {"BIP01 PELVIS", 1.0f}}, 3, 0.5f, 0.25f};
const hero_capsule_layout wallplant_layout{
    {{"BIP01 SPINE2", 0.5f}, {"BIP01 HEAD", 1.0f}}, 2,
    {{"BIP01 L FOOT", 0.25f}, {"BIP01 R FOOT", 0.25f}, {"BIP01 PELVIS", 1.0f}}, 3, 0.5f, 0.35f};
// End A has a null name in its second place; its count of 1 keeps find_bones from hashing it.
const hero_capsule_layout upright_layout{
    {{"BIP01 SPINE2", 1.0f}, {nullptr, 0.0f}}, 1,
    {{"BIP01 L CALF", 1.0f}, {"BIP01 R CALF", 1.0f}, {"BIP01 PELVIS", 0.5f}}, 3, 0.5f, 0.5f};

// The members of one end's bones that the skeleton has. A name it cannot
// find answers the list-end mark itself, so it is left out rather than
// written (it would end the list early).
uint32_t find_bones(const conglomerate& c, const hero_capsule_bone* bones, uint32_t count, int16_t* out_index,
                    float* out_weight) {
  // n advances only for bones found, so the output stays packed. With the crawl layout and no
  // neck, SPINE2 lands in place 0 and the answer is 1, which is where the caller puts the end
  // mark.
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int16_t index = c.find_member_index(compute_string_hash(bones[i].bone));
    if (index == member_index_none) continue;
    out_index[n] = index;
    out_weight[n] = bones[i].weight;
    ++n;
  }
  return n;
}

}  // namespace

// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared hero_look_set_look_mode_declared{
    hero_world, "set_look_mode", "where the AI core keeps the look mode, and what reads it, is not known"};

// A negative override means none, while 0 is a real value: a maximum of 0 stops him. The maximum
// is applied last, so it wins over a larger minimum. For a stick of 0.2 with forced 0.9, minimum
// 0.3 and maximum 0.5, the value goes to 0.9 and then down to 0.5.
float hero_run_speed(float stick, const hero_run_speed_overrides& o) {
  float v = stick;
  if (v > 0.0001f && o.forced >= 0.0f) v = o.forced;
  if (o.min >= 0.0f && o.min > v) v = o.min;
  if (o.max >= 0.0f && o.max < v) v = o.max;
  return v;
}

// The result jumps at rest: exactly 0 for a fraction of 0, but close to min_velocity for the
// smallest positive one. Between 2 and 8, a fraction of 0.5 gives 5.
float hero_desired_speed(float pct, float min_velocity, float max_velocity) {
  return pct > 0.0f ? (1.0f - pct) * min_velocity + pct * max_velocity : 0.0f;
}

float hero_turn_amount(float stick, const vector3d& input_direction, const matrix4x4& hero, bool standing) {
  // Below 0.1 the stick's direction is ignored, so a nearly centred stick cannot swing the turn.
  if (stick < 0.1f) return 0.5f;
  float t = facing_angle(input_direction, hero) / 180.0f;
  if (standing) {
    // The square root lifts small angles and the factor makes the amount full from about 65
    // degrees (0.6 squared times 180). At 18 degrees, t is 0.1 and m about 0.53. The root needs
    // the absolute value, so the sign is put back afterwards.
    const float m = std::clamp(std::sqrt(std::fabs(t)) * (100.0f / 60.0f), 0.0f, 1.0f);
    t = t < 0.0f ? -m : m;
  }
  // Maps -1 to 1 onto 0 to 1: 90 degrees to the right without reshaping is t = 0.5, which gives
  // 0.75.
  return (t + 1.0f) * 0.5f;
}

// Unlike the turn amount this has no reshaping: a target 90 degrees to the left is -90, and (-90 +
// 180) / 360 gives 0.25.
float hero_look_amount(const vector3d& to_target, const matrix4x4& hero) {
  return (signed_angle_degrees(po_axis(hero, 2), po_axis(hero, 0), to_target) + 180.0f) / 360.0f;
}

float hero_turn_spring_step(float_spring& s, float dt, float amount) {
  set_spring_constants(s);
  return s.update(dt, amount);
}

float hero_look_spring_step(float_spring& s, float dt, float amount, bool loop) {
  set_spring_constants(s);
  // The ends 0 and 1 both mean directly behind, so a gap over half the range is shorter across
  // them. From 0.95 to 0.05 the gap is 0.9, and the spring is aimed at 1.05 instead. Once the
  // value has wrapped the gap is small, and later steps take the plain update.
  if (loop && std::fabs(s.value - amount) > 0.5f) {
    // The short way round: toward the amount's image past the nearer end,
    // then back into [0, 1], where the spring rests on what it reached.
    s.update(dt, s.value > amount ? amount + 1.0f : amount - 1.0f);
    float v = s.value;
    if (v > 1.0f) v -= 1.0f;
    if (v < 0.0f) v += 1.0f;
    // The target goes with the value; left at 1.05 it would lie outside the range the value was
    // just wrapped into. Velocity is cleared too, so the next step starts from rest.
    s.value = s.target = v;
    s.velocity = 0.0f;
    s.reset_pending = 0;
    return v;
  }
  return s.update(dt, amount);
}

const hero_capsule_layout& hero_capsule_layout_for(int32_t state_id) {
  if (state_id == hero_state_crawl) return crawl_layout;
  if (state_id == hero_state_wall_plant) return wallplant_layout;
  return upright_layout;
}

// The order of steps matters: mode 4 first, then the bone lists on a state change, then the crawl
// transition's override, and the updater's own update last so that it works from all of them.
void quellan_dvx_player_interface::update_collision_capsule(float) {
  if (owner == nullptr || !owner->is_actor()) return;
  actor* a = static_cast<actor*>(owner);
  capsule_updater* u = a->capsule_updater;
  // Mode 2 leaves the updater wholly untouched, including its bone lists, even if the state
  // changes meanwhile.
  if (u == nullptr || u->mode == 2) return;
  // Set on every call, which also takes the capsule out of the mode 3 that an earlier crawl
  // transition left.
  u->set_mode(4);
  // The lists are rebuilt only while the two ids differ. This method does not update
  // last_frame_state_id, so it has to run before the frame's state is recorded there, or the
  // change goes unseen.
  if (state_id != last_frame_state_id && a->is_conglomerate()) {
    const hero_capsule_layout& l = hero_capsule_layout_for(state_id);
    const conglomerate& c = *static_cast<const conglomerate*>(a);
    // Sized to the layouts' two bones for end A and three for end B; a longer layout needs larger
    // arrays here.
    int16_t a_index[2], b_index[3];
    float a_weight[2], b_weight[3];
    const uint32_t na = find_bones(c, l.end_a, l.end_a_count, a_index, a_weight);
    const uint32_t nb = find_bones(c, l.end_b, l.end_b_count, b_index, b_weight);
    // A skeleton without any bone of an end keeps the capsule it had.
    if (na > 0 && nb > 0) {
      for (uint32_t i = 0; i < na; ++i) u->set_end_bone_a(i, a_index[i], a_weight[i]);
      // The mark goes right after the last bone found, so entries left from a longer earlier list
      // lie behind it.
      u->set_end_bone_a(na, capsule_bone_end, l.end_weight);
      for (uint32_t i = 0; i < nb; ++i) u->set_end_bone_b(i, b_index[i], b_weight[i]);
      u->set_end_bone_b(nb, capsule_bone_end, l.end_weight);
      u->set_fitted_radius(l.radius);
    }
  }
  // Tested on every call, not just on a state change, because a transition can begin and end while
  // the state stays crawl.
  if (state_id == hero_state_crawl && get_mode_flag()) {
    // Through a crawl transition the capsule is a fixed one low along the
    // surface.
    u->set_shape_1(vector3d{0.0f, 0.0f, 0.2f}, vector3d{-0.4f, 0.0f, 0.2f}, 0.3f);
    u->set_mode(3);
  }
  actor_collision_capsule_update(u, false);
}

void quellan_dvx_player_interface::update_run_speed(float) {
  // A value from set_run_speed_pct survives one call: the flag is dropped and both the stick and
  // DESIRED_SPEED are left out this time. The next call computes from the stick again.
  if (run_speed_pct_set) {
    run_speed_pct_set = 0;
    return;
  }
  als_inode* als = hero_als(owner);
  hero_run_speed_overrides o;
  if (als != nullptr) {
    static const uint32_t forced = compute_string_hash("force_run_speed_pct");
    static const uint32_t minimum = compute_string_hash("force_run_speed_pct_min");
    static const uint32_t maximum = compute_string_hash("force_run_speed_pct_max");
    // The default of -1 is the value hero_run_speed reads as no override, so an absent parameter
    // needs no separate test.
    o.forced = als->get_float_param_or_default(forced, 0, -1.0f, nullptr);
    o.min = als->get_float_param_or_default(minimum, 0, -1.0f, nullptr);
    o.max = als->get_float_param_or_default(maximum, 0, -1.0f, nullptr);
  }
  // Stored even without an animation module; the overrides are then all -1 and the stick's
  // magnitude passes through unchanged.
  run_speed_pct = hero_run_speed(axis_magnitude(axis_controls[0]), o);
  if (als == nullptr) return;
  static const uint32_t min_velocity = compute_string_hash("min_velocity");
  static const uint32_t max_velocity = compute_string_hash("max_velocity");
  const float lo = als->get_float_param_or_default(min_velocity, 0, -1.0f, nullptr);
  const float hi = als->get_float_param_or_default(max_velocity, 0, -1.0f, nullptr);
  // Both velocities must be present; with one missing, DESIRED_SPEED keeps its earlier value. At a
  // fraction of 0.3 between 2 and 8 it becomes 3.8.
  if (lo >= 0.0f && hi >= 0.0f)
    als->set_float_param(als_param_id::DESIRED_SPEED, hero_desired_speed(run_speed_pct, lo, hi), 0);
}

void quellan_dvx_player_interface::update_look_and_turn(float dt) {
  if (owner == nullptr || owner->world_po == nullptr) return;
  const matrix4x4& hero = *owner->world_po;
  const vector3d at = po_axis(hero, 3);

  // The look target: the webcast target, the lock-on target (looked at
  // as it is), then the two remembered opponents, whose heads are looked at.
  entity_base* target = entity_base_from_handle(webcast_target);
  bool lock_on = false;
  // Each handle is tried only when the ones before it gave no entity, so a handle that no longer
  // resolves falls through to the next.
  if (target == nullptr) {
    target = entity_base_from_handle(current_target);
    lock_on = target != nullptr;
  }
  if (target == nullptr) target = entity_base_from_handle(near_opponent);
  if (target == nullptr) target = entity_base_from_handle(close_opponent);
  int32_t mode = hero_look_mode_none;
  vector3d target_at{0.0f, 0.0f, 0.0f};
  if (target != nullptr) {
    target->get_abs_position(target_at);
    mode = hero_look_mode_at;
    // Only the lock-on target skips the head search. The webcast target takes it too, and a target
    // without a head bone keeps its own position and the plain look mode.
    if (!lock_on && target->is_conglomerate()) {
      static const uint32_t head = compute_string_hash("BIP01 HEAD");
      auto* c = static_cast<conglomerate*>(target);
      const int16_t index = c->find_member_index(head);
      vector3d head_at;
      if (index != member_index_none && c->get_member_abs_position(index, head_at)) {
        target_at = head_at;
        const float dx = head_at.x - at.x, dz = head_at.z - at.z;
        // The head must be more than 1.4 above his position and less than 4 away on the ground; 16
        // is that distance squared. Height plays no part in the distance.
        if (head_at.y - at.y > 1.4f && dx * dx + dz * dz < 16.0f) mode = hero_look_mode_up;
      }
    }
  }
  // Sent on every update, with mode none when there is no target, so an earlier look does not
  // linger.
  if (ai_core* core = ai_core_of(owner)) hero_world().set_look_mode(core, mode);

  float turn = hero_turn_amount(axis_magnitude(axis_controls[0]), stick_direction(*this), hero, state_id == hero_state_standing);
  float look = target != nullptr
                   ? hero_look_amount(vector3d{target_at.x - at.x, target_at.y - at.y, target_at.z - at.z}, hero)
                   : 0.5f;

  als_inode* als = hero_als(owner);
  bool loop = false;
  if (als != nullptr) {
    static const uint32_t collide = compute_string_hash("meta_type_collide");
    static const uint32_t accel = compute_string_hash("meta_type_accel");
    static const uint32_t look_only = compute_string_hash("meta_type_look");
    static const uint32_t turn_only = compute_string_hash("meta_type_turn");
    static const uint32_t turn_loop = compute_string_hash("meta_turn_loop");
    // The first match wins. Collide or accel centres both amounts; look keeps only the look
    // amount; turn keeps only the turn amount. With both look and turn set, the turn is centred.
    if (als->get_int_param(collide, 0, 0, nullptr) != 0 || als->get_int_param(accel, 0, 0, nullptr) != 0) {
      turn = look = 0.5f;
    } else if (als->get_int_param(look_only, 0, 0, nullptr) != 0) {
      turn = 0.5f;
    } else if (als->get_int_param(turn_only, 0, 0, nullptr) != 0) {
      look = 0.5f;
    }
    loop = als->get_int_param(turn_loop, 0, 0, nullptr) != 0;
  }
  // The springs step even without an animation module, so they keep following. Overrides were
  // applied to their inputs, which makes an override ease in instead of snapping.
  const float turned = hero_turn_spring_step(turn_spring(), dt, turn);
  const float looked = hero_look_spring_step(look_spring(), dt, look, loop);
  if (als != nullptr) {
    als->set_float_param(als_param_id::META_LINEAR_BLEND_AMOUNT_2, turned, 0);
    als->set_float_param(als_param_id::META_LINEAR_BLEND_AMOUNT_3, looked, 0);
  }
}

void quellan_dvx_player_interface::update_camera_hints() {
  // Combat keeps the hints its moves set.
  if (state_id == hero_state_combat) return;
  als_inode* als = hero_als(owner);
  // Any non-zero value counts as on. Without an animation module every hint answers false, so the
  // setters below clear all five.
  auto hint = [als](const char* name) {
    return als != nullptr && als->get_int_param(compute_string_hash(name), 0, 0, nullptr) != 0;
  };
  set_cam_focus_on_next_webcast_target(hint("cam_focus_on_next_webcast_target"));
  set_cam_ignore_sync(hint("cam_ignore_sync"));
  set_cam_use_hero_only(hint("cam_use_hero_only"));
  set_cam_use_anchor(hint("cam_use_anchor"));
  set_cam_use_midpoint(hint("cam_use_midpoint"));
}

bool quellan_dvx_player_interface::has_wall_explode_recovery() const {
  static const uint32_t name = compute_string_hash("wall_explode_recovery");
  als_inode* als = hero_als(owner);
  // Only a positive value counts here, unlike the camera hints, where a negative one would count
  // too.
  return als != nullptr && als->get_int_param(name, 0, 0, nullptr) > 0;
}

// Call it before update_run_speed, which uses up the flag; pct is stored without clamping.
void quellan_dvx_player_interface::set_run_speed_pct(float pct) {
  run_speed_pct = pct;
  run_speed_pct_set = 1;
}

void quellan_dvx_player_interface::clear_cam_hints() {
  for (uint8_t& h : cam_hints) h = 0;
}
