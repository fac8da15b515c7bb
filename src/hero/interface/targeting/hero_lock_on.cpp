// The hero's lock-on: the target timers with the combo counter and the
// combat branch buffer, the lock-on target driven by the focus command and
// the second stick, the grab target's expiry and the lock-on test that the
// lock-target search and the cameras use.
#include "hero/interface/targeting/hero_lock_on.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/pathfinding/target_point.h"
#include "anim/als/rules/als_rule_sources.h"
#include "anim/als/als_variable_names.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/events/event.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "hero/interface/hero_als.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/targeting/hero_target_records.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/combo_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"

namespace {

// The hero entity's flag bit that keeps the combo counter's active time up.
constexpr uint32_t flags2_combo_active = 0x20000;
// The AI module kind that answers the puppet-facing question.
constexpr uint32_t puppet_facing_module = 15;

const game_control* control(const quellan_dvx_player_interface& q, int32_t i) {
  return q.logical_controls != nullptr ? &q.logical_controls[i] : nullptr;
}

bool down(const game_control* c) { return c != nullptr && c->is_down(false); }

vector3d row(const matrix4x4& m, int i) { return vector3d{m.m[i][0], m.m[i][1], m.m[i][2]}; }

// The combo counter follows the animation: a positive counter value adds
// that many hits, and the delay (or a third of a second) keeps it active.
void feed_combo_counter(quellan_dvx_player_interface& q, combo_interface* combo) {
  static const uint32_t counter_value = compute_string_hash("combo_counter_value");
  static const uint32_t counter_delay = compute_string_hash("combo_counter_delay");
  if (als_inode* als = hero_als_of(q.owner)) {
    const als::state_machine* machine = als->get_layer_machine(0);
    if (machine != nullptr && machine->get_current_state() != nullptr) {
      const float v = als->get_float_param_or_default(counter_value, 0, -1.0f, nullptr);
      float w = als->get_float_param_or_default(counter_delay, 0, -1.0f, nullptr);
      if (v > 0.0f) {
        combo->inc_combo_counter(v, 8);
        if (w < 0.0f) w = 10.0f / 30.0f;
      }
      if (w > 0.0f) combo->set_active_value(w);
    }
  }
  if ((q.owner->flags2 & flags2_combo_active) != 0 || q.attack_timer_b > 0.0f) combo->set_active_value(5.0f / 30.0f);
}

// A target whose floor lies at least this far below counts as airborne.
constexpr float airborne_height = 2.0f;
// The standing interface's flag of an actor on the ground.
constexpr uint32_t standing_on_ground = 0x2;
// A target whose y axis leans this far from the vertical, near a wall and
// off the ground, is on the wall.
constexpr float wall_lean = 0.7f;
constexpr float wall_height = 2.0f;

// An angle in radians as degrees in [0, 360).
float degrees_round(float a) {
  if (a < 0.0f) a += two_pi;
  return a * degrees_per_radian;
}

// Whether the target is off the ground: its floor well below it, or, for
// one without physics, its standing interface not on the ground.
bool target_airborne(entity_base* target) {
  if (physical_interface* p = find_physical_interface(target))
    return p->probe_floor(true, false) >= airborne_height;
  if (const standing_interface* s = find_standing_interface(target)) return (s->flags & standing_on_ground) == 0;
  return false;
}

// 2 for a target on a wall (leaning, near the wall, off the ground), 1 for
// one in the air, else 0.
float target_state(entity_base* target, const matrix4x4& po, bool airborne) {
  float near_wall = FLT_MAX;
  float above_ground = FLT_MAX;
  if (als_inode* als = hero_als_of(target)) {
    const als::state_machine* machine = als->get_layer_machine(0);
    near_wall = als::als_rule_variable_value(machine, als->get_system(), als_var::HEIGHT_ABOVE_WALL);
    above_ground = als::als_rule_variable_value(machine, als->get_system(), als_var::HEIGHT_ABOVE_GROUND);
  }
  const float lean = po.m[1][1];
  if (lean >= -wall_lean && lean <= wall_lean && near_wall < wall_height && above_ground > wall_height) return 2.0f;
  return airborne ? 1.0f : 0.0f;
}

}  // namespace

