/*
 * Carries the hero from the start of a swing to the web shot. activate picks the hand, registers
 * the event counter, starts the animation and, from standing, pushes him off the ground.
 * frame_advance then looks for an exit in a fixed order: a routed dodge, which replaces even the
 * base's code, then the base's code, a ZIP release, and last the shot event or the animation's
 * end. While none is found, it keeps the body axes turning and the web-attack request raised.
 */
#include "hero/states/swing/plr_loco_swing_launch_state.h"

#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/debug/debug.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback.h"
#include "entity/model/entity_names.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/interface/hero_world.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"

using namespace hero_state;

namespace {

// The flags that switch a command off for the launch's ZIP test.
constexpr uint16_t command_off = game_control::flag_disabled | game_control::flag_disabled_2;
constexpr float immediate_step = 0.0001f;
constexpr float surface_lock = 0.15f;
constexpr float still_stick = 0.1f;
// The late frame's web shot, and the web-attack request.
constexpr uint32_t request_web_shot = 1;
constexpr uint32_t request_web_attack = 2;

// Exactly 180 gives hand 0 and 200 gives hand 1; a missing block falls back to hand 0.
int32_t hand_of_angle(const quellan_dvx_player_interface& pi) {
  return pi.swing_params != nullptr && pi.swing_params->start_web_angle > 180.0f ? 1 : 0;
}

}  // namespace

void plr_loco_swing_launch_state::post_unmash() {
  plr_loco_swing_base_state::post_unmash();
  web_shoot_events = event_callback_ref();
}

void plr_loco_swing_launch_state::release_members() {
  count_web_shots(false);
  plr_loco_swing_base_state::release_members();
}

// Turning off does nothing while no callback is registered, so release_members can call it on a
// state that was never activated. Removal needs the actor's handle, so without an actor nothing is
// done.
void plr_loco_swing_launch_state::count_web_shots(bool on) {
  actor* a = get_actor();
  if (a == nullptr) return;
  if (on) {
    web_shoot_events.add(a->handle, event_id::WEB_SHOOT, event_count_callback, 0);
    web_shoot_events.count = 0;
  } else if (web_shoot_events.callback_id != 0) {
    web_shoot_events.remove(a->handle, event_id::WEB_SHOOT);
  }
}

void plr_loco_swing_launch_state::collect_required_inodes(std::vector<uint32_t>& list) {
  plr_loco_swing_base_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

void plr_loco_swing_launch_state::activate(state_machine* m, const state_graph_node* n,
                                           const state_graph_node* previous, uint32_t arg) {
  plr_loco_swing_base_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  if (hero == nullptr || a == nullptr) {
    debug_printf("swing launch: the actor lacks the hero interface; no launch is set up\n");
    return;
  }
  const int32_t before = hero->previous_state_id;
  if (before != hero_state_crawl && before != hero_state_wall_sprint)
    entity_orient_to(a, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), 0);
  const int32_t w = hand_of_angle(*hero);
  if (w != hero->get_swing_hand()) hero->swap_hands(false);
  // Registered before the animation is stepped, so that a shot event raised by the forced update
  // is already counted.
  count_web_shots(true);
  if (anim != nullptr) {
    anim->request_state(hero_anim_hash(hero_anim::Swing_Launch), 0, 1, false, false, 0);
    // The tiny step makes the request take effect now, because the clip's swing_hand value is read
    // just below.
    als_force_update(anim->get_system(), immediate_step, true);
  }
  static const uint32_t hand_name = hero_anim_hash(hero_anim::swing_hand).value;
  // w doubles as the default. With a web angle of 200, w is 1: a clip naming hand 0 swaps the hero
  // back to 0, and a clip naming no hand yields w and changes nothing.
  if (als_int_param(*this, hand_name, w) != w) hero->swap_hands(false);
  if (before == hero_state_standing) {
    // Off the ground: the swing launch's own jump.
    if (const player_jump_info* info = hero->get_jump_info(jump_kind_swing_launch)) {
      // The charge fraction feeds height, distance and velocity alike, so it is read before
      // release_jump_charge is called.
      const float c = hero->get_jump_charge_fraction();
      const float h = info->get_height(c, false);
      const float r = info->get_distance(c, false);
      vector3d v(0.0f, 0.0f, 0.0f);
      const vector3d gravity = physics != nullptr ? physics->gravity_direction : vector3d(0.0f, -1.0f, 0.0f);
      info->get_launch_velocity(&v, a, c, move_direction(hero), &gravity, 0.0f, 0.0f);
      if (physics != nullptr) physics->apply_force(v, false);
      hero->set_hold_jump_height(h);
      hero->set_hold_jump_distance(r);
      hero->release_jump_charge(true);
    }
  }
  can_dodge = handles_exit_code(EXIT_WITH_DODGE, false) ? 1 : 0;
  // Remembered here because a fall out of the launch gives this value back, whatever happened to
  // the flag in between.
  double_jump_at_launch = hero->is_double_jump_available() ? 1 : 0;
}

