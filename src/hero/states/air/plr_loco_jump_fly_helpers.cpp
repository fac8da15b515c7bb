// The jump flight's helpers for particular moments of a flight: the wall a
// crawl jump follows, the hold-to-rise jump, the push out of an
// obstruction, the double jump and the probe for a wall to grind on.

#include <algorithm>
#include <cmath>

#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_names.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/air/plr_loco_jump_fly_state.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/queries/line_info.h"

using namespace hero_state;

namespace {

constexpr float obstruction_speed = 2.0f;
constexpr float obstruction_radius = 2.0f;
constexpr float obstruction_delay = 0.15f;
constexpr float obstruction_ramp = 1.85f;
constexpr float push_start = 3.0f;
constexpr float push_end = 10.0f;

const vector3d world_up(0.0f, 1.0f, 0.0f);

vector3d with_length(vector3d v, float l) { return vector3d_set_length(v, l); }

}  // namespace

// Keeps a crawl or wall zip flight lined up with its wall and ends it when the wall is gone. A
// code already chosen passes through, so a landing from the shared step does not become a fall
// here.
uint32_t plr_loco_jump_fly_state::follow_crawl_jump_wall(float, uint32_t code, bool follow) {
  if (code != NO_EXIT) return code;
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (a == nullptr || pi == nullptr) return code;
  const vector3d up = row(a, 1);
  const vector3d start = vector3d_add(position(a), up);
  const matrix4x4& desired = *pi->get_aux_matrix();
  const vector3d aim(desired.m[3][0], desired.m[3][1], desired.m[3][2]);
  const float d = vector3d_dot(vector3d_sub(aim, start), up);
  // The probe runs along the hero's own up axis and stops 3 units short of the aim point, or turns
  // back when the aim is nearer than that: d = 5 gives 2, d = 1 gives -2, d = -5 gives -2 and d =
  // 0 gives 3.
  const float probe_length = d > 0.0f ? std::max(d - 3.0f, -1000.0f) : std::min(d + 3.0f, 1000.0f);
  line_info line;
  if (!probe(start, vector3d_add_scaled(start, up, probe_length), &line) || !is_wall_normal(line.hit_normal))
    return EXIT_WITH_FALL;
  const vector3d n = line.hit_normal;
  vector3d along;
  physical_interface* ph = physical_for(*this);
  const vector3d v = ph != nullptr ? ph->velocity : vector3d(0.0f, 0.0f, 0.0f);
  // Without its part along the normal, the velocity lies in the wall's plane. At a speed of 0.1 or
  // less the hero's forward axis is used instead, flattened into the same plane by the double
  // cross product.
  const vector3d flat = vector3d_add_scaled(v, n, -vector3d_dot(v, n));
  if (follow && vector3d_dot(flat, flat) > 0.01f) {
    along = vector3d_unit(flat);
  } else {
    along = vector3d_unit(vector3d_cross(n, vector3d_cross(row(a, 2), n)));
  }
  als_inode* als = als_for(*this);
  set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, along);
  set_vector(als, als_param_id::DESIRED_UP_VECTOR, n);
  set_float(als, als_param_id::DISABLE_MOCOMP_FACING, 1.0f);
  if (ph != nullptr && ph->has_surface_contact() && ph->held_contact_normal.y > 0.7f) return EXIT_WITH_LAND;
  return NO_EXIT;
}

