// The chase mode's construction, activation and frame: the distance band,
// the field of view, the look-at point, the position, the up vector, the
// hero's fade and the crawl sub-states.

#include "hero/cameras/modes/chase/chase_mode.h"

#include <algorithm>
#include <cmath>

#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode_math.h"
#include "interfaces/player/player_interface.h"

namespace {

// Activation has no frame time of its own, so its one distance update runs with this step. The
// step hardly matters there, as both distance springs are then put on their targets.
constexpr float activation_step = 1.0f / 30.0f;
// The base field of view in degrees, by which the hero's override is given.
constexpr float fov_override_degrees = 69.0f;

bool in_edge_turn(int32_t s) { return s == chase_surface_edge_turn || s == chase_surface_edge_turn_steep; }

// On these kinds an edge turn is the steep one, and the anchor's reference points may push the
// camera away.
bool steep_anchor_kind(int32_t kind) { return kind == 8 || kind == 9 || kind == 12; }

// A spring that starts again on its target: no swing in from its old value.
void restart_on(float_spring& s, float target, bool reset_pending) {
  s.target = target;
  s.value = target;
  s.velocity = 0.0f;
  s.reset_pending = reset_pending ? 1 : 0;
}

void set_rates(float_spring& s, float stiffness, float damping, float friction) {
  s.stiffness = stiffness;
  s.damping = damping;
  s.friction = friction;
}

}  // namespace

chase_hero_view::chase_hero_view() {
  anchor_transforms[0].set_identity();
  anchor_transforms[1].set_identity();
}

// init_turn_rates is virtual, but during construction the call reaches this class's version even
// when a derived mode is being built. A derived mode must set its own rates in its own
// constructor.
camera_mode_chase::camera_mode_chase(quellan_camera* owner_camera) : camera_mode(owner_camera) {
  fov_scale.value = 1.0f;
  fov_scale.target = 1.0f;
  init_turn_rates();
  reset_facing = vector3d(0.0f, 0.0f, 1.0f);
  up_corrector.set_target(up);
  up_corrector.reset(true);
  offset_corrector.snap();
}

// Falls back to identity, so callers can take axes and position without checking for an owner; the
// camera then counts as standing at the origin.
matrix4x4 camera_mode_chase::owner_transform() const {
  matrix4x4 m;
  if (owner != nullptr && owner->world_po != nullptr)
    m = *owner->world_po;
  else
    m.set_identity();
  return m;
}

// Starts the mode either from another chase mode's state, so that the picture runs on, or from the
// owner camera's present pose. The hero is read first because the distances and the look-at point
// are computed from it.
void camera_mode_chase::activate(camera_mode* previous) {
  time_in_mode = 0.0f;
  read_hero(hero);
  const matrix4x4 cam = owner_transform();
  if (previous != nullptr && previous->is_chase_mode()) {
    // The cast relies on is_chase_mode being true solely for classes derived from this one.
    inherit_state(static_cast<camera_mode_chase*>(previous));
  } else {
    camera_position = po_position(cam);
    up = po_axis(cam, 1);
    direction = po_axis(cam, 2);
    up_corrector.set_target(up);
    up_corrector.reset(true);
    // Run for its targets: the springs are then restarted on them, so the camera does not zoom in
    // from old distances.
    update_distances(activation_step);
    restart_on(min_distance, min_distance.target, true);
    restart_on(max_distance, max_distance.target, true);
    pitch.velocity = 0.0f;
    pitch.reset_pending = 1;
    vector3d point, base, offset;
    compute_look_at(point, base, offset);
    look_at = base;
    offset_corrector.set_target(offset);
    offset_corrector.reset(true);
    restart_on(fov_scale, 1.0f, false);
    hero_alpha = 1.0f;
    // The overrides just read have already shaped the distance targets. The next distance update
    // reads them afresh.
    override_min_distance = override_max_distance = override_fov_scale = -1.0f;
    surface_timer = 0.0f;
    surface_state = chase_surface_normal;
    surface_up = up;
    surface_facing = direction;
    los_pause = 0.0f;
  }
  reset_pause = 0.0f;
  los_hold = 0.0f;
  manual_yaw_active = manual_pitch_active = false;
  up_follow_percent = 0.0f;
  up_follow_override = -1.0f;
  // With all three points on the camera, the edge-turn blend stands still until an anchor moves
  // transition_to.
  transition_point = transition_from = transition_to = po_position(cam);
  transition_time = 0.0f;
  blend_in_time = 0.0f;
  yaw_input_seen = pitch_input_seen = false;
  yaw_ramp = pitch_ramp = 0.0f;
  // Comes last so that it replaces the up vector and the pitch motion that were inherited or
  // captured above.
  if (!skips_approach_exit_reset() && get_mode_id() != camera_mode_id_webcast_approach && previous != nullptr &&
      previous->get_mode_id() == camera_mode_id_webcast_approach) {
    // Leaving the approach: its tilted view does not carry over.
    up_corrector.set_target(hero.wall_up_active ? hero.wall_up : vector3d(0.0f, 1.0f, 0.0f));
    up_corrector.snap();
    pitch.velocity = 0.0f;
    pitch.reset_pending = 1;
  }
}

