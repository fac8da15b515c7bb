/*
 * Runs the hero's evade in three variants: on the ground, in the air and on a wall. Activation
 * sorts the stick's direction into a kind, hands it to the animation system and requests the
 * move's animation; the shared frame loop then buffers a jump or attack until the animation
 * reaches its switch time and answers with an exit code. The air and wall states derive from the
 * ground state and reuse that loop through overridden hooks, the air one adding a launch and the
 * wall one gravity changes, webs and animation events. What activation switches on, such as
 * invulnerability and the evading flags, deactivation has to switch off again.
 */
#include "hero/states/ground/plr_loco_evade_state.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/mocomp/mocomp_math.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/interface/hero_world.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/safe_frame.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/physical/launch_arcs.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

using namespace hero_state;

namespace {

// How long a jump or attack asked for during the move stays wanted.
constexpr float buffer_time = 0.23333333f;
// The stick counts as pushed for an evade, a bounce jump and the wall
// evade's surface direction above these.
constexpr float stick_pushed = 0.3f;
constexpr float stick_moved = 0.01f;
constexpr float stick_idle = 0.0001f;
// Half widths of the forward and backward cones, degrees.
constexpr float cone_free = 55.0f;
constexpr float cone_focus = 45.0f;
// How far to the side of (or in front of, or behind) the focus target the
// evade aims.
constexpr float focus_distance = 7.5f;
// A focus target this many degrees from the evade's forward turns it round.
constexpr float turn_round_degrees = 120.0f;
// The air evade's arc and its lock-out.
constexpr float air_apex = 5.0f;
constexpr float air_lockout = 0.9f;
// Below this the wall normal counts as a wall to turn onto (not the hero's
// own up), and the stick as running along the wall.
constexpr float wall_up_alignment = 0.707f;
// A cosine: directions within about 0.8 degrees of the wall normal count as pointing straight
// along it, where nothing useful would be left to project onto the wall.
constexpr float stick_along_normal = 0.9999f;
// The line down the hero's up axis at the wall evade's end reaches past the
// floor offset by this much.
constexpr float reattach_reach = 1.5f;

// These four numbers leave the code: they are cast to float and handed to the animation system as
// JUMP_DIRECTION, so they can't be renumbered here alone.
constexpr int32_t kind_forward = 10;
constexpr int32_t kind_back = 9;
constexpr int32_t kind_left = 6;
constexpr int32_t kind_right = 4;
// The attack index held while no attack is buffered.
constexpr int32_t no_attack = 38;
constexpr int32_t jump_kind_double = 13;
constexpr int32_t jump_kind_run_bounce = 15;

const uint32_t block_exit_switch_time = string_hash("BLOCK_EXIT_SWITCH_TIME").value;

// A missing control or one with either disabled flag set does not count as released, even when its
// released flag is set.
bool released_now(const game_control* c) {
  if (c == nullptr) return false;
  constexpr uint16_t disabled = game_control::flag_disabled | game_control::flag_disabled_2;
  return (c->flags & game_control::flag_released) != 0 && (c->flags & disabled) == 0;
}

// The time to the named moment of layer 0's animation has run out.
bool switch_time_reached(const enhanced_state& s, uint32_t name) {
  const als_inode* als = als_for(s);
  if (als == nullptr) return false;
  // The moment has to exist in the playing animation. Without the found flag, the 0.0 default time
  // would pass the test below and a clip lacking the moment would count as having reached it.
  bool found = false;
  const float t = als->get_state_event_time(name, 0, 0.0f, &found, 0);
  return found && t <= 0.0f;
}

// The stick's world direction, or the forced evade's, and whether it asks
// for a direction at all.
vector3d evade_stick(quellan_dvx_player_interface* pi, bool* active) {
  vector3d d = vector3d_unit(move_direction(pi));
  *active = move_magnitude(pi) > stick_pushed;
  // A forced evade overrides both answers: its direction replaces the stick's, and it counts as
  // active even with the stick at rest.
  if (pi != nullptr && pi->is_evade_forced()) {
    vector3d forced;
    pi->get_forced_evade_direction(&forced);
    d = vector3d_unit(forced);
    *active = true;
  }
  return d;
}

// Sorts a signed angle (negative to the left, positive to the right) into one of four kinds by the
// half width w of the front and back cones. With w = 55, 50 degrees is forward, 130 is back (180 -
// 130 = 50) and 90 is right; with w = 45, 50 is already right. An angle exactly on a cone's edge
// falls to the side.
int32_t kind_for(float angle, float w) {
  const float a = std::fabs(angle);
  if (a < w) return kind_forward;
  if (180.0f - a < w) return kind_back;
  return angle < 0.0f ? kind_left : kind_right;
}

vector3d where_of(const entity_base* e) {
  vector3d p;
  e->get_abs_position(p);
  return p;
}

// Activation and deactivation both come through here, so the flag is set and cleared in one way.
// An actor without a damage interface is left alone.
void set_invulnerable(actor* a, bool on) {
  if (damage_interface* d = damage_interface_of(a)) d->set_flags(damage_interface::flag_invulnerable, on);
}

// Asks the interface for its focus at this moment. The state's own focus_target is the handle
// taken at activation, so code that needs the target checks both.
bool has_focus(const quellan_dvx_player_interface& pi) { return pi.get_focus_target() != 0; }

// The attack at index starts with an empty target record and tag -1.
void begin_attack(quellan_dvx_player_interface& pi, int32_t index) {
  const target_hit_info none(0u);
  player_interface_force_attack_with_target(pi, index, &none, 0xFFFFFFFFu);
}

// The wall evade's web: the first hand is selected for it and its web goes
// onto the hero's web target line (the record the yoyo hangs from), held as
// a rope, not a swing. A record that hit nothing has no point to hold to.
void shoot_hand_web(quellan_dvx_player_interface& pi) {
  pi.select_swing_hand(0);
  const line_info* target = pi.get_jump_line_block();
  if (target != nullptr && target->collided != 0) pi.attach_web_line(pi.get_web(pi.get_swing_hand()), target, false);
}
// Both hands' webs let go.
void release_hand_webs(quellan_dvx_player_interface& pi) { pi.break_web(0, true); }

}  // namespace

