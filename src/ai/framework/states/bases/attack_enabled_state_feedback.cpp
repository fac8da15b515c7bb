// What an attack-enabled state feeds back every frame: the recovery vectors
// of a wall or roof recovery, the vertical look toward the target, and the
// motion of a jump attack when a window opens and closes.

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/states/bases/attack_enabled_state.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/locomotion/als_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/services/ai_script_services.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

using combat_detail::position_of;


namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);
constexpr uint32_t basic_inode_kind = 36;

// Names hashed at compile time: these run every frame of most AI states.
consteval uint32_t hash_of(const char* text) { return mash_name_hash(text); }

// The layer's named value as the animation module answers it, from the
// base machine found once for the frame's several questions.
int32_t int_of(const als::state_machine* m, uint32_t name, int32_t fallback) {
  // A null machine answers with the fallback, so a layer without a base machine reads like a state
  // that sets no parameter.
  return m != nullptr ? m->get_int_param_or_default(name, fallback, nullptr) : fallback;
}
float float_of(const als::state_machine* m, uint32_t name, float fallback) {
  return m != nullptr ? m->get_float_param_or_default(name, fallback, nullptr) : fallback;
}

bool is_set(const vector3d& v) {
  // Both comparisons are false for NaN, so a NaN component counts as unset, like an infinite or
  // huge one.
  const auto in = [](float f) { return f > -1e30f && f < 1e30f; };
  return in(v.x) && in(v.y) && in(v.z);
}

vector3d axis_of(const entity_base* e, int row) {
  // Without a placement, rows 1 and 2 fall back to world up and world +z.
  if (e == nullptr || e->world_po == nullptr) return row == 1 ? world_up : vector3d(0.0f, 0.0f, row == 2 ? 1.0f : 0.0f);
  const matrix4x4& m = *e->world_po;
  return vector3d(m.m[row][0], m.m[row][1], m.m[row][2]);
}

vector3d rotate_by_axes(const entity_base* e, const vector3d& v) {
  // Only the three axis rows are used, so the actor's position never enters: (0, 1, 0) becomes the
  // actor's own up axis wherever it stands.
  const vector3d x = axis_of(e, 0), y = axis_of(e, 1), z = axis_of(e, 2);
  return vector3d(v.x * x.x + v.y * y.x + v.z * z.x, v.x * x.y + v.y * y.y + v.z * z.y,
                  v.x * x.z + v.y * y.z + v.z * z.z);
}

// Near the recovery point the actor turns to the near direction, from two
// units on it points away from the point, linearly blended between.
vector3d blend_toward(const vector3d& actor_position, const vector3d& x, const vector3d& near_direction) {
  const vector3d d = vector3d_sub(actor_position, x);
  const float l = d.length();
  // This return also keeps an actor standing exactly on the point away from normalizing a zero
  // vector.
  if (l < 1.5f) return near_direction;
  if (l > 2.0f) return vector3d_unit(d);
  // At distance 1.75, t is 0.5 and both directions weigh the same. The sum is normalized again
  // because a blend of two unit vectors is shorter than one.
  float t = (l - 1.5f) / (2.0f - 1.5f);
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return vector3d_unit(vector3d_add(vector3d_scale(near_direction, 1.0f - t), vector3d_scale(vector3d_unit(d), t)));
}

// The release of standing around a velocity change: with standing on, one
// fixed standing step runs and the velocity is put back after it.
void release_standing(entity_base* self, physical_interface* ph) {
  standing_interface* s = find_standing_interface(self);
  if (s == nullptr) return;
  // Without the flag or a physical interface the step is skipped, but standing is still cleared
  // below.
  if ((s->flags & standing_interface::flag_allow_manage) != 0 && ph != nullptr) {
    vector3d kept;
    ph->get_velocity(kept);
    standing_update_fixed_step(s, true, 0.0f);
    ph->set_velocity(kept);
  }
  s->clear_standing();
}

}  // namespace