int32_t hero_branch_code(int32_t command) {
  switch (command) {
    case player_command_combat_branch_x: return 0;
    case player_command_combat_branch_y: return 1;
    case player_command_combat_branch_a: return 3;
    case player_command_combat_branch_b: return 2;
    default: return -1;
  }
}

void quellan_dvx_player_interface::update_target_timers(float dt) {
  if (state_id == hero_state_wounded && last_frame_state_id != hero_state_wounded) set_target_timer(true);
  combat_camera_timer = std::max(0.0f, combat_camera_timer - dt);
  secondary_timer -= dt;
  if (secondary_timer < 0.0f) {
    secondary_timer = 0.0f;
    set_secondary_target(0, 0, 0);
  }
  frame_timer = dt < frame_timer ? frame_timer - dt : 0.0f;
  if (owner != nullptr)
    if (combo_interface* combo = combo_interface_of(owner)) feed_combo_counter(*this, combo);

  // The lightest press wins; one pushed past half way is never buffered.
  float best = hero_branch_press_limit;
  int32_t choice = -1;
  for (int32_t command : {player_command_combat_branch_x, player_command_combat_branch_y,
                          player_command_combat_branch_a, player_command_combat_branch_b}) {
    const game_control* c = control(*this, command);
    if (!down(c)) continue;
    const float value = c->get_value(false);
    if (value <= best) {
      best = value;
      choice = hero_branch_code(command);
    }
  }
  if (choice >= 0) {
    buffered_branch = choice;
    buffered_branch_timer = hero_branch_buffer_time;
    return;
  }
  buffered_branch_timer -= dt;
  if (buffered_branch_timer < 0.0f) {
    buffered_branch_timer = 0.0f;
    buffered_branch = -1;
  }
}

void quellan_dvx_player_interface::update_current_target(float dt) {
  if (current_target != 0) zlock_time += dt;
  if (is_attack_timer_a_fresh() && current_target == webcast_target && side_targets[0] != 0 &&
      side_targets[0] != current_target)
    set_current_target_ex(side_targets[0]);

  bool clear = false;
  bool select = false;
  bool long_hold = false;
  if (zlock_control != 0) {
    if (down(control(*this, player_command_focus_target))) {
      if (focus_button_held == 0 && current_target != 0) {
        clear = true;
        focus_press_had_target = 1;
      }
      // Once per press: a frame that ends exactly on the second has made
      // the pick, and the next one, starting there, must not repeat it.
      if (focus_hold_time < hero_focus_long_hold && focus_hold_time + dt >= hero_focus_long_hold)
        select = long_hold = true;
      focus_hold_time += dt;
      focus_button_held = 1;
      if (focus_hold_time > hero_focus_tap_time) set_target_timer(true);
    } else {
      if (focus_button_held != 0) {
        if (focus_press_had_target == 0 && focus_hold_time < hero_focus_tap_time &&
            (combat_target != 0 || current_target == 0))
          select = true;
        focus_press_had_target = 0;
        focus_button_held = 0;
      }
      focus_hold_time = 0.0f;
    }
  }
  if (clear) {
    set_current_target_ex(0);
    return;
  }

  const hero_hud_services& trackers = hero_hud();
  entity_tracker* t = nullptr;
  if (select) {
    entity_tracker* soft = combat_target != 0 ? trackers.find_tracker(combat_target) : nullptr;
    if (soft != nullptr) {
      if (owner != nullptr) owner->raise_event(event_id::THREAT_TARGET_TARGETED);
      t = soft;
    } else {
      t = trackers.pick_tracker(nullptr, 0, long_hold);
    }
    if (t == nullptr) {
      set_current_target_ex(0);
      return;
    }
    trackers.set_tracker_targeting(t, true);
    set_current_target_ex(trackers.tracker_entity(t));
  } else {
    t = current_target != 0 ? trackers.find_tracker(current_target) : nullptr;
  }
  if (t == nullptr || !trackers.is_valid_tracker_target(t)) {
    set_current_target_ex(0);
    return;
  }

  if (zlock_control != 0) {
    const player_axis_control* stick = axis_controls[1];
    if (axis_magnitude(stick) > hero_stick_threshold) {
      target_flick_timer -= dt;
      bool due = false;
      if (target_flick_timer <= 0.0f) {
        due = true;
        target_flick_timer = target_flick_repeat != 0 ? hero_flick_repeat_time : hero_flick_first_time;
      }
      target_flick_repeat = 1;
      if (due) {
        float a7 = 0.0f;
        float a8 = 0.0f;
        // A mouse nudges the stick all the time: only a firm push switches.
        if (trackers.keyboard_mouse_axes(&a7, &a8))
          due = std::fabs(a7) > hero_mouse_flick_threshold || std::fabs(a8) > hero_mouse_flick_threshold;
      }
      if (due) {
        const matrix4x4* camera = hero_world().camera_transform();
        matrix4x4 view;
        if (camera != nullptr) {
          view = *camera;
        } else {
          view.set_identity();
        }
        t = trackers.pick_tracker_by_direction(t, row(view, 3), row(view, 0), row(view, 1), row(view, 2),
                                               vector3d{stick->stick[0], stick->stick[1], 0.0f});
      }
    } else {
      target_flick_timer = 0.0f;
      target_flick_repeat = 0;
    }
  }
  if (t == nullptr) {
    set_current_target_ex(0);
    return;
  }
  set_current_target_ex(trackers.tracker_entity(t));
  if (current_target != 0) set_target_timer(true);
}

