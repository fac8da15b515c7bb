#include "hero/states/wall/plr_loco_wall_grind_state.h"

#include <algorithm>
#include <cmath>

#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/mocomp/mocomp_math.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/vector4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "hero/interface/moves/hero_wall_sprint_setup.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/safe_frame.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/standing_interface.h"

using namespace hero_state;

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);
const vector3d world_down(0.0f, -1.0f, 0.0f);

// The frames the hero is held to the wall for.
constexpr float wall_probe_depth = 1.5f;
constexpr float steer_away_stick = 0.25f;
constexpr float steer_away_cos = 0.5f;  // within 60 degrees of the wall normal
constexpr float upright_cos = 0.99f;
constexpr float flat_surface_normal_y = 0.99f;
constexpr float stick_deflected = 0.0001f;
// Below this a run up ends in a slide when the stick points this far down.
constexpr float stick_down_limit = -0.7853982f;
constexpr float opening_time = 0.1f;
constexpr float along_wall_distance = 0.7f;
constexpr float band_epsilon = 0.001f;
// The motion vector is taken as the grind's speed only above this; below it
// the facing gives the direction.
constexpr float slow_motion = 1.0f;
constexpr float degenerate_direction = 0.0001f;
constexpr float parallel_cos = 0.9999f;
constexpr float swing_lockout = 0.3f;
constexpr float wallplant_analog = 0.15f;

// Up and down thresholds on the grind direction's vertical part, by whether
// the hero came from a wall sprint (sin 45, sin 70; sin 60, sin 70).
constexpr float up_from_sprint = 0.70710678f;
constexpr float up_otherwise = 0.93969262f;
constexpr float down_from_sprint = 0.86602540f;
constexpr float down_otherwise = 0.93969262f;

// The ledge probe's reach: |velocity| x 0.6, brought into 5..25.
constexpr float ledge_reach_scale = 0.6f;
constexpr float ledge_reach_min = 5.0f;
constexpr float ledge_reach_max = 25.0f;
constexpr float floor_normal_y = 0.7f;

// One row of the speed bands: the vertical speed's band and rates, the
// along-wall speed's, and the brake the stick pulled back applies.
struct band_row {
  float v_low, v_high, v_rise, v_fall;
  float s_low, s_high, s_rise, s_fall;
  float brake_rate, brake_limit;
};
// The first 0.1 s of any grind keep the entry speed unless it is extreme.
constexpr band_row opening_row = {-50.0f, 50.0f, 20.0f, -20.0f, -50.0f, 50.0f, 20.0f, -20.0f, 0.0f, 50.0f};
constexpr band_row up_row = {3.0f, 50.0f, 10.0f, -5.0f, 0.0f, 5.0f, 0.0f, -20.0f, -10.0f, 50.0f};
constexpr band_row down_row = {-22.0f, -10.0f, 15.0f, -30.0f, 0.0f, 5.0f, 0.0f, -20.0f, 15.0f, -10.0f};
constexpr band_row side_row = {-5.1f, -5.0f, 6.0f, -15.0f, 5.0f, 20.0f, 20.0f, -5.0f, -5.0f, 20.0f};
constexpr band_row other_row = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

const band_row& row_for(float grind_time, int32_t phase) {
  if (grind_time < opening_time) return opening_row;
  switch (phase) {
    case 1: return up_row;
    case 0: return down_row;
    case 2:
    case 3: return side_row;
    default: return other_row;
  }
}

bool is_sideways(int32_t phase) { return phase == 2 || phase == 3; }
bool faces_along_velocity(int32_t phase) { return phase == 0 || phase == 1 || phase == 4; }

uint32_t name(const char* text) { return string_hash(text).value; }

// cos 120 degrees as the engine's polynomial gives it.
float brake_cos() {
  static const float c =
      vector4_cos(vector4(2.094395f, 0.0f, 0.0f, 0.0f),
                  vector4(inverse_two_pi, inverse_two_pi, inverse_two_pi, inverse_two_pi))
          .x;
  return c;
}

