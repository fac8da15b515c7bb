/*
 * Carries the hero from a start frame to an end frame on a wall along a curve, while a transition
 * animation plays and physics is switched off. The wall sprint inode supplies the kind, the frames
 * and the anchors, and it holds the timer, so the kind must be set there before activation.
 * Activation builds the path and reads two times: one for the end of the movement, one for leaving
 * the state. Each frame then moves the timer on, poses the hero by it, and picks an exit by kind
 * once the second time is reached. Deactivation clears the kind and gives physics back.
 */
#include "hero/states/wall/plr_loco_wall_sprint_transition_state.h"

#include <algorithm>

#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/math/matrix4x4.h"
#include "core/math/geometry/spline.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback.h"
#include "entity/model/entity_names.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/player_interface/webs/web_shooter.h"
#include "hero/interface/hero_world.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/safe_frame.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"

using namespace hero_state;

namespace {

// Transition kinds this state tells apart.
constexpr int32_t kind_short_hop = 1;
constexpr int32_t kind_landing_first = 7;
constexpr int32_t kind_landing_last = 9;
constexpr int32_t kind_falling = 10;
// This range overlaps the ones above: kind 9 shoots web lines and still ends as a landing, and
// kind 10 shoots them and ends as a fall.
constexpr int32_t kind_web_first = 9;
constexpr int32_t kind_web_last = 12;
constexpr int32_t web_hands_both = 2;
constexpr int32_t web_hand_other = 1;

// The path is drawn as a Catmull-Rom curve.
constexpr uint32_t path_kind = 2;
// The short hop's fixed times, and the time taken when the animation gives
// a negative move end.
constexpr float fixed_transition_time = 0.65f;
constexpr float immediate_step = 0.0001f;
// Below this stick deflection the short hop leaves the wall its own way.
constexpr float stick_at_rest = 0.3f;
// The traversal move the combo tracker counts while a transition plays.
constexpr int32_t combo_move_wall_transition = 2003;

// The web lines' flight: speed 40, pull 0.75, the line kept.
constexpr float line_a = 0.0f;
constexpr float line_speed = 40.0f;
constexpr float line_c = 0.0f;
constexpr float line_pull = 0.75f;
constexpr float release_at_once = -1.0f;
constexpr float first_hand = 1.0f;
constexpr float second_hand = 0.0f;

// Standing while the transition plays: managed, on the surface-standing
// path instead of the floor probe.
constexpr uint32_t standing_surface_bits = standing_interface::flag_adv_standing | standing_interface::flag_adv_surface_sweep;

// A line from the hand (1.0 or 0.0) to the point, no target entity; its id,
// 0 when none was shot.
uint32_t shoot_line(web_shooter& s, float hand, const vector3d& anchor) {
  // Any nonzero hand value becomes true, so 1.0 and 0.0 select the two hands.
  return s.run_fire_web(hand != 0.0f, 0, &anchor, line_a, line_speed, line_c, line_pull, true);
}

// In the frames used here row 1 is the up, row 2 the facing and row 3 the position.
vector3d frame_row(const matrix4x4* m, int r) { return vector3d(m->m[r][0], m->m[r][1], m->m[r][2]); }

// t is not clamped here; the caller keeps it within 0 to 1.
vector3d lerp(const vector3d& a, const vector3d& b, float t) { return vector3d_add_scaled(a, vector3d_sub(b, a), t); }

}  // namespace

plr_loco_wall_sprint_transition_state::plr_loco_wall_sprint_transition_state()
    : frame_start_position(0.0f, 0.0f, 0.0f),
      saved_velocity(0.0f, 0.0f, 0.0f),
      move_end_time(0.0f),
      exit_time(0.0f),
      path(nullptr),
      web_line_ids{0, 0} {}

plr_loco_wall_sprint_transition_state::~plr_loco_wall_sprint_transition_state() {
  // The state owns the path, so it is freed before the early returns below. With both callback ids
  // at 0 nothing counts as registered and the actor is not looked up.
  delete path;
  path = nullptr;
  if (web_shoot_events.callback_id == 0 && web_release_events.callback_id == 0) return;
  actor* a = get_actor();
  if (a == nullptr) return;
  web_shoot_events.remove(a->handle, event_id::WEB_SHOOT);
  web_release_events.remove(a->handle, event_id::WEB_RELEASE);
}