// ---- the evade ----

// Before any evade with a direction the kind is forward.
plr_loco_evade_state::plr_loco_evade_state()
    : jump_released(0),
      pad_evade_{},
      pending_exit(NO_EXIT),
      pending_attack_index(no_attack),
      pending_time(0.0f),
      evade_direction(kind_forward),
      evade_sign(1.0f),
      exit_marker(0.0f),
      destination(0.0f, 0.0f, 0.0f),
      desired_forward(0.0f, 0.0f, 1.0f),
      focus_target(0) {}

// Changes the orientation alone, since the hero's present position is passed back in. Axes read
// with row() before this call are out of date after it.
void plr_loco_evade_state::turn_hero(const vector3d& facing, const vector3d& up) {
  actor* a = get_actor();
  if (a == nullptr) return;
  a->set_abs_po(safe_frame(facing, up, row(a, 2), position(a)));
}

uint32_t plr_loco_evade_state::get_als_state_name() const { return hero_anim_hash(hero_anim::Evade).value; }
uint32_t plr_loco_evade_state::get_command_index() const { return player_command_evade; }
void plr_loco_evade_state::register_state_id(actor* hero) { announce_hero_state(this, hero); }

// The side kinds leave evade_sign as it was; activation has set it to 1, so a side evade started
// there counts as moving with the facing.
void plr_loco_evade_state::classify_direction(float angle, float half_width) {
  evade_direction = kind_for(angle, half_width);
  if (evade_direction == kind_forward)
    evade_sign = 1.0f;
  else if (evade_direction == kind_back)
    evade_sign = -1.0f;
}

// Order matters here: the focus handle and the reset of evade_sign come before choose_direction,
// which reads the one and may change the other. The direction in turn comes before the animation
// request, so its parameters are in place when the animation starts.
void plr_loco_evade_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                    uint32_t arg) {
  attack_enabled_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  focus_target = 0;
  register_state_id(a);
  set_invulnerable(a, true);
  jump_released = 0;
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi != nullptr) {
    jump_released = is_down(command(pi, player_command_jump)) ? 0 : 1;
    // Disarmed until frame_advance sees the evade command up, so the press that began this evade
    // doesn't open the way for a buffered jump.
    pi->set_evade_armed(false);
    pi->set_evading(true);
    pi->set_evade_render(true);
    update_jump_arming(true);
    if (has_focus(*pi)) focus_target = pi->get_focus_target();
  }
  evade_sign = 1.0f;
  pending_exit = NO_EXIT;
  pending_attack_index = no_attack;
  pending_time = 0.0f;
  exit_marker = 0.0f;
  // A virtual call: the air evade substitutes its own choice of direction, while the wall evade
  // uses this one and orients the hero to the wall afterwards.
  choose_direction();
  if (als_inode* als = als_for(*this)) {
    als->request_state(string_hash(get_als_state_name()), 0, 1, false, true, 0);
    // A tiny time step pushes the request through now. move_finished takes any other current state
    // name for the end of the move, so the first frame should not still find the previous
    // animation there.
    als_force_update(als->get_system(), 0.0001f, true);
  }
}