// Three exclusive cases in order of priority: a wall recovery, a roof recovery, then the one-time
// snap of a non-hero. The first two depend on parameters of layer 0's machine and rewrite the
// layer's vectors on each call while they are set; the third moves the actor itself.
void attack_enabled_state::update_recovery_vectors(als_inode& layer) {
  actor* self = get_actor();
  ai_core* core = get_ai_core();
  if (self == nullptr || core == nullptr) return;
  const vector3d here = position_of(self);
  const als::state_machine* base = layer.get_layer_machine(0);
  if (int_of(base, hash_of("wall_recovery"), 0) != 0) {
    // The hero's probes are refined once per recovery; the byte is the
    // recovery's "started" mark.
    if (self->is_hero() && core->wall_recovery[1] == 0) {
      core->wall_recovery[1] = 1;
      core->check_wall_space(core->wall_point, core->wall_normal, false);
    }
    // Read after the probe call, so that a change it makes to these two fields counts in the same
    // frame.
    const vector3d w = core->wall_point;
    const vector3d n = core->wall_normal;
    const vector3d f = blend_toward(here, w, n);
    layer.set_vector_param(als_var::DESIRED_DESTINATION, is_set(w) ? w : here, 0);
    // Forward is world up while the up vector is the wall's normal, so near the wall the actor
    // faces up along it.
    layer.set_vector_param(als_var::DESIRED_FORWARD_VECTOR, world_up, 0);
    // The blended direction depends on the wall point, so the bare normal stands in when that
    // point is unusable. When neither is set, the up vector is not written.
    if (is_set(f))
      layer.set_vector_param(als_var::DESIRED_UP_VECTOR, f, 0);
    else if (is_set(n))
      layer.set_vector_param(als_var::DESIRED_UP_VECTOR, n, 0);
    return;
  }
  if (int_of(base, hash_of("roof_recovery"), 0) != 0) {
    if (physical_interface* ph = find_physical_interface(self)) ph->keep_standing_timer(true);
    const float h = float_of(base, hash_of("roof_corner_height_offset"), 1.0f);
    // The target lies below the corner: with the corner 1.5 above the actor and an offset of 0.5,
    // the destination is 1.0 above it.
    const vector3d x = vector3d_sub(core->rooftop_point, vector3d_scale(world_up, h));
    const vector3d r = core->rooftop_normal;
    const vector3d f = blend_toward(here, x, world_up);
    layer.set_vector_param(als_var::DESIRED_DESTINATION, is_set(x) ? x : here, 0);
    // The normal is negated to face into the roof: (0, 0, -1) gives forward (0, 0, 1). Without a
    // normal the actor keeps its current facing.
    layer.set_vector_param(als_var::DESIRED_FORWARD_VECTOR,
                           is_set(r) ? vector3d(-r.x, -r.y, -r.z) : axis_of(self, 2), 0);
    if (is_set(f))
      layer.set_vector_param(als_var::DESIRED_UP_VECTOR, f, 0);
    else if (is_set(r))
      layer.set_vector_param(als_var::DESIRED_UP_VECTOR, r, 0);
    return;
  }
  if (self->is_hero()) return;
  const uint32_t active = hash_of("wall_recovery_active");
  if (core->params.get_int(active, 0, nullptr) == 0) return;
  // Snapped to the wall point only when the actor already stands about
  // along the wall's normal (within 45.57 degrees).
  if (vector3d_dot(axis_of(self, 1), core->wall_normal) >= 0.7f) {
    matrix4x4 po;
    // Facing and up come from the actor's present axes, so the snap changes its position and not
    // its orientation.
    po.set_from_facing_up(axis_of(self, 2), axis_of(self, 1), core->wall_point);
    self->set_abs_po(po);
  }
  // Cleared whether or not the snap happened, so each raising of the flag gets one attempt.
  core->params.set_int(active, 0);
}