void quellan_dvx_player_interface::update_grab_target(float dt) {
  if (grab_target == 0) return;
  entity_base* e = entity_base_from_handle(grab_target);
  if (e == nullptr) {
    grab_target = 0;
    return;
  }
  const damage_interface* d = damage_interface_of(e);
  // A target nearly beaten is let go of five times as soon.
  grab_time += d != nullptr && d->hit_points.current < 2 ? 5.0f * dt : dt;
  if (grab_time > hero_grab_time_limit) grab_target = 0;
}

bool quellan_dvx_player_interface::test_lock_target(entity_handle h, const vector3d& dir, uint32_t, float range,
                                                    float angle) {
  entity_base* e = h != 0 ? entity_base_from_handle(h) : nullptr;
  if (e == nullptr || !e->is_actor() || owner == nullptr) return false;
  if (!e->is_vehicle()) {
    const hero_world_services& ai = hero_world();
    if (!ai.combat_target_test(e, owner)) return false;
    ai_core* core = ai_core_of(e);
    if (core == nullptr) return false;
    const uint32_t hero_team = ai_core_get_team(ai_core_of(owner));
    const uint32_t team = ai_core_get_team(core);
    const bool hated = hero_team != no_team && team != no_team && actor_ai().team_hates(team, hero_team);
    if (!hated && !(core->get_inode(puppet_facing_module) != nullptr && ai.puppet_facing(core))) return false;
  }
  if (!e->is_alive()) return false;
  if (is_attack_timer_a_fresh() && is_in_hit_list(h)) return false;
  vector3d at;
  vector3d from;
  e->get_abs_position(at);
  owner->get_abs_position(from);
  const vector3d d{at.x - from.x, at.y - from.y, at.z - from.z};
  const float length = d.length();
  if (length > range) return false;
  // A target at the hero's own position lies in any cone.
  const float facing = length > 0.0f ? vector3d_dot(dir, d) / length : 1.0f;
  return facing >= std::cos(angle);
}

float quellan_dvx_player_interface::get_target_distance(entity_handle h) {
  entity_base* target = h != 0 ? entity_base_from_handle(h) : nullptr;
  if (target == nullptr || owner == nullptr) return FLT_MAX;
  vector3d from;
  owner->get_abs_position(from);
  vector3d aim;
  bool on_member = false;
  if (target->is_conglomerate()) {
    if (const damage_interface* d = damage_interface_of(target)) {
      const conglomerate* c = static_cast<const conglomerate*>(target);
      const int16_t member = c->find_member_index(d->get_target_member_name());
      vector3d at;
      if (member >= 0 && c->get_member_abs_position(member, at)) {
        compute_member_target_point(aim, target, from, at);
        on_member = true;
      }
    }
  }
  if (!on_member) compute_target_point(aim, target, owner);
  return vector3d_sub(aim, from).length();
}