void plr_loco_evade_state::deactivate(const state_graph_node* next) {
  attack_enabled_state::deactivate(next);
  actor* a = get_actor();
  set_invulnerable(a, false);
  // Uses the handle stored at activation, not the present focus, which may have changed during the
  // move. The lookup skips a target that has gone since.
  if (a != nullptr && focus_target != 0 && entity_base_from_handle(focus_target) != nullptr)
    a->remove_collision_ignorance(focus_target);
  if (quellan_dvx_player_interface* pi = player_for(*this)) {
    pi->set_evade_render(false);
    pi->set_evading(false);
    pi->start_cooldown_5(-1.0f, false);
  }
}

// Tracks a jump press made during the evade. At the start a jump already held clears the taken
// mark; later the mark is set once the evade is armed, its command is up and jump is down. The
// usual path to a buffered jump is thus: let go of evade, press jump, let go of jump.
void plr_loco_evade_state::update_jump_arming(bool starting) {
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return;
  const bool jump_down = is_down(command(pi, player_command_jump));
  if (starting) {
    if (jump_down) pi->set_jump_press_taken(false);
    return;
  }
  if (pi->is_evade_armed() && !is_down(command(pi, player_command_evade)) && jump_down)
    pi->set_jump_press_taken(true);
}

// Turns the stick into a kind, a facing and a destination. With a focus target the hero faces the
// target and evades around it; without one he turns to the stick, or away from it for a back
// evade.
void plr_loco_evade_state::choose_direction() {
  quellan_dvx_player_interface* pi = player_for(*this);
  actor* a = get_actor();
  if (pi == nullptr || a == nullptr) return;
  bool active = false;
  const vector3d d = evade_stick(pi, &active);
  // Defaults for a stick at rest: the destination is where the hero stands, and the kind and
  // JUMP_DIRECTION keep their earlier values because the method returns before classifying.
  desired_forward = d;
  destination = position(a);
  if (!active) return;
  vector3d f = row(a, 2), r = row(a, 0);
  const vector3d u = row(a, 1);
  const vector3d p = position(a);
  als_inode* als = als_for(*this);
  if (has_focus(*pi)) {
    float distance = focus_distance;
    // If the target no longer exists, the hero's own forward and right axes read above stand in
    // for the axes toward it.
    if (entity_base* target = entity_base_from_handle(focus_target)) {
      const vector3d delta = vector3d_sub(where_of(target), p);
      f = vector3d_unit(delta);
      // The right axis is rebuilt from the new forward so that left and right are judged relative
      // to the target. With up +y and the target toward +z it is +x.
      r = vector3d_cross(u, f);
      turn_hero(f, u);
      set_vector(als, als_param_id::COMBAT_PRIMARY_TARGET_DELTA, delta);
      set_vector(als, als_param_id::COMBAT_PRIMARY_TARGET_DELTA_NORM, vector3d_unit(delta));
    }
    // The narrower cones give side evades more room around a target. For a hero at the origin with
    // the target toward +z, a right evade aims at (7.5, 0, 0) and a left one at (-7.5, 0, 0).
    classify_direction(signed_angle_degrees(f, r, d), cone_focus);
    desired_forward = f;
    switch (evade_direction) {
      case kind_right:
        destination = vector3d_add_scaled(p, r, focus_distance);
        break;
      case kind_left:
        destination = vector3d_add_scaled(p, r, -focus_distance);
        // Of the four kinds, left alone hands on a negative distance; back keeps +7.5 although its
        // destination lies behind the hero.
        distance = -focus_distance;
        break;
      case kind_back:
        destination = vector3d_add_scaled(p, f, -focus_distance);
        break;
      default:
        destination = vector3d_add_scaled(p, f, focus_distance);
        break;
    }
    set_float(als, als_param_id::DESIRED_DISTANCE, distance);
  } else {
    classify_direction(signed_angle_degrees(f, r, d), cone_free);
    // A back evade has evade_sign -1, so the hero faces opposite the stick and moves backward.
    // Facing +z with the stick at -z, the angle is 180, the kind is back and the scaled facing is
    // +z again.
    turn_hero(vector3d_scale(d, evade_sign), u);
    desired_forward = d;
    destination = position(a);
  }
  set_float(als, als_param_id::JUMP_DIRECTION, static_cast<float>(evade_direction));
}