// Takes the springs' current values, not their targets, and drops their velocity: the view goes on
// from where it is and the next frame sets new targets. Inheriting from itself is refused, since
// it would stop the springs' motion.
void camera_mode_chase::inherit_state(camera_mode_chase* from) {
  if (from == nullptr || from == this) return;
  camera_position = from->camera_position;
  up = from->up;
  direction = from->direction;
  restart_on(min_distance, from->min_distance.value, false);
  restart_on(max_distance, from->max_distance.value, false);
  restart_on(pitch, from->pitch.value, false);
  up_corrector.set_target(from->up_corrector.current);
  up_corrector.snap();
  look_at = from->look_at;
  offset_corrector.set_target(from->offset_corrector.current);
  offset_corrector.snap();
  restart_on(fov_scale, from->fov_scale.value, false);
  hero_alpha = from->hero_alpha;
  wall_lock = from->wall_lock;
  surface_state = from->surface_state;
  surface_timer = from->surface_timer;
  surface_up = from->surface_up;
  surface_facing = from->surface_facing;
  transition_point = from->transition_point;
  override_min_distance = from->override_min_distance;
  override_max_distance = from->override_max_distance;
  override_fov_scale = from->override_fov_scale;
  los_pause = from->los_pause;
}

// The order matters: the surface state is settled before the distances and the up vector that
// depend on it, and the position comes after the distances, look-at point and direction it is
// built from. The timers go last because they clear the input flags.
void camera_mode_chase::frame_advance(float dt) {
  read_hero(hero);
  frame_begin(dt);
  frame_input(dt);
  update_manual_timers(dt);
  update_distances(dt);
  update_look_at(dt);
  update_orientation(dt);
  update_direction(dt);
  update_position(dt);
  update_hero_alpha(dt);
  update_timers(dt);
}

// ---- distance band and field of view ----

void camera_mode_chase::read_overrides() {
  override_min_distance = hero.param_override_min;
  override_max_distance = hero.param_override_max;
  override_fov_scale = hero.param_override_fov;
  // Turns degrees into a scale: 69 gives 1 and 34.5 gives 0.5. A negative value stays negative and
  // so still means no override.
  if (override_fov_scale > 0.0f) override_fov_scale /= fov_override_degrees;
}

void camera_mode_chase::compute_distances() {
  float f = surface_state == chase_surface_normal ? 1.0f : 1.05f;
  const float s = hero.speed, lo = hero.speed_lo, hi = hero.speed_hi;
  // An empty or inverted range has no inside to scale by: any speed above
  // its floor counts as full speed.
  const float t = hi <= lo ? (s > lo ? 1.0f : 0.0f) : std::clamp(((s - lo) / (hi - lo) - 0.25f) * 4.0f, 0.0f, 1.0f);
  // The speed share t is 0 up to a quarter of the range and 1 from half of it. For a range of 0 to
  // 100, speed 37.5 gives t = 0.5: the scale becomes 1.125 in the normal state and the band 5.75
  // to 6.25.
  f = (1.0f - t) * f + 1.25f * t;
  const float e = -2.5f * t;  // the camera comes closer when the hero is fast
  float near_d = e + 7.0f, far_d = e + 7.5f;
  const int32_t state = hero.state;
  // The first matching branch wins, so a swinging hero gets the deeper band, 1 instead of 0.5, and
  // is left out of the falling case.
  if (hero.swinging || state == hero_state_wall_plant) {
    far_d = e + 8.0f;
  } else if (hero.has_standing && (hero.standing_flags & 0x2u) != 0) {
    near_d = e + 6.5f;
    far_d = e + 7.0f;
  } else if (state == hero_state_falling || state == hero_state_jump || state == hero_state_trick) {
    // Speed along the camera's up, which is still last frame's, as the up vector is updated later
    // in the frame.
    const float w = vector3d_dot(hero.velocity, up);
    if (w < 0.0f) {
      // Falling counts from speed 60 and fully from 90. At 75, u is 0.5: the band moves 1.5 closer
      // and the scale drops by 0.125.
      const float u = std::clamp((-w - 60.0f) / 30.0f, 0.0f, 1.0f);
      near_d = e + 4.0f * u + 7.0f * (1.0f - u);
      far_d = e + 4.5f * u + 7.5f * (1.0f - u);
      f -= 0.25f * u;
    }
  }
  min_distance.target = near_d;
  max_distance.target = far_d;
  fov_scale.target = f;
}