void attack_enabled_state::update_look_blend(float dt) {
  actor* self = get_actor();
  als_inode* layer = ai_core_als_of(get_ai_core());
  if (self == nullptr || layer == nullptr) return;
  entity_base* target = nullptr;
  if (player_interface* pi = player_interface_of(self)) {
    // The order is the priority. A handle that no longer resolves to an entity is passed over for
    // the next one.
    entity_handle handles[4] = {0, 0, 0, 0};
    pi->get_actor_target(handles[0]);
    pi->get_object_target(handles[1]);
    pi->get_designated_target(&handles[2]);
    pi->get_combat_target(&handles[3]);
    for (entity_handle h : handles)
      if (h != 0 && (target = entity_base_from_handle(h)) != nullptr) break;
  } else if (ai_is_slim_actor(self)) {
    if (ai_root_inode* root = as_root_inode(get_ai_core()->get_inode(basic_inode_kind)))
      if (root->get_target_type(2) != 0) target = root->get_target_entity(2);
  }
  als::state_machine* base = layer->get_layer_machine(0);
  // Level is the answer without a target, without "meta_type_v_look" and for an angle outside 0 to
  // 180.
  float v = 0.5f;
  if (target != nullptr) {
    vector3d d = vector3d_sub(position_of(target), position_of(self));
    // A target within 0.01 units has no usable direction; the actor's forward axis replaces it,
    // which lies at 90 degrees to its up axis and so gives 0.5.
    d = vector3d_length_squared(d) > 0.0001f ? vector3d_unit(d) : axis_of(self, 2);
    if (int_of(base, hash_of("meta_type_v_look"), 0) != 0) {
      // The angle from the actor's up axis, as arccosine by way of arcsine. A target 45 degrees
      // above level has a dot product of about 0.707, so a is 45 and v is 0.25.
      const float a = (1.5707964f - fast_asin(vector3d_dot(axis_of(self, 1), d))) * 57.2958f;
      if (a >= 0.0f && a <= 180.0f) v = a / 180.0f;
    }
  }
  // Read again on each call, so the current animation state's tuning takes effect at once.
  look_spring.stiffness = float_of(base, hash_of("meta_type_v_look_rate_delta"), 70.0f);
  look_spring.damping = float_of(base, hash_of("meta_type_v_look_rate_damp"), 10.0f);
  look_spring.friction = float_of(base, hash_of("meta_type_v_look_rate_mute"), 10.0f);
  look_spring.update(dt, v);
  // The layer receives the spring's value and not v, so a change of target does not make the look
  // jump.
  layer->set_float_param_on(base, als_var::META_LINEAR_BLEND_AMOUNT_5, look_spring.value, 0);
}

bool attack_enabled_state::apply_jump_attack_motion(const combo_move_data* move, float) {
  if (move == nullptr) return false;
  const float s = move->params().get_float(hash_of("jump_attack_speed"), 0.0f, nullptr);
  const float p = move->params().get_float(hash_of("jump_attack_slowdown_pct"), 0.0f, nullptr);
  const float q = move->params().get_float(hash_of("jump_attack_slowdown_speed"), 0.0f, nullptr);
  actor* self = get_actor();
  physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr;
  if (ph == nullptr) return false;
  // Leaves before standing is released, so a move without any of the three values does not disturb
  // the actor's footing.
  if (std::fabs(s) < 0.0001f && std::fabs(p) < 0.0001f && std::fabs(q) < 0.0001f) return false;
  vector3d velocity;
  ph->get_velocity(velocity);
  vector3d change(0.0f, 0.0f, 0.0f);
  if (std::fabs(s) > 0.0001f) {
    vector3d along;
    move->get_jump_attack_vector(&along);
    // The move's vector gives only a direction, in actor space; its length is dropped and s alone
    // sets the speed.
    change = vector3d_add_scaled(change, vector3d_unit(rotate_by_axes(self, vector3d_unit(along))), s);
  }
  // p is a share of the current velocity: with 1.0, a velocity of (3, 2, -1) gets the change (-3,
  // -2, 1) and stops. q below is an amount of speed taken off along the direction of travel.
  if (std::fabs(p) > 0.0001f) change = vector3d_add_scaled(change, velocity, -p);
  if (std::fabs(q) > 0.0001f) change = vector3d_add_scaled(change, vector3d_unit(velocity), -q);
  release_standing(self, ph);
  ph->apply_force(change, false);
  return true;
}

// The speed is not tested here: a call with speed zero still clears standing and, unless the keep
// flag is set, the velocity.
bool attack_enabled_state::apply_jump_exit_velocity() {
  actor* self = get_actor();
  physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr;
  if (ph == nullptr) return false;
  const vector3d v = vector3d_scale(vector3d_unit(rotate_by_axes(self, vector3d_unit(jump_exit_vector))), jump_exit_speed);
  if (standing_interface* s = find_standing_interface(self)) s->clear_standing();
  // Cancelled before the launch is applied, so that the launch is not cancelled with it. With the
  // keep flag set, the launch adds to the present motion.
  if (!jump_exit_keeps_velocity) ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  ph->apply_force(v, false);
  // Both values are used up by one launch, so a second call does not repeat it. An actor without a
  // physical interface returns earlier and keeps them.
  jump_exit_keeps_velocity = 0;
  jump_exit_speed = 0.0f;
  return true;
}