void plr_loco_wall_sprint_transition_state::unmash(mash_info& info, void* owner, uint32_t section) {
  plr_loco_wall_sprint_base_state::unmash(info, owner, section);
}

void plr_loco_wall_sprint_transition_state::post_unmash() {
  plr_loco_wall_sprint_base_state::post_unmash();
  // Starts from fresh references, because the destructor reads their callback ids to decide
  // whether there is anything to remove.
  web_shoot_events = event_callback_ref();
  web_release_events = event_callback_ref();
}

void plr_loco_wall_sprint_transition_state::release_members() {
  plr_loco_wall_sprint_base_state::release_members();
}

void plr_loco_wall_sprint_transition_state::activate(state_machine* m, const state_graph_node* n,
                                                     const state_graph_node* previous, uint32_t arg) {
  // Goes straight to enhanced_state, as deactivate does, whereas frame_advance runs through the
  // wall sprint base state.
  enhanced_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  register_state_id(a);
  read_exit_availability();
  if (standing_interface* si = standing_for(*this)) {
    si->set_bit(standing_interface::flag_allow_manage, true);
    si->set_bit(standing_surface_bits, true);
  }
  if (physical_interface* ph = physical_for(*this)) {
    // frame_advance writes the position itself, so physics and gravity stay off until deactivate
    // turns them on again.
    ph->set_physics_enabled(false);
    ph->set_gravity_enabled(false);
    ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  }
  // Frees a path still held from an earlier activation before the pointer is overwritten.
  delete path;
  path = new spline_path();
  path->set_kind(path_kind);
  if (wall_sprint_inode* w = inode()) {
    const matrix4x4* end = w->get_end_frame();
    // The wall frame is taken from the end pose at once, not blended along the way as the hero's
    // own pose is.
    w->set_wall_frame(frame_row(end, 2), frame_row(end, 1));
    w->transition_timer = 0.0f;
    std::fill(std::begin(w->transition_floats), std::end(w->transition_floats), 0.0f);
  }
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi != nullptr) {
    pi->set_mode_flags(true, false);
    // Kept for deactivate, which hands it back when the transition was a fall.
    saved_velocity = *pi->get_average_velocity();
  }
  // Needs the new path, since begin_transition adds points to an existing one and does not create
  // it.
  begin_transition();
  if (pi != nullptr) {
    pi->set_timed_flag_b(false, 0.0f);
    pi->set_timed_flag_a(false, 0.0f);
  }
  if (a != nullptr) {
    web_shoot_events.add(a->handle, event_id::WEB_SHOOT, event_count_callback, 0);
    // The counts start at zero so that update_web_lines reacts to events of this transition alone.
    web_shoot_events.count = 0;
    web_release_events.add(a->handle, event_id::WEB_RELEASE, event_count_callback, 0);
    web_release_events.count = 0;
  }
  web_line_ids[0] = 0;
  web_line_ids[1] = 0;
}

