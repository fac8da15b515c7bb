/*
 * Runs a swing from attachment to release. activate gives both web lines to the physical interface
 * as pendulums and derives the starting web phase. Each frame_advance turns the button into phase
 * changes, those into actions and actions into attached lines before the reels run, and then lets
 * exits decide whether the hero leaves. Thrust, steering and wall contact sit at the end of exits,
 * so an earlier exit skips them. While swing_hold is set, deactivate leaves webs and physics alone
 * and the next activate skips attaching. The remembered wall lives in the hero globals, outside
 * this object.
 */
#include "hero/states/swing/plr_loco_swing_state.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "ai/data/state_graph.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/debug/debug.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/angles.h"
#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/interface/hero_world.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/entity_sound_event.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision_geometry.h"
#include "resources/classes/mash_name_hash.h"

using namespace hero_state;

namespace {

// Step for the forced animation updates: not zero, but so short that a requested change is
// processed with next to no advance in time.
constexpr float immediate_step = 0.0001f;
constexpr float web_fire_time = 0.5f;
constexpr float surface_lock = 0.15f;
constexpr float swing_delay_after_jump = 0.65f;
// How fast the speed trend follows a change of speed, and what counts as one.
constexpr float trend_rate = 4.0f;
constexpr float trend_dead_band = 0.0001f;
// The web lets go with a sound above this squared speed.
constexpr float release_sound_speed_sq = 1500.0f;
constexpr uint32_t request_web_attack = 2;
// Pendulum slots of the two web lines.
constexpr int32_t pendulum_line_0 = 2;
constexpr int32_t pendulum_line_1 = 3;
// Wall contact below this change counts as none.
constexpr float no_contact_change = 0.0001f;

// The surface contact's limits.
constexpr float floor_y = 0.7f;
// Compared with wall_contact_time, so it is in seconds of unbroken wall reaction; below it a floor
// contact simply lets the swing go on.
constexpr float long_wall_contact = 1000.0f;
// Squared, to compare without a root: the wall reaction needs a speed above 5.
constexpr float wall_hit_speed_sq = 25.0f;
constexpr float probe_beyond = 0.2f;
constexpr float wall_push = 0.2f;
constexpr float floor_jump_lockout = 0.4f;
constexpr float no_length = 0.0001f;
// Squared length of what remains of a unit direction along the wall. Under 0.1, a hit within about
// 6 degrees of head-on, too little is left to give a direction to slide in.
constexpr float parallel_slide_sq = 0.01f;

const vector3d world_up(0.0f, 1.0f, 0.0f);
const vector3d world_down(0.0f, -1.0f, 0.0f);
const vector3d zero(0.0f, 0.0f, 0.0f);

// Angles above 180 belong to hand 1, the rest to hand 0: 200 gives 1, while exactly 180 gives 0.
// Without swing parameters the answer is 0.
int32_t hand_of_angle(const quellan_dvx_player_interface& pi) {
  return pi.swing_params != nullptr && pi.swing_params->start_web_angle > 180.0f ? 1 : 0;
}

// A null line counts as not swinging, so callers may pass get_web's result unchecked and use the
// line once this returns true.
bool active(const web_line* w) { return w != nullptr && w->swing_active(); }

// The states the hero leaves a swing for upright.
bool leaves_upright(const state_graph_node* next) {
  // No next state counts as upright too, so a swing that ends without a successor still
  // straightens the hero.
  if (next == nullptr) return true;
  static const uint32_t exploded = mash_name_hash("plr_exploded_state");
  static const uint32_t wounded = mash_name_hash("plr_wounded_state");
  static const uint32_t plain_wounded = mash_name_hash("wounded_state");
  return next->class_hash == exploded || next->class_hash == wounded || next->class_hash == plain_wounded;
}

}  // namespace

plr_loco_swing_state::plr_loco_swing_state()
    : previous_web_phase(0),
      web_phase(0),
      previous_web_action(0),
      web_action(0),
      swing_control(nullptr),
      boost_control(nullptr),
      boost_timer(),
      web_fire_timer(),
      wall_contact_time(0.0f),
      speed_trend(0.5f),
      last_velocity(0.0f, 0.0f, 0.0f),
      steer_direction(0.0f, 0.0f, 1.0f),
      has_steer(0),
      can_dodge(0),
      can_attack(0) {}