void plr_loco_evade_state::update_als_vectors(als_inode* als) {
  if (als == nullptr) return;
  // While the animation's allow_movement parameter is nonzero, the vectors stay as they were last
  // written.
  if (als_int_param(*this, hero_anim_hash(hero_anim::allow_movement).value, 0) != 0) return;
  actor* a = get_actor();
  const quellan_dvx_player_interface* pi = player_for(*this);
  const vector3d forward = row(a, 2);
  // For a back evade the movement direction is the reverse of the facing, except in black mode,
  // where it follows the facing.
  const bool away = evade_sign < 0.0f && !(pi != nullptr && pi->is_in_black_mode());
  set_vector(als, als_param_id::DESIRED_MOVEMENT_DIR, away ? vector3d_scale(forward, -1.0f) : forward);
  set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, desired_forward);
  set_vector(als, als_param_id::DESIRED_DESTINATION, destination);
}

void plr_loco_evade_state::update_pace() {
  const quellan_dvx_player_interface* pi = player_for(*this);
  als_inode* als = als_for(*this);
  if (als == nullptr) return;
  set_float(als, als_param_id::DESIRED_SPEED_PCT, pi != nullptr ? pi->get_run_speed_pct() : 0.0f);
  als->set_anim_rate(1.0f, 0);
}

// Keeps the target vectors current during the move and turns the hero round when the target has
// ended up behind him. Both a present focus and a stored target that still exists are required.
void plr_loco_evade_state::face_focus_target(float) {
  quellan_dvx_player_interface* pi = player_for(*this);
  actor* a = get_actor();
  if (pi == nullptr || a == nullptr || !has_focus(*pi)) return;
  entity_base* target = entity_base_from_handle(focus_target);
  if (target == nullptr) return;
  als_inode* als = als_for(*this);
  const vector3d delta = vector3d_sub(where_of(target), position(a));
  const vector3d unit = vector3d_unit(delta);
  set_vector(als, als_param_id::COMBAT_PRIMARY_TARGET_DELTA, delta);
  set_vector(als, als_param_id::COMBAT_PRIMARY_TARGET_DELTA_NORM, unit);
  // The arc cosine in degrees, taken from the fast arc sine. A dot product of -0.5 gives 120, the
  // smallest angle that turns him round.
  const float angle =
      std::fabs((half_pi - fast_asin(vector3d_dot(desired_forward, unit))) * degrees_per_float_pi_radian);
  if (angle < turn_round_degrees) return;
  // Reversing the forward also brings the angle down to 60 or less, for example from 130 to 50, so
  // the next frame doesn't flip him straight back.
  desired_forward = vector3d_scale(desired_forward, -1.0f);
  turn_hero(desired_forward, row(a, 1));
  evade_direction = kind_back;
  set_float(als, als_param_id::JUMP_DIRECTION, static_cast<float>(kind_back));
}

// Tells whether the evade's animation is over, writing the animation vectors on the way. No
// animation system, or a current state other than the evade's own, counts as finished.
bool plr_loco_evade_state::move_finished() {
  als_inode* als = als_for(*this);
  update_als_vectors(als);
  if (als == nullptr) return true;
  string_hash current(0u);
  als->get_state_name(&current, 0);
  const string_hash mine(get_als_state_name());
  if (current.value != mine.value) return true;
  // While the layer is not leaving the evade the marker is cleared, so an interrupted departure
  // starts its count again.
  if (!als->layer_leaving_state(mine, 0, false, false)) {
    exit_marker = 0.0f;
    return false;
  }
  // Leaving takes two calls: the first sets the marker and answers false, the second answers true.
  // A nonzero exit_evade parameter ends the move on the first.
  if (als_int_param(*this, hero_anim_hash(hero_anim::exit_evade).value, 0) != 0 || exit_marker != 0.0f) return true;
  exit_marker = 1.0f;
  return false;
}