void camera_mode_chase::set_distance_rates(float dt) {
  set_rates(fov_scale, 50.0f, 5.0f, 5.0f);
  float stiffness = 25.0f;
  // While the blend-in time runs, the distance springs are softer: stiffness 5 at 1.25 seconds
  // left, 15 at 0.625 and the usual 25 at the end.
  if (blend_in_time > 0.0f) {
    blend_in_time -= dt;
    const float v = std::clamp(blend_in_time / 1.25f, 0.0f, 1.0f);
    stiffness = 25.0f * (1.0f - v) + 5.0f * v;
  }
  set_rates(min_distance, stiffness, 5.0f, 5.0f);
  set_rates(max_distance, stiffness, 5.0f, 5.0f);
}

void camera_mode_chase::update_distances(float dt) {
  read_overrides();
  compute_distances();
  set_distance_rates(dt);
  // Overrides replace the computed targets before the springs advance, so they are eased into as
  // well. Zero counts as given, and each end can be overridden alone, which may leave the minimum
  // above the maximum; update_position copes with that.
  if (uses_distance_overrides()) {
    if (override_min_distance >= 0.0f) min_distance.target = override_min_distance;
    if (override_max_distance >= 0.0f) max_distance.target = override_max_distance;
  }
  if (uses_fov_override() && override_fov_scale >= 0.0f) fov_scale.target = override_fov_scale;
  min_distance.advance(dt);
  max_distance.advance(dt);
  fov_scale.advance(dt);
}

// ---- look-at point, position, fade and timers ----

void camera_mode_chase::update_look_at(float dt) {
  vector3d point, base, offset;
  // Only the offset is smoothed. The base is used as it comes, so the corrector adds no lag to it.
  compute_look_at(point, base, offset);
  offset_corrector.set_rates(40.0f, 15.0f, 3.0f);
  const vector3d smoothed = offset_corrector.update_towards(dt, offset);
  look_at = vector3d_add(base, smoothed);
}

void camera_mode_chase::update_position(float dt) {
  vector3d dir = direction;
  // During an edge turn the view runs from the blended camera point to the look-at point, so
  // moving that point swings the camera round.
  if (in_edge_turn(surface_state)) dir = vector3d_unit(vector3d_sub(look_at, transition_point));
  const float near_d = min_distance.value;
  float far_d = max_distance.value;
  // std::clamp needs its lower bound not above the upper one. The near distance wins and the far
  // one is put just beyond it.
  if (near_d > far_d) far_d = near_d + 0.0001f;
  // Inside the band the camera keeps its distance; only the band's ends
  // pull or push it.
  const float d = std::clamp(vector3d_distance(camera_position, look_at), near_d, far_d);
  // The old position counts only through its distance; the side comes from dir, which points from
  // camera to hero, hence the minus. With a band of 7 to 7.5, a distance of 9 becomes 7.5, 5
  // becomes 7 and 7.2 stays.
  camera_position = vector3d_add_scaled(look_at, dir, -d);
}

void camera_mode_chase::update_hero_alpha(float dt) {
  const float d = vector3d_distance(get_owner_position(), hero.position);
  // The hero is fully faded out within 1 unit and fully shown from 1.5; at 1.25 alpha is 0.5. The
  // step limit at 1/60 second is 50, wider than the whole range, so alpha reaches its goal in that
  // frame.
  const float a = std::clamp((d - 1.0f) * 2.0f, 0.0f, 1.0f);
  const float step = 3000.0f * dt;
  hero_alpha = std::clamp(a, hero_alpha - step, hero_alpha + step);
}

