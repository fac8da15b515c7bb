// The launch of each jump kind: its height and distance, the hero's turn
// before the take-off and the velocity change the jump layer keeps for it.
#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/jump/jump_layer_inode.h"
#include "ai/pathfinding/entity_orient.h"
#include "anim/mocomp/movement/wallsprint_mocomp.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "hero/names/hero_names.h"
#include "hero/player/hero_upgrades.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/air/plr_loco_jump_launch_state.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

using namespace hero_state;

namespace {

// At progress 0 the scaled kinds launch at 0.9 of their tabled height and distance. At progress 1
// they reach pole_bounce_top or zip_top, and the scale is linear in between.
constexpr float progression_floor = 0.9f;
constexpr float pole_bounce_top = 1.5f;
constexpr float zip_top = 2.0f;
// Sine and cosine of this angle split a wall sprint launch into about 0.26 out of the wall and
// 0.97 along it.
constexpr float wall_sprint_tilt = 0.261799f;  // 15 degrees
constexpr float wall_sprint_min_speed_mode_0 = 35.0f;
constexpr float wall_sprint_min_speed_mode_2 = 15.0f;
// Progress is divided by this span and clamped to 1 before it meets corner_vault_switch, so the
// vault changes direction at a raw progress of 0.65 * 0.75 = 0.4875.
constexpr float corner_progress_span = 0.65f;
constexpr float corner_vault_switch = 0.75f;
constexpr float swing_full_speed = 40.0f;
constexpr float pole_straight_up_boost = 1.1f;
constexpr float wall_zip_tilt = -0.34906585f;  // -20 degrees
constexpr float zip_lockout_time = 0.75f;
constexpr float zip_swing_delay = 0.65f;
constexpr float zip_fall_damping = 0.2f;
// Several tests compare this with a squared length, where it stands for a length of 0.01; against
// a plain length it is 0.0001.
constexpr float small_length = 0.0001f;

const vector3d world_up(0.0f, 1.0f, 0.0f);
const vector3d world_down(0.0f, -1.0f, 0.0f);
const vector3d world_forward(0.0f, 0.0f, 1.0f);

// Shorter vectors than this (squared) have no direction to launch along.
constexpr float direction_floor_squared = 1e-12f;

// The ground direction of v: its level part normalised, or that part as it
// is when it has no length.
vector3d flatten(const vector3d& v) { return vector3d_unit_or_self(vector3d_flat(v)); }

bool in(int32_t k, std::initializer_list<int32_t> kinds) { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); }

// The hero keeps his heading and stands up straight.
void upright(actor* a) { entity_orient_to(a, vector3d(0.0f, 0.0f, 0.0f), world_up, 0); }

// The hero faces `facing` about `up`, his position kept.
void face(actor* a, const vector3d& facing, const vector3d& up) {
  // The matrix replaces the hero's whole placement, so his present position has to go into it or
  // the turn would also move him.
  matrix4x4 m;
  m.set_from_facing_up(facing, up, position(a));
  a->set_abs_po(m);
}

// Mode 0 is also the answer when there is no actor or no wall sprint node, so callers treat that
// case exactly like a real mode 0.
int32_t wall_sprint_mode(actor* a) {
  wall_sprint_inode* inode = a != nullptr ? als_owner().find_inode(a) : nullptr;
  return inode != nullptr ? als_owner().get_mode(inode) : 0;
}

// The wall sprint's module keeps its transition's progress and the forward
// rows of its start and end frames; without it, 0 and the hero's facing.
float wall_sprint_progress(actor* hero) {
  const wall_sprint_inode* w = find_wall_sprint_inode(hero);
  return w != nullptr ? w->progress() : 0.0f;
}
// Only 0 selects the start frame; every other value selects the end frame.
vector3d corner_direction(actor* hero, int32_t which) {
  wall_sprint_inode* w = find_wall_sprint_inode(hero);
  if (w == nullptr) return row(hero, 2);
  const matrix4x4& m = which == 0 ? w->transition_start_frame : w->transition_end_frame;
  return vector3d(m.m[2][0], m.m[2][1], m.m[2][2]);
}

