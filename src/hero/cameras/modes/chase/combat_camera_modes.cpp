/*
 * Works out, frame by frame, where the camera should look, turn and stand while the hero fights,
 * for a group and for a locked entity. In both modes frame_begin first settles the point to frame,
 * through a smoothing corrector, and only then runs compute_placement and frame_targets. The
 * heading, pitch, look-at and distance steps then test framed_count or focus_active, and fall back
 * to the plain chase step when there is nothing to frame. The target list and the hero's view
 * carry the shared state: switching the combat camera off or clearing the lock there is how a mode
 * gives up control.
 */
#include "hero/cameras/modes/chase/combat_camera_modes.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar/angles.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode_hero_view.h"
#include "hero/cameras/targets/combat_target_hero.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/player/player_interface.h"

namespace {

// There is no frame time yet when a mode is activated, so its first frame_begin is run with one
// thirtieth of a second.
constexpr float activation_step = 1.0f / 30.0f;
constexpr float focus_pitch_limit = 85.0f * radians_per_degree;

// t is not clamped here, so a value outside 0 to 1 runs past a or b.
float lerp(float a, float b, float t) { return a + (b - a) * t; }

// The angle is in radians. A vector too short to have a direction gives 0, and the clamp keeps
// rounding from handing acos a value just over 1, which would give NaN.
float angle_between(const vector3d& a, const vector3d& b) {
  const float la = a.length(), lb = b.length();
  if (la <= 1e-6f || lb <= 1e-6f) return 0.0f;
  return std::acos(std::clamp(vector3d_dot(a, b) / (la * lb), -1.0f, 1.0f));
}

// While the combat modes frame, the crawl sub-states settle at once: the
// entering step is skipped and an edge turn ends on the wall up or level.
void settle_surface_while_framing(camera_mode_chase& m) {
  if (m.surface_state == chase_surface_entering) {
    m.surface_state = chase_surface_on;
    m.surface_timer = 0.0f;
  } else if (m.surface_state == chase_surface_edge_turn || m.surface_state == chase_surface_edge_turn_steep) {
    // The wall flag decides where the turn ends, and the timer restarts with the new state.
    m.surface_state = m.hero.wall_up_active ? chase_surface_on : chase_surface_normal;
    m.surface_timer = 0.0f;
  }
}

// The hero camera's look-at and position correctors, both snapped when
// asked, follow the combat modes' goals stiffly along their axes.
void follow_stiffly(vector_corrector_axis* look_at_corrector, vector_corrector_axis* position_corrector, bool snap,
                    float friction_along, float stiffness_across) {
  // Either corrector may be null and is then skipped, so a caller can set up just one of them.
  for (vector_corrector_axis* c : {look_at_corrector, position_corrector}) {
    if (c == nullptr) continue;
    if (snap) c->snap();
    c->set_axis_rates(350.0f, 15.0f, friction_along, stiffness_across, 10.0f, 10.0f);
  }
}

}  // namespace

// The two ends meet the flat parts, so the pull never jumps as the distance changes: at 6 it is
// 0.7 * (1 - 2 / 4) = 0.35.
float wounded_focus_pull(float distance) {
  if (distance < 4.0f) return 0.7f;
  if (distance < 8.0f) return 0.7f * (1.0f - (distance - 4.0f) / 4.0f);
  return 0.0f;
}

// ---- chase combat ----

// The corrector as built: on the origin with rates 10, 1, 0, no overshoot,
// a snap pending.
camera_mode_chase_combat::camera_mode_chase_combat(quellan_camera* owner_camera) : camera_mode_framing(owner_camera) {}

// Both conditions are needed. frame_begin switches the combat camera off once nothing is framed,
// which makes this answer no even while the list still holds records.
bool camera_mode_chase_combat::wants_control(player_interface* hero_pi, bool is_current) {
  return combat_target_list_count() != 0 && hero_view_of(*this, hero_pi).combat_camera_on();
}

// The old record is dropped before the first pick so that no earlier fight influences it, and the
// corrector is left with a snap pending so that the first centre is taken as it is, not approached
// from an old place. frame_begin comes last because it relies on all of this being cleared.
void camera_mode_chase_combat::activate(camera_mode* previous) {
  camera_mode_chase::activate(previous);
  target_record = nullptr;
  target_time = 0.0f;
  framing_corrector.reset(true);
  clear_framing();
  frame_begin(activation_step);
}