uint32_t plr_loco_evade_state::exit_with_jump() {
  quellan_dvx_player_interface* pi = player_for(*this);
  actor* a = get_actor();
  // A kind is set just for a stick pushed past the small threshold; otherwise the interface keeps
  // the jump kind it had.
  if (pi != nullptr && move_magnitude(pi) > stick_moved) pi->set_jump_kind(jump_kind_run_bounce);
  // After a back evade this turns the hero to face the way he was moving, so the jump starts in
  // that direction.
  turn_hero(vector3d_scale(row(a, 2), evade_sign), row(a, 1));
  return EXIT_WITH_JUMP;
}

uint32_t plr_loco_evade_state::exit_with_attack() { return EXIT_WITH_ATTACK; }

// One frame in fixed stages: read the buttons, run the base state, check for a fall, age and
// refill the buffered request, then look for an exit. The buffer is updated even in a frame that
// already has an exit; the animation checks are skipped then.
uint32_t plr_loco_evade_state::frame_advance(float dt) {
  const frame_refs_scope refs(*this);
  quellan_dvx_player_interface* pi = player_for(*this);
  update_pace();
  if (pi != nullptr) {
    const game_control* evade = command(pi, get_command_index());
    if (released_now(evade) || !is_down(evade)) {
      pi->set_evade_armed(true);
      pi->clear_forced_evade();
    }
    if (!is_down(command(pi, player_command_jump))) jump_released = 1;
  }
  uint32_t exit = attack_enabled_state::frame_advance(dt);
  if (pi == nullptr) return exit;

  const standing_interface* si = standing_for(*this);
  physical_interface* ph = physical_for(*this);
  // A hero neither standing nor touching a surface falls, provided the node handles that exit. The
  // averaged velocity is given to his body first, and the fall replaces whatever exit the base
  // state gave.
  if (handles_exit_code(EXIT_WITH_FALL, false) && si != nullptr && !si->is_standing() && ph != nullptr &&
      !ph->has_surface_contact()) {
    ph->set_velocity(*pi->get_average_velocity());
    exit = EXIT_WITH_FALL;
  }
  // There is a single slot for a buffered request, and a later one replaces it. Ageing comes
  // before the new requests are read, so a fresh one keeps its full time, about seven frames at 30
  // a second.
  if (pending_exit != NO_EXIT) {
    pending_time -= dt;
    if (pending_time <= 0.0f) {
      pending_exit = NO_EXIT;
      pending_time = 0.0f;
    }
  }
  update_jump_arming(false);
  if (handles_exit_code(EXIT_WITH_JUMP, false) && jump_released != 0 && pi->is_jump_press_taken() &&
      released_now(command(pi, player_command_jump))) {
    pending_exit = EXIT_WITH_JUMP;
    pending_time = buffer_time;
  }
  // An attack in the same frame as a jump replaces it.
  if (handles_exit_code(EXIT_WITH_ATTACK, false) && player_interface_has_chosen_attack(*pi)) {
    pending_exit = EXIT_WITH_ATTACK;
    // The index is stored because the attack may start several frames later, when the interface's
    // current attack could be another one.
    pending_attack_index = pi->get_current_attack_index();
    pending_time = buffer_time;
  }
  face_focus_target(dt);
  if (exit != NO_EXIT) return exit;

  update_als_vectors(als_for(*this));
  const bool finished = move_finished();
  // Block is asked for afresh here instead of being buffered, and it wins over a waiting jump or
  // attack. It has its own switch time, so it can end the move at a different moment.
  if (handles_exit_code(EXIT_WITH_BLOCK, false) && pi->wants_block(0.0f) &&
      (finished || switch_time_reached(*this, block_exit_switch_time)))
    return EXIT_WITH_BLOCK;
  if (finished || switch_time_reached(*this, hero_anim_hash(hero_anim::EARLY_EXIT_SWITCH_TIME).value)) {
    uint32_t taken = pending_exit;
    if (taken == EXIT_WITH_JUMP) {
      // The hook may change the answer: the air evade returns EXIT_WITH_SUCCESS when no double
      // jump is left.
      taken = exit_with_jump();
    } else if (taken == EXIT_WITH_ATTACK) {
      taken = exit_with_attack();
      begin_attack(*pi, pending_attack_index);
    }
    if (taken != NO_EXIT) return taken;
    // At the early switch time without a request the move plays on; a finished one ends in
    // success.
    if (finished) return EXIT_WITH_SUCCESS;
  }
  // A pushed stick ends the evade early from this moment on, so the hero can move off without
  // waiting for the rest of the animation.
  if (switch_time_reached(*this, hero_anim_hash(hero_anim::NAV_EXIT_SWITCH_TIME).value) &&
      move_magnitude(pi) > stick_pushed)
    return EXIT_WITH_SUCCESS;
  return exit;
}