// The normal of the wall the wall sprint runs on.
vector3d wall_normal(quellan_dvx_player_interface& pi, actor* a) {
  // Without a record the hero's own up row stands in for the normal. The wall jump and wall bounce
  // cases fall back on his reversed forward row instead, so the two fallbacks are not
  // interchangeable.
  const line_info* record = pi.get_wall_sprint_record();
  return record != nullptr ? record->hit_normal : row(a, 1);
}

// Without a physical interface, down is taken as the hero's own down, which differs from world
// down while he is tilted.
vector3d gravity_direction(physical_interface* ph, actor* a) {
  return ph != nullptr ? ph->gravity_direction : vector3d_scale(row(a, 1), -1.0f);
}

// The vector starts at zero, so a hero without a physical interface counts as standing still.
vector3d velocity_of(physical_interface* ph) {
  vector3d v(0.0f, 0.0f, 0.0f);
  if (ph != nullptr) ph->get_velocity(v);
  return v;
}

// The speed carried into the jump blended in by the jump timer when the arc
// alone is slower.
float blend_speed(float arc, float carried, float t) { return (1.0f - t) * arc + t * carried; }

}  // namespace

// Reads the tabled height and distance for the current charge, then applies one progression scale
// to both, so the ratio of height to distance stays as tabled. A rorev block, or a missing player
// interface, is read with charge 0.
void plr_loco_jump_launch_state::launch_height_distance(int32_t kind, const player_jump_info& info, float& height,
                                                        float& distance) {
  quellan_dvx_player_interface* pi = player_for(*this);
  const float charge = info.is_rorev() || pi == nullptr ? 0.0f : pi->get_jump_charge_fraction();
  height = info.get_height(charge, false);
  distance = info.get_distance(charge, false);
  const float p = hero_world().progress_fraction();
  float s = 1.0f;
  if (in(kind, {jump_kind_pole_h, jump_kind_pole_v, jump_kind_run_bounce, jump_kind_sprint_bounce})) {
    // At progress 0.5 a pole or bounce jump gets 0.45 + 0.75 = 1.2 times its tabled values, and a
    // zip below gets 0.45 + 1.0 = 1.45 times.
    s = progression_floor * (1.0f - p) + pole_bounce_top * p;
  } else if (in(kind, {jump_kind_zip, jump_kind_ground_zip_up, jump_kind_ground_zip_move, jump_kind_air_zip_up,
                       jump_kind_air_zip_move, jump_kind_wall_zip})) {
    s = progression_floor * (1.0f - p) + zip_top * p;
  }
  height *= s;
  distance *= s;
}

// Turns the hero according to the kind. Kinds without a case of their own are stood upright with
// their heading kept, so a new kind that must keep a tilted pose needs its own case here.
void plr_loco_jump_launch_state::orient_for_launch(int32_t kind) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (a == nullptr || pi == nullptr) return;
  // True once the hero's up row is more than about 134 degrees away from world up.
  const bool upside_down = row(a, 1).y < -0.7f;
  switch (kind) {
    case jump_kind_wallsprint_blend: {
      const int32_t mode = wall_sprint_mode(a);
      if (mode == 0 || mode == 2) {
        // In these two modes the hero keeps his orientation, and gravity is pointed through his
        // feet instead of turning him.
        if (physical_interface* ph = physical_for(*this)) ph->set_gravity_vector(vector3d_scale(row(a, 1), -1.0f));
        break;
      }
      // The up row leads away from the surface he runs on, so he turns to face that way. Upside
      // down, that row points nearly straight down and gives no usable heading, so his forward row
      // is used.
      entity_orient_to(a, upside_down ? row(a, 2) : row(a, 1), world_up, 0);
      break;
    }
    case jump_kind_wallsprint_away:
      entity_orient_to(a, upside_down ? row(a, 2) : row(a, 1), world_up, 0);
      break;
    case jump_kind_crawl:
    case jump_kind_crawl_lateral:
    case jump_kind_wall_zip: {
      // A copy of the auxiliary matrix supplies the rotation only. Its position row is overwritten
      // with the hero's, so he turns on the spot.
      matrix4x4 m = *pi->get_aux_matrix();
      const vector3d at = position(a);
      m.m[3][0] = at.x;
      m.m[3][1] = at.y;
      m.m[3][2] = at.z;
      a->set_abs_po(m);
      break;
    }
    case jump_kind_double:
      upright(a);
      // The double jump is spent here, during the turn, and not in launch_by_kind.
      pi->set_double_jump_available(false);
      break;
    case jump_kind_wall_bounce_vert: {
      const line_info* surface = pi->get_line_record();
      // Without a surface record the normal is the reversed forward row, and negating it again
      // below leaves the hero facing as he did.
      const vector3d n = surface != nullptr ? surface->hit_normal : vector3d_scale(row(a, 2), -1.0f);
      entity_orient_to(a, vector3d_scale(n, -1.0f), world_up, 0);
      break;
    }
    // These kinds leave the pose untouched; without this case they would fall to the default and
    // be stood upright.
    case jump_kind_yoyo:
    case jump_kind_wall_to_swing:
    case jump_kind_corner_vault:
      break;
    default:
      upright(a);
      break;
  }
}