void plr_loco_swing_state::post_unmash() {
  plr_loco_swing_base_state::post_unmash();
  swing_control = nullptr;
  boost_control = nullptr;
  boost_timer.reset();
  web_fire_timer.reset();
}

void plr_loco_swing_state::collect_required_inodes(std::vector<uint32_t>& list) {
  plr_loco_swing_base_state::collect_required_inodes(list);
  // The base may already have listed the animation module; adding only unique hashes keeps it from
  // appearing twice.
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, ai_action_processor_inode::mash_class_hash);
}

// The routed exits are looked up once per entry and cached, because exits tests them every frame.
// The argument is not read.
void plr_loco_swing_state::bind_controls(uint32_t) {
  swing_control = command(hero, player_command_swing);
  boost_control = command(hero, player_command_swing_boost);
  can_dodge = handles_exit_code(EXIT_WITH_DODGE, false) ? 1 : 0;
  can_attack = handles_exit_code(EXIT_WITH_ATTACK, false) ? 1 : 0;
}

// Each drag value is a base plus a rate times the swing level, so it must be copied again whenever
// the level moves; frame_advance does so every frame that the base step brings no exit. Without a
// parameter block the physical interface keeps the values it had.
void plr_loco_swing_state::copy_swing_drag() {
  if (physics == nullptr || hero == nullptr) return;
  const swing_param_block* b = hero->swing_params;
  if (b == nullptr) return;
  physics->drag_coefficient = b->drag_base + b->swing_level * b->drag_rate;
  physics->drag_min_speed = b->drag_min_speed_base + b->swing_level * b->drag_min_speed_rate;
  physics->drag_horz_scale = b->drag_horizontal_scale;
  physics->drag_up_scale = b->drag_up_scale;
  physics->drag_down_scale = b->drag_down_scale;
}

// ---- web phases ----

void plr_loco_swing_state::set_web_action(int32_t action) {
  previous_web_action = web_action;
  web_action = action;
}

void plr_loco_swing_state::set_web_phase(int32_t phase) {
  const int32_t old = web_phase;
  // Attaching to a null anchor is how a single line is let go here; the other line is not touched.
  auto release = [this](int32_t line) {
    if (hero != nullptr) hero->attach_swing_web(hero->get_web(line), nullptr);
  };
  switch (old) {
    case 0:
      if (phase >= 1 && phase <= 3) set_web_action(3);
      break;
    case 1:
      if (phase == 2) release(1);
      if (phase == 3) set_web_action(2);
      break;
    case 2:
      if (phase == 1) {
        release(0);
        set_web_action(1);
      }
      if (phase == 3) set_web_action(1);
      break;
    case 3:
      if (phase == 1) release(0);
      if (phase == 2) release(1);
      break;
    default:
      break;
  }
  previous_web_phase = old;
  web_phase = phase;
}

void plr_loco_swing_state::init_web_phase() {
  previous_web_phase = 0;
  const bool line0 = hero != nullptr && active(hero->get_web(0));
  const bool line1 = hero != nullptr && active(hero->get_web(1));
  set_web_phase(line0 && line1 ? 3 : line1 ? 1 : line0 ? 2 : 0);
}

// ---- entry and exit ----