// ---- the air evade ----

plr_loco_air_evade_state::plr_loco_air_evade_state() : evade_forward(0.0f, 0.0f, 1.0f) {}

void plr_loco_air_evade_state::collect_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

uint32_t plr_loco_air_evade_state::get_als_state_name() const { return hero_anim_hash(hero_anim::Air_Evade).value; }
uint32_t plr_loco_air_evade_state::get_command_index() const { return player_command_air_evade; }

// Scales the horizontal speed by kind. At speed 10 a forward evade keeps 9.5 and a back one 6,
// both along the facing; a side evade gets 6 forward and 4 sideways, about 7.2 in all.
vector3d plr_loco_air_evade_state::launch_velocity(int32_t kind, const vector3d& forward, const vector3d& right,
                                                   float speed) {
  switch (kind) {
    case kind_right:
      return vector3d_scale(vector3d_add_scaled(vector3d_scale(forward, 0.6f), right, 0.4f), speed);
    case kind_left:
      return vector3d_scale(vector3d_add_scaled(vector3d_scale(forward, 0.6f), right, -0.4f), speed);
    case kind_back:
      return vector3d_scale(forward, speed * 0.6f);
    default:
      return vector3d_scale(forward, speed * 0.95f);
  }
}

void plr_loco_air_evade_state::launch() {
  actor* a = get_actor();
  physical_interface* ph = physical_for(*this);
  if (a == nullptr || ph == nullptr) return;
  vector3d v;
  ph->get_velocity(v);
  // Horizontal speed alone feeds the launch, so a fast fall doesn't become a fast evade. A hero
  // with no horizontal speed gets a zero launch velocity and just the lift.
  const float s = std::sqrt(v.x * v.x + v.z * v.z);
  const vector3d launch = launch_velocity(evade_direction, row(a, 2), row(a, 0), s);
  ph->set_velocity(launch);
  // The lift that takes him air_apex above where he is under his own
  // gravity (the same reading of the arc as every jump's).
  vector3d lift;
  calc_jump_arc(lift, launch, air_apex, 0.0f, ph->get_gravity(), ph->gravity_direction, ph->drag_coefficient, 0.0f);
  ph->apply_force(lift, false);
}

void plr_loco_air_evade_state::activate(state_machine* m, const state_graph_node* n,
                                        const state_graph_node* previous, uint32_t arg) {
  plr_loco_evade_state::activate(m, n, previous, arg);
  // Follows the base activation because the launch depends on the kind chosen there.
  launch();
}

void plr_loco_air_evade_state::deactivate(const state_graph_node* next) {
  plr_loco_evade_state::deactivate(next);
  // The base deactivation calls start_cooldown_5 with -1; this call comes after it so that
  // air_lockout is the last length given.
  if (quellan_dvx_player_interface* pi = player_for(*this)) pi->start_cooldown_5(air_lockout, false);
}

// Replaces the ground version entirely: the forward vector is written whatever allow_movement
// says, and no movement direction or destination is sent.
void plr_loco_air_evade_state::update_als_vectors(als_inode* als) {
  set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, evade_forward);
}

// Unlike on the ground, the hero isn't turned and no focus is considered. The stick is levelled
// and classified against his facing, which is kept as the evade's forward.
void plr_loco_air_evade_state::choose_direction() {
  quellan_dvx_player_interface* pi = player_for(*this);
  actor* a = get_actor();
  if (pi == nullptr || a == nullptr) return;
  bool active = false;
  vector3d d = evade_stick(pi, &active);
  d.y = 0.0f;
  d = vector3d_unit(d);
  desired_forward = d;
  if (active) {
    const vector3d f = row(a, 2);
    evade_direction = kind_for(signed_angle_degrees(f, row(a, 0), d), cone_free);
    desired_forward = f;
    set_float(als_for(*this), als_param_id::JUMP_DIRECTION, static_cast<float>(evade_direction));
  }
  evade_forward = desired_forward;
}