// Computes the launch and stores it in the jump layer. h and d are in-out: the swing, pole and zip
// cases change them, so the caller ends up with the values actually used. A case that needs only
// the plain arc stops after launch_with_arc; the others take its result as a measure of speed and
// then overwrite it with set_launch_velocity.
void plr_loco_jump_launch_state::launch_by_kind(int32_t kind, float charge, bool upside_down, float& h, float& d) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  jump_layer_inode* jl = find_jump_layer(get_ai_core());
  if (a == nullptr || pi == nullptr || jl == nullptr) return;
  physical_interface* ph = physical_for(*this);
  als_inode* als = als_for(*this);
  // Position, facing and velocity are read once before the switch, so a case that turns the hero
  // or alters his velocity still computes from the values at entry.
  const vector3d at = position(a);
  const vector3d forward = row(a, 2);
  const vector3d v = velocity_of(ph);
  const vector3d u = *pi->get_average_velocity();
  vector3d carried;
  pi->get_carried_velocity(&carried);
  const float timer_fraction = pi->get_landing_recovery();

  switch (kind) {
    case jump_kind_idle_left:
    case jump_kind_idle_right:
    case jump_kind_idle_back: {
      const vector3d up = row(a, 1);
      const vector3d stick = move_direction(pi);
      // The part of the stick along the hero's up is removed, which leaves a unit direction in the
      // plane he stands on, or zero when there is no usable input.
      const vector3d j =
          vector3d_unit_or_zero(vector3d_add_scaled(stick, up, -vector3d_dot(stick, up)), direction_floor_squared);
      jl->launch_with_arc(j, h, d, world_down);
      // The direction is either unit length or zero, so this only catches the zero case, where
      // there is nothing to turn towards.
      if (vector3d_dot(j, j) < small_length) break;
      // The hero turns so that he leaps sideways or backwards relative to his facing. With up
      // along +y and a leap along +x, he faces +z for the right kind, -z for the left and -x for
      // the back.
      vector3d facing = kind == jump_kind_idle_left    ? vector3d_cross(vector3d_scale(j, -1.0f), up)
                        : kind == jump_kind_idle_right ? vector3d_cross(j, up)
                                                       : vector3d_scale(j, -1.0f);
      facing =
          vector3d_unit_or_zero(vector3d_add_scaled(facing, up, -vector3d_dot(facing, up)), direction_floor_squared);
      if (vector3d_dot(facing, facing) >= small_length) face(a, facing, up);
      break;
    }
    case jump_kind_no_jump:
      jl->set_launch_velocity(pi->frame_velocity);
      break;
    case jump_kind_wallsprint_blend: {
      const int32_t m = wall_sprint_mode(a);
      const vector3d w = wall_normal(*pi, a);
      // Modes 4 to 7 leave level along the wall in the branch below. All others, including the 0
      // of a missing node, leave up or down the wall.
      if (m < 4 || m > 7) {
        const vector3d l = jl->launch_with_arc(forward, h, d, gravity_direction(ph, a));
        float floor = u.length();
        if (m == 2) floor = std::max(floor, wall_sprint_min_speed_mode_2);
        if (m == 0) floor = std::max(floor, wall_sprint_min_speed_mode_0);
        vector3d n = m == 2 || m == 3 ? world_down : world_up;
        // The flip makes the launch continue the vertical way the hero was already moving, so the
        // mode's own choice of up or down counts only when the average velocity has no vertical
        // part.
        if (vector3d_dot(n, u) < 0.0f) n = vector3d_scale(n, -1.0f);
        const vector3d r =
            vector3d_add(vector3d_scale(w, std::sin(wall_sprint_tilt)), vector3d_scale(n, std::cos(wall_sprint_tilt)));
        // The fastest of average speed, mode minimum and arc speed wins. In mode 0, an average of
        // 20 and an arc of 12 still launch at 35.
        const float speed = std::max(floor, l.length());
        // The layer holds a change of velocity, so the present velocity is subtracted; without
        // that it would be counted twice.
        jl->set_launch_velocity(vector3d_sub(vector3d_scale(r, speed), v));
      } else {
        const vector3d l = jl->launch_with_arc(world_forward, h, d, world_down);
        vector3d c = vector3d_unit_or_zero(vector3d_cross(w, world_up), direction_floor_squared);
        if (m == 4 || m == 5) c = vector3d_scale(c, -1.0f);
        // As with the vertical case, the sign follows the average velocity, and the mode decides
        // only when the hero has no motion along the wall.
        if (vector3d_dot(c, u) < 0.0f) c = vector3d_scale(c, -1.0f);
        vector3d r =
            vector3d_add(vector3d_scale(c, std::cos(wall_sprint_tilt)), vector3d_scale(w, std::sin(wall_sprint_tilt)));
        r.y = 0.0f;
        // Only level speeds are compared, because the vertical speed comes from the arc alone.
        const float speed = std::max(vector3d_flat(u).length(), vector3d_flat(l).length());
        const vector3d across(r.x * speed, 0.0f, r.z * speed);
        jl->set_launch_velocity(vector3d_sub(vector3d(across.x, l.y, across.z), v));
        // Without a level speed there is no direction to normalise, and the hero keeps his facing.
        if (across.length() > small_length) face(a, vector3d_unit(across), world_up);
      }
      break;
    }
    case jump_kind_wallsprint_away: {
      raise_event(event_id::TD_WALL_SPRINT_JUMP, a->handle);
      // The old velocity is cancelled first, so unlike the blend kind this launch subtracts
      // nothing.
      if (ph != nullptr) ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
      if (wall_sprint_mode(a) == 8) {
        // Mode 8 leaves a zero launch, which finish_launch replaces when the jump block is a rorev
        // one.
        jl->set_launch_velocity(vector3d(0.0f, 0.0f, 0.0f));
      } else {
        jl->launch_with_arc(wall_normal(*pi, a), h, d, world_down);
      }
      break;
    }
    case jump_kind_wall:
    case jump_kind_wall_release_up:
    case jump_kind_wall_release_down: {
      const line_info* surface = pi->get_line_record();
      const vector3d n = surface != nullptr ? surface->hit_normal : vector3d_scale(forward, -1.0f);
      vector3d l = jl->launch_with_arc(n, h, d, gravity_direction(ph, a));
      // Gravity need not be world down here, so the arc can point downwards. That fall is halved,
      // for example from -6 to -3, while the level part stays.
      if (l.y < 0.0f) {
        l.y *= 0.5f;
        jl->set_launch_velocity(l);
      }
      pi->set_wall_jump_flag(true);
      break;
    }
    case jump_kind_corner_vault: {
      const float progress = std::clamp(wall_sprint_progress(a) / corner_progress_span, 0.0f, 1.0f);
      // The vault follows the start frame's forward row early in the corner and the end frame's
      // from the switch on. Without a wall sprint module both choices give the hero's facing.
      jl->launch_with_arc(corner_direction(a, progress < corner_vault_switch ? 0 : 1), h, d, world_down);
      break;
    }
    case jump_kind_swing: {
      // The interface keeps the swing angle in degrees (270 without a swing).
      const float angle = pi->get_swing_angle() * radians_per_degree;
      // An uncharged swing jump scales with level speed: at 10 of the full 40, a height of 4
      // becomes 1 and the distance also drops to a quarter. A charged one keeps its full values.
      if (charge == 0.0f) {
        const float t = std::clamp(vector3d_flat(u).length(), 0.0f, swing_full_speed) / swing_full_speed;
        h *= t;
        // A vanishing height takes the distance with it, so a hero with no level speed gets no arc
        // at all.
        if (h < small_length) {
          h = 0.0f;
          d = 0.0f;
        } else {
          d *= t;
        }
      }
      const vector3d l = jl->launch_with_arc(world_forward, h, d, world_down);
      const vector3d c = flatten(camera_forward(a));
      // The level speed is full with the angle at 90 or 270 degrees, half at 210 and nothing at
      // 180. The direction comes from the camera, not from the swing.
      const float s = std::fabs(std::sin(angle));
      vector3d launch = vector3d_add(vector3d_scale(c, s * vector3d_flat(l).length()), vector3d(0.0f, l.y, 0.0f));
      // Strictly between 180 and 270 degrees the upward part is dropped too. Elsewhere only a
      // downward part is removed, so a swing launch never points down.
      if (angle > ::pi && angle < 1.5f * ::pi) {
        launch.y = 0.0f;
      } else if (launch.y < 0.0f) {
        launch.y = 0.0f;
      }
      jl->set_launch_velocity(launch);
      break;
    }
    case jump_kind_pole_h:
    case jump_kind_pole_v: {
      // Only a hero moving exactly straight up at unit speed gets the boost
      // (the kept rule: an exact comparison).
      if (v.x == 0.0f && v.y == 1.0f && v.z == 0.0f) {
        h *= pole_straight_up_boost;
        d = 0.0f;
      }
      const vector3d l = jl->launch_with_arc(flatten(v), h, d, world_down);
      const float arc = l.length();
      const float q = carried.length();
      // Only the speed changes, not the direction. With an arc of 10, a carried speed of 20 and a
      // timer fraction of 0.5, the blend is 15 and the arc is scaled by 1.5. The test for a
      // positive arc also guards the division.
      if (q > arc && arc > 0.0f) jl->set_launch_velocity(vector3d_scale(l, blend_speed(arc, q, timer_fraction) / arc));
      break;
    }
    case jump_kind_wall_zip: {
      const matrix4x4& o = *pi->get_aux_matrix();
      const vector3d n(o.m[1][0], o.m[1][1], o.m[1][2]);
      const vector3d f(o.m[2][0], o.m[2][1], o.m[2][2]);
      // The negative tilt makes the sine about -0.34, so the direction leans 20 degrees from the
      // matrix's forward row against its up row.
      const vector3d dir = vector3d_unit_or_zero(
          vector3d_add(vector3d_scale(f, std::cos(wall_zip_tilt)), vector3d_scale(n, std::sin(wall_zip_tilt))),
          direction_floor_squared);
      // The distance runs along the tilted direction while the height is added along world up, so
      // the final direction is steeper than the tilt alone when h is positive.
      const vector3d offset = vector3d_add(vector3d_scale(dir, d), vector3d(0.0f, h, 0.0f));
      const vector3d up_dir = vector3d_unit_or_zero(offset, direction_floor_squared);
      const vector3d l = jl->launch_from_to(at, vector3d_add(at, offset), world_down);
      set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, up_dir);
      set_vector(als, als_param_id::DESIRED_UP_VECTOR, n);
      pi->start_cooldown_2(zip_lockout_time, false);
      pi->start_cooldown_3(zip_swing_delay, false);
      pi->set_zip_wall_flag(true);
      pi->set_zip_flag(true);
      set_air_turn_boost(*pi, true);
      set_air_turn_direction(*pi, up_dir);
      if (ph != nullptr) {
        vector3d vv = v;
        const float along = vector3d_dot(vv, up_dir);
        // Motion against the launch is removed from the body first, so it cannot eat into the
        // take-off; sideways motion stays.
        if (along < 0.0f) {
          vv = vector3d_add_scaled(vv, up_dir, -along);
          ph->set_velocity(vv);
        }
        // Speed already gained along the launch is kept when it beats the arc. Only half of the
        // present velocity is subtracted afterwards, so part of the old motion carries into the
        // zip.
        const float speed = std::max(vector3d_dot(vv, up_dir), l.length());
        jl->set_launch_velocity(vector3d_sub(vector3d_scale(up_dir, speed), vector3d_scale(vv, 0.5f)));
      }
      break;
    }
    case jump_kind_crawl:
    case jump_kind_crawl_lateral: {
      vector3d dir = world_up;
      float k = 1.0f;
      if (kind == jump_kind_crawl_lateral) {
        dir = forward;
        // A sideways leap loses strength as the facing dips: full at level or above, 0.75 at a
        // forward y of -0.25, and half from -0.5 downwards.
        k = dir.y >= 0.0f ? 1.0f : (dir.y <= -0.5f ? 0.5f : 0.5f + 0.5f * (dir.y + 0.5f) / 0.5f);
      }
      const float speed = jl->launch_with_arc(world_forward, h, d, world_down).length();
      jl->set_launch_velocity(vector3d_scale(dir, speed * k));
      set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, dir);
      set_vector(als, als_param_id::DESIRED_UP_VECTOR, row(a, 1));
      break;
    }
    case jump_kind_splat_save: {
      vector3d f = forward;
      // A facing that is almost vertical has no dependable ground direction, so the reversed up
      // row supplies one.
      if (std::fabs(f.y) > 0.9999f) f = vector3d_scale(row(a, 1), -1.0f);
      jl->launch_with_arc(flatten(f), h, d, world_down);
      break;
    }
    case jump_kind_zip:
    case jump_kind_ground_zip_up:
    case jump_kind_ground_zip_move:
    case jump_kind_air_zip_up:
    case jump_kind_air_zip_move: {
      entity_handle target = 0;
      pi->get_zip_override_anchor(&target);
      // The override anchor comes first and the focus target second. A handle that resolves to no
      // entity is treated as having no target.
      if (target == 0) target = pi->get_focus_target();
      entity_base* e = target != 0 ? entity_base_from_handle(target) : nullptr;
      const line_info* zip = pi->get_jump_line_block();
      const vector3d zip_point = zip != nullptr ? zip->hit_position : at;
      vector3d dir;
      if (e != nullptr) {
        vector3d where;
        e->get_abs_position(where);
        const vector3d delta = vector3d_sub(where, at);
        // Height and distance are only ever raised to reach the target. With a score of 2 and a
        // target 3 above the hero, a height of 4 becomes 5.
        h = std::max(h, pi->get_target_score() + delta.y);
        d = std::max(d, vector3d_flat(delta).length());
        dir = delta;
      } else if (kind == jump_kind_zip) {
        dir = vector3d_sub(zip_point, at);
      } else {
        dir = move_magnitude(pi) > small_length ? move_direction(pi) : forward;
      }
      const int32_t previous_id = pi->previous_state_id;
      // The previous state decides whether the zip leaves a wall, which changes both the
      // flattening and the choice of launch below.
      const bool on_wall = previous_id == hero_state_crawl || previous_id == hero_state_wall_sprint;
      if (on_wall) pi->set_zip_wall_flag(true);
      // Off a wall and without a target the zip stays level. A direction left without length by
      // this falls back to the hero's facing on the next line.
      if (!on_wall && e == nullptr) dir.y = 0.0f;
      dir = vector3d_dot(dir, dir) < small_length ? forward : vector3d_unit(dir);
      if (on_wall) {
        // From a wall the launch goes to the zip point itself, whatever the target was; without a
        // zip record that point is the hero's own position.
        jl->launch_from_to(at, zip_point, world_down);
      } else if (kind == jump_kind_zip) {
        jl->launch_with_arc(dir, h, d, world_down);
      } else {
        // These kinds launch along the facing, while dir still drives the animation vectors and,
        // for the air move, the turn direction.
        jl->launch_with_arc(forward, h, d, world_down);
      }
      pi->set_zip_flag(true);
      if (kind != jump_kind_air_zip_move) {
        pi->start_cooldown_2(zip_lockout_time, false);
        pi->start_cooldown_3(zip_swing_delay, false);
      }
      set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, dir);
      // The double cross product gives an up vector at right angles to dir, needed because the way
      // to a target may slope.
      set_vector(als, als_param_id::DESIRED_UP_VECTOR,
                 e != nullptr ? vector3d_cross(vector3d_cross(dir, world_up), dir) : world_up);
      // Falling speed is cut to a fifth so that it does not swallow the zip, for example from -20
      // to -4. Rising speed is left alone.
      if (ph != nullptr && v.y < 0.0f) ph->set_velocity(vector3d(v.x, v.y * zip_fall_damping, v.z));
      if (kind == jump_kind_zip || kind == jump_kind_ground_zip_move) {
        standing_interface* si = standing_for(*this);
        const player_jump_info* move = pi->get_jump_info(jump_kind_air_zip_move);
        // A hero still standing gets an extra push, computed from the air zip's jump block and
        // applied to the body directly, apart from the launch kept in the layer.
        if (ph != nullptr && si != nullptr && si->is_standing() && move != nullptr) {
          vector3d out(0.0f, 0.0f, 0.0f);
          const vector3d g = ph->gravity_direction;
          move->get_launch_velocity(&out, a, pi->get_jump_charge_fraction(), move_direction(pi), &g, 0.0f, 0.0f);
          ph->apply_force(out, false);
        }
      }
      if (kind == jump_kind_zip || kind == jump_kind_air_zip_move) {
        set_air_turn_boost(*pi, true);
        set_air_turn_direction(*pi, dir);
      }
      break;
    }
    case jump_kind_wall_to_swing:
      if (upside_down) {
        // Hanging upside down, he drops straight down and both lengths count as one: a height of 3
        // and a distance of 4 give 7.
        jl->launch_along(world_down, std::fabs(h) + std::fabs(d));
      } else {
        const matrix4x4& o = *pi->get_aux_matrix();
        jl->launch_with_arc(vector3d(o.m[1][0], o.m[1][1], o.m[1][2]), h, d, world_down);
      }
      break;
    case jump_kind_run_bounce:
    case jump_kind_sprint_bounce: {
      const vector3d l = jl->launch_with_arc(forward, h, d, world_down);
      const float arc = vector3d_flat(l).length();
      const float q = vector3d_flat(carried).length();
      // Level speeds are blended and the arc's vertical speed is kept below, so carried speed
      // lengthens the bounce without raising it.
      const float speed = arc > q ? arc : blend_speed(arc, q, timer_fraction);
      const vector3d f = flatten(forward);
      jl->set_launch_velocity(vector3d(f.x * speed, l.y, f.z * speed));
      break;
    }
    case jump_kind_wall_bounce: {
      const vector3d l = jl->launch_with_arc(world_forward, h, d, world_down);
      const line_info* surface = pi->get_line_record();
      const vector3d n = surface != nullptr ? surface->hit_normal : vector3d_scale(forward, -1.0f);
      vector3d s;
      float limit, tilt;
      // The input sets how far carried speed may count (limit) and how steeply he leaves the wall
      // (tilt). Steering with the motion gives 0.8 and 20 degrees, against it 0.25 and 60. Without
      // input the camera leads, with 0.25 and 30.
      if (move_magnitude(pi) > 0.01f) {
        s = move_direction(pi);
        limit = 0.8f;
        tilt = 20.0f * radians_per_degree;
        if (vector3d_dot(s, carried) < 0.0f) {
          limit = 0.25f;
          tilt = 60.0f * radians_per_degree;
        }
        // Input within about 45 degrees of the normal already points away from the wall, so the
        // steep angle applies even when it agrees with the motion.
        if (vector3d_dot(s, n) > 0.707f) tilt = 60.0f * radians_per_degree;
      } else {
        s = camera_forward(a);
        tilt = 30.0f * radians_per_degree;
        limit = 0.25f;
      }
      const float arc = l.length(), q = carried.length();
      // With an arc of 10, a carried speed of 30 and a timer fraction of 0.9, a limit of 0.25
      // yields 7.5 + 7.5 = 15.
      const float speed = vector3d_dot(l, l) > vector3d_dot(carried, carried)
                              ? arc
                              : blend_speed(arc, q, std::clamp(timer_fraction, 0.0f, limit));
      // The part of the direction that runs into or out of the wall is removed, leaving the way
      // along it; the tilt then adds the normal back in a fixed share.
      const vector3d along = flatten(vector3d_add_scaled(s, n, -vector3d_dot(s, n)));
      const vector3d dir =
          vector3d_unit_or_zero(vector3d_add(vector3d_scale(along, std::cos(tilt)), vector3d_scale(n, std::sin(tilt))),
                                direction_floor_squared);
      jl->set_launch_velocity(vector3d(dir.x * speed, l.y, dir.z * speed));
      set_air_turn_boost(*pi, true);
      set_air_turn_direction(*pi, dir);
      break;
    }
    case jump_kind_wall_bounce_vert: {
      const vector3d l = jl->launch_with_arc(world_forward, h, d, world_down);
      const float arc = l.length(), q = carried.length();
      const float speed = vector3d_dot(l, l) > vector3d_dot(carried, carried)
                              ? arc
                              : blend_speed(arc, q, std::clamp(timer_fraction, 0.0f, 0.5f));
      // The whole blended speed goes straight up. The clamp to 0.5 means an arc of 8 and a carried
      // speed of 12 give at most 10.
      jl->set_launch_velocity(vector3d_scale(world_up, speed));
      break;
    }
    default:
      // The plain kinds (and a kind the table does not know): the arc along
      // the hero's facing.
      jl->launch_with_arc(forward, h, d, world_down);
      break;
  }
}