vector3d row_of(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

sound_interface* sound_of(actor* a) {
  return a != nullptr ? static_cast<sound_interface*>(entity_get_interface(a, interface_type_sound)) : nullptr;
}

// A parameter of, or an event on, the hero's sound object; nothing without
// a sound interface.
void set_sound_param(actor* a, uint32_t param, float value) {
  if (sound_interface* s = sound_of(a)) s->set_rtpc(param, value);
}
void post_sound(actor* a, uint32_t event) {
  if (sound_interface* s = sound_of(a)) s->post_event(event, false);
}

// The control's analog level; a disabled or suppressed control reads as up.
float analog_of(const game_control* c) { return c != nullptr && c->is_active() ? c->analog : 0.0f; }

}  // namespace

plr_loco_wall_grind_state::plr_loco_wall_grind_state() : grind_time(0.0f), grind_phase(0) {}

void plr_loco_wall_grind_state::post_unmash() {
  plr_loco_jump_fly_state::post_unmash();
  grind_sound.init();
}

void plr_loco_wall_grind_state::release_members() {
  grind_sound.release();
  plr_loco_jump_fly_state::release_members();
}

void plr_loco_wall_grind_state::unmash(mash_info& info, void* owner, uint32_t section) {
  // The flight's line and member behind it, then the sound record: none of
  // them has anything of its own to fix up.
  plr_loco_jump_fly_state::unmash(info, owner, section);
}

void plr_loco_wall_grind_state::set_player_state(actor* hero) {
  announce_hero_state_id(hero, hero_state_wall_grind, false);
}

uint32_t plr_loco_wall_grind_state::on_surface_hit(const vector3d&, const vector3d&, uint32_t code) { return code; }

bool plr_loco_wall_grind_state::can_crawl() {
  if (!handles_exit_code(EXIT_WITH_CRAWL, false)) return false;
  return analog_of(command(player_for(*this), player_command_crawl_attach)) >= 0.0f || grind_time < 0.0f;
}

bool plr_loco_wall_grind_state::wants_wallplant() {
  return handles_exit_code(EXIT_WITH_WALLPLANT, false) && analog_of(jump_command) >= wallplant_analog;
}

float plr_loco_wall_grind_state::band(float x, float low, float high, float rise, float fall, float dt, bool* rose) {
  if (rose != nullptr) *rose = false;
  if (x <= low + band_epsilon) {
    if (rose != nullptr) *rose = true;
    return std::min(x + rise * dt, low);
  }
  if (x >= high - band_epsilon) return std::max(x + fall * dt, high);
  return x;
}

float plr_loco_wall_grind_state::start_speed(int32_t phase, bool from_wall_sprint) {
  switch (phase) {
    case 1: return from_wall_sprint ? 25.0f : 10.0f;
    case 0: return from_wall_sprint ? 15.0f : 5.0f;
    default: return 10.0f;
  }
}

// ---- activation and end ----

void plr_loco_wall_grind_state::activate(state_machine* m, const state_graph_node* n,
                                         const state_graph_node* previous, uint32_t arg) {
  plr_loco_jump_fly_state::activate(m, n, previous, arg);
  if (physical_interface* ph = physical_for(*this)) {
    ph->drag_coefficient = 0.0f;
    ph->drag_min_speed = 0.0f;
    ph->drag_horz_scale = 1.0f;
    ph->drag_up_scale = 1.0f;
    ph->drag_down_scale = 1.0f;
  }
  als_inode* als = als_for(*this);
  update_grind_angles(als);
  if (als != nullptr) als->request_state(hero_anim_hash(hero_anim::WALL_GRIND), 0, 1, false, false, 0);
  grind_time = 0.0f;
  start_grind();
  if (quellan_dvx_player_interface* pi = player_for(*this)) pi->set_wall_grind_dir(grind_phase);
  actor* a = get_actor();
  static const uint32_t vertical = name("vertical_speed");
  static const uint32_t horizontal = name("horizontal_speed");
  static const uint32_t speed = name("speed");
  set_sound_param(a, vertical, 0.0f);
  set_sound_param(a, horizontal, 0.0f);
  set_sound_param(a, speed, 0.0f);
}