// The jump out of an air evade spends the double jump. If it is already spent, the buffered jump
// still ends the evade, but as a plain success.
uint32_t plr_loco_air_evade_state::exit_with_jump() {
  quellan_dvx_player_interface* pi = player_for(*this);
  actor* a = get_actor();
  if (pi == nullptr || !pi->is_double_jump_available()) return EXIT_WITH_SUCCESS;
  pi->set_double_jump_available(false);
  pi->set_jump_kind(jump_kind_double);
  turn_hero(vector3d_scale(row(a, 2), evade_sign), row(a, 1));
  return EXIT_WITH_JUMP;
}

// ---- the wall evade ----

plr_loco_wall_evade_state::plr_loco_wall_evade_state() : wall_normal(0.0f, 1.0f, 0.0f) {}

void plr_loco_wall_evade_state::post_unmash() {
  plr_loco_evade_state::post_unmash();
  move_begin_events = event_callback_ref();
  move_end_events = event_callback_ref();
  web_shoot_events = event_callback_ref();
  web_release_events = event_callback_ref();
}

void plr_loco_wall_evade_state::collect_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

uint32_t plr_loco_wall_evade_state::get_als_state_name() const {
  return hero_anim_hash(hero_anim::Wall_Evade).value;
}
void plr_loco_wall_evade_state::register_state_id(actor* hero) { announce_hero_state(this, hero); }

// Runs before frame_advance starts the buffered attack, so the flag is already set when the attack
// begins.
uint32_t plr_loco_wall_evade_state::exit_with_attack() {
  if (quellan_dvx_player_interface* pi = player_for(*this)) pi->set_timed_flag_a(true, 0.0f);
  return EXIT_WITH_ATTACK;
}

void plr_loco_wall_evade_state::activate(state_machine* m, const state_graph_node* n,
                                         const state_graph_node* previous, uint32_t arg) {
  plr_loco_evade_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  if (standing_interface* si = standing_for(*this)) si->set_bit(standing_interface::flag_adv_standing, true);
  quellan_dvx_player_interface* pi = player_for(*this);
  const vector3d up = row(a, 1);
  if (pi != nullptr) {
    // The wall is taken from the interface's wall sprint record, so that record must describe the
    // current wall when this state is activated.
    wall_normal = vector3d_unit(pi->get_wall_sprint_record()->hit_normal);
    const vector3d& n_ = wall_normal;
    // Below 0.707 the hero's up is more than about 45 degrees off the wall normal, so he still has
    // to be turned onto the wall. A hero already aligned with it keeps his orientation.
    if (vector3d_dot(n_, up) < wall_up_alignment && a != nullptr) {
      const vector3d forward = row(a, 2), right = row(a, 0);
      vector3d s;
      const float deflection = move_magnitude(pi);
      // The stick's direction across the hero's up axis (his forward while
      // the stick rests).
      const vector3d surface = deflection > stick_idle ? slide(move_direction(pi), up) : forward;
      // A stick pointing straight into or out of the wall gives no direction along it. The
      // fallback is whichever of his right and forward axes is less aligned with the normal:
      // facing a wall squarely, forward scores 1 and right 0, so right is used.
      if (deflection > stick_moved && std::fabs(vector3d_dot(surface, n_)) < stick_along_normal)
        s = surface;
      else
        s = std::fabs(vector3d_dot(n_, right)) < std::fabs(vector3d_dot(n_, forward)) ? right : forward;
      entity_orient_to(a, slide(s, n_), n_, true);
    }
  } else {
    wall_normal = vector3d_unit(up);
  }
  // Gravity stays off until the MOVE_END event turns it back on, directed into the wall.
  if (physical_interface* ph = physical_for(*this)) ph->set_gravity_enabled(false);
  move_begin_events = event_callback_ref();
  move_end_events = event_callback_ref();
  web_shoot_events = event_callback_ref();
  web_release_events = event_callback_ref();
  // The callbacks count the events of this actor; frame_advance reads and clears the counts. The
  // records are renewed above so that no count from an earlier run is acted on.
  if (a != nullptr) {
    move_begin_events.add(a->handle, event_id::MOVE_BEGIN, event_count_callback, 0);
    move_end_events.add(a->handle, event_id::MOVE_END, event_count_callback, 0);
    web_shoot_events.add(a->handle, event_id::WEB_SHOOT, event_count_callback, 0);
    web_release_events.add(a->handle, event_id::WEB_RELEASE, event_count_callback, 0);
  }
}

