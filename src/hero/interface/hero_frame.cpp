// The hero's frame and late frame: the steps of quellan_dvx_player_interface
// that run once per world frame, in the order frame_advance lists them.
#include "hero/interface/hero_frame.h"

#include <cmath>
#include <cstring>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "core/base/stub_log.h"
#include "core/options/program_options.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "hero/interface/hero_als.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/webs/web_dangle.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/progression/meter_manager.h"
#include "hero/progression/health_screen_effect.h"
#include "hero/states/combat/hero_combat_services.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/master_script_watch.h"
#include "interfaces/standing_interface.h"

namespace {

constexpr int32_t no_action_request = 42;
constexpr int32_t no_exit = 106;

// Below this height, off the ground, for longer than the time: the hero is
// lost and comes back at the height.
constexpr float below_world_height = -8.0f;
constexpr float below_world_time = 2.0f;
constexpr float recovery_height = 1.5f;

// The frame's default gravity multiplier and drag coefficient.
constexpr float frame_gravity_multiplier = 3.25f;
constexpr float frame_drag_coefficient = 0.002f;

// The combat-target capacities given back when their timer runs out.
constexpr int32_t restored_capacity = 10;

// The web line's state once its shot is under way, and at rest.
constexpr uint32_t web_shot_under_way = web_line::primed;
constexpr uint32_t web_at_rest = web_line::idle;

// Request bits of the states for the late frame.
constexpr uint32_t request_web_shot = 0x1;
constexpr uint32_t request_ground_avoidance = 0x2;

vector3d position_of(const entity_base* e) {
  return vector3d{e->world_po->m[3][0], e->world_po->m[3][1], e->world_po->m[3][2]};
}

bool has_transform(const entity_base* e) { return e != nullptr && e->world_po != nullptr; }

// Pressed this frame and not switched off (a suppressed command still
// counts, as its suppression only hides it from the states).
bool command_pressed(const player_interface& pi, int32_t index) {
  const game_control* c = pi.get_logical_control(index);
  if (c == nullptr) return false;
  constexpr uint16_t disabled = game_control::flag_disabled | game_control::flag_disabled_2;
  return (c->flags & disabled) == 0 && (c->flags & game_control::flag_pressed) != 0;
}

// The four mode values the animation reads.
static_assert(als_param_id::PLAYER_DESIRES_RARURORED_MODE == 125);
static_assert(als_param_id::PLAYER_IN_RARURORED_MODE == 126);
static_assert(als_param_id::PLAYER_IN_COMBAT_MODE == 127);
static_assert(als_param_id::PLAYER_IN_FOCUS_MODE == 128);

bool in_air_state(int32_t state) {
  return state == hero_state_falling || state == hero_state_jump || state == hero_state_trick;
}

}  // namespace


// The meter manager is the hero's own.
const service_default_declared frame_meter_full_declared{hero_world, "is_meter_full", "the hero's own meter manager"};
const service_default_declared frame_meter_empty_declared{hero_world, "is_meter_empty", "the hero's own meter manager"};

void quellan_dvx_player_interface::frame_advance(float dt) {
  // Meter changes the combat states asked for on the AI job wait for the
  // main thread; the hero's frame is the first main-thread step after them.
  apply_queued_meter_changes();
  recover_below_world(dt);
  reload_upgrade_settings();
  update_suit_mode_lock(dt);
  tick_suit_change(dt);
  take_suit_press();
  update_mode_anim_values();
  write_frame_globals();
  sample_swing_pose(dt);
  update_horizontal_speed();
  update_swing_level(dt);
  update_airborne_hint();
  run_jump_assist(dt);
  update_air_targets(dt);
  update_gravity(dt);
  update_web_lines(dt);
  update_released_webs(dt);
  run_countdowns(dt);
  update_no_anchor_time(dt);
  update_pole_timer(dt);
  run_timed_enables(dt);
  roll_frame_requests();
  update_collision_capsule(dt);
  run_frame_script(dt);
  set_frame_flag(true);
  run_master_script(dt);
  update_focus_mode();
  run_base_frame(dt);
  update_travel_heading(dt);
  update_run_speed(dt);
  update_look_and_turn(dt);
  update_collision_restore(dt);
  update_camera_hints();
  keep_block_timers();
  update_health(dt);
  health_screen_effect::get().update(owner, dt);
  restore_capacity(dt);
  combo_move_tracker_hero_frame(owner, dt);
  store_position_snapshot();
}