// Carries a jump whose height depends on how long the button is held, and returns whether the
// stick may steer this frame. Each held frame looks up the height and distance for flight_time and
// launches again toward them, until flight_time reaches the hold time.
bool plr_loco_jump_fly_state::update_hold_jump(float dt) {
  bool steering = true;
  player_jump_info* info = jump_info();
  quellan_dvx_player_interface* pi = player_for(*this);
  physical_interface* ph = physical_for(*this);
  if (info == nullptr || pi == nullptr) return steering;
  const float hold_time = info->get_max_charge_time();
  const bool held = is_down(jump_command);
  // Letting go spends the whole hold time, so a second press cannot resume the same rise.
  if (!held) flight_time = hold_time;
  if (held && flight_time < hold_time) {
    actor* a = get_actor();
    pi->set_jump_press_taken(false);
    pi->set_jump_press_taken_b(true);
    const float h = info->get_height(flight_time, false);
    const float distance = info->get_distance(flight_time, false);
    pi->set_hold_jump_height(h);
    pi->set_hold_jump_distance(distance);
    const vector3d g = ph != nullptr ? ph->gravity_direction : vector3d(0.0f, -1.0f, 0.0f);
    // The old motion along gravity is cancelled before the new launch goes in, or the launches of
    // successive frames would add up.
    if (ph != nullptr) ph->cancel_velocity(g, true);
    vector3d start = position(a);
    get_start_point(start);
    const float r = vector3d_dot(vector3d_sub(start, position(a)), g);
    const int32_t kind = pi->get_jump_kind();
    vector3d facing;
    if (kind == jump_kind_crawl_lateral || kind == jump_kind_wallsprint_blend) {
      facing = row(a, 2);
    } else {
      const vector3d m = move_direction(pi);
      const vector3d level(m.x, 0.0f, m.z);
      facing = vector3d_dot(level, level) > 0.0001f ? vector3d_unit(level) : m;
    }
    // Near the top the rise may not carry the hero further forward than
    // half of what is left to climb.
    const float left = h - r;
    // With 0.6 left to climb, a distance of 4.0 and a mark of 3.5, the step of 0.5 is over the
    // allowed 0.3, so the mark moves up to 3.7.
    if (left < 1.0f && distance - hold_distance_mark > left * 0.5f) hold_distance_mark = distance - left * 0.5f;
    vector3d launch;
    info->get_launch_velocity(&launch, a, flight_time, facing, &g, -r, -hold_distance_mark);
    if (ph != nullptr) ph->apply_force(launch, false);
    hold_distance_mark = distance;
    if (distance > 0.0f) steering = false;
    flight_time += dt;
  }
  return steering;
}

// Frees a hero who hangs on geometry in the air. The speed comes from his positions in two frames,
// not from the physics velocity, which can stay high while something blocks him.
void plr_loco_jump_fly_state::push_out_of_obstruction(float dt) {
  if (dt <= 0.0001f) return;
  actor* a = get_actor();
  const vector3d at = position(a);
  const float speed = vector3d_sub(last_position, at).length() / dt;
  last_position = at;
  static const uint32_t allow_push = hero_anim_hash(hero_anim::allow_obstructed_fall_push).value;
  vector3d hit;
  if (speed < obstruction_speed && als_int_param(*this, allow_push, 0) != 0 &&
      sphere_touches(a, at, obstruction_radius, &hit)) {
    stuck_time += dt;
    if (stuck_time >= obstruction_delay) {
      // The push begins at 3 after 0.15 seconds and is full at 10 after 2.0. At a stuck_time of
      // 1.075, f is 0.5 and the push 6.5, directed from the touched point to the hero.
      const float f = std::clamp((stuck_time - obstruction_delay) / obstruction_ramp, 0.0f, 1.0f);
      physical_interface* ph = physical_for(*this);
      if (ph != nullptr)
        ph->apply_force(vector3d_scale(vector3d_unit(vector3d_sub(at, hit)), push_start * (1.0f - f) + push_end * f),
                        false);
    }
    return;
  }
  stuck_time = 0.0f;
}

// Two guards work together: the interface's flag, which zip and put-down exits hand back, and
// double_jump_used, which allows one double jump per activation.
bool plr_loco_jump_fly_state::can_double_jump() {
  const quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr || !pi->is_double_jump_available() || double_jump_used != 0) return false;
  const int32_t kind = pi->get_jump_kind();
  return kind != jump_kind_double && kind != jump_kind_splat_save;
}