// Fills the path, starts the animation and then reads the times from it. Without an inode the kind
// is 0 and the path stays empty.
void plr_loco_wall_sprint_transition_state::begin_transition() {
  wall_sprint_inode* w = inode();
  const int32_t kind = w != nullptr ? w->transition_kind : 0;
  als_inode* als = als_for(*this);
  if (path != nullptr) {
    path->clear_points();
    if (w != nullptr) {
      path->add_point(frame_row(w->get_start_frame(), 3));
      // Two-point kinds run from start to end directly; the others also pass through the middle
      // point, giving three points.
      if (!is_two_point_kind(kind)) path->add_point(w->middle_point);
      path->add_point(frame_row(w->get_end_frame(), 3));
    }
  }
  // Both parameters are set before the state is requested, so they are in place when the forced
  // update runs.
  set_float(als, als_param_id::CRAWL_TRANSITION_TYPE, is_two_point_kind(kind) ? 0.0f : 1.0f);
  set_float(als, als_param_id::WALLSPRINT_TRANS_TYPE, static_cast<float>(kind));
  if (als != nullptr) {
    static const string_hash trans = hero_anim_hash(hero_anim::Wall_Sprint_Trans);
    als->request_state(trans, 0, 1, false, true, 0);
    // Steps the animation system by a tiny amount right after the request, ahead of the reads of
    // remaining time and move end below.
    als_force_update(als->get_system(), immediate_step, true);
  }
  if (kind == kind_short_hop) {
    // The short hop skips the animation's times: movement and state both end at 0.65.
    move_end_time = fixed_transition_time;
    exit_time = fixed_transition_time;
    return;
  }
  als::state_machine* layer = als != nullptr ? als->get_layer_machine(0) : nullptr;
  // With no layer machine the exit time is 0, so the exit test passes on the first frame that
  // reaches it.
  exit_time = layer != nullptr ? layer->get_time_remaining(false, true) : 0.0f;
  static const uint32_t move_end = hero_anim_hash(hero_anim::MOVE_END).value;
  move_end_time = als != nullptr ? als->get_state_float_param(move_end, 0, 0.0f, nullptr, 0) : 0.0f;
  // Only a negative value is replaced: -1 becomes 0.65, while 0 stays 0 and makes frame_advance
  // skip the path.
  if (move_end_time < 0.0f) move_end_time = fixed_transition_time;
}

void plr_loco_wall_sprint_transition_state::update_web_lines() {
  if (web_shoot_events.count > 0) {
    // Clearing the whole count makes several shoot events in one frame count as one shot.
    web_shoot_events.count = 0;
    // Old lines go first, because their ids are about to be overwritten and could not be killed
    // afterwards.
    release_web_lines();
    quellan_dvx_player_interface* pi = player_for(*this);
    wall_sprint_inode* w = inode();
    web_shooter* shooter = pi != nullptr ? pi->get_web_shooter() : nullptr;
    if (shooter != nullptr && w != nullptr) {
      if (w->web_hand_selector == web_hands_both) {
        web_line_ids[0] = shoot_line(*shooter, first_hand, w->web_anchor_points[0]);
        web_line_ids[1] = shoot_line(*shooter, second_hand, w->web_anchor_points[1]);
      } else {
        // Selector 1 takes the second hand, and any value other than 1 or 2 the first. A single
        // line uses slot 0 and anchor 0.
        const float hand = w->web_hand_selector == web_hand_other ? second_hand : first_hand;
        web_line_ids[0] = shoot_line(*shooter, hand, w->web_anchor_points[0]);
      }
    }
  }
  // Handled after shooting, so when both events arrive in one frame the new lines are released
  // again straight away.
  if (web_release_events.count > 0) {
    web_release_events.count = 0;
    release_web_lines();
  }
}

void plr_loco_wall_sprint_transition_state::release_web_lines() {
  quellan_dvx_player_interface* pi = player_for(*this);
  web_shooter* shooter = pi != nullptr ? pi->get_web_shooter() : nullptr;
  for (uint32_t& id : web_line_ids) {
    // Let go at once.
    if (id != 0 && shooter != nullptr) shooter->run_kill_web(id, release_at_once);
    // Cleared even when there is no shooter, so a repeated call finds nothing left to kill.
    id = 0;
  }
}