// The point is written even when the answer is false, and is then left over from an earlier frame,
// so the result has to be tested first.
bool camera_mode_chase_combat::framing_focus(vector3d& out) {
  out = framed_point;
  return framed_count > 0;
}

void camera_mode_chase_combat::frame_begin(float dt) {
  combat_target_list& list = combat_target_list::instance();
  combat_target_record* previous = target_record;
  target_record = list.pick_best_target(previous);
  framed_count = 0;
  // A best record with a score of zero or less counts as no target, the same as an empty pick.
  if (target_record != nullptr && target_record->score.value > 0.0f) {
    framed_count = list.weighted_centre(framed_point, target_record, 4.5f, 9.0f, 20.0f);
    // A change of best target restarts the one second of soft following, so the view glides to the
    // new centre.
    if (framed_count != 0 && target_record != previous)
      target_time = 0.0f;
    else
      target_time += dt;
    if (target_time < 1.0f) {
      framing_corrector.set_rates(75.0f, 10.0f, 10.0f);
    } else {
      // Settled on the group: the framed point follows its centre exactly.
      framing_corrector.reset(true);
      framing_corrector.set_rates(275.0f, 10.0f, 10.0f);
    }
    // The raw centre goes in and the smoothed one replaces it. weighted_centre writes a new raw
    // value before the next update, so the smoothing does not feed on its own output.
    framed_point = framing_corrector.update_towards(dt, framed_point);
  } else {
    // With the snap pending, the next group is framed at once and not swept to from where the last
    // one stood.
    framing_corrector.reset(true);
    target_time = 0.0f;
  }
  // Nothing left to frame: the timer goes so the chooser lets go next frame.
  if (framed_count <= 0) hero_view_of(*this).set_combat_camera(false);
  // Both steps come after framed_point and framed_count are final, so they work from this frame's
  // group.
  compute_placement(dt);
  frame_targets(dt);
}

void camera_mode_chase_combat::begin_manual_control() {
  camera_mode_chase::begin_manual_control();
  // Set after the base call so that this hold time is the one that stands.
  manual_yaw_hold = 0.75f;
  // A hand turn ends the combat framing: with the combat camera off, wants_control refuses until
  // it is switched on again.
  hero_view_of(*this).set_combat_camera(false);
}

void camera_mode_chase_combat::reset_view() {
  camera_mode_chase::reset_view();
  // The records are scored again from the hero's position and facing, so the next pick starts from
  // where he looks now.
  combat_target_list::instance().score_by_facing(hero.position, hero.z_axis);
}

void camera_mode_chase_combat::configure_correctors(vector_corrector_axis* look_at_corrector,
                                                    vector_corrector_axis* position_corrector) {
  // While a view reset is running the plain chase rates apply. The turn, heading, pitch and
  // distance steps make the same exception.
  if (reset_pause > 0.0f) {
    camera_mode_chase::configure_correctors(look_at_corrector, position_corrector);
    return;
  }
  follow_stiffly(look_at_corrector, position_corrector, is_manual_active(false), 5.0f, 250.0f);
}

void camera_mode_chase_combat::update_surface_state(float dt) {
  camera_mode_chase::update_surface_state(dt);
  // Has to follow the base update, because it corrects the state that update has just chosen.
  if (framed_count > 0) settle_surface_while_framing(*this);
}

bool camera_mode_chase_combat::web_target_case() const {
  const combat_target_hero_view v = hero_view_of(*this);
  return target_record != nullptr && v.is_webcast_attack_on() && v.zlock_entity() == 0 &&
         v.web_target() == target_record->entity;
}

void camera_mode_chase_combat::init_turn_rates() {
  camera_mode_chase::init_turn_rates();
  // The base call has already filled in the chase table, which stays in force during a view reset.
  if (reset_pause > 0.0f) return;
  // The distance factor widens the angles and leaves the rates alone: at 0.5 the first angle is 35
  // degrees, or 32.5 in the web case.
  const float f = distance_factor;
  const turn_rate_table table =
      web_target_case()
          ? turn_rate_table{lerp(30.0f, 35.0f, f), 250.0f, 750.0f, lerp(15.0f, 20.0f, f), 250.0f, 250.0f,
                            lerp(5.0f, 10.0f, f),  0.0f,   0.0f}
          : turn_rate_table{lerp(30.0f, 40.0f, f), 200.0f, 500.0f, lerp(15.0f, 25.0f, f), 200.0f, 200.0f,
                            lerp(5.0f, 15.0f, f),  0.0f,   0.0f};
  apply_turn_rates(*this, toward_vertical_view(table, pitch.value));
}

