// The hero camera's frame: the mode's goals smoothed, kept out of geometry
// and above the floor, shaken, blended from the previous camera, and handed
// on as the camera's transform, field of view and the hero's fade.

#include <algorithm>
#include <cmath>

#include "core/math/matrix4x4.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/camera_fov.h"
#include "hero/cameras/game_axis.h"
#include "hero/cameras/modes/camera_mode.h"
#include "hero/cameras/modes/camera_mode_math.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "entity/model/services/game_state.h"

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);

vector3d row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

vector3d position_of(const entity_base* e) {
  const matrix4x4* po = e->world_po != nullptr ? e->world_po : e->local_po;
  return po != nullptr ? row(*po, 3) : vector3d(0.0f, 0.0f, 0.0f);
}

// As used here, row 1 is the entity's up and row 2 its facing. The caller names the axis that
// stands in when there is no transform.
vector3d axis_of(const entity_base* e, int r, const vector3d& otherwise) {
  const matrix4x4* po = e->world_po != nullptr ? e->world_po : e->local_po;
  return po != nullptr ? row(*po, r) : otherwise;
}

// A vector counts as set only when every component lies strictly inside
// (-1e30, 1e30); NaN lies nowhere.
bool is_set(const vector3d& v) {
  const auto in = [](float f) { return f > -1e30f && f < 1e30f; };
  return in(v.x) && in(v.y) && in(v.z);
}

bool in_state(int32_t s, std::initializer_list<int32_t> states) {
  return std::find(states.begin(), states.end(), s) != states.end();
}

}  // namespace

// wall_up keeps its last value. With the flag down, the next set_wall_up lands on the new surface
// without turning from that old value.
void quellan_camera::end_wall_up() {
  wall_up_active = false;
  wall_up_blend_time = 0.0f;
}

void quellan_camera::start_first_mode(entity_base* hero) {
  current_mode = modes[camera_mode_id_chase];
  if (current_mode == nullptr) return;
  // The constructor left the chase pending; without this it would be applied a second time right
  // after being started here.
  pending_mode = nullptr;
  current_mode->activate(nullptr);
  if (hero != nullptr) {
    const vector3d at = position_of(hero);
    // Despite its name this is the hero's flat facing, and subtracting it puts the camera behind
    // him. A hero at the origin facing +z gets the camera at (0, 1, -1).
    const vector3d back = vector3d_unit(vector3d_flat(axis_of(hero, 2, vector3d(0.0f, 0.0f, 1.0f))));
    set_rel_position(vector3d_add(vector3d_sub(at, back), world_up));
  }
  // The colour is captured once, before any fade. step_hero_fade builds each frame's colour from
  // it, with white standing in when the hero has no player interface.
  hero_colour = 0xFFFFFFFFu;
  if (hero != nullptr && hero->is_entity() && player_interface_of(hero) != nullptr)
    hero_colour = static_cast<entity*>(hero)->get_render_color();
  snap_correctors();
  hero_state_before_change = 1;
  sync_time = sync_duration = 0.0f;
  combat_target_list::instance().set_camera(this);
  // Comes last, when the camera has its place and the target list knows the camera.
  current_mode->reset_view();
}