void quellan_dvx_player_interface::late_frame_advance(float dt) {
  for (uint32_t hand = 0; hand < hero_web_count; ++hand)
    if (webs[hand] != nullptr) webs[hand]->update(this, dt, hand == 1);
  for (web_dangle* d : web_dangles)
    if (d != nullptr) d->update(dt);
  // The states ask during their frame; the base frame clears the bits at
  // the start of the next, so each request is carried out once.
  if (test_frame_action_bits(request_web_shot)) shoot_web();
  if (test_frame_action_bits(request_ground_avoidance)) avoid_ground_while_swinging(dt);
}

// ---- the frame's steps ----

void quellan_dvx_player_interface::recover_below_world(float dt) {
  entity_base* e = owner;
  standing_interface* standing = e != nullptr ? find_standing_interface(e) : nullptr;
  if (!has_transform(e) || (e->flags & entity_base::flag_actor_suspended) != 0 ||
      !(position_of(e).y < below_world_height) || standing == nullptr) {
    below_world_timer = 0.0f;
    return;
  }
  // Standing on something down there is not being lost.
  if (standing->is_standing()) return;
  below_world_timer += dt;
  if (!(below_world_timer > below_world_time)) return;
  below_world_timer = 0.0f;
  if (damage_interface* damage = damage_interface_of(e)) damage->set_hit_points(0, false, nullptr, nullptr);
  if (e->lacks_region()) entity_deactivate(e);
  const vector3d at = position_of(e);
  hero_world().teleport_hero(vector3d{at.x, recovery_height, at.z}, false, true);
}

void quellan_dvx_player_interface::reload_upgrade_settings() {
  if (!option_reload_current_upgrade_settings.value) return;
  option_reload_current_upgrade_settings.value = false;
  update_web_upgrades(true);
}

void quellan_dvx_player_interface::take_suit_press() {
  if (is_suit_change_pressed()) change_suit();
}

void quellan_dvx_player_interface::update_mode_anim_values() {
  als_inode* als = hero_als_of(owner);
  if (als == nullptr) return;
  const bool black = black_suit != 0;
  // The suit the hero is heading for: a pending change turns it over.
  const bool heading_black = black != is_suit_change_pending();
  als->set_float_param(als_param_id::PLAYER_IN_RARURORED_MODE, black ? 1.0f : 0.0f, 0);
  als->set_float_param(als_param_id::PLAYER_DESIRES_RARURORED_MODE, heading_black ? 1.0f : 0.0f, 0);
  als->set_float_param(als_param_id::PLAYER_IN_COMBAT_MODE, is_frame_timer_running() ? 1.0f : 0.0f, 0);
  als->set_float_param(als_param_id::PLAYER_IN_FOCUS_MODE, entity_base_from_handle(get_current_target()) != nullptr ? 1.0f : 0.0f,
                       0);
}

void quellan_dvx_player_interface::write_frame_globals() {
  hero_globals& g = hero_global_values();
  ragdoll_gravity_floor() = frame_gravity_multiplier;
  g.default_drag_coefficient = frame_drag_coefficient;
}

void quellan_dvx_player_interface::sample_swing_pose(float dt) {
  if (swing_params != nullptr) swing_params->sample_pose(owner, dt);
}

void quellan_dvx_player_interface::update_horizontal_speed() {
  swing_state_value = std::sqrt(average_velocity.x * average_velocity.x + average_velocity.z * average_velocity.z);
}