// Runs after the launch is stored, since it reads the velocity back from the jump layer and may
// replace it.
void plr_loco_jump_launch_state::finish_launch(int32_t kind, float h, float d) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  jump_layer_inode* jl = find_jump_layer(get_ai_core());
  if (a == nullptr || pi == nullptr || jl == nullptr) return;
  pi->set_hold_jump_height(h);
  pi->set_hold_jump_distance(d);
  // The trick commands, whose press must not also start a trick.
  for (uint32_t c = player_command_trick_a; c <= player_command_trick_d; ++c)
    if (game_control* control = command(pi, c)) control->flags |= game_control::flag_suppressed;
  // The override must be in place before the block is read back, or the checks below would look at
  // the old one.
  if (override_jump_info != nullptr) jl->set_jump_info(override_jump_info);
  mash_virtual_base* kept = jl->get_jump_info();
  // The layer keeps its block as a general base type, so the class is checked before the cast;
  // another class counts as no block.
  const player_jump_info* block =
      kept != nullptr && kept->is_a(player_jump_info::mash_class_hash) ? static_cast<player_jump_info*>(kept) : nullptr;
  const vector3d& l = jl->get_launch_velocity();
  // A rorev block whose launch came out slower than 0.01 gets a velocity computed from the block
  // itself, with no charge, along the stick and under the current gravity.
  if (block != nullptr && block->is_rorev() && vector3d_dot(l, l) < small_length) {
    physical_interface* ph = physical_for(*this);
    const vector3d g = gravity_direction(ph, a);
    vector3d out(0.0f, 0.0f, 0.0f);
    block->get_launch_velocity(&out, a, 0.0f, move_direction(pi), &g, 0.0f, 0.0f);
    jl->set_launch_velocity(out);
  }
  // Only these kinds have their clearance checked. For the others the flag is reset, so no result
  // from an earlier launch lingers.
  if (in(kind, {jump_kind_wall_release_up, jump_kind_wall_zip, jump_kind_crawl, jump_kind_crawl_lateral,
                jump_kind_wall_bounce_vert})) {
    pi->check_launch_clearance();
  } else {
    pi->set_launch_clear(false);
  }
}