vector3d camera_mode_chase_combat::wanted_heading(float dt, const vector3d& u, const vector3d& current) {
  if (!is_manual_active(false) && framed_count >= 1 && !hero.cam_use_hero_only && reset_pause <= 0.0f)
    return facing_toward(aim_point, camera_position, u, current);
  // The qualified call puts the chase table back, since this class's own init_turn_rates may have
  // left the combat table in place and the chase heading is about to use it.
  camera_mode_chase::init_turn_rates();
  return camera_mode_chase::wanted_heading(dt, u, current);
}

float camera_mode_chase_combat::wanted_pitch(float dt, const vector3d& u) {
  // Worked out in every case, because the nudge toward the aim point starts from it.
  const float base = camera_mode_chase::wanted_pitch(dt, u);
  if (reset_pause > 0.0f || is_manual_active(true) || framed_count <= 0 || hero.cam_use_hero_only) return base;
  const bool web = web_target_case();
  const float f = distance_factor;
  const float minimum = web ? 6.0f : 6.5f;
  // Halfway along the distance factor this gives 6 degrees in the web case and 7 otherwise,
  // converted to radians.
  const float tolerance = (web ? lerp(4.0f, 8.0f, f) : lerp(4.0f, 10.0f, f)) * radians_per_degree;
  return nudged_pitch(base, vector3d_sub(aim_point, camera_position), u, direction, minimum, tolerance);
}

void camera_mode_chase_combat::update_look_at(float dt) {
  if (framed_count <= 0) {
    camera_mode_chase::update_look_at(dt);
    return;
  }
  steer_look_at(*this, dt, framed_look_point, 275.0f, 15.0f, 15.0f, false);
}

void camera_mode_chase_combat::compute_distances() {
  // The distance and view scale targets keep their last values while the view reset runs.
  if (reset_pause > 0.0f) return;
  if (framed_count < 1) {
    camera_mode_chase::compute_distances();
    return;
  }
  fov_scale.target = surface_state != chase_surface_normal ? 1.05f : 1.0f;
  // One enemy gives 0 and seven or more give 1. Five give 4 / 6, so the near and far distances
  // become about 6.33 and 8.
  const float c = std::clamp(static_cast<float>(framed_count - 1) / 6.0f, 0.0f, 1.0f);
  const float near0 = 5.0f + 2.0f * c, far0 = 6.0f + 3.0f * c;
  // A group within 8 of the hero uses the near distance, one 15 or more away the far distance.
  const float g = std::clamp((vector3d_distance(framed_point, hero.position) - 8.0f) / 7.0f, 0.0f, 1.0f);
  const float base = lerp(near0, far0, g);
  const matrix4x4 cam = owner_transform();
  const float off_axis = angle_between(po_axis(cam, 2), vector3d_sub(aim_point, po_position(cam)));
  // The camera backs off when the aim point drifts from the view axis: nothing up to 10 degrees,
  // the full 2.5 from 25 degrees on.
  const float k = std::clamp((off_axis - 10.0f * radians_per_degree) / (15.0f * radians_per_degree), 0.0f, 1.0f);
  const float d = base + 2.5f * k;
  // The targets leave a band half a unit wide around d. Five enemies 20 away, aimed on the axis,
  // give 7.75 to 8.25.
  min_distance.target = d - 0.25f;
  max_distance.target = d + 0.25f;
}

// ---- focus combat ----

// The corrector as built: on the origin with rates 10, 1, 0, no overshoot,
// a snap pending.
camera_mode_focus_combat::camera_mode_focus_combat(quellan_camera* owner_camera) : camera_mode_framing(owner_camera) {}

bool camera_mode_focus_combat::wants_control(player_interface* hero_pi, bool is_current) {
  const combat_target_hero_view v = hero_view_of(*this, hero_pi);
  const entity_handle zlock = v.zlock_entity();
  // Locked onto the car the hero fights from: that is the car combat's view.
  entity_base* car = entity_base_from_handle(v.car_combat_vehicle());
  const occupant_interface* seats = car != nullptr ? occupant_interface_of(car) : nullptr;
  // Only a lock on that very car, with the hero in one of its seats, is refused. A lock on
  // anything else goes on to the plain test below.
  if (seats != nullptr && zlock == car->handle) {
    entity_base* hero_entity = hero_pi != nullptr ? hero_pi->get_owner() : nullptr;
    for (uint32_t seat = 0; seat < occupant_interface::seat_count; ++seat)
      if (hero_entity != nullptr && seats->get_actor_in_seat(seat) == hero_entity) return false;
  }
  // A hand turn clears the lock, so without the suspended flag the mode would lose control before
  // it could lock on again.
  return zlock != 0 || suspended;
}