// The mode supplies goals for position, look-at and up, and the steps after it refine them in a
// fixed order: collision, smoothing, floor, safety test, shake, sync blend. Floor and safety come
// after the smoothing because a smoothed position can lie inside geometry that neither the goal
// nor the last position touched. The transform is written once, near the end, so until then
// position_of(this) is still last frame's place.
void quellan_camera::frame_advance(float raw_dt) {
  // The rate 1/dt held to [5, 100] a second.
  float dt = raw_dt;
  // The negated test also turns a zero, negative or NaN step into the shortest one, 0.01 s; the
  // longest is 0.2 s.
  if (!(dt >= min_frame_dt)) dt = min_frame_dt;
  if (dt > max_frame_dt) dt = max_frame_dt;
  frame_dt = dt;
  // Counts down before the world_running test, so a hold also runs out while the world stands
  // still.
  hold_timer -= dt;
  anim_source_handle = target_handle;
  if (!hero_world().world_running()) return;

  entity_base* hero = hero_entity();
  player_interface* pi = hero_interface();
  if (current_mode == nullptr) {
    start_first_mode(hero);
    if (current_mode == nullptr) return;
  }

  // Updated ahead of the mode's step and of the tracked_point read below, which serves as the
  // fallback for bad goals.
  combat_target_list::instance().frame_update(dt);
  step_wall_up(dt, pi, hero);

  reset_this_frame = false;
  // The count drops before the collision and safety steps look at it. After raise_dirty(3) the
  // first two frames skip both, and the third snaps the correctors but already tests geometry
  // again.
  if (dirty_frames > 0) {
    snap_correctors();
    hero_state_before_change = 1;
    reset_this_frame = true;
    --dirty_frames;
    if (sync_reset_frames > 0) {
      sync_time = sync_duration = 0.0f;
      --sync_reset_frames;
    }
  }
  if (dirty_frames == 0) sync_reset_frames = 0;

  fov_applied = false;
  // Holds the state the hero left, until his next change or until a dirty frame puts it back to 1.
  if (pi != nullptr && pi->get_state_id() != pi->last_frame_state_id) hero_state_before_change = pi->last_frame_state_id;

  // The stick still steers the mode of the last frame; a newly chosen mode gets its first input
  // one frame later.
  step_stick_input(dt, pi);
  choose_mode();
  apply_pending_mode();
  // Fetched only now, because apply_pending_mode may have replaced the current mode.
  camera_mode* m = current_mode;
  if (m == nullptr) return;
  m->frame_advance(dt);

  const vector3d tracked = combat_target_list::instance().tracked_point;
  vector3d look_at = m->get_look_at();
  vector3d position = m->get_camera_position();
  vector3d hero_facing = hero != nullptr ? axis_of(hero, 2, vector3d(0.0f, 0.0f, 1.0f)) : vector3d(0.0f, 0.0f, 1.0f);
  // One unit behind the tracked point, seen along the hero's facing.
  if (!is_set(position)) position = vector3d_sub(tracked, vector3d_unit(hero_facing));
  // A look-at or up that is not a number would poison the correctors for
  // good: the tracked point and world up stand in for the frame.
  if (!is_set(look_at)) look_at = tracked;
  vector3d up = m->get_up_vector();
  if (!is_set(up) || vector3d_length_squared(up) <= 0.0f) up = world_up;

  collision_adjusted = false;
  time_since_collision += dt;
  // collide may change both position and look_at. Its nonzero result also switches off the safety
  // test and the position dead band further down.
  if (m->uses_collision() && dirty_frames == 0 && m->collide(position, look_at) != 0) {
    collision_adjusted = true;
    time_since_collision = 0.0f;
  }

  // The mode sets the rates of look-at and position on each frame, so a mode change takes effect
  // at once; the up vector has the same rates in every mode.
  m->configure_correctors(&look_at_corrector, &position_corrector);
  up_corrector.set_rates(100.0f, 10.0f, 10.0f);
  // Up is smoothed first, as its unit vector is the axis the other two correctors work with.
  up = up_corrector.update_towards(dt, up);
  const vector3d axis = vector3d_unit_or_self(up);
  look_at_corrector.axis = axis;
  position_corrector.axis = axis;
  look_at = look_at_corrector.update_towards(dt, look_at);
  position = position_corrector.update_towards(dt, position);
  step_floor(position, hero, pi);

  if (!collision_adjusted) safety_test(position);

  const vector3d current = position_of(this);
  // The tolerance grows with the distance from the origin because floats get coarser there: about
  // 0.001 near it and 0.0014 at 1000 units. Moves smaller than this are dropped so that a resting
  // camera does not tremble.
  const float r = 0.001f + 0.0000004f * position.length();
  if (!collision_adjusted && vector3d_distance(position, current) <= r) position = current;

  // Checked again because the safety test may have lowered the position since step_floor. The hero
  // must be at or above the raised floor_height, or swimming, so a camera under a bridge is not
  // pulled up through it.
  if (floor_valid && position.y <= floor_height && hero != nullptr &&
      (position_of(hero).y >= floor_height || (pi != nullptr && pi->get_state_id() == hero_state_swim)))
    position.y = floor_height;

  vector3d offset(0.0f, 0.0f, 0.0f);
  apply_effects(&offset, dt);
  // Scaling by the distance keeps the shake at about the same angle: an offset of 0.01 moves the
  // look-at point by 0.05 at distance 5 and by 0.1 at distance 10.
  look_at = vector3d_add_scaled(look_at, offset, vector3d_distance(position, look_at));

  matrix4x4 view = matrix4x4_look_at_up(position, look_at, up);
  step_sync_blend(view, dt);

  // The matrix dead band: a view within r of the last one, row by row,
  // keeps the last one exactly.
  bool moved = world_po == nullptr;
  if (!moved) {
    matrix4x4 held = *world_po;
    for (int c = 0; c < 3; ++c) held.m[c][3] = 0.0f;
    held.m[3][3] = 1.0f;
    // Rows 0 to 2 are the axes and row 3 is the position, so a pure turn counts as movement too.
    for (int i = 0; i < 4 && !moved; ++i) {
      const vector3d d = vector3d_sub(row(view, i), row(held, i));
      if (d.length() > r) moved = true;
    }
  }
  if (moved) set_rel_po(view);
  // TODO(entity): the transform and dt handed to the actor's motion record
  // (actor::record_po_motion); the record keeps relative motion, and where
  // it would hold a whole transform is not known.

  if (!fov_applied) {
    // A scale at or near 0 is ignored and the last one stays. The whole step is skipped when
    // apply_view has set the scale during this frame.
    const float f = m->get_fov_scale();
    if (f > 0.0001f) {
      fov_applied = true;
      camera_set_fov_scale(this, f);
    }
  }
  step_hero_fade(hero);
  m->post_frame_advance(dt);
}