void plr_loco_wall_grind_state::deactivate(const state_graph_node* next) {
  static const uint32_t stop_grind = name("stop_grind");
  post_sound(get_actor(), stop_grind);
  plr_loco_jump_fly_state::deactivate(next);
}

void plr_loco_wall_grind_state::start_grind() {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (a == nullptr || pi == nullptr) return;
  const vector3d n = pi->get_line_record()->hit_normal;
  const vector3d forward = row(a, 2);
  const vector3d side_axis = row(a, 0);
  const vector3d at = position(a);

  vector3d v = *pi->get_average_velocity();
  const float s = v.length();
  if (s <= slow_motion) v = forward;
  vector3d d = vector3d_add_scaled(v, n, -vector3d_dot(v, n));
  if (d.length() <= degenerate_direction) {
    const vector3d x = std::fabs(vector3d_dot(forward, n)) > parallel_cos ? side_axis : forward;
    d = vector3d_add_scaled(x, n, -vector3d_dot(x, n));
  }
  d = vector3d_unit(d);

  const bool from_sprint = pi->previous_state_id == hero_state_wall_sprint;
  vector3d g;
  vector3d side;
  if (std::fabs(n.y) > flat_surface_normal_y) {
    grind_phase = 4;
    g = vector3d_unit(vector3d_cross(n, vector3d_cross(d, n)));
    side = g;
  } else if (d.y > (from_sprint ? up_from_sprint : up_otherwise)) {
    grind_phase = 1;
    g = world_up;
  } else if (d.y < -(from_sprint ? down_from_sprint : down_otherwise)) {
    grind_phase = 0;
    g = world_down;
  } else {
    side = vector3d_unit(vector3d_cross(world_up, n));
    const bool reversed = vector3d_dot(side, d) < 0.0f;
    if (reversed) side = vector3d_scale(side, -1.0f);
    grind_phase = reversed ? 2 : 3;
    g = side;
  }
  const float least = start_speed(grind_phase, from_sprint);

  const matrix4x4 frame = is_sideways(grind_phase) ? safe_frame(side, world_up, forward, at)
                                                    : safe_frame(d, n, forward, at);
  a->set_abs_po(frame);

  vector3d w = vector3d_scale(d, s);
  const float along = vector3d_dot(w, g);
  if (along < least) w = vector3d_add_scaled(w, g, least - along);
  if (physical_interface* ph = physical_for(*this)) ph->set_velocity(w);

  als_inode* als = als_for(*this);
  set_float(als, als_param_id::WALL_GRIND_DIR, static_cast<float>(grind_phase));
  set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, row_of(frame, 2));
  set_vector(als, als_param_id::DESIRED_UP_VECTOR, row_of(frame, 1));
}

void plr_loco_wall_grind_state::update_grind_angles(als_inode* als) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (als == nullptr || a == nullptr || pi == nullptr) return;
  const vector3d n = pi->get_line_record()->hit_normal;
  const vector3d forward = row(a, 2);
  const vector3d side = row(a, 0);
  set_float(als, als_param_id::TO_WALL_ANGLE, signed_angle_degrees(forward, side, vector3d_scale(n, -1.0f)));
  // Where world up lies round the hero's up axis, seen from his forward.
  float heading =
      std::atan2(vector3d_dot(world_up, side), vector3d_dot(world_up, forward)) * degrees_per_float_pi_radian;
  if (heading < 0.0f) heading += 360.0f;
  set_float(als, als_param_id::META_LINEAR_BLEND_AMOUNT, heading / 360.0f);
}

// ---- the frame ----