void camera_mode_focus_combat::activate(camera_mode* previous) {
  camera_mode_chase::activate(previous);
  // The corrector starts from the current look-at point with a snap pending, so the first focus
  // point is taken directly.
  focus_corrector.set_target(look_at);
  focus_corrector.reset(true);
  target_time = 0.0f;
  suspended = false;
  clear_framing();
  frame_begin(activation_step);
}

bool camera_mode_focus_combat::framing_focus(vector3d& out) {
  out = focus_corrector.current;
  return focus_active;
}

void camera_mode_focus_combat::frame_begin(float dt) {
  // Has to run first: it decides focus_active and the focus point, which framing_focus hands out.
  update_focus_target(dt);
  compute_placement(dt);
  frame_targets(dt);
}

// Runs in two parts. The first settles which entity is the focus, from the lock or from the
// player's hand on the camera; the second moves the corrector toward that entity's record. Each
// early return leaves focus_active false and a snap pending, so the next target is framed without
// a sweep.
void camera_mode_focus_combat::update_focus_target(float dt) {
  const combat_target_hero_view v = hero_view_of(*this);
  combat_target_list& list = combat_target_list::instance();
  if (!is_manual_active(false)) {
    if (suspended) {
      // The player has let go: lock onto the best target other than the
      // one he turned away from.
      suspended = false;
      const combat_target_record* away = remembered_target != 0 ? list.find(remembered_target) : nullptr;
      remembered_target = 0;
      // With no other target the lock stays empty and suspended is already false, so wants_control
      // gives the mode up.
      if (combat_target_record* next = list.next_target(away, true, false)) {
        focus_target = next->entity;
        v.set_zlock_target(next->entity);
        target_time = 0.0f;
      }
    }
    // Read back after a possible relock: the handles then match and this frame's dt is added to
    // the fresh zero. A lock changed elsewhere is picked up in the other branch.
    const entity_handle zlock = v.zlock_entity();
    if (focus_target == zlock) {
      target_time += dt;
    } else {
      focus_target = zlock;
      target_time = 0.0f;
    }
  } else if (!suspended) {
    // A hand turn hands the lock back; both hold timers count down from now.
    remembered_target = focus_target;
    focus_target = 0;
    v.set_zlock_target(0);
    suspended = true;
    manual_yaw_released = manual_pitch_released = true;
    manual_pitch_waiting = false;
  }
  entity_base* target = entity_base_from_handle(focus_target);
  // A handle can be set while its entity no longer resolves, so both are tested.
  if (focus_target == 0 || target == nullptr) {
    focus_corrector.reset(true);
    focus_active = false;
    return;
  }
  // The follow stiffens over two seconds: 50 at the start, 525 after one second, 1000 at the end.
  // From then on the corrector is reset each frame and the focus sits exactly on its point.
  const float w = std::clamp(0.5f * target_time, 0.0f, 1.0f);
  if (w <= 0.9999f) {
    focus_corrector.set_rates(lerp(50.0f, 1000.0f, w), 10.0f, 10.0f);
  } else {
    focus_corrector.reset(true);
    focus_corrector.set_rates(1000.0f, 10.0f, 10.0f);
  }
  combat_target_record* r = list.find(focus_target);
  // An entity without a record in the list has no position to follow here, so it is not framed
  // even though the lock remains.
  if (r == nullptr) {
    focus_corrector.reset(true);
    focus_active = false;
    return;
  }
  vector3d point = r->position;
  actor* a = r->kind == 1 ? r->get_actor() : nullptr;
  if (a != nullptr && combat_target_actor_is_wounded(a->get_ai_core())) {
    // A wounded enemy draws less of the view: the point slides toward the hero.
    const float pull = wounded_focus_pull(vector3d_distance(point, look_at));
    point = vector3d_add(vector3d_scale(point, 1.0f - pull), vector3d_scale(look_at, pull));
  }
  focus_corrector.update_towards(dt, point);
  focus_active = true;
}

void camera_mode_focus_combat::reset_view() {
  // A held focus already decides the view, so a reset request is ignored until the focus is gone.
  if (!focus_active) camera_mode_chase::reset_view();
}