void plr_loco_swing_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                    uint32_t arg) {
  plr_loco_swing_base_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  if (hero == nullptr || a == nullptr) {
    debug_printf("swing: the actor lacks the hero interface; the swing does nothing\n");
    return;
  }
  bind_controls(0);
  web_line* current = hero->get_web(hero->get_swing_hand());
  // Only a fresh swing hooks up the pendulums and attaches the web. After a swing attack both are
  // still in place, and the hold is cleared just below so that it covers one entry only.
  if (hero->swing_hold() == 0) {
    if (physics != nullptr) {
      web_line* w0 = hero->get_web(0);
      web_line* w1 = hero->get_web(1);
      physics->set_pendulum(pendulum_line_0, w0 != nullptr ? &w0->anchor : nullptr);
      physics->set_pendulum(pendulum_line_1, w1 != nullptr ? &w1->anchor : nullptr);
    }
    if (current != nullptr) {
      if (current->state != 1) current->state = 1;
      hero->attach_swing_web(current, hero->get_current_anchor());
    }
    // start_web_angle still holds the value from before this entry here; it is overwritten further
    // down, so this comparison has to come first.
    if (hero->get_swing_hand() != hand_of_angle(*hero))
      set_float(anim, als_param_id::CHANGE_SWING_DIRECTION, 1.0f);
  }
  hero->swing_hold() = 0;
  copy_swing_drag();
  // The first frame's wall test needs a velocity from before the contact, and this provides it.
  if (physics != nullptr) physics->get_velocity(last_velocity);
  hero_global_values().swing_wall_push = zero;
  if (standing_interface* si = standing_of(a)) {
    si->clear_standing();
    // With this bit off, standing alone cannot end the swing, as exits wants both bits for a
    // landing. deactivate turns it on again.
    si->set_bit(standing_interface::flag_allow_manage, false);
    if (si->get_standing_parent() != nullptr) si->set_standing_parent(nullptr);
  }
  boost_timer.remaining = 0.0f;
  web_fire_timer.remaining = web_fire_time;
  // Zeroed before init_web_phase, which then sees a change from 0 and queues the web-fire wait
  // that the timer above was loaded for.
  previous_web_phase = web_phase = previous_web_action = web_action = 0;
  init_web_phase();
  hero->reset_orientation_filters();
  set_float(anim, als_param_id::SWING_BOOST_TIMER, 0.0f);
  if (anim != nullptr) als_force_update(anim->get_system(), immediate_step, true);
  if (swing_param_block* b = hero->swing_params) {
    b->start_horizontal_speed = hero->swing_state_value;
    b->start_web_angle = hero->get_target_heading_to_velocity() * degrees_per_float_pi_radian;
    web_line* line = hero->get_web(hero->get_swing_hand());
    b->start_web_length = line != nullptr ? line->anchor.length : 0.0f;
  }
  if (hero->previous_state_id == hero_state_standing && physics != nullptr)
    physics->set_velocity(*hero->get_average_velocity());
  a->raise_event(event_id::TD_SWING);
  wall_contact_time = 0.0f;
  has_steer = 0;
  steer_direction = row(a, 2);
  speed_trend = 0.5f;
}

void plr_loco_swing_state::deactivate(const state_graph_node* next) {
  actor* a = get_actor();
  swing_stop_aim_web_hands(get_ai_core());
  // With the hold set by a swing attack, all of this is skipped and the attack inherits the webs,
  // drag and gravity.
  if (hero != nullptr && hero->swing_hold() == 0) {
    hero->break_web(0, true);
    if (physics != nullptr) {
      physics->set_pendulum(pendulum_line_0, nullptr);
      physics->set_pendulum(pendulum_line_1, nullptr);
      // Zero drag and scales of 1 undo copy_swing_drag; otherwise the next state would move under
      // the swing's damping.
      physics->drag_coefficient = 0.0f;
      physics->drag_min_speed = 0.0f;
      physics->drag_horz_scale = 1.0f;
      physics->drag_up_scale = 1.0f;
      physics->drag_down_scale = 1.0f;
      physics->set_gravity_vector(world_down);
    }
    hero->set_frame_action_bits(request_web_attack, false);
    if (standing_interface* si = standing_of(a)) {
      si->clear_standing();
      si->set_bit(standing_interface::flag_allow_manage, true);
    }
    if (physics != nullptr) physics->set_gravity_enabled(true);
    if (leaves_upright(next)) {
      if (a != nullptr) entity_orient_to(a, zero, world_up, 0);
      if (physics != nullptr) physics->set_gravity_vector(world_down);
    }
  }
  plr_loco_swing_base_state::deactivate(next);
}

// ---- the frame ----