// A zip that starts but is not routed by the node returns NO_EXIT with no request and no surface
// lock, so the launch carries on. Both real exits start the lock.
uint32_t plr_loco_swing_launch_state::zip_or_fall() {
  if (hero->try_zip(false, false)) {
    if (!handles_exit_code(EXIT_WITH_ZIP, false)) return NO_EXIT;
    entity_handle override_anchor = 0;
    hero->get_zip_override_anchor(&override_anchor);
    // The order decides: the cooldown wins over everything else, and the straight-up zip needs a
    // still stick together with no focus target and no override anchor.
    if (hero->is_cooldown_1()) {
      hero->set_loco_request_id(jump_kind_wall_zip);
    } else if (move_magnitude(hero) < still_stick && hero->get_focus_target() == 0 && override_anchor == 0) {
      hero->set_loco_request_id(jump_kind_air_zip_up);
    } else {
      hero->set_loco_request_id(jump_kind_zip);
    }
    hero->start_cooldown_7(surface_lock, false);
    return EXIT_WITH_ZIP;
  }
  const int32_t before = hero->previous_state_id;
  if (before == hero_state_wall_sprint) {
    hero->set_timed_flag_b(true, 0.0f);
    hero->set_timed_flag_a(true, 0.0f);
  } else if (before == hero_state_crawl) {
    hero->set_timed_flag_b(false, 0.0f);
    hero->set_timed_flag_a(true, 0.0f);
  }
  hero->start_cooldown_7(surface_lock, false);
  // Attaching to a null anchor is how a web is let go.
  hero->attach_swing_web(hero->get_web(1), nullptr);
  hero->attach_swing_web(hero->get_web(0), nullptr);
  hero->set_double_jump_available(double_jump_at_launch != 0);
  return EXIT_WITH_FALL;
}

uint32_t plr_loco_swing_launch_state::frame_advance(float dt) {
  frame_refs_scope refs(*this);
  uint32_t code = plr_loco_swing_base_state::frame_advance(dt);
  if (hero == nullptr) return code;
  if (can_dodge != 0 && hero_world().is_dodge_requested(*hero, dt)) code = EXIT_WITH_DODGE;
  if (code != NO_EXIT) return code;
  const game_control* zip = command(hero, player_command_zip);
  if (hero->has_ability_bits(1) && zip != nullptr && (zip->flags & command_off) == 0 &&
      (zip->flags & game_control::flag_released) != 0)
    code = zip_or_fall();
  // Ask for the shot in the frame that reaches the animation's shot moment
  // or its end.
  if (als::state_machine* layer = als_layer0_for(*this)) {
    const float t = layer->get_time_remaining(false, true);
    static const uint32_t shot_name = hero_anim_hash(hero_anim::WEB_SHOOT).value;
    const float e = als_float_param(*this, shot_name, 0.0f);
    // With dt at 0.0333, a WEB_SHOOT value of 0.02 asks now and one of 0.1 waits. Zero, the
    // default for a missing value, does not ask. The small tolerance lets a frame that lands
    // exactly on the moment count.
    if ((t > 0.0f && dt + immediate_step > t) || (e > 0.0f && dt + immediate_step > e))
      hero->set_frame_action_bits(request_web_shot, true);
  }
  if (code != NO_EXIT) return code;
  // Without an animation module the launch counts as left, so it succeeds here instead of waiting
  // for a shot.
  const bool leaving =
      anim == nullptr || anim->layer_leaving_state(hero_anim_hash(hero_anim::Swing_Launch), 0, false, false);
  if (web_shoot_events.count > 0 || leaving) {
    if (physics != nullptr) {
      vector3d v;
      physics->get_velocity(v);
      if (v.y > 0.0f) {
        v.y *= 0.5f;
        physics->set_velocity(v);
      }
    }
    return EXIT_WITH_SUCCESS;
  }
  vector3d forward, up;
  // Called for its effect on the filters and the animation. The returned axes are not used here,
  // and with no steer the movement direction is left alone.
  update_orientation(dt, forward, up, nullptr);
  hero->set_frame_action_bits(request_web_attack, true);
  return code;
}

void plr_loco_swing_launch_state::deactivate(const state_graph_node* next) {
  count_web_shots(false);
  // Only the web-attack bit is withdrawn; a web shot asked for in the frame that ended the launch
  // is not cancelled here.
  if (hero != nullptr) hero->set_frame_action_bits(request_web_attack, false);
  plr_loco_swing_base_state::deactivate(next);
}