// Restarts the flight in place, with no exit. The double jump's record goes into the layer, where
// jump_info finds it, and flight_time returns to 0, so a hold-to-rise record gets its full hold
// time.
void plr_loco_jump_fly_state::start_double_jump() {
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return;
  actor* a = get_actor();
  pi->set_double_jump_available(false);
  pi->set_jump_press_taken(false);
  pi->set_jump_press_taken_b(true);
  double_jump_used = 1;
  flight_time = 0.0f;
  pi->set_jump_kind(jump_kind_double);
  player_jump_info* info = pi->get_jump_info(jump_kind_double);
  set_layer_jump_info(get_ai_core(), info);
  set_jump_points(position(a), vector3d(0.0f, 0.0f, 0.0f));
  if (info != nullptr) {
    pi->set_hold_jump_height(info->get_height(0.0f, false));
    pi->set_hold_jump_distance(info->get_distance(0.0f, false));
  }
  hold_distance_mark = pi->get_hold_jump_distance();
  als_inode* als = als_for(*this);
  set_float(als, als_param_id::JUMP_TYPE, 13.0f);
  if (als != nullptr) als->request_state(hero_anim_hash(hero_anim::Double_Jump), 0, 0, false, false, 0);
  physical_interface* ph = physical_for(*this);
  if (ph != nullptr && info != nullptr) {
    ph->cancel_velocity(vector3d(0.0f, -1.0f, 0.0f), true);
    vector3d launch;
    const vector3d g = ph->gravity_direction;
    info->get_launch_velocity(&launch, a, 0.0f, row(a, 2), &g, 0.0f, 0.0f);
    ph->apply_force(launch, false);
  }
  if (a != nullptr) a->raise_event(event_id::TD_DOUBLE_JUMP_FLIP);
}

// Looks for a wall the hero can slide along: one close by in his direction, with a clear path
// beside it and more wall further on. The line record is written only when every test passes, so a
// refusal leaves the old record in place.
bool plr_loco_jump_fly_state::find_wall_grind() {
  quellan_dvx_player_interface* pi = player_for(*this);
  actor* a = get_actor();
  if (pi == nullptr || a == nullptr) return false;
  const int32_t kind = pi->get_jump_kind();
  const bool web_kind = kind == jump_kind_wall_zip || kind == jump_kind_crawl || kind == jump_kind_crawl_lateral;
  physical_interface* ph = physical_for(*this);
  const vector3d v = ph != nullptr ? ph->velocity : vector3d(0.0f, 0.0f, 0.0f);
  const vector3d at = position(a);

  vector3d direction;
  if (move_magnitude(pi) > 0.2f) {
    direction = vector3d_unit(move_direction(pi));
  } else if (web_kind) {
    const vector3d level(v.x, 0.0f, v.z);
    direction = level.length() < 0.01f ? row(a, 2) : vector3d_unit(level);
  } else {
    return false;
  }

  line_info first;
  if (!probe(at, vector3d_add_scaled(at, direction, 1.15f), &first)) {
    // A crawl or wall zip flight may touch its wall without heading into it, so the held contact
    // gives a second probe, 2 units into that wall.
    if (!web_kind || ph == nullptr || !ph->has_surface_contact() || !is_wall_normal(ph->held_contact_normal))
      return false;
    if (!probe(at, vector3d_add_scaled(at, ph->held_contact_normal, -2.0f), &first)) return false;
  }
  const vector3d n = first.hit_normal;
  if (!is_wall_normal(n)) return false;

  // Three quarters of the velocity along the wall is the stretch that must be free, held between
  // 1.5 and 25 units: a speed of 1 gives 0.75 and is raised to 1.5, a speed of 20 gives 15. No
  // motion along the wall means no grind.
  vector3d w = vector3d_scale(vector3d_add_scaled(v, n, -vector3d_dot(v, n)), 0.75f);
  const float w_length = w.length();
  if (w_length <= 0.0001f) return false;
  w = with_length(w, std::clamp(w_length, 1.5f, 25.0f));
  if (w.length() > 0.01f && probe(at, vector3d_add(at, w), nullptr)) return false;

  const float l = w.length();
  // The look-ahead for more wall is held between 2 and 10 units, so 1.5 becomes 2 and 15 becomes
  // 10. A miss from there means the wall ends too soon.
  const vector3d ahead = l < 2.0f ? with_length(w, 2.0f) : (l > 10.0f ? with_length(w, 10.0f) : w);
  const vector3d from = vector3d_add(at, ahead);
  if (!probe(from, vector3d_add_scaled(from, n, -2.0f), nullptr)) return false;

  line_info* surface = pi->get_line_record();
  if (surface != nullptr) {
    surface->start = first.start;
    surface->end = first.end;
    surface->hit_position = first.hit_position;
    surface->hit_normal = first.hit_normal;
  }
  return true;
}