void camera_mode_chase::update_timers(float dt) {
  reset_pause = std::max(0.0f, reset_pause - dt);
  // A ramp falls back only in a frame without input of its kind. The flag is cleared afterwards,
  // so input has to set it again for the next frame.
  if (!yaw_input_seen) yaw_ramp = std::clamp(yaw_ramp - 2000.0f * dt, 0.0f, 1.0f);
  yaw_input_seen = false;
  if (!pitch_input_seen) pitch_ramp = std::clamp(pitch_ramp - 2000.0f * dt, 0.0f, 1.0f);
  pitch_input_seen = false;
  time_in_mode += dt;
}

// ---- up vector ----

void camera_mode_chase::update_orientation(float dt) {
  // Cleared every frame, so a step that wants an override must set it again before update_up reads
  // it.
  up_follow_override = -1.0f;
  update_up_follow();
  update_wall_lock();
  update_up(dt);
}

void camera_mode_chase::update_up_follow() {
  const int32_t s = surface_state;
  if (s == chase_surface_entering || s == chase_surface_settling || s == chase_surface_edge_turn_steep)
    up_follow_percent = 100.0f;
  else if (hero.wall_up_active)
    up_follow_percent = wall_lock ? 100.0f : 0.0f;
  else
    up_follow_percent = hero.state == hero_state_swing ? 25.0f : 0.0f;
}

// The lock is a latch: crawling and wall evasion set it whatever the wall up says, and most other
// states release it once the wall up is gone. It runs after update_up_follow, so a new lock
// changes the follow percentage one frame later, but the target up at once.
void camera_mode_chase::update_wall_lock() {
  switch (hero.state) {
    case hero_state_crawl:
    case hero_state_wall_evade:
      wall_lock = true;
      break;
    case hero_state_blocking:
      if (hero.has_standing && (hero.standing_flags & 0x8u) != 0)
        wall_lock = true;
      else if (!hero.wall_up_active)
        wall_lock = false;
      break;
    case hero_state_wall_sprint:
    case hero_state_wall_grind:
      // A sprint or grind never releases the lock; that waits for another state.
      if (wall_lock) break;
      // 0.707 is the sine of 45 degrees: the hero faces at least that steeply up or down.
      if (hero.mission_tracked && std::fabs(hero.z_axis.y) >= 0.707f)
        wall_lock = true;
      else if (hero.on_surface && hero.anchor_present && (hero.anchor_kind == 11 || hero.anchor_kind == 12))
        wall_lock = true;
      break;
    default:
      if (!hero.wall_up_active) wall_lock = false;
      break;
  }
}

void camera_mode_chase::update_up(float dt) {
  up_corrector.set_rates(200.0f, 25.0f, 10.0f);
  const vector3d world_up(0.0f, 1.0f, 0.0f);
  vector3d t;
  const int32_t s = surface_state;
  if (s == chase_surface_entering || s == chase_surface_settling || s == chase_surface_edge_turn_steep) {
    // Gentler rates than usual, so the view tilts over gradually while the surface changes.
    up_corrector.set_rates(50.0f, 10.0f, 10.0f);
    t = surface_up;
  } else if (wall_lock && hero.on_surface && hero.has_surface_anchor && hero.anchor_present) {
    t = po_axis(hero.anchor_transforms[0], 1);
  } else if (hero.cam_use_anchor) {
    t = world_up;
  } else if (hero.wall_up_active) {
    t = hero.wall_up;
  } else if (hero.state == hero_state_pole_swinging ||
             (hero.state == hero_state_jump && (hero.jump_kind == 17 || hero.jump_kind == 18))) {
    t = world_up;
  } else {
    t = hero.y_axis;
  }
  // Zero is a valid override, which is why a negative value stands for none.
  const float p = up_follow_override >= 0.0f ? up_follow_override : up_follow_percent;
  t = up_toward(t, p / 100.0f, owner_transform());
  up = up_corrector.update_towards(dt, t);
}

// ---- crawl sub-states ----