uint32_t plr_loco_wall_sprint_transition_state::frame_advance(float dt) {
  const frame_refs_scope refs(*this);
  // An exit chosen by the base state skips the timer, the movement and the exit choice below,
  // though the web lines are still updated.
  uint32_t exit = plr_loco_wall_sprint_base_state::frame_advance(dt);
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  wall_sprint_inode* w = inode();
  als_inode* als = als_for(*this);
  const int32_t kind = w != nullptr ? w->transition_kind : 0;
  set_float(als, als_param_id::WALLSPRINT_TRANS_TYPE, static_cast<float>(kind));
  report_combo_move_c(combo_move_wall_transition, 0.0f);
  if (kind >= kind_web_first && kind <= kind_web_last) update_web_lines();

  if (exit == NO_EXIT && w != nullptr && a != nullptr) {
    if (can_jump != 0 && kind == kind_short_hop && pi != nullptr && pi->frame_input_query(dt))
      exit = jump_off_wall();
    if (exit == NO_EXIT) {
      w->transition_timer += dt;
      // Must be read before the hero is moved, because the step passed to
      // apply_relative_translation is measured from it.
      frame_start_position = position(a);
      const matrix4x4* start = w->get_start_frame();
      const matrix4x4* end = w->get_end_frame();
      vector3d forward = frame_row(end, 2), up = frame_row(end, 1);
      // A move end of 0 (or less) has no path to run: the end pose at once,
      // where a plain division would give no number at all.
      if (move_end_time > 0.0f && move_end_time >= w->transition_timer) {
        // With a move end of 0.65 and a timer of 0.325, t is 0.5. Once the timer passes the move
        // end this block is skipped, and forward and up keep the end frame's rows.
        const float t = std::clamp(w->transition_timer / move_end_time, 0.0f, 1.0f);
        const vector3d p = path != nullptr ? spline_get_point(*path, t, 0) : frame_start_position;
        a->set_rel_position(p);
        a->apply_relative_translation(vector3d_sub(p, frame_start_position), dt);
        // Blended row by row and not renormalised; where the facing passes
        // through the up (or through nothing) the hero keeps his own.
        up = lerp(frame_row(start, 1), up, t);
        // Uses the up blended just above, so the two lines must keep their order.
        forward = safe_forward(lerp(frame_row(start, 2), forward, t), up, row(a, 2));
        matrix4x4 po;
        po.set_from_facing_up(forward, up, p);
        a->set_abs_po(po);
      }
      update_wall_angle(als);
      set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, forward);
      set_vector(als, als_param_id::DESIRED_UP_VECTOR, up);
      if (w->transition_timer >= exit_time) {
        // Kind 8 lands, 10 falls and 11 succeeds. Kind 1 leaves the wall when the stick is below
        // 0.3 and succeeds otherwise.
        if (kind >= kind_landing_first && kind <= kind_landing_last)
          exit = EXIT_WITH_LAND;
        else if (kind == kind_falling)
          exit = EXIT_WITH_FALL;
        else if (kind == kind_short_hop && move_magnitude(pi) < stick_at_rest)
          exit = leave_wall(dt, true);
        else
          exit = EXIT_WITH_SUCCESS;
      }
    }
  }
  // While the mode is locked only success gets through. A landing or fall held back here comes up
  // again next frame, as the timer stays past the exit time.
  if (pi != nullptr && pi->is_mode_locked() && exit != NO_EXIT && exit != EXIT_WITH_SUCCESS) exit = NO_EXIT;
  return exit;
}

void plr_loco_wall_sprint_transition_state::deactivate(const state_graph_node* next) {
  enhanced_state::deactivate(next);
  actor* a = get_actor();
  wall_sprint_inode* w = inode();
  int32_t ended = 0;
  if (w != nullptr) {
    // Read before it is cleared, since the velocity choice below still depends on it.
    ended = w->transition_kind;
    w->previous_transition_kind = ended;
    w->transition_kind = 0;
  }
  if (standing_interface* si = standing_for(*this)) si->set_bit(standing_surface_bits, false);
  if (physical_interface* ph = physical_for(*this)) {
    // Only a fall gets back the velocity saved on activation; other kinds have none set here.
    if (ended == kind_falling) ph->set_velocity(saved_velocity);
    ph->set_physics_enabled(true);
    ph->set_gravity_enabled(true);
  }
  if (quellan_dvx_player_interface* pi = player_for(*this)) {
    pi->set_transition_request(0, false);
    pi->set_transition_request(1, false);
    pi->set_transition_request(2, false);
    pi->set_mode_flags(false, false);
  }
  delete path;
  path = nullptr;
  if (a != nullptr) {
    web_shoot_events.remove(a->handle, event_id::WEB_SHOOT);
    web_release_events.remove(a->handle, event_id::WEB_RELEASE);
  }
  // Lines still attached when the state ends are let go here, whether or not a release event came.
  release_web_lines();
}