void quellan_dvx_player_interface::update_swing_level(float dt) {
  // Gained while swinging and flying, lost on the ground and elsewhere.
  float rate;
  switch (state_id) {
    case hero_state_standing:
    case hero_state_crawl:
    case hero_state_wounded:
    case hero_state_exploded:
      rate = -4.0f;
      break;
    case hero_state_swing:
      rate = web_state_time < 2.0f ? 1.0f : -0.1f;
      break;
    case hero_state_falling:
    case hero_state_jump:
    case hero_state_wall_sprint:
    case hero_state_wall_plant:
      rate = web_value_b < 3.0f ? 0.05f : -0.1f;
      break;
    case hero_state_wall_grind:
    case hero_state_pole_swinging:
    case hero_state_trick:
    case hero_state_evade:
    case hero_state_wall_evade:
    case hero_state_running_grind:
      rate = 0.05f;
      break;
    case hero_state_combat:
      rate = swing_hold() != 0 ? 1.0f : -4.0f;
      break;
    default:
      rate = -7.5f;
      break;
  }
  update_swing_speed(rate, dt);
}

void quellan_dvx_player_interface::update_airborne_hint() {
  if (state_id != hero_state_swing && state_id != hero_state_combat) set_airborne_hint(true);
}

void quellan_dvx_player_interface::run_jump_assist(float dt) {
  if (state_id == hero_state_crawl || in_air_state(state_id)) update_jump_assist(dt);
}

void quellan_dvx_player_interface::update_jump_assist(float dt) {
  if (!find_jump_assist_target()) clear_target_slot_3();
}

void quellan_dvx_player_interface::update_air_targets(float dt) {
  if (is_jump_action() || player_interface_is_carrying(*this)) {
    clear_target_slot_2();
    clear_target_slot_3();
    return;
  }
  const int32_t previous = last_frame_state_id;
  if (state_id != previous) {
    // Leaving a swing or a fight (not for a swing attack) lets the web
    // target go.
    if (swing_hold() == 0 && state_id != hero_state_swing &&
        (previous == hero_state_swing || previous == hero_state_combat))
      clear_target_slot_3();
    clear_target_slot_2();
    return;
  }
  // An attack under way takes the air targets' place.
  if (is_attack_timer_a_running() || is_attack_timer_b_running()) {
    clear_target_slot_2();
    clear_target_slot_3();
  } else if (in_air_state(state_id)) {
    update_air_homing(dt);
  } else {
    clear_target_slot_2();
  }
}

void quellan_dvx_player_interface::update_gravity(float dt) {
  const float standard = ragdoll_gravity_floor();
  const float vy = average_velocity.y;
  float multiplier = standard;
  bool keep_multiplier = false;
  switch (state_id) {
    case hero_state_swing: {
      web_state_time += dt;
      // A swing starts from the standard pull and takes its own within half
      // a second: light while rising with the jump held, heavy falling.
      const float k = std::fmin(2.0f * web_state_time, 1.0f);
      const game_control* jump = get_logical_control(player_command_jump);
      const bool held = jump != nullptr && jump->is_down(false);
      float target = standard;
      if (vy > 0.0f)
        target = held ? 2.0f : 3.5f;
      else if (vy < 0.0f)
        target = held ? 5.0f : 4.5f;
      multiplier = (1.0f - k) * standard + k * target;
      web_value_b = 0.0f;
      break;
    }
    case hero_state_falling:
    case hero_state_jump:
    case hero_state_trick: {
      web_value_b += dt;
      // Lighter round the apex.
      float f = 1.0f;
      if (vy >= 0.0f && vy < 2.0f)
        f = std::sqrt(0.5f * vy);
      else if (vy < 0.0f && vy > -2.0f)
        f = std::sqrt(-0.5f * vy);
      const float g = state_id == hero_state_trick ? standard * 0.75f : standard;
      multiplier = (g - 1.0f) * f + 1.0f;
      break;
    }
    case hero_state_yoyo:
      multiplier = 5.0f;
      web_value_b = 0.0f;
      break;
    case hero_state_slingshot_point:
      keep_multiplier = true;
      web_value_b = 0.0f;
      break;
    default:
      web_value_b = 0.0f;
      break;
  }
  physical_interface* physical = owner != nullptr ? find_physical_interface(owner) : nullptr;
  if (physical == nullptr) return;
  if (!keep_multiplier) physical->gravity_multiplier = multiplier;
  als_inode* als = hero_als_of(owner);
  if (als == nullptr) return;
  // The animation may scale the pull: downwards only, upwards only, or
  // always, the first of them that it names and that applies.
  static const uint32_t down_only = compute_string_hash("gravity_filter_down_only");
  static const uint32_t up_only = compute_string_hash("gravity_filter_up_only");
  static const uint32_t always = compute_string_hash("gravity_filter");
  bool found = false;
  float m = als->get_float_param_or_default(down_only, 0, 0.0f, &found);
  bool use = found && vy <= 0.0f;
  if (!use) {
    found = false;
    m = als->get_float_param_or_default(up_only, 0, 0.0f, &found);
    use = found && vy > 0.0f;
  }
  if (!use) {
    found = false;
    m = als->get_float_param_or_default(always, 0, 0.0f, &found);
    use = found;
  }
  if (use) physical->gravity_multiplier = m * physical->get_gravity();
}