void camera_mode_chase::capture_surface() {
  const matrix4x4 cam = owner_transform();
  surface_facing = po_axis(cam, 2);
  surface_up = po_axis(cam, 1);
  transition_point = transition_from = transition_to = po_position(cam);
  transition_time = 0.0f;
}

void camera_mode_chase::start_edge_turn() {
  // This time runs down only while the hero is off the surface; see the edge-turn branch of
  // update_surface_state.
  surface_timer = 0.15f;
  capture_surface();
  // Above 0.9 the hero faces within about 26 degrees of straight up or down.
  const bool steep = (hero.anchor_present && steep_anchor_kind(hero.anchor_kind)) || std::fabs(hero.z_axis.y) > 0.9f;
  surface_state = steep ? chase_surface_edge_turn_steep : chase_surface_edge_turn;
}

// Goes straight to the end state, without the entering and settling times, and leaves
// surface_timer as it was.
void camera_mode_chase::follow_owner_wall_up() {
  wall_lock = hero.wall_up_active;
  surface_state = hero.wall_up_active ? chase_surface_on : chase_surface_normal;
}

// Moves the crawl sub-state on by one frame. A running edge turn is handled first and hides the
// wall up until it ends; otherwise the owner's wall up decides between the ways out and in.
// surface_timer counts up in the normal state and down in the timed ones.
void camera_mode_chase::update_surface_state(float dt) {
  const bool c = hero.wall_up_active;
  const bool anchored = hero.on_surface && hero.has_surface_anchor;
  const int32_t kind = hero.anchor_present ? hero.anchor_kind : 0;
  const int32_t hs = hero.state;
  if (in_edge_turn(surface_state)) {
    transition_time -= dt;
    const float w = std::clamp(transition_time / 0.75f, 0.0f, 1.0f);
    manual_yaw_active = manual_pitch_active = false;
    // The weight falls from 1 to 0 over 0.75 seconds; with 0.375 left the point is half way. A
    // time already at zero puts it straight on transition_to.
    transition_point = vector3d_add(vector3d_scale(transition_from, w), vector3d_scale(transition_to, 1.0f - w));
    if (!hero.on_surface) {
      surface_timer -= dt;
    } else if (anchored && kind == 7) {
      // Setting the timer to exactly 0 keeps the check below from firing, so the normal state
      // stands.
      surface_state = chase_surface_normal;
      surface_timer = 0.0f;
    }
    if (surface_timer < 0.0f) {
      if (c) {
        surface_state = chase_surface_on;
      } else {
        surface_state = chase_surface_normal;
        surface_timer = 0.0f;
      }
    }
  } else if (!c) {
    switch (surface_state) {
      case chase_surface_normal:
        surface_timer += dt;
        break;
      case chase_surface_entering:
        surface_state = chase_surface_normal;
        surface_timer = 0.0f;
        break;
      case chase_surface_settling:
      case chase_surface_on:
        // Must come before the tests below: it replaces surface_up with the owner camera's up,
        // whose tilt is then checked.
        capture_surface();
        if (hs == hero_state_swing && wall_lock) {
          surface_state = chase_surface_edge_turn_steep;
          surface_timer = 0.3f;
          // The steep turn aims the up vector at surface_up, so the captured camera up is replaced
          // by the wall's.
          surface_up = hero.wall_up;
        } else if (anchored) {
          update_surface_anchor(false);
        } else if (surface_up.y <= 0.707f) {
          // The wall up ended with the camera tilted: turn back over the edge.
          surface_state = chase_surface_edge_turn;
          surface_timer = 0.15f;
        } else {
          // The up is tilted by less than 45 degrees, so no turn is needed.
          surface_state = chase_surface_normal;
          surface_timer = 0.0f;
        }
        break;
      default:
        break;
    }
  } else {
    switch (surface_state) {
      case chase_surface_normal:
        capture_surface();
        if (anchored) {
          // Kind 7 leaves the state normal, and the choice is made again next frame.
          if (kind != 7) update_surface_anchor(true);
        } else if (hs != hero_state_wall_sprint && hs != hero_state_wall_grind && hs != hero_state_combat) {
          surface_state = chase_surface_entering;
          surface_timer = 0.3f;
        } else {
          surface_state = chase_surface_on;
        }
        break;
      case chase_surface_entering:
        surface_timer -= dt;
        // A hero who stands still stays in this state, with the camera's captured up as target.
        // The view takes up the hero's own axes once he moves and is not turning.
        if (surface_timer < 0.0f && hero.movement_magnitude > 0.08f && !hero.turn_timer_running) {
          surface_state = chase_surface_settling;
          manual_yaw_active = manual_pitch_active = false;
          surface_timer = 0.3f;
          surface_facing = hero.z_axis;
          surface_up = hero.y_axis;
        }
        break;
      case chase_surface_settling:
        surface_timer -= dt;
        if (surface_timer < 0.0f) surface_state = chase_surface_on;
        break;
      case chase_surface_on: {
        bool edge = false;
        if (hero.on_surface) {
          if (!hero.crawling_on_surface && hs == hero_state_wall_sprint && wall_lock) {
            if (kind == 7) {
              surface_state = chase_surface_normal;
              surface_timer = 0.0f;
            } else if (steep_anchor_kind(kind)) {
              // The wall sprint has met an edge: either the anchor is a steep kind, or, in the
              // next test, the hero is not heading along the anchor's up.
              edge = true;
            } else if (hero.anchor_present &&
                       vector3d_dot(po_axis(hero.anchor_transforms[0], 1), hero.z_axis) < 0.0001f) {
              edge = true;
            }
          } else if (hero.crawling_on_surface) {
            // Arriving from one of these states is not a crossing of the rim; a crawl begun from
            // any other state starts an edge turn.
            const int32_t p = hero.previous_state;
            edge = !(p == hero_state_wall_sprint || p == hero_state_blocking || p == hero_state_evade ||
                     p == hero_state_wall_evade || p == hero_state_combat);
          }
          if (edge) start_edge_turn();
        }
        if (!edge) {
          // 0.9999 is a turn of about 0.8 degrees. A larger change of the surface's up ends the
          // player's manual view, which was set against the old one.
          if (vector3d_dot(hero.y_axis, surface_up) < 0.9999f) manual_yaw_active = manual_pitch_active = false;
          surface_up = hero.y_axis;
        }
        break;
      }
      default:
        break;
    }
  }
  // Renewed in each frame of the turn, so the full half second is still there when it ends.
  if (in_edge_turn(surface_state)) los_pause = 0.5f;
}