// Keeps the up vector the camera uses around walls. While the hero is on a surface it follows the
// normal found by a ray; some states end it at once, and falls and jumps either keep it or fade it
// out. A state not named here leaves it as it is, so the vector survives short moves between two
// wall states.
void quellan_camera::step_wall_up(float dt, player_interface* pi, entity_base* hero) {
  if (pi == nullptr || hero == nullptr) return;
  const int32_t s = pi->get_state_id();
  bool follows = in_state(s, {hero_state_crawl, hero_state_wall_sprint, hero_state_wall_evade, hero_state_wall_grind});
  if (s == hero_state_blocking && hero->interfaces != nullptr) {
    auto* standing =
        static_cast<standing_interface*>(interface_table_get(hero->interfaces, interface_type_standing));
    if (standing != nullptr && (standing->flags & standing_interface::flag_adv_standing) != 0) follows = true;
  }
  const bool on_wall = s == hero_state_combat && pi->is_on_wall();
  if (follows || on_wall) {
    const vector3d hero_up = axis_of(hero, 1, world_up);
    // Starts 0.5 above the hero's position along his own up, so the 4 unit ray does not begin
    // inside the surface and reaches 3.5 past him.
    const vector3d start = vector3d_add_scaled(position_of(hero), hero_up, 0.5f);
    vector3d hit, normal;
    bool found = hero_world().camera_line_blocked(start, vector3d_add_scaled(start, hero_up, -4.0f), &hit,
                                                         &normal);
    if (!found)
      found = hero_world().camera_line_blocked(
          start, vector3d_add_scaled(start, pi->get_surface_normal(), -4.0f), &hit, &normal);
    if (found)
      set_wall_up(dt, normal, false);
    else if (!wall_up_active)
      set_wall_up(dt, hero_up, false);
    // The flag goes up after set_wall_up, which reads it to tell a first contact from a change of
    // surface.
    if (!wall_up_active) wall_up_blend_time = 0.0f;
    wall_up_active = true;
    return;
  }
  const bool jump_ends = s == hero_state_jump && (pi->get_jump_kind() == 17 || pi->get_jump_kind() == 18);
  // Combat on a wall has returned above, so combat here means the hero is off it.
  if (s == hero_state_pole_swinging || s == hero_state_standing || s == 0 || jump_ends || s == hero_state_combat) {
    end_wall_up();
    return;
  }
  if (!wall_up_active) return;
  if (current_mode != nullptr && !current_mode->keeps_wall_up()) {
    end_wall_up();
    return;
  }
  bool blend_back = false;
  // A swing never fades: the wall up stays unchanged while the grab timer runs and ends at once
  // when it does not.
  if (s == hero_state_swing) {
    if (!pi->is_grab_timer_running()) end_wall_up();
    return;
  } else if (s == hero_state_falling) {
    const int32_t before = pi->get_previous_state_id();
    const vector3d v = vector3d_unit(pi->get_velocity());
    // Dropping at 45 degrees or steeper after a wall run still counts as being on the wall. A
    // velocity of (3, -4, 0) keeps the wall up, since 9 <= 16; (4, -3, 0) starts the fade.
    const bool down_the_wall = (before == hero_state_wall_sprint || before == hero_state_wall_grind) && v.y < 0.0f &&
                               v.x * v.x + v.z * v.z <= v.y * v.y;
    blend_back = !down_the_wall;
  } else if (s == hero_state_jump) {
    const int32_t k = pi->get_jump_kind();
    // The kinds in the second group keep the wall up only while the hero rises; from the top of
    // the jump on, the fade begins.
    const bool stays = k == 40 || k == 37 || k == 3 || k == 4 ||
                       ((k == 9 || k == 38 || k == 39) && pi->get_velocity().y > 0.0f);
    blend_back = !stays;
  }
  if (!blend_back) return;
  // The weight falls from 1 to 0 over wall_up_blend_seconds, always from wall_up_last. Starting
  // from wall_up, which this line's result overwrites, would compound the fade from frame to
  // frame.
  wall_up_blend_time += dt;
  if (wall_up_blend_time < wall_up_blend_seconds)
    wall_up = up_toward(wall_up_last, 1.0f - wall_up_blend_time / wall_up_blend_seconds);
  else
    end_wall_up();
}