void quellan_dvx_player_interface::update_web_lines(float dt) {
  for (uint32_t hand = 0; hand < hero_web_count; ++hand) {
    web_line* w = webs[hand];
    if (w == nullptr) continue;
    if (w->update_swing(this, dt, static_cast<int32_t>(hand))) {
      // A broken web hangs on as a strand; a swing may start again at once.
      release_web(static_cast<int32_t>(hand), 0, true);
      start_cooldown_3(0.0f, true);
      set_swing_released(true);
      on_web_attached();
    }
    if (hand_records != nullptr && w->line_out()) {
      hero_hand_record& r = hand_records[hand];
      r.web_length = w->anchor.length;
      r.hook_point = w->target;
      r.anchor_point = w->anchor.get_anchor_position();
    }
  }
}

void quellan_dvx_player_interface::update_released_webs(float dt) {
  for (web_dangle* d : web_dangles)
    if (d != nullptr) d->fade_update(dt);
}

void quellan_dvx_player_interface::run_countdowns(float dt) {
  // The bank runs on below 0: a start compares against what is left, and a
  // timer below 0 is replaced by any start. The landing recovery's total
  // stays as it was started.
  for (float* timer : {&cooldowns.cooldown_1, &cooldowns.cooldown_2, &cooldowns.cooldown_3, &cooldowns.cooldown_5,
                       &cooldowns.landing_recovery, &cooldowns.cooldown_7, &cooldowns.cooldown_6})
    *timer -= dt;
  // The jump timer flag's own time and the combat pulse stop at 0.
  for (float* timer : {&jump_timer, &combat_pulse})
    if (*timer > 0.0f) *timer = dt < *timer ? *timer - dt : 0.0f;
}

void quellan_dvx_player_interface::update_no_anchor_time(float dt) {
  if (no_anchor_this_frame != 0) {
    no_anchor_this_frame = 0;
    no_anchor_time += dt;
  } else {
    no_anchor_time = 0.0f;
  }
}

void quellan_dvx_player_interface::update_pole_timer(float dt) {
  if (state_id == hero_state_pole_swinging)
    pole_timer = 0.0f;
  else
    pole_timer -= dt;
}

void quellan_dvx_player_interface::run_timed_enables(float dt) {
  if (timed_flags.timer_a > 0.0f) {
    timed_flags.timer_a -= dt;
    if (timed_flags.timer_a < 0.0f) set_timed_flag_a(true, 0.0f);
  }
  if (timed_flags.timer_b > 0.0f) {
    timed_flags.timer_b -= dt;
    if (timed_flags.timer_b < 0.0f) set_timed_flag_b(true, 0.0f);
  }
}

void quellan_dvx_player_interface::roll_frame_requests() {
  // A request survives into the next frame's states, then goes.
  loco_request_id = loco_request_id_copy;
  loco_request_id_copy = no_action_request;
  pending_exit_code = no_exit;
}

void quellan_dvx_player_interface::run_frame_script(float dt) { web_shooter.run_frame_advance(dt); }

void quellan_dvx_player_interface::run_master_script(float dt) {
  master_script_watch_frame_advance(static_cast<master_script_watch*>(script_watch), dt);
}