uint32_t plr_loco_swing_state::update_webs(float dt) {
  const uint32_t code = static_cast<uint32_t>(hero->get_pending_exit_code());
  if (code != NO_EXIT) return code;
  static const uint32_t hand_name = hero_anim_hash(hero_anim::swing_hand).value;
  const int32_t hand = hero->get_swing_hand();
  if (als_int_param(*this, hand_name, hand) != hand) hero->swap_hands(false);
  for (int32_t h = 0; h < 2; ++h) {
    web_line* w = hero->get_web(h);
    // Lines in state 0 are not reeled. activate puts the current line in state 1, so its reel runs
    // from the first frame.
    if (w != nullptr && w->state != 0) hero->reel_web(dt, w);
  }
  hero->set_frame_action_bits(request_web_attack, true);
  return code;
}

uint32_t plr_loco_swing_state::exits(float dt) {
  // A nearly head-on wall hit may have turned gravity in check_surface_contact, the last step
  // here. Resetting it at the start lets that turn last until the next frame's exits and no
  // longer.
  if (physics != nullptr) physics->set_gravity_vector(world_down);
  // Queried before the condition below, so it runs every time, even when the node does not route a
  // jump.
  const bool jump = hero->frame_input_query(dt);
  if ((handles_exit_code(EXIT_WITH_JUMP, false) && jump) || web_phase == 0) {
    hero->on_web_attached();
    hero->start_cooldown_3(swing_delay_after_jump, false);
    hero->start_cooldown_7(surface_lock, false);
    return EXIT_WITH_JUMP;
  }
  standing_interface* si = standing_for(*this);
  // Both bits have to be set: the comparison is with the whole mask, not with zero.
  const uint32_t on_floor = standing_interface::flag_allow_manage | standing_interface::flag_standing;
  if (si != nullptr && (si->flags & on_floor) == on_floor) return EXIT_WITH_LAND;
  // The phase may still name a line that has stopped swinging, so the lines themselves are asked
  // as well.
  if (!active(hero->get_web(0)) && !active(hero->get_web(1))) {
    hero->start_cooldown_7(surface_lock, false);
    return EXIT_WITH_FALL;
  }
  const hero_world_services& g = hero_world();
  if (can_dodge != 0 && g.is_dodge_requested(*hero, dt)) return EXIT_WITH_DODGE;
  if (can_attack != 0 && player_interface_has_chosen_attack(*hero)) {
    // Must be set before the exit, because deactivate reads it to decide whether to tear the swing
    // down.
    hero->swing_hold() = 1;
    return EXIT_WITH_ATTACK;
  }
  // A dodge the node does not route drops the chosen attacks and ends this step early: no thrust,
  // steering or surface check this frame, and the boost timer stands still.
  if (g.is_dodge_requested(*hero, dt)) {
    player_interface_reset_attacks(*hero, true);
    return NO_EXIT;
  }
  boost_timer.remaining = std::fmax(boost_timer.remaining - dt, 0.0f);
  apply_thrust(dt);
  vector3d forward, up;
  // Fills forward and up, which steer_and_boost needs, so it has to run first.
  update_orientation(dt, forward, up, has_steer != 0 ? &steer_direction : nullptr);
  steer_and_boost(dt, forward, up);
  return check_surface_contact(dt);
}

