#include "ai/combat/moves/move_time_scale.h"

// The time scale follows the ramp the move's animation events describe and
// lands on the world, the fighter or its targets as the move says; the
// vertical look lets the animation bend toward a target above or below.

#include <cstdint>

#include "ai/combat/targets/combat_own_targets.h"
#include "ai/combat/moves/move_camera.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/als_variable_names.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_base.h"
#include "interfaces/time_interface.h"

using namespace combat_detail;

namespace {

// A target closer than this (squared) is looked at along the actor's facing.
constexpr float min_direction_squared = 0.0001f;

// Defaults of a move's own camera.
constexpr float default_camera_blend = 0.25f;

vector3d row_of(const entity_base* e, int r, const vector3d& fallback) {
  if (e == nullptr || e->world_po == nullptr) return fallback;
  return vector3d(e->world_po->m[r][0], e->world_po->m[r][1], e->world_po->m[r][2]);
}

// The entity when it is a conglomerate with a member of that name.
entity_base* camera_source(entity_base* e, uint32_t member) {
  if (e == nullptr || !e->is_actor() || !static_cast<actor*>(e)->is_conglomerate()) return nullptr;
  return static_cast<conglomerate*>(e)->find_member_index(member) >= 0 ? e : nullptr;
}

}  // namespace

float time_dilation_scale_at(const float* r, float t) {
  const float start_time = r[0], start_scale = r[1], end_time = r[2], end_scale = r[3];
  if (start_time == end_time || t >= end_time) return end_scale;
  if (t >= start_time) return start_scale + (end_scale - start_scale) * (t - start_time) / (end_time - start_time);
  return r[4];
}

float vertical_look_value(const vector3d& up, const vector3d& d, bool look_on) {
  if (!look_on) return 0.5f;
  const float a = (half_pi - fast_asin(vector3d_dot(up, d))) * degrees_per_radian;
  return a >= 0.0f && a <= 180.0f ? a / 180.0f : 0.5f;
}

void combat_state::apply_time_dilation(als_inode* als) {
  // Only the ramp reads the animation's time.
  const bool ramp = time_dilation[0] != time_dilation[2];
  const float t = ramp && als != nullptr ? als->get_layer_anim_cycle_time(0) : 0.0f;
  time_dilation[4] = time_dilation_scale_at(time_dilation, t);
  // The modes number the scopes of the hit dilations. The interface's base
  // scale is its scale (stored at no less than 0.0001).
  for_each_scope_time_interface(
      *this, time_dilation_mode,
      [](time_interface* t, const void* scale) { t->set_base_scale(*static_cast<const float*>(scale)); },
      &time_dilation[4]);
}

void combat_state::update_vertical_look(float dt) { update_vertical_look(dt, als_of_core(get_ai_core())); }

void combat_state::update_vertical_look(float dt, als_inode* als) {
  if (als == nullptr) return;
  actor* self = get_actor();
  entity_base* first = resolve(own_first_target(*this));
  float v = 0.5f;
  if (first != nullptr && self != nullptr) {
    vector3d d = vector3d_sub(position_of(first), position_of(self));
    if (d.length_squared() > min_direction_squared)
      d = vector3d_unit(d);
    else
      d = row_of(self, 2, vector3d(0.0f, 0.0f, 1.0f));
    const bool look_on = als->get_int_param(name_hash("meta_type_v_look"), 0, 0, nullptr) != 0;
    v = vertical_look_value(row_of(self, 1, vector3d(0.0f, 1.0f, 0.0f)), d, look_on);
  }
  // Layer 0's machine, looked up once for the three reads and the write.
  als::state_machine* base = als->get_layer_machine(0);
  const auto rate = [base](uint32_t name, float fallback) {
    return base != nullptr ? base->get_float_param_or_default(name, fallback, nullptr) : fallback;
  };
  spring.stiffness = rate(name_hash("meta_type_v_look_rate_delta"), 70.0f);
  spring.damping = rate(name_hash("meta_type_v_look_rate_damp"), 10.0f);
  spring.friction = rate(name_hash("meta_type_v_look_rate_mute"), 10.0f);
  spring.update(dt, v);
  als->set_float_param_on(base, als_var::META_LINEAR_BLEND_AMOUNT_5, spring.value, 0);
}

void combat_state::start_custom_camera(const combo_move_data* m) {
  if (custom_camera_active != 0) return;
  static const uint32_t game_camera = string_hash("GAME_CAMERA").value;
  uint32_t member = game_camera;
  float blend = default_camera_blend;
  bool collide = true;
  if (m != nullptr) {
    m->params().get_hash(&member, string_hash("animated_camera_member").value, game_camera, nullptr);
    blend = m->params().get_float(string_hash("camera_blend_time").value, default_camera_blend, nullptr);
    collide = m->flag(3, 2);
  }

  entity_base* source = camera_source(get_actor(), member);
  if (source == nullptr && self_sync_active != 0 && array_count(sync_partners) > 0)
    source = camera_source(resolve(array_word(sync_partners, 0)), member);
  if (source == nullptr && target_sync_active != 0) source = camera_source(resolve(sync_target), member);
  const entity_handle handle = source != nullptr ? source->handle : 0;

  combat_hero().set_animated_camera_enabled(true, handle, blend, handle, member, collide);
  custom_camera_active = 1;
  if (callbacks[combat_callback::custom_camera] != -1) combat_hero().set_camera_frozen(this, true);
}