void camera_mode_focus_combat::begin_manual_control() {
  if (!focus_active) camera_mode_chase::begin_manual_control();
  // These short holds are set whether or not the base call ran, and replace the ones it may have
  // set.
  manual_yaw_hold = manual_pitch_hold = 0.1f;
}

float camera_mode_focus_combat::ramp_yaw_input(float dt) { return 0.75f * camera_mode_chase::ramp_yaw_input(dt); }

float camera_mode_focus_combat::ramp_pitch_input(float dt) {
  return 0.75f * camera_mode_chase::ramp_pitch_input(dt);
}

void camera_mode_focus_combat::configure_correctors(vector_corrector_axis* look_at_corrector,
                                                    vector_corrector_axis* position_corrector) {
  follow_stiffly(look_at_corrector, position_corrector, blend_in_time > 0.0f, 10.0f, 300.0f);
}

void camera_mode_focus_combat::update_surface_state(float dt) {
  camera_mode_chase::update_surface_state(dt);
  if (focus_active) settle_surface_while_framing(*this);
}

void camera_mode_focus_combat::init_turn_rates() {
  camera_mode_chase::init_turn_rates();
  const turn_rate_table table{60.0f, 200.0f, 1000.0f, 15.0f, 200.0f, 200.0f, 5.0f, 0.0f, 0.0f};
  apply_turn_rates(*this, toward_vertical_view(table, pitch.value));
}

vector3d camera_mode_focus_combat::wanted_heading(float dt, const vector3d& u, const vector3d& current) {
  // No test for a hand turn is needed: update_focus_target drops focus_active as soon as one
  // begins.
  if (focus_active && !hero.cam_use_hero_only) return facing_toward(aim_point, camera_position, u, current);
  camera_mode_chase::init_turn_rates();
  return camera_mode_chase::wanted_heading(dt, u, current);
}

float camera_mode_focus_combat::wanted_pitch(float dt, const vector3d& u) {
  const float base = camera_mode_chase::wanted_pitch(dt, u);
  if (!focus_active || hero.cam_use_hero_only) return base;
  return nudged_pitch(base, vector3d_sub(aim_point, camera_position), u, direction, 6.0f, 5.0f * radians_per_degree);
}

float camera_mode_focus_combat::step_pitch(float dt, float wanted) {
  if (!focus_active || hero.cam_use_hero_only) return camera_mode_chase::step_pitch(dt, wanted);
  pitch.stiffness = 200.0f;
  pitch.damping = 10.0f;
  pitch.friction = 10.0f;
  // The limit keeps the focus view 5 degrees short of straight up or down, however steeply the
  // target lies.
  return pitch.update(dt, std::clamp(wanted, -focus_pitch_limit, focus_pitch_limit));
}

void camera_mode_focus_combat::update_look_at(float dt) {
  if (!focus_active || hero.cam_use_hero_only) {
    camera_mode_chase::update_look_at(dt);
    return;
  }
  const float t = target_time;
  // The look-at stiffness climbs from 100 to 300 in the first second on a target, 200 at half a
  // second, so a new lock does not jerk the view.
  if (t < 1.0f)
    steer_look_at(*this, dt, framed_look_point, lerp(100.0f, 300.0f, t), 15.0f, 15.0f, false);
  else
    steer_look_at(*this, dt, framed_look_point, 300.0f, 15.0f, 15.0f, true);
}

void camera_mode_focus_combat::compute_distances() {
  if (!focus_active) camera_mode_chase::compute_distances();
  // Set after the chase distances so that this scale wins with or without a focus. Unlike in the
  // group mode, the entering state still counts as level ground here.
  fov_scale.target =
      surface_state != chase_surface_normal && surface_state != chase_surface_entering ? 1.025f : 0.975f;
  if (!focus_active) return;
  const float g =
      std::clamp((vector3d_distance(focus_corrector.current, hero.position) - 8.0f) / 7.0f, 0.0f, 1.0f);
  const float base = lerp(5.0f, 7.0f, g);
  const matrix4x4 cam = owner_transform();
  const float off_axis = angle_between(vector3d_sub(aim_point, po_position(cam)), po_axis(cam, 2));
  // Backs off sooner and further than the group mode: from 5 degrees off the axis, with the full 5
  // added at 15. A target 15 away and that far off gives d = 7 + 5 = 12.
  const float k = std::clamp((off_axis - 5.0f * radians_per_degree) / (10.0f * radians_per_degree), 0.0f, 1.0f);
  const float d = base + 5.0f * k;
  min_distance.target = d - 0.25f;
  max_distance.target = d + 0.25f;
}