uint32_t plr_loco_swing_state::frame_advance(float dt) {
  frame_refs_scope refs(*this);
  uint32_t code = plr_loco_swing_base_state::frame_advance(dt);
  if (hero == nullptr) return code;
  const float contact_before = wall_contact_time;
  if (code == NO_EXIT) {
    // The order matters: the button sets the phase, the phase queues the action, and the action
    // attaches a line that update_webs can then reel in the same frame.
    update_steer_direction(dt);
    copy_swing_drag();
    read_web_input(dt);
    update_web_action(dt);
    code = update_webs(dt);
  }
  web_line* w0 = hero->get_web(0);
  web_line* w1 = hero->get_web(1);
  if (active(w0) && active(w1)) swing_aim_web_hands(get_ai_core(), w1->target, w0->target);
  set_float(anim, als_param_id::SWING_BOOST_TIMER, boost_timer.remaining);
  set_float(anim, als_param_id::META_LINEAR_BLEND_AMOUNT, swing_blend);
  set_float(anim, als_param_id::META_LINEAR_BLEND_AMOUNT_2, side_blend);
  vector3d v(0.0f, 0.0f, 0.0f);
  if (physics != nullptr) physics->get_velocity(v);
  // Compares the present speed with the average. The trend moves by 4 a second, so going from
  // steady 0.5 to either end takes 0.125 seconds, and the clamps at 0.5 stop it from overshooting
  // on the way back.
  const float d = std::sqrt(v.length_squared()) - std::sqrt(hero->get_average_velocity()->length_squared());
  const float step = trend_rate * dt;
  if (d < -trend_dead_band) {
    speed_trend = std::fmax(speed_trend - step, 0.0f);
  } else if (d > trend_dead_band) {
    speed_trend = std::fmin(speed_trend + step, 1.0f);
  } else if (speed_trend > 0.5f) {
    speed_trend = std::fmax(speed_trend - step, 0.5f);
  } else {
    speed_trend = std::fmin(speed_trend + step, 0.5f);
  }
  set_float(anim, als_param_id::META_LINEAR_BLEND_AMOUNT_4, speed_trend);
  if (code == NO_EXIT) code = exits(dt);
  // Only check_surface_contact adds to this time, by dt for each reaction. If it did not grow this
  // frame, the run of contacts is broken and the count restarts: 0.10 growing to 0.13 is kept,
  // 0.13 staying 0.13 becomes 0.
  if (std::fabs(wall_contact_time - contact_before) < no_contact_change) wall_contact_time = 0.0f;
  // Read after exits, so that it includes this frame's thrust and wall push and serves as the
  // velocity before the next contact.
  if (physics != nullptr) physics->get_velocity(last_velocity);
  if (code == NO_EXIT) {
    if (player_interface_prepare_grab_civilian(*hero)) {
      player_interface_start_pick_up_civilian(*hero);
    } else if (player_interface_prepare_pick_up_object(*hero)) {
      player_interface_start_pick_up_object(*hero);
    }
  } else if (code != EXIT_WITH_ATTACK && last_velocity.length_squared() > release_sound_speed_sq) {
    static const uint32_t release_sound = mash_name_hash("ch_quellan_web_release");
    entity_post_sound_event(get_actor(), release_sound);
  }
  return code;
}

// ---- the surface contact ----