// Both callers run capture_surface first, so transition_point is the camera's position here. The
// argument picks the state when no steep anchor applies: true stays on the surface, false returns
// to normal.
void camera_mode_chase::update_surface_anchor(bool keep) {
  surface_state = chase_surface_edge_turn_steep;
  surface_timer = 0.15f;
  if (hero.anchor_present && steep_anchor_kind(hero.anchor_kind)) {
    const vector3d a = po_position(hero.anchor_transforms[0]);
    const vector3d b = po_position(hero.anchor_transforms[1]);
    const vector3d d = vector3d_sub(transition_point, a);
    const float d_len = d.length();
    // Far enough from both points already, so the steep turn goes ahead without moving the camera
    // point.
    if (vector3d_distance(a, b) <= d_len && d_len >= 5.0f && vector3d_distance(transition_point, b) >= 5.0f) return;
    // Push the blended camera point at least 5 off the anchor's reference
    // points, along the surface's up and across its edge.
    const vector3d u = po_axis(hero.anchor_transforms[0], 1);
    const float ud = vector3d_dot(u, d);
    // Tops the height up to 5: at 2 above the anchor the goal moves 3 along u, at 1 below it moves
    // 6.
    if (ud < 5.0f) transition_to = vector3d_add_scaled(transition_to, u, 5.0f - ud);
    vector3d v = po_axis(hero.anchor_transforms[1], 0);
    // Flipped to the side the camera is already on, so that the push leads away from the edge and
    // not across it.
    if (vector3d_dot(v, d) < 0.0f) v = vector3d_scale(v, -1.0f);
    const float vd = std::fabs(vector3d_dot(v, d));
    if (vd < 5.0f) transition_to = vector3d_add_scaled(transition_to, v, 5.0f - vd);
    // Starts the blend from the captured position to the pushed one, which the edge-turn branch
    // carries out in later frames.
    transition_time = 0.75f;
    return;
  }
  if (keep) {
    surface_state = chase_surface_on;
  } else {
    surface_state = chase_surface_normal;
    surface_timer = 0.0f;
  }
}