void quellan_dvx_player_interface::update_focus_mode() {
  const bool pressed = command_pressed(*this, player_command_focus_mode);
  if ((mode_bits & 1u) != 0) {
    const damage_interface* damage = owner != nullptr ? damage_interface_of(owner) : nullptr;
    const bool down = damage != nullptr && damage->hit_points.current <= 0;
    if (pressed || hero_world().is_meter_empty(hero_focus_meter_type) || down) mode_bits = (mode_bits & ~1u) | 2u;
  } else if ((mode_bits & 2u) != 0) {
    mode_bits &= ~2u;
  } else if (pressed && hero_world().is_meter_full(hero_focus_meter_type)) {
    mode_bits |= 1u;
  }
}

void quellan_dvx_player_interface::run_base_frame(float dt) { player_interface_frame_advance(*this, dt); }

void quellan_dvx_player_interface::update_travel_heading(float dt) {
  if (has_transform(owner)) {
    // The stick, the facing, the motion so far and the last heading, in
    // that weight.
    const float* forward = owner->world_po->m[2];
    float stick = 0.0f;
    if (axis_controls[0] != nullptr)
      std::memcpy(&stick, reinterpret_cast<const uint8_t*>(axis_controls[0]) + player_axis_magnitude_offset,
                  sizeof(stick));
    const vector3d move = *get_movement_direction();
    const float a = 20.0f / 43.0f, b = 1.0f / 43.0f, c = 2.0f / 43.0f;
    vector3d h{a * stick * move.x + a * forward[0] + b * average_velocity.x + c * travel_velocity.x,
               a * stick * move.y + a * forward[1] + b * average_velocity.y + c * travel_velocity.y,
               a * stick * move.z + a * forward[2] + b * average_velocity.z + c * travel_velocity.z};
    const float length = h.length();
    // Opposite pulls that cancel out keep the last heading.
    if (length > 1e-6f) travel_heading = vector3d{h.x / length, h.y / length, h.z / length};
    const float s = 0.25f * average_velocity.length() + 0.5f * travel_velocity.length();
    travel_speed = s;
    travel_velocity = vector3d{travel_heading.x * s, travel_heading.y * s, travel_heading.z * s};
  }
  off_ground_time += dt;
  const standing_interface* standing = owner != nullptr ? find_standing_interface(owner) : nullptr;
  if (state_id != hero_state_standing && (standing == nullptr || !standing->is_standing())) {
    set_off_ground(true);
  } else {
    set_off_ground(false);
    off_ground_time = 0.0f;
  }
}

void quellan_dvx_player_interface::restore_capacity(float dt) {
  if (!(noone_attack_me_time > 0.0f)) return;
  noone_attack_me_time -= dt;
  if (noone_attack_me_time > 0.0f) return;
  ai_core* core = owner != nullptr ? ai_core_of(owner) : nullptr;
  combat_target_inode* module = ai_combat_target_of(core);
  if (module == nullptr) return;
  static const uint32_t threat = compute_string_hash("threat_capacity");
  static const uint32_t engagement = compute_string_hash("engagement_capacity");
  module->params().set_int(threat, restored_capacity);
  module->params().set_int(engagement, restored_capacity);
}

// ---- the web shot and its end ----

void quellan_dvx_player_interface::on_web_attached() { unsuppress_swing_control(); }

void quellan_dvx_player_interface::unsuppress_swing_control() {
  if (game_control* swing = get_logical_control(player_command_swing)) swing->flags &= ~game_control::flag_suppressed;
}

void quellan_dvx_player_interface::shoot_web() {
  const int32_t hand = get_swing_hand();
  web_line* w = select_swing_hand(hand);
  if (w == nullptr) return;
  current_anchor_index = hand;
  // TODO(hero): the hero's and the current camera's transforms at the shot
  // are kept for the anchor choice, but where, and which step of the choice
  // reads them, is not known.
  const bool found = choose_swing_anchor();
  current_anchor_index = -1;
  if (!found) {
    w->state = web_at_rest;
    return;
  }
  w->state = web_shot_under_way;
  // The swing command waits for the web to attach.
  if (has_ability_bits(1))
    if (game_control* swing = get_logical_control(player_command_swing)) swing->flags |= game_control::flag_suppressed;
}