uint32_t plr_loco_swing_state::check_surface_contact(float dt) {
  actor* a = get_actor();
  if (physics == nullptr || a == nullptr) return NO_EXIT;
  hero_globals& g = hero_global_values();
  const bool contact = physics->has_surface_contact();
  // Has to use last_velocity before the next line refreshes it, since the present velocity may
  // already have been changed by the collision.
  const bool impact = contact && test_wall_impact(physics->held_contact_normal, last_velocity);
  physics->get_velocity(last_velocity);
  if (impact && handles_exit_code(EXIT_WITH_WALL_SPLAT, false)) {
    const vector3d n = physics->held_contact_normal;
    set_vector(anim, als_param_id::DESIRED_FORWARD_VECTOR, vector3d_scale(n, -1.0f));
    set_vector(anim, als_param_id::DESIRED_UP_VECTOR, world_up);
    if (anim != nullptr) {
      anim->request_state(hero_anim_hash(hero_anim::Fall_Hit_Surface), 0, 0, false, false, 0);
      als_force_update(anim->get_system(), immediate_step, true);
      static const uint32_t face_name = mash_name_hash("force_wall_face");
      const als::state_machine* layer = anim->get_layer_machine(0);
      if (layer != nullptr && layer->is_state_changed() && als_int_param(*this, face_name, 0) != 0) {
        const collision_geometry* geometry = a->get_colgeom();
        const float radius = geometry != nullptr ? geometry->get_radius() : 0.0f;
        matrix4x4 m;
        // Turns him to face the wall, upright, and moves him half his collision radius toward it.
        // Without collision geometry the radius is 0 and he keeps his position.
        m.set_from_facing_up(vector3d_scale(n, -1.0f), world_up,
                             vector3d_add_scaled(position(a), n, -radius * 0.5f));
        a->set_abs_po(m);
      }
    }
    return EXIT_WITH_WALL_SPLAT;
  }
  // With no contact now and no wall remembered there is nothing to do. A remembered wall goes on
  // to the probe below, which bridges short gaps between contacts.
  if (!contact && g.swing_wall_normal.length_squared() <= 0.0f) return NO_EXIT;
  // A zero contact normal stays zero.
  vector3d normal = vector3d_unit(physics->held_contact_normal);
  if (contact) {
    g.swing_wall_normal = normal;
    g.swing_wall_distance = vector3d_distance(position(a), physics->held_contact_point);
  } else {
    const vector3d at = position(a);
    // Looks along the remembered normal, 0.2 beyond the distance of the last real contact: with
    // 0.6 recorded the probe reaches 0.8. A miss forgets the wall, so the next frame without
    // contact returns early.
    const vector3d to = vector3d_add_scaled(at, g.swing_wall_normal, -(g.swing_wall_distance + probe_beyond));
    line_info check(at, to);
    if (probe(at, to, &check)) {
      normal = check.hit_normal;
      g.swing_wall_normal = normal;
    } else {
      g.swing_wall_normal = zero;
    }
  }
  vector3d v;
  physics->get_velocity(v);
  // Hanging on both webs he does not bounce, and neither does he while the animation sets its
  // ignore value.
  if (!(active(hero->get_web(0)) && active(hero->get_web(1))) && v.length_squared() > wall_hit_speed_sq) {
    static const uint32_t ignore_name = hero_anim_hash(hero_anim::ignore_swing_hit_wall).value;
    if (als_int_param(*this, ignore_name, 0) == 0) {
      react_to_wall_hit(dt, normal);
      wall_contact_time += dt;
    }
  }
  // Above 0.7 the surface is within about 45 degrees of level and counts as floor; below -0.7 it
  // is a ceiling and is left alone. Only steeper surfaces reach the sliding code.
  if (normal.y > floor_y) {
    if (wall_contact_time < long_wall_contact) return NO_EXIT;
    // The swing button reads as held again for the jump's swing.
    if (swing_control != nullptr) swing_control->flags &= static_cast<uint16_t>(~game_control::flag_suppressed);
    hero->set_jump_charge_fraction(1.0f);
    physics->cancel_velocity(zero, true);
    hero->set_loco_request_id(jump_kind_run);
    hero->start_cooldown_3(floor_jump_lockout, false);
    return EXIT_WITH_JUMP;
  }
  if (normal.y < -floor_y) return NO_EXIT;
  // Taken before react_to_wall_hit ran, so the slide keeps the speed he came in with.
  vector3d dir = last_velocity;
  float length = std::sqrt(dir.length_squared());
  if (length > no_length) {
    dir = vector3d_scale(dir, 1.0f / length);
  } else {
    dir = v;
    length = std::sqrt(v.length_squared());
    if (length > no_length) dir = vector3d_scale(dir, 1.0f / length);
  }
  const float into = -vector3d_dot(dir, normal);
  const float keep_cos = hero->get_swing_min_angle_for_velocity_preservation();
  // Sliding keeps the full speed instead of losing the part that points into the wall. With normal
  // (1, 0, 0), direction (-0.6, 0, 0.8) and speed 20, into is 0.6; if keep_cos is larger, the
  // velocity becomes (0, 0, 20). Steeper hits keep the velocity they have.
  if (keep_cos > into) {
    const vector3d along = vector3d_add_scaled(dir, normal, -vector3d_dot(dir, normal));
    if (along.length_squared() > parallel_slide_sq) physics->set_velocity(vector3d_scale(vector3d_unit(along), length));
  }
  // Read again because the slide may have replaced it. The push is then added along the normal,
  // making the example (0.2, 0, 20), so that he drifts off the wall.
  physics->get_velocity(v);
  physics->set_velocity(vector3d_add_scaled(v, normal, wall_push));
  return NO_EXIT;
}