void plr_loco_wall_evade_state::deactivate(const state_graph_node* next) {
  actor* a = get_actor();
  if (physical_interface* ph = physical_for(*this)) {
    // MOVE_END may have pointed gravity into the wall, and activation switched it off. Both are
    // put back here, or the next state would inherit them.
    ph->set_gravity_vector(vector3d(0.0f, -1.0f, 0.0f));
    ph->set_gravity_enabled(true);
  }
  if (quellan_dvx_player_interface* pi = player_for(*this)) release_hand_webs(*pi);
  if (a != nullptr) {
    // The callbacks are removed through the records that added them, before those records are
    // replaced with empty ones below.
    move_begin_events.remove(a->handle, event_id::MOVE_BEGIN);
    move_end_events.remove(a->handle, event_id::MOVE_END);
    web_shoot_events.remove(a->handle, event_id::WEB_SHOOT);
    web_release_events.remove(a->handle, event_id::WEB_RELEASE);
  }
  move_begin_events = event_callback_ref();
  move_end_events = event_callback_ref();
  web_shoot_events = event_callback_ref();
  web_release_events = event_callback_ref();
  set_invulnerable(a, false);
  plr_loco_evade_state::deactivate(next);
}

// Runs the shared evade frame first, then acts on the animation's events, and last tries to turn a
// successful end into a return to the wall. Several events of one type within a frame are handled
// once.
uint32_t plr_loco_wall_evade_state::frame_advance(float dt) {
  uint32_t exit = plr_loco_evade_state::frame_advance(dt);
  const frame_refs_scope refs(*this);
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (move_begin_events.count > 0) {
    update_pace();
    move_begin_events.count = 0;
  }
  if (move_end_events.count > 0) {
    move_end_events.count = 0;
    // Pulled back onto the wall.
    if (physical_interface* ph = physical_for(*this)) {
      ph->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
      ph->set_gravity_vector(vector3d_scale(wall_normal, -1.0f));
      ph->set_gravity_enabled(true);
    }
  }
  if (web_shoot_events.count > 0) {
    if (pi != nullptr) shoot_hand_web(*pi);
    web_shoot_events.count = 0;
  }
  // Handled after the shoot event, so if both arrive in one frame the webs end up released.
  if (web_release_events.count > 0) {
    if (pi != nullptr) release_hand_webs(*pi);
    web_release_events.count = 0;
  }
  if (a == nullptr) return exit;
  // Passed on every frame the hero has this inode, exit or not, so the wall sprint has his current
  // forward and up axes.
  if (wall_sprint_inode* w = find_wall_sprint_inode(a)) w->set_sprint_frame(row(a, 2), row(a, 1));
  // Other exits, such as a jump or an attack, go out unchanged; reattaching is tried on success
  // alone.
  if (exit != EXIT_WITH_SUCCESS || pi == nullptr) return exit;

  standing_interface* si = standing_for(*this);
  // Measured along the hero's own up axis, which on a wall points away from it. With a floor
  // offset of 1 the line reaches 2.5 toward the surface.
  const float reach = (si != nullptr ? si->get_floor_offset() : 0.0f) + reattach_reach;
  const vector3d p = position(a);
  const vector3d below = vector3d_add_scaled(p, row(a, 1), -reach);
  line_info line(p, below);
  // A pushed stick asks for the sprint. If its probe fails, no crawl is tried in its place; crawl
  // is for a resting stick or a node without the sprint exit.
  if (move_magnitude(pi) > stick_pushed && handles_exit_code(EXIT_WITH_WALL_SPRINT, false)) {
    // A surface the sprint may not attach to (a marked entity, a character,
    // a manipulable object, a static surface marked not crawlable) leaves
    // the evade's end as it is.
    if (probe(p, below, &line) && !line.hit_is_unattachable()) {
      // The new hit is recorded before the exit, replacing the surface this evade started from.
      pi->set_wall_sprint_record(line);
      exit = EXIT_WITH_WALL_SPRINT;
    }
  } else if (handles_exit_code(EXIT_WITH_CRAWL, false) && pi->try_attach_crawl(0, &line, true, false, false)) {
    exit = EXIT_WITH_CRAWL;
  }
  // line_info's destructor takes the record off the pending list.
  return exit;
}