void quellan_dvx_player_interface::update_target_anim_params() {
  if (state_id == hero_state_combat || owner == nullptr) return;
  als_inode* als = hero_als_of(owner);
  if (als == nullptr) return;
  entity_base* target = nullptr;
  for (entity_handle h : {lock_target, webcast_target, near_opponent, close_opponent}) {
    target = h != 0 ? entity_base_from_handle(h) : nullptr;
    if (target != nullptr) break;
  }
  als::state_machine* machine = als->get_layer_machine(0);
  auto set = [&](uint32_t index, float value) { als->set_float_param_on(machine, index, value, 0); };
  if (target == nullptr || target->world_po == nullptr || owner->world_po == nullptr) {
    for (uint32_t index : {als_var::COMBAT_TARGET_AIRBORNE, als_var::COMBAT_TARGET_STATE, als_var::COMBAT_TARGET_ANGLE,
                           als_var::COMBAT_TARGET_FACING_ANGLE, als_var::COMBAT_TARGET_UP_ANGLE,
                           als_var::COMBAT_TARGET_TILT_ANGLE})
      set(index, 0.0f);
    return;
  }
  const matrix4x4& target_po = *target->world_po;
  const matrix4x4& hero_po = *owner->world_po;

  set(als_var::COMBAT_PRIMARY_TARGET_ALLOW_MOMENTUM, hero_world().combat_target_test(target, owner) ? 1.0f : 0.0f);
  set(als_var::COMBAT_TARGET_SWINGING, is_swinging() ? 1.0f : 0.0f);
  set(als_var::COMBAT_TARGET_SWING_ATTACK, swing_hold() != 0 ? 1.0f : 0.0f);
  const bool airborne = target_airborne(target);
  set(als_var::COMBAT_TARGET_AIRBORNE, airborne ? 1.0f : 0.0f);
  set(als_var::COMBAT_TARGET_STATE, target_state(target, target_po, airborne));

  vector3d at;
  vector3d from;
  target->get_abs_position(at);
  owner->get_abs_position(from);
  const vector3d d = vector3d_sub(at, from);
  als->set_vector_param_on(machine, als_var::COMBAT_PRIMARY_TARGET_DELTA, d, 0);
  als->set_vector_param_on(machine, als_var::COMBAT_PRIMARY_TARGET_DELTA_NORM, vector3d_unit_or_zero(d, 0.0f), 0);

  // A target at the hero's own place is taken to lie straight ahead.
  const vector3d dir =
      vector3d_dot(d, d) > 0.0001f ? vector3d_unit_or_zero(d, 0.0f) : vector3d_unit_or_zero(row(hero_po, 2), 0.0f);
  const vector3d x = vector3d_unit_or_zero(row(hero_po, 0), 0.0f);
  const vector3d y = vector3d_unit_or_zero(row(hero_po, 1), 0.0f);
  const vector3d z = vector3d_unit_or_zero(row(hero_po, 2), 0.0f);
  const float ahead = vector3d_dot(dir, z);
  set(als_var::COMBAT_TARGET_ANGLE, degrees_round(std::atan2(vector3d_dot(dir, x), ahead)));

  // The angle from the hero's up, measured over the top: 0 ahead, 90
  // straight above, 180 behind.
  const float rise = std::clamp(vector3d_dot(dir, y), -1.0f, 1.0f);
  const float e = 90.0f - std::asin(rise) * 57.29578f;
  float up_angle = e + 90.0f;
  if (ahead > 0.0f) up_angle = e <= 90.0f ? 90.0f - e : 360.0f - e;
  set(als_var::COMBAT_TARGET_UP_ANGLE, up_angle);

  const vector3d u = row(target_po, 1);
  set(als_var::COMBAT_TARGET_TILT_ANGLE, degrees_round(std::atan2(vector3d_dot(u, x), vector3d_dot(u, z))));
  // The hero's bearing seen from the target.
  set(als_var::COMBAT_TARGET_FACING_ANGLE,
      degrees_round(std::atan2(-vector3d_dot(dir, row(target_po, 0)), -vector3d_dot(dir, row(target_po, 2)))));
}