uint32_t plr_loco_wall_grind_state::frame_advance(float dt) {
  frame_refs_scope refs(*this);
  uint32_t code = plr_loco_jump_fly_state::frame_advance(dt);
  grind_time += dt;
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return code;
  actor* a = get_actor();

  if (code == NO_EXIT) {
    if (carrying_for(*this)) {
      code = EXIT_WITH_FALL;
    } else {
      const vector3d n = pi->get_line_record()->hit_normal;
      const vector3d at = position(a);
      line_info wall;
      if (probe(at, vector3d_add_scaled(at, n, -wall_probe_depth), &wall)) {
        const vector3d away = vector3d_unit(move_direction(pi));
        if (move_magnitude(pi) > steer_away_stick && vector3d_dot(away, wall.hit_normal) > steer_away_cos)
          code = EXIT_WITH_FALL;
        else
          code = grind_step(dt, wall);
      } else {
        // The wall has ended under him: a hero on his way up or down is
        // stood up first, facing where the wall was.
        code = EXIT_WITH_FALL;
        const vector3d up = row(a, 1);
        if ((grind_phase == 0 || grind_phase == 1) && up.y < upright_cos && a != nullptr) {
          const matrix4x4 m = safe_frame(vector3d_scale(up, -1.0f), world_up, row(a, 2), at);
          a->set_abs_po(m);
          als_inode* als = als_for(*this);
          set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, row_of(m, 2));
          set_vector(als, als_param_id::DESIRED_UP_VECTOR, row_of(m, 1));
        }
      }
    }
  }

  if (code == EXIT_WITH_JUMP) {
    // The choice takes a pending request (a swing off the wall leaves one
    // for the launch): what it took is handed back for the launch to take.
    const bool requested = pi->loco_request_id != jump_kind_none || pi->loco_request_id_copy != jump_kind_none;
    const int32_t kind = pi->choose_jump_kind();
    if (kind == jump_kind_wall && grind_phase == 1)
      pi->set_loco_request_id(jump_kind_wall_release_up);
    else if (requested)
      pi->set_loco_request_id(kind);
    pi->set_launch_clear(false);
  } else if (code == EXIT_WITH_FALL && grind_phase == 1) {
    pi->check_launch_clearance();
  } else {
    pi->set_launch_clear(false);
  }
  pi->set_wall_grind_dir(grind_phase);
  return code;
}