void quellan_camera::step_stick_input(float dt, player_interface* pi) {
  if (game_paused()) return;
  stick_sensitivity = 0.5f;
  hero_world().camera_invert(&invert_x, &invert_y);
  // The camera stick by default. A mode that steers with the movement stick uses that one instead,
  // but only while it is pushed, so the camera stick works in such a mode too.
  const player_axis_control* stick = pi != nullptr ? pi->axis_controls[1] : nullptr;
  if (pi != nullptr && current_mode != nullptr && current_mode->steers_with_movement_stick() &&
      axis_magnitude(pi->axis_controls[0]) >= 0.0001f)
    stick = pi->axis_controls[0];
  const float magnitude = axis_magnitude(stick);
  stick_active = magnitude > 0.0001f;

  const game_control* recenter = pi != nullptr ? pi->get_logical_control(player_command_recenter_camera) : nullptr;
  if (current_mode != nullptr && (autocorrect_count >= 1 || (recenter != nullptr && recenter->is_down(false)))) {
    current_mode->reset_view();
    --autocorrect_count;
  }
  if (current_mode == nullptr || !current_mode->accepts_script_control() || !stick_active) return;

  const float sx = stick->stick[0], sy = stick->stick[1];
  float x = 0.0f, y = 0.0f;
  // Squaring after a dead zone of 0.1 gives fine control near the centre: a push of 0.5 becomes
  // -0.25, the sign being turned on purpose of the yaw direction. The vertical axis uses a cube
  // and a dead zone of 0.15, so 0.5 becomes -0.125.
  if (std::fabs(sx) >= 0.1f) {
    const float a = std::fmin(std::fabs(sx), 1.0f);
    x = sx > 0.0f ? -(a * a) : a * a;
  }
  if (std::fabs(sy) >= 0.15f) {
    const float a = std::fmin(std::fabs(sy), 1.0f);
    y = sy > 0.0f ? -(a * a * a) : a * a * a;
  }
  const float s = stick_sensitivity;
  float yaw_gain, pitch_gain;
  // Both branches meet at sensitivity 0.5 with gains of 4.5 and 2, so there is no jump between
  // them. The ends are 2 and 1.25 at 0, and 7 and 3.5 at 1.
  if (s >= 0.5f) {
    const float t = (s - 0.5f) * 2.0f;
    yaw_gain = 4.5f + 2.5f * t;
    pitch_gain = 2.0f + 1.5f * t;
  } else {
    const float t = 2.0f * s;
    yaw_gain = 2.0f + 2.5f * t;
    pitch_gain = 1.25f + 0.75f * t;
  }
  float yaw = yaw_gain * x, pitch = pitch_gain * y;
  if (invert_x) yaw = -yaw;
  if (invert_y) pitch = -pitch;
  current_mode->manual_yaw(dt, yaw);
  current_mode->manual_pitch_input(dt, pitch);
}

// Finds the floor under the hero, not under the camera, and lifts the position to it. The results
// stay in the floor fields, which frame_advance reads again after the safety test.
void quellan_camera::step_floor(vector3d& position, entity_base* hero, player_interface* pi) {
  near_floor = floor_clamped = false;
  if (hero == nullptr || !hero->is_entity()) {
    floor_found = floor_valid = false;
    floor_height = no_floor;
    return;
  }
  entity* e = static_cast<entity*>(hero);
  vector3d centre;
  e->get_visual_centre(centre);
  const float radius = std::fmin(e->get_visual_radius(), 5.0f);
  const float at_centre = hero_world().floor_height_below(centre, radius);
  const float wide = hero_world().floor_height_below(centre, 1.0f);
  // The higher of the two probes counts, yet floor_found reports the first one alone. That
  // difference matters just below.
  const float floor = std::fmax(at_centre, wide);
  floor_found = at_centre > no_floor;
  floor_valid = floor > no_floor;
  const float hero_y = position_of(hero).y;
  const bool swimming = pi != nullptr && pi->get_state_id() == hero_state_swim;
  if (floor_valid) {
    // A floor seen only by the second probe and lying above the hero is not what he stands on, so
    // it is dropped.
    if (!floor_found && hero_y < floor) {
      floor_height = no_floor;
      floor_valid = false;
    } else {
      // The camera stays 0.5 above the floor, or 0.7 when the hero is below -25: a floor at -30
      // gives -29.3.
      floor_height = floor + 0.5f;
      if (hero_y < -25.0f) floor_height += 0.2f;
    }
  } else {
    floor_height = no_floor;
  }
  if ((floor_found || floor_valid) && floor_height >= position.y) {
    // Below the floor itself (under a bridge) the hero keeps the camera
    // down with him.
    const bool hero_below = hero_y < floor && !swimming;
    if (!hero_below && floor_valid) {
      position.y = floor_height;
      near_floor = floor_clamped = true;
    }
  }
  // Also true without a clamp, when the camera is within 2 units of the floor height on either
  // side.
  if (floor_valid && std::fabs(position.y - floor_height) <= 2.0f) near_floor = true;
}

// The guarded form of push_clear for the frame. apply_view calls push_clear directly, so dirty
// frames or the freestatic mode do not stop it there.
bool quellan_camera::safety_test(vector3d& position) {
  if (current_mode == nullptr || dirty_frames != 0 || current_mode->get_mode_id() == camera_mode_id_freestatic)
    return false;
  return push_clear(position);
}

bool quellan_camera::push_clear(vector3d& position) {
  bool moved = false;
  const vector3d current = position_of(this);
  // The squared length is compared, so the path is tested only for moves longer than about 0.32.
  // It catches a jump through a thin wall, which a sphere check at the far end would miss.
  if ((current_mode == nullptr || current_mode->checks_motion()) && vector3d_length_squared(vector3d_sub(position, current)) > 0.1f) {
    vector3d hit, normal;
    if (hero_world().camera_line_blocked(current, position, &hit, &normal)) {
      position = vector3d_add_scaled(hit, normal, 0.5f);
      moved = true;
    }
  }
  vector3d contact, normal;
  // Runs on the position the path test may just have corrected, since that point can touch a
  // second surface, as in a corner.
  if (hero_camera_sphere_check(position, std::fmin(collision_radius, 28.867514f), &contact, &normal)) {
    // An unusable normal is replaced by the direction from the contact to the camera, and by world
    // up if the two coincide, so the push has a direction.
    if (!is_set(normal) || vector3d_length_squared(normal) <= 0.0f) normal = vector3d_unit(vector3d_sub(position, contact));
    if (vector3d_length_squared(normal) <= 0.0f) normal = world_up;
    position = current_mode != nullptr ? current_mode->push_out(contact, normal)
                                       : vector3d_add_scaled(contact, normal, 0.5f);
    moved = true;
  }
  return moved;
}

// The weight is taken before the time advances, so the first frame shows exactly the view of the
// old camera. Once sync_time has reached sync_duration, or both are 0, the view passes through
// unchanged.
void quellan_camera::step_sync_blend(matrix4x4& view, float dt) {
  if (!(sync_time < sync_duration)) return;
  const float w = sync_rate * sync_time;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) view.m[r][c] = sync_from.m[r][c] + (view.m[r][c] - sync_from.m[r][c]) * w;
  // A mix of two rotations, entry by entry, has shortened and skewed axes; without this step the
  // picture would be distorted halfway through.
  matrix4x4_orthonormalize(view);
  sync_time = std::fmin(sync_time + dt, sync_duration);
}

void quellan_camera::step_hero_fade(entity_base* hero) {
  if (hero == nullptr || !hero->is_actor()) return;
  float a = current_mode != nullptr ? current_mode->get_hero_alpha() : 1.0f;
  a = std::fmax(0.0f, std::fmin(1.0f, a));
  // The fraction is cut off, so 0.5 gives 127. The clamp above keeps the result within 0 to 255
  // before it is shifted into the top byte.
  const uint32_t alpha = static_cast<uint32_t>(a * 255.0f) & 0xFFu;
  static_cast<entity*>(hero)->set_render_color((hero_colour & 0x00FFFFFFu) | (alpha << 24));
  hero_translucent = a < 1.0f;
}