uint32_t plr_loco_wall_grind_state::grind_step(float dt, const line_info& wall) {
  uint32_t code = NO_EXIT;
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  physical_interface* ph = physical_for(*this);
  als_inode* als = als_for(*this);
  if (a == nullptr || pi == nullptr) return code;
  const vector3d n = wall.hit_normal;

  // Held at his distance from the wall: pulled in, never pushed out.
  float keep = along_wall_distance;
  if (grind_phase == 0 || grind_phase == 1) {
    if (standing_interface* si = standing_for(*this)) keep = si->get_floor_offset();
  }
  vector3d p = position(a);
  const float dist = vector3d_dot(vector3d_sub(p, wall.hit_position), n);
  if (dist > keep) {
    p = vector3d_add_scaled(p, n, -(dist - keep));
    a->set_abs_position(p);
  }

  vector3d before(0.0f, 0.0f, 0.0f);
  if (ph != nullptr) ph->get_velocity(before);
  vector3d along = vector3d_unit(vector3d(n.z, 0.0f, -n.x));
  float v = before.y;
  float s = vector3d_dot(along, before);
  if (s < 0.0f) {
    s = -s;
    along = vector3d_scale(along, -1.0f);
  }

  static const uint32_t transition = hero_anim_hash(hero_anim::wall_grind_transition).value;
  const bool hold = als_int_param(*this, transition, 0) != 0;
  if (hold) {
    s = 0.0f;
    v = 0.0f;
    if (ph != nullptr) ph->hold_gravity(true);
  } else {
    const band_row& r = row_for(grind_time, grind_phase);
    const bool past_opening = grind_time >= opening_time;
    bool rose = false;
    v = band(v, r.v_low, r.v_high, r.v_rise, r.v_fall, dt, &rose);
    if (grind_phase == 1 && past_opening && rose) {
      // The run up has spent its speed: a stick pulled back or down slides
      // him down, otherwise he takes hold of the wall if he can.
      const vector3d stick = move_direction(pi);
      if (move_magnitude(pi) > stick_deflected &&
          (vector3d_dot(stick, row(a, 2)) < 0.0f || stick.y < stick_down_limit)) {
        grind_phase = 0;
      } else if (pi->try_attach_crawl(0, nullptr, true, true, false)) {
        code = EXIT_WITH_CRAWL;
      } else {
        grind_phase = 0;
      }
      pi->start_cooldown_3(swing_lockout, false);
      pi->unsuppress_swing_control();
    }
    s = band(s, r.s_low, r.s_high, r.s_rise, r.s_fall, dt, &rose);
    if (is_sideways(grind_phase) && past_opening && rose) grind_phase = 0;

    // The stick pulled more than 120 degrees away from where he faces.
    if (vector3d_dot(move_direction(pi), row(a, 2)) < brake_cos()) {
      if (grind_phase == 0 || grind_phase == 1)
        v = std::min(v + r.brake_rate * dt, r.brake_limit);
      else if (is_sideways(grind_phase))
        s = std::min(s + r.brake_rate * dt, r.brake_limit);
    }
  }

  const vector3d after = vector3d_add_scaled(vector3d_scale(along, s), world_up, v);
  if (ph != nullptr) ph->set_velocity(after);

  static const uint32_t vertical = name("vertical_speed");
  static const uint32_t horizontal = name("horizontal_speed");
  static const uint32_t speed = name("speed");
  set_sound_param(a, vertical, v);
  set_sound_param(a, horizontal, s);
  set_sound_param(a, speed, after.length());

  // The wall he grinds on is the surface the next state starts from.
  if (line_info* surface = pi->get_line_record()) {
    surface->start = wall.start;
    surface->end = wall.end;
    surface->hit_position = wall.hit_position;
    surface->hit_normal = wall.hit_normal;
  }
  update_grind_angles(als);
  set_float(als, als_param_id::WALL_GRIND_DIR, static_cast<float>(grind_phase));

  // The frame the animation is to turn him to. A flat surface has no way
  // along it, and a velocity straight along the normal no side: the frame
  // then keeps his forward.
  const vector3d forward = row(a, 2);
  matrix4x4 desired;
  if (hold) {
    if (grind_phase == 0)
      desired = safe_frame(world_down, n, forward, p);
    else if (grind_phase == 1 || grind_phase == 4)
      desired = safe_frame(world_up, n, forward, p);
    else
      desired = safe_frame(along, world_up, forward, p);
  } else {
    const vector3d facing = before.length() > slow_motion ? vector3d_unit(after) : forward;
    desired = faces_along_velocity(grind_phase) ? safe_frame(facing, n, forward, p)
                                                : safe_frame(along, world_up, forward, p);
  }
  set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, row_of(desired, 2));
  set_vector(als, als_param_id::DESIRED_UP_VECTOR, row_of(desired, 1));

  if (code != NO_EXIT) return code;
  return check_exits(dt, wall, before, desired);
}

uint32_t plr_loco_wall_grind_state::probe_grind_ledge(float, const line_info*, const vector3d& velocity,
                                                      const matrix4x4& transform) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (a == nullptr || pi == nullptr) return NO_EXIT;
  const float reach = std::clamp(velocity.length() * ledge_reach_scale, ledge_reach_min, ledge_reach_max);
  const vector3d from = position(a);
  line_info line;
  if (!probe(from, vector3d_add_scaled(from, row_of(transform, 2), reach), &line)) return NO_EXIT;
  if (line.hit_normal.y > floor_normal_y) {
    ::prepare_ledge_transition(*pi, line, transform);
    return EXIT_WITH_TRANSITION;
  }
  return EXIT_WITH_FALL;
}
