/*
 * Runs the sprint itself: it turns the hero's incoming velocity into a start along the wall, then
 * each frame adjusts speed and heading, keeps him on the surface and picks the exit. The steps
 * share the wall-sprint module (speed, wall frame, transition kind) and wall_contact, the surface
 * point he is held to. Speed must be updated before heading, because the heading step saves the
 * axes against which the next speed step measures the turn. The surface probes follow; when they
 * report an end, the transition kind decides the exit, and otherwise the player's requests are
 * tried in a fixed order.
 */
#include "hero/states/wall/plr_loco_wall_sprint_state.h"

#include <algorithm>
#include <cmath>

#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/angles.h"
#include "core/math/vector4.h"
#include "entity/actor/actor.h"
#include "hero/interface/moves/hero_wall_sprint_setup.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/wall/hero_wall_sprint_services.h"
#include "hero/states/safe_frame.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"

using namespace hero_state;

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);

// The first moments of a sprint: the grace before over-cap braking, and the
// time within which a slow sprint is held at the minimum speed.
constexpr float grace_time = 0.5f;
// Also the time after which frame_advance lets a sprint below the minimum speed leave the wall.
constexpr float slow_hold_time = 0.5f;
// Activation runs one speed update with this step, so that speed and timers hardly move.
constexpr float activation_dt = 0.0001f;
// The countdown drops by one at the end of a frame: the first frame sees 9, the third 7, the tenth
// 0. Evade and block wait for 0.
constexpr int32_t entry_frames = 9;
constexpr float over_cap_braking = 20.0f;

// Hero state ids the start reads.
constexpr int32_t from_standing_id = 1;
// Coming from this state the hero keeps his position; otherwise activate places him off the attach
// point.
constexpr int32_t from_running_grind_id = 32;

constexpr int32_t combo_wall_sprint = 2003;
constexpr int32_t jump_kind_wall_zip = 37;
constexpr int32_t jump_kind_wall_to_swing = 40;

// Transition kinds of the surface following.
constexpr int32_t kind_corner = 1;
// This kind and the enclosed corner both lead to leave_wall, but only the enclosed corner lets it
// try a crawl.
constexpr int32_t kind_surface_lost = 3;
constexpr int32_t kind_enclosed_corner = 6;
constexpr int32_t kind_over_edge = 7;

// The standing interface's bits while he stands on the wall: with 0x8 and
// 0x400 both set its management takes the surface-standing path.
constexpr uint32_t standing_bits_on = 0x1 | 0x8 | 0x400;
// Bit 0x1 is not among these, so deactivate does not clear it.
constexpr uint32_t standing_bits_off = 0x8 | 0x400;

// True for a unit normal within about 45 degrees of world up.
bool floor_like(const vector3d& n) { return n.y > 0.7f; }
// Rounding can push the dot product of two unit vectors just past 1, where acos would give NaN.
float clamped_acos(float c) { return std::acos(std::clamp(c, -1.0f, 1.0f)); }

// In the wall frame row 0 is the side axis, row 1 the up axis off the surface and row 2 the
// forward.
vector3d frame_row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

// The probes of the sprint: a segment query with the world's two standard
// filters; the record is off the pending list when this returns.
bool cast(const vector3d& from, const vector3d& to, line_info& out) { return hero_world().sprint_probe(from, to, out); }

// Where a segment ends though it hit nothing, as the next probe starts there.
vector3d end_of(const line_info& l) { return l.end; }

// The projection of v onto the plane of the unit n: (n x v) x n.
vector3d across(const vector3d& n, const vector3d& v) { return vector3d_cross(vector3d_cross(n, v), n); }

// The hero's facing carried onto a surface of that normal: turned by the
// turn that takes his up onto the normal; the facing itself while the up
// stays within 60 degrees of it.
vector3d facing_on_surface(const actor* hero, const vector3d& normal) {
  const vector3d facing = row(hero, 2);
  const vector3d up = row(hero, 1);
  const float c = std::clamp(vector3d_dot(up, normal), -1.0f, 1.0f);
  if (c >= 0.5f) return facing;
  const vector3d axis = vector3d_cross(up, normal);
  // With c below 0.5, so short an axis means that up and normal are opposed. No single turn leads
  // from one to the other, so the facing is slid onto the surface instead.
  if (vector3d_length_squared(axis) < 1e-6f) return slide(facing, normal);
  return rotate_about(facing, vector3d_unit(axis), std::acos(c));
}

}  // namespace

vector3d wall_sprint_camera_forward(const actor* hero) { return hero_state::camera_forward(hero); }

// Picks a direction along the wall and a speed range from how squarely he meets it, then clamps
// his own speed into that range: 5 into the wall becomes 10, 80 level along it becomes 50.
wall_sprint_start wall_sprint_start_velocity(const vector3d& v, const vector3d& facing, const vector3d& hero_up,
                                             const vector3d& n, const vector3d& camera_forward, bool from_standing,
                                             bool special) {
  vector3d d = v;
  float len = v.length();
  // Almost at rest, his velocity gives no useful direction, so the facing stands in; the clamp at
  // the end lifts the length of 1 to the lower bound.
  if (len <= 1.0f) {
    d = facing;
    len = 1.0f;
  }
  vector3d D = vector3d_unit(d);
  if (special) D = vector3d_scale(hero_up, -1.0f);
  const float c = vector3d_dot(n, D);
  float lower, upper;
  // Within about 32 degrees of head-on.
  if (c < -0.85f) {
    // Running into the wall.
    lower = 10.0f;
    upper = 30.0f;
    if (from_standing) {
      D = world_up;
    } else {
      // The wanted way is his up axis, or his down axis when the camera looks that way. Of V and
      // D, the one less aligned with the normal is projected onto the wall, as the other would
      // leave less to normalise.
      const vector3d V = vector3d_dot(camera_forward, hero_up) < -0.707f ? vector3d_scale(hero_up, -1.0f) : hero_up;
      const float e = vector3d_dot(V, n);
      D = std::fabs(c) > std::fabs(e) ? vector3d_add_scaled(V, n, -e) : vector3d_add_scaled(D, n, -c);
      D = vector3d_unit(D);
    }
  } else {
    const vector3d pd = vector3d_unit(vector3d_add_scaled(D, n, -c));
    if (pd.y > 0.707f) {
      lower = 10.0f;
      upper = 30.0f;
    } else {
      lower = 15.0f;
      upper = 50.0f;
    }
    if (!special) {
      // A start downward keeps only half of it, and a little lift.
      float y = pd.y < 0.0f ? pd.y * 0.5f : pd.y;
      y = y + 0.1f;
      D = vector3d_unit(vector3d(pd.x, y, pd.z));
    } else {
      D = pd;
    }
  }
  const float speed = std::clamp(len, lower, upper);
  return {vector3d_scale(D, speed), speed};
}

plr_loco_wall_sprint_state::plr_loco_wall_sprint_state()
    : previous_forward(0.0f, 0.0f, 1.0f),
      previous_up(0.0f, 1.0f, 0.0f),
      grace_timer(0.0f),
      time_on_wall(0.0f) {}

// The contact lives on from frame to frame, as the surface following measures against the last
// one, so it has to begin empty.
void plr_loco_wall_sprint_state::post_unmash() {
  plr_loco_wall_sprint_base_state::post_unmash();
  wall_contact.reset();
}

void plr_loco_wall_sprint_state::release_members() {
  wall_contact.remove_from_check_list();
  plr_loco_wall_sprint_base_state::release_members();
}

// Besides returning the velocity, this writes the start speed into the module. Without an attach
// record the hero's up axis serves as the wall normal.
vector3d plr_loco_wall_sprint_state::compute_start_velocity(const vector3d& v) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  wall_sprint_inode* w = inode();
  const bool from_standing = pi != nullptr && pi->get_previous_state_id() == from_standing_id;
  // Coming from state 1 after a transition over an edge, he starts along his own down axis instead
  // of his velocity.
  const bool special = from_standing && w != nullptr && w->previous_transition_kind == kind_over_edge;
  const line_info* attach = pi != nullptr ? pi->get_wall_sprint_record() : nullptr;
  const vector3d n = attach != nullptr ? attach->hit_normal : row(a, 1);
  const vector3d cam = wall_sprint_camera_forward(a);
  const wall_sprint_start s = wall_sprint_start_velocity(v, row(a, 2), row(a, 1), n, cam, from_standing, special);
  if (w != nullptr) w->speed = s.speed;
  return s.velocity;
}

void plr_loco_wall_sprint_state::activate(state_machine* m, const state_graph_node* n,
                                          const state_graph_node* previous, uint32_t argument) {
  plr_loco_wall_sprint_base_state::activate(m, n, previous, argument);
  frame_refs_scope refs(*this);
  actor* a = get_actor();
  grace_timer = grace_time;
  time_on_wall = 0.0f;
  als_inode* als = als_for(*this);
  if (als != nullptr) {
    static const string_hash sprint = hero_anim_hash(hero_anim::WALL_SPRINT);
    string_hash current;
    als->get_state_name(&current, 0);
    // Requested only if it is not the current state, so an animation already running is left
    // alone.
    if (current.value != sprint.value) als->request_state(sprint, 0, 1, false, true, 0);
  }
  read_exit_availability();
  if (standing_interface* si = standing_for(*this)) si->flags |= standing_bits_on;
  if (physical_interface* ph = physical_for(*this)) {
    ph->set_physics_enabled(true);
    // Gravity stays off during the sprint, since the probes set his position; deactivate turns it
    // on again.
    ph->set_gravity_enabled(false);
    ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  }
  wall_sprint_inode* w = inode();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (w == nullptr || pi == nullptr) return;
  for (float& f : w->transition_floats) f = 0.0f;
  w->dash_timer = 0.0f;
  // This has to come before compute_start_velocity, which overwrites the module's speed. The other
  // way round, the update would already alter the start speed.
  update_speed(activation_dt);
  if (const line_info* attach = pi->get_wall_sprint_record()) {
    wall_contact.hit_position = attach->hit_position;
    wall_contact.hit_normal = attach->hit_normal;
  }
  const vector3d nrm = wall_contact.hit_normal;
  const vector3d start = compute_start_velocity(pi->get_velocity());
  // A start along the normal has no side axis: the hero's own facing then.
  const vector3d f0 = vector3d_unit(safe_forward(vector3d_unit(start), nrm, row(a, 2)));
  w->set_wall_frame(f0, nrm);
  // The attach point lies on the surface, so he is moved out along the normal by his collision
  // radius.
  if (pi->get_previous_state_id() != from_running_grind_id)
    a->set_abs_position(vector3d_add_scaled(wall_contact.hit_position, nrm, a->get_collision_radius()));
  set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, frame_row(w->wall_frame, 2));
  set_vector(als, als_param_id::DESIRED_UP_VECTOR, frame_row(w->wall_frame, 1));
  w->entry_countdown = entry_frames;
}

void plr_loco_wall_sprint_state::deactivate(const state_graph_node* next) {
  plr_loco_wall_sprint_base_state::deactivate(next);
  frame_refs_scope refs(*this);
  if (quellan_dvx_player_interface* pi = player_for(*this)) {
    vector3d v = pi->get_velocity();
    pi->set_surface_lost(false);
    wall_sprint_inode* w = inode();
    // A module speed of 20 with a velocity 12 long hands on 20; a velocity longer than the speed
    // is kept as it is.
    const float s = w != nullptr ? w->speed : 0.0f;
    // The sprint's speed is handed on along the way he moved.
    if (s > v.length()) v = vector3d_scale(vector3d_unit(v), s);
    pi->set_carried_velocity(v);
    pi->start_landing_recovery(1.0f, false);  // the plant timer
  }
  if (standing_interface* si = standing_for(*this)) si->flags &= ~standing_bits_off;
  if (physical_interface* ph = physical_for(*this)) {
    ph->set_gravity_enabled(true);
    // The motion recorded on the wall starts over.
    if (actor* a = get_actor()) a->reset_motion();
  }
}

// Starts from the module's acceleration and takes off for sharp turns, for a released stick and,
// once the grace time is over, for speed above the cap. The new speed is stored by apply_speed,
// not here.
void plr_loco_wall_sprint_state::update_speed(float dt) {
  wall_sprint_inode* w = inode();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (w == nullptr || pi == nullptr) return;
  const hero_wall_sprint_block* b = pi->get_wall_sprint_block();
  if (b == nullptr) return;
  const float s0 = w->speed;
  float acc = w->get_acceleration();
  const vector3d f = frame_row(w->wall_frame, 2);
  const vector3d u = frame_row(w->wall_frame, 1);
  // The turn measured on the surface: the forward carried over onto the
  // previous surface first.
  vector3d fm = f;
  // Without this, following a bend in the surface would count as a turn and cost speed. Above
  // 0.9999, less than one degree apart, the two surfaces count as the same.
  const float cu = vector3d_dot(u, previous_up);
  if (cu < 0.9999f) {
    const vector3d axis = vector3d_cross(u, previous_up);
    if (vector3d_length_squared(axis) > 0.0f) fm = rotate_about(f, vector3d_unit(axis), clamped_acos(cu));
  }
  // previous_forward dates from the last update_heading. If that ran before this method in the
  // frame, both directions would be equal and no turn would cost speed.
  const float c = vector3d_dot(fm, previous_forward);
  if (c < 0.9999f && dt > 0.0f) {
    // Degrees per second: 3 degrees in a sixtieth of a second is 180. If turn_rate_at_rest is 360,
    // r is 0.5 and half the penalty applies. The rate is a divisor, so it must not be zero.
    const float turn = clamped_acos(c) * degrees_per_float_pi_radian / dt;
    const float r = std::clamp(turn / b->turn_rate_at_rest, 0.0f, 1.0f);
    acc = acc - b->turn_penalty * r;
  }
  const float deflection = move_magnitude(pi);
  // A stick at rest costs the whole release deceleration, a deflection of 1 costs nothing.
  acc = acc - b->release_deceleration * (1.0f - deflection);
  if (grace_timer > 0.0f) grace_timer -= dt;
  if (s0 > b->velocity_cap && grace_timer <= 0.0f) acc = acc - over_cap_braking;
  float s = s0 + acc * dt;
  const bool attach_held = is_down(command(pi, player_command_wall_sprint_attach));
  // One of the three conditions is enough to hold him at the minimum. With none of them the speed
  // may drop below it, and frame_advance then takes him off the wall.
  if (s < b->min_speed && (deflection > 0.3f || attach_held || time_on_wall < slow_hold_time)) s = b->min_speed;
  // Over the cap he never gains speed.
  if (s > b->velocity_cap && acc > 0.0f) s = s0;
  w->dash_timer -= dt;
  if (w->dash_timer > 0.0f) set_float(als_for(*this), als_param_id::DASH_ACTIVE, 1.0f);
  apply_speed(s);
}

// Splits the speed between animation rate and physical velocity. With an animation_speed of 10 and
// a max_anim_rate of 1.5, a speed of 20 plays at 1.5 and the remaining 5 become velocity.
void plr_loco_wall_sprint_state::apply_speed(float s) {
  wall_sprint_inode* w = inode();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (w == nullptr || pi == nullptr) return;
  const hero_wall_sprint_block* b = pi->get_wall_sprint_block();
  if (b == nullptr) return;
  const float ratio = s / b->animation_speed;
  float rate = ratio;
  if (ratio > b->max_anim_rate) {
    // The animation cannot play faster: the rest of the speed is velocity.
    const float extra = (ratio - b->max_anim_rate) * b->animation_speed;
    if (physical_interface* ph = physical_for(*this))
      ph->set_velocity(vector3d_scale(frame_row(w->wall_frame, 2), extra));
    rate = b->max_anim_rate;
  }
  als_inode* als = als_for(*this);
  set_float(als, als_param_id::DESIRED_SPEED, w->speed);
  if (als != nullptr) als->set_anim_rate(rate, 0);
  w->speed = s;
}

void plr_loco_wall_sprint_state::update_heading(float dt) {
  (void)dt;
  wall_sprint_inode* w = inode();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (w == nullptr || pi == nullptr) return;
  const hero_wall_sprint_block* b = pi->get_wall_sprint_block();
  if (b == nullptr) return;
  actor* a = get_actor();
  previous_forward = frame_row(w->wall_frame, 2);
  previous_up = frame_row(w->wall_frame, 1);
  // The axis control has turned the stick by the camera onto the plane of
  // the hero's up axis.
  vector3d d = move_direction(pi);
  const float s = w->speed;
  // k is 1 at rest and 0 from the cap on, so the turn rate changes evenly in between: 360 at rest
  // and 120 at the cap would give 240 at half the cap.
  const float k = s < b->velocity_cap ? 1.0f - std::min(s / b->velocity_cap, 1.0f) : 0.0f;
  als_inode* als = als_for(*this);
  set_float(als, als_param_id::TURN_RATE, b->turn_rate_at_cap + (b->turn_rate_at_rest - b->turn_rate_at_cap) * k);
  // A weak stick is added to his facing, so it bends his course instead of setting it.
  if (move_magnitude(pi) < 0.3f) d = vector3d_unit(vector3d_add(row(a, 2), d));
  set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, d);
}

// True when the way is free for 2 ahead, the surface below that point is floor-like, and so is the
// one 2 to the side. The left is probed only if the right probe misses; a steep hit on the right
// already fails.
bool plr_loco_wall_sprint_state::can_top_out() {
  actor* a = get_actor();
  wall_sprint_inode* w = inode();
  if (w == nullptr) return false;
  const vector3d p = position(a);
  const vector3d f = frame_row(w->wall_frame, 2);
  const vector3d u = frame_row(w->wall_frame, 1);
  const vector3d k = frame_row(w->wall_frame, 0);
  line_info l;
  const vector3d ahead = vector3d_add_scaled(p, f, 2.0f);
  if (cast(p, ahead, l)) return false;
  standing_interface* si = standing_for(*this);
  const float depth = (si != nullptr ? si->get_floor_offset() : 0.0f) + 2.0f + 0.1f;
  if (!cast(ahead, vector3d_add_scaled(ahead, u, -depth), l) || !floor_like(l.hit_normal)) return false;
  const vector3d right = vector3d_add_scaled(ahead, k, 2.0f);
  if (!cast(right, vector3d_add_scaled(right, u, -depth), l)) {
    const vector3d left = vector3d_add_scaled(ahead, k, -2.0f);
    if (!cast(left, vector3d_add_scaled(left, u, -depth), l)) return false;
  }
  return floor_like(l.hit_normal);
}

uint32_t plr_loco_wall_sprint_state::frame_advance(float dt) {
  // The base frame renews the wall angle on which jump_off_wall may depend below.
  uint32_t exit = plr_loco_wall_sprint_base_state::frame_advance(dt);
  frame_refs_scope refs(*this);
  actor* a = get_actor();
  wall_sprint_inode* w = inode();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (w == nullptr || pi == nullptr) return exit;
  const hero_world_services& ws = hero_world();
  als_inode* als = als_for(*this);
  report_combo_move_c(combo_wall_sprint, 0.0f);
  set_vector(als, als_param_id::DESIRED_UP_VECTOR, frame_row(w->wall_frame, 1));
  // Judged before follow_surface can move him or turn his frame; the answer is used in the exit
  // chain further down.
  const bool top = can_top_out();
  update_speed(dt);
  update_heading(dt);
  time_on_wall += dt;
  if (follow_surface(dt)) {
    // Kinds 1 and 7 to 10 go on to the transition, a lost surface falls, and an enclosed corner
    // may end in a crawl. With another kind the exit from the base frame stands.
    switch (w->transition_kind) {
      case 1:
      case 7:
      case 8:
      case 9:
      case 10: exit = EXIT_WITH_TRANSITION; break;
      case 3: exit = leave_wall(dt, false); break;
      case 6: exit = leave_wall(dt, true); break;
      default: break;
    }
  }
  const bool locked = pi->is_mode_locked();
  // The first match wins, so the order is the priority: a lost surface and a stalled sprint come
  // before the player's requests. The graph's follow-up is tested first, so without one a call
  // such as try_zip is not made at all.
  if (exit == NO_EXIT && !locked) {
    const vector3d p = position(a);
    const vector3d z = row(a, 2);
    matrix4x4 frame;
    frame.set_from_facing_up(z, row(a, 1), p);
    // The exits below begin with this frame, built on his own up axis; zip and swing replace it
    // with one whose up is the attach normal.
    pi->set_exit_frame(frame);
    const hero_wall_sprint_block* b = pi->get_wall_sprint_block();
    const line_info* attach = pi->get_wall_sprint_record();
    const vector3d attach_normal = attach != nullptr ? attach->hit_normal : row(a, 1);
    if (handles_exit_code(EXIT_WITH_FALL, false) && pi->is_surface_lost()) {
      exit = leave_wall(dt, false);
    } else if (b != nullptr && b->min_speed > w->speed && time_on_wall > slow_hold_time) {
      exit = leave_wall(dt, true);
    } else if (top) {
      exit = EXIT_WITH_LAND;
    } else if (can_dodge != 0 && ws.is_dodge_requested(*pi, dt)) {
      exit = EXIT_WITH_DODGE;
    } else if (can_attack != 0 && pi->get_current_attack_index() != roster_no_attack) {
      exit = EXIT_WITH_ATTACK;
    } else if (can_jump != 0 && pi->frame_input_query(dt)) {
      exit = jump_off_wall();
    } else if (handles_exit_code(EXIT_WITH_ZIP, false) && pi->try_zip(false, false)) {
      frame.set_from_facing_up_v4(z, attach_normal, vector4(p.x, p.y, p.z, 1.0f));
      pi->set_exit_frame(frame);
      pi->start_cooldown_2(-1.0f, false);  // the zip lockout, its default time
      pi->set_jump_kind(jump_kind_wall_zip);
      exit = EXIT_WITH_ZIP;
    } else if (handles_exit_code(EXIT_WITH_SWING, false) && pi->try_swing()) {
      // The swing starts from the jump: the graph's jump follow-up takes
      // him, with the wall-to-swing kind.
      frame.set_from_facing_up_v4(z, attach_normal, vector4(p.x, p.y, p.z, 1.0f));
      pi->set_exit_frame(frame);
      pi->start_cooldown_2(-1.0f, false);
      pi->set_wall_to_swing(true);
      pi->set_jump_kind(jump_kind_wall_to_swing);
      pi->unsuppress_swing_control();
      pi->start_cooldown_3(0.5f, false);  // the swing delay
      exit = EXIT_WITH_JUMP;
    } else if (handles_exit_code(EXIT_WITH_WALL_EVADE, false) && pi->wants_evade() && w->entry_countdown <= 0) {
      exit = EXIT_WITH_WALL_EVADE;
    } else if (handles_exit_code(EXIT_WITH_BLOCK, false) && pi->wants_block(0.0f) && w->entry_countdown <= 0) {
      exit = EXIT_WITH_BLOCK;
    }
  }
  // Under the script's lock only a transition or a landing ends the sprint.
  if (locked && exit != NO_EXIT && exit != EXIT_WITH_TRANSITION && exit != EXIT_WITH_LAND) exit = NO_EXIT;
  if (w->entry_countdown > 0) --w->entry_countdown;
  // Comes after the lock check, so that a fall the lock has cancelled does not count as one.
  if (exit == EXIT_WITH_FALL)
    pi->evaluate_wall_fall();
  else
    pi->set_wall_fall_flag(false);
  return exit;
}

// ---- surface following ----

namespace {

// The hero re-framed on a forward and a normal: the module's frame, then the
// animation's wanted axes from it.
void reframe(wall_sprint_inode& w, als_inode* als, const vector3d& forward, const vector3d& normal) {
  w.set_wall_frame(forward, normal);
  set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, frame_row(w.wall_frame, 2));
  set_vector(als, als_param_id::DESIRED_UP_VECTOR, frame_row(w.wall_frame, 1));
}

}  // namespace

// Moves him over the surface and tells whether the surface ends the sprint. True skips the final
// placement and leaves the reason in transition_kind; false places him at wall_contact, whether
// the probes renewed it or not.
bool plr_loco_wall_sprint_state::follow_surface(float dt) {
  actor* a = get_actor();
  wall_sprint_inode* w = inode();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (w == nullptr || pi == nullptr) return false;
  als_inode* als = als_for(*this);
  standing_interface* si = standing_for(*this);
  const float fo = si != nullptr ? si->get_floor_offset() : 0.0f;
  const float s = w->speed;
  vector3d p = position(a);
  const vector3d f = frame_row(w->wall_frame, 2);
  const vector3d u = frame_row(w->wall_frame, 1);
  // From the third frame on a fast sprint does not look round a corner.
  const bool past_entry = w->entry_countdown < 8;
  const bool fast = past_entry && s > 100.0f;

  // 1. While the entry runs he is held exactly 1 off the wall plane.
  if (w->entry_countdown > 0) {
    // d is his height over the wall plane. Above 0 and up to 1 he is left alone; at 1.6 he is
    // moved 0.6 towards the wall, at -0.2 he is moved 1.2 outwards.
    const float d = vector3d_dot(wall_contact.hit_normal, vector3d_sub(p, wall_contact.hit_position));
    if (d <= 0.0f || d > 1.0f) {
      p = vector3d_add_scaled(p, wall_contact.hit_normal, 1.0f - d);
      a->set_abs_position(p);
    }
  }

  // 2-3. Something ahead within the look-ahead.
  bool skip_look_ahead = false;
  // At speed 10 he looks 6 ahead; below about 5.8 the minimum of 3.5 holds.
  const float look = std::max(s * 0.6f, 3.5f);
  line_info pa;
  if (cast(p, vector3d_add_scaled(p, f, look), pa)) {
    const vector3d h = pa.hit_position;
    const vector3d to_h = vector3d_sub(h, p);
    const float dist = to_h.length();
    const vector3d dn = vector3d_unit(to_h);
    // A wall more than 1.25 away is not taken yet, while a floor counts at any distance within the
    // look-ahead.
    const bool near = floor_like(pa.hit_normal) || dist <= 1.25f;
    bool attach = false;
    line_info pb;
    // Pulled back by 0.05, so that the probe along his up axis starts in front of the obstacle and
    // not on its face.
    const vector3d b_from = vector3d_add_scaled(h, dn, -0.05f);
    const vector3d b_to = vector3d_add_scaled(b_from, u, 2.0f - fo);
    if (cast(b_from, b_to, pb)) {
      attach = near;
    } else {
      line_info pc;
      const vector3d c_to = vector3d_add_scaled(b_to, f, s * dt);
      // Nothing was met on the way up, so one frame's travel forward from there tells whether the
      // obstacle reaches that high.
      if (cast(b_to, c_to, pc)) {
        attach = near;
      } else if (dist <= 1.25f) {
        // A step: a surface over the obstacle close to the wall's own.
        line_info pd;
        if (cast(c_to, vector3d_add_scaled(c_to, u, -2.0f), pd)) {
          const vector3d n = pd.hit_normal;
          // Only a surface turned less than 60 degrees from the present wall counts as a step.
          if (vector3d_dot(n, wall_contact.hit_normal) > 0.5f) {
            wall_contact.hit_position = pd.hit_position;
            wall_contact.hit_normal = pd.hit_normal;
            vector3d side = vector3d_cross(n, f);
            // When the new normal runs almost along his forward, the cross product is too short to
            // give an axis, and his own side axis replaces it.
            if (vector3d_length_squared(side) < 0.01f) side = vector3d_cross(u, f);
            reframe(*w, als, vector3d_unit(vector3d_cross(side, n)), vector3d_unit(n));
            attach = true;
          }
        }
      }
    }
    if (attach) {
      // The obstacle face becomes the wall.
      wall_contact.hit_position = pa.hit_position;
      wall_contact.hit_normal = pa.hit_normal;
      const vector3d nrm = wall_contact.hit_normal;
      const vector3d fs = vector3d_unit(facing_on_surface(a, nrm));
      // A floor goes to the ledge transition, which gets his current frame with his position in
      // the last row.
      if (floor_like(nrm)) {
        matrix4x4 m = w->wall_frame;
        m.m[3][0] = p.x;
        m.m[3][1] = p.y;
        m.m[3][2] = p.z;
        m.m[3][3] = 1.0f;
        prepare_ledge_transition(*pi, wall_contact, m);
        return true;
      }
      reframe(*w, als, safe_forward(fs, nrm, frame_row(w->wall_frame, 2)), nrm);
      // Steps 4 and 5 probe around his old position and could replace the face just taken with the
      // one he is leaving.
      skip_look_ahead = true;
    }
  }

  const vector3d f_now = frame_row(w->wall_frame, 2);
  const vector3d u_now = frame_row(w->wall_frame, 1);
  if (!skip_look_ahead) {
    // 4. Nothing ahead for 3.5 and nothing under that point: the face ends.
    line_info pe;
    const vector3d e_to = vector3d_add_scaled(p, f_now, 3.5f);
    if (!cast(p, e_to, pe)) {
      line_info pg;
      // pg is passed on although it hit nothing: handle_surface_end starts its search where the
      // probe ended.
      if (!cast(e_to, vector3d_add_scaled(e_to, u_now, -(fo + 2.1f)), pg) && !fast) {
        if (handle_surface_end(pg, false)) return true;
      }
    }
    // 5. The surface under him.
    line_info pj;
    if (cast(p, vector3d_add_scaled(p, frame_row(w->wall_frame, 1), -(fo + 2.1f)), pj)) {
      wall_contact.hit_position = pj.hit_position;
      wall_contact.hit_normal = pj.hit_normal;
    } else if (fast) {
      // Above speed 100 he is not led round the edge; this kind makes frame_advance take him off
      // the wall.
      w->set_transition_kind(kind_surface_lost);
      return true;
    } else {
      const vector3d kept = wall_contact.hit_position;
      line_info pk;
      // The result is not tested. The longer probe has just missed, and this one supplies an end
      // point only 0.1 beyond his floor offset for the search back.
      cast(p, vector3d_add_scaled(p, frame_row(w->wall_frame, 1), -(fo + 0.1f)), pk);
      if (handle_surface_end(pk, true)) return true;
      // handle_surface_end can return false and still have moved the contact to another face, so
      // the contact itself is compared.
      if (vector3d_not_equal(kept, wall_contact.hit_position)) {
        // He adopted another face: his frame follows it before he is placed.
        matrix4x4 m;
        const vector3d at = vector3d_add_scaled(wall_contact.hit_position, wall_contact.hit_normal,
                                                -a->get_collision_radius());
        m.set_from_facing_up_v4(frame_row(w->wall_frame, 2), frame_row(w->wall_frame, 1),
                                vector4(at.x, at.y, at.z, 1.0f));
        a->set_abs_po(m);
      }
    }
  }

  // 6. Placed off the surface point.
  a->set_abs_position(vector3d_add_scaled(wall_contact.hit_position, wall_contact.hit_normal, 0.33f));
  return false;
}

// Searches for the face beyond an edge, starting from the end of a probe. True means that a
// transition kind is set. False keeps him sprinting, in one case with wall_contact already moved
// to the face met.
bool plr_loco_wall_sprint_state::handle_surface_end(const line_info& probe_line, bool surface_lost) {
  actor* a = get_actor();
  wall_sprint_inode* w = inode();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (w == nullptr || pi == nullptr) return false;
  als_inode* als = als_for(*this);
  standing_interface* si = standing_for(*this);
  const float fo = si != nullptr ? si->get_floor_offset() : 0.0f;
  const vector3d p = position(a);
  const vector3d f = frame_row(w->wall_frame, 2);
  const vector3d u = frame_row(w->wall_frame, 1);
  const vector3d wpt = wall_contact.hit_position;
  const vector3d n = wall_contact.hit_normal;
  const float s = w->speed;
  const bool past_entry = w->entry_countdown < 8;

  // 1. Back along the way he came from the end of the probe.
  const vector3d pe = end_of(probe_line);
  line_info back;
  if (!cast(pe, vector3d_add_scaled(pe, f, -2.0f), back)) {
    // In the first two frames of the entry a missing surface does not end the sprint.
    if (surface_lost && past_entry) {
      w->set_transition_kind(kind_surface_lost);
      return true;
    }
    return false;
  }
  const vector3d h2 = back.hit_position;
  const vector3d n2 = back.hit_normal;
  // Rises from 0 at speed 15 to 2.5 at 40, so that a faster sprint searches farther. Speed 25
  // gives 1, which makes cb 4 at a corner and 5 over an edge.
  const float t = std::clamp(s - 15.0f, 0.0f, 25.0f) / 10.0f;

  // 3. Which corner.
  int32_t kind;
  float ca, cb;
  if (is_wall_normal(n2) && is_wall_normal(u)) {
    kind = kind_corner;
    ca = static_cast<float>(2.0 + 0.009999990463256836 * static_cast<double>(t));
    cb = 3.0f + t;
  } else if (floor_like(n2) && is_wall_normal(u)) {
    kind = kind_over_edge;
    ca = 2.0f;
    cb = 2.0f + 3.0f * t;
  } else {
    // While there is still a surface under him, he stays on it and the face ahead can wait.
    if (!surface_lost) return false;
    // On a floor or a ceiling already: the face met is taken as it is.
    wall_contact.hit_position = h2;
    wall_contact.hit_normal = n2;
    // His old down direction laid onto the new face: from a level floor onto a face with normal
    // (1, 0, 0) he goes on along (0, -1, 0).
    const vector3d fp = vector3d_unit(across(n2, vector3d_scale(u, -1.0f)));
    reframe(*w, als, fp, vector3d_unit(n2));
    return false;
  }

  // 4. The corner point in the current wall's plane, and the middle point
  // out from it.
  const vector3d rel = vector3d_sub(h2, wpt);
  // Taking off the part along n moves h2 into the wall plane: with n (0, 0, 1), wpt at the origin
  // and h2 (3, 0, -1), m is (3, 0, 0).
  const vector3d m = vector3d_add_scaled(vector3d_add(wpt, rel), n, -vector3d_dot(n, rel));
  const vector3d nh = vector3d_scale(vector3d_add(n, n2), 0.5f);
  // nh is not normalised. With n (0, 0, 1) and n2 (1, 0, 0) it is (0.5, 0, 0.5), so from m (3, 0,
  // 0) a ca of 2 gives q (4, 0, 1).
  const vector3d q = vector3d_add_scaled(m, nh, ca);
  vector3d m2 = m;
  {
    line_info refine;
    const vector3d from = vector3d_add_scaled(q, world_up, 0.5f);
    // A probe back towards the corner finds the real surface there; if it misses, the computed m
    // stays.
    if (cast(from, vector3d_add_scaled(from, nh, -(ca + 1.0f)), refine)) m2 = refine.hit_position;
  }

  // 5. The next face: down the old up, into the new face, back, and last up.
  const vector3d steps[3] = {vector3d_scale(u, -cb), vector3d_scale(n2, -cb), vector3d_scale(f, -cb)};
  vector3d from = q;
  line_info found;
  bool hit = false;
  for (const vector3d& step : steps) {
    const vector3d to = vector3d_add(from, step);
    if (cast(from, to, found)) {
      hit = true;
      break;
    }
    from = to;
  }
  if (!hit) {
    line_info upward;
    // The three steps found no face, but there is one along the old up: he is shut in, and the
    // kind set here lets leave_wall try a crawl.
    if (cast(from, vector3d_add_scaled(from, u, cb), upward) && past_entry) {
      w->set_transition_kind(kind_enclosed_corner);
      return true;
    }
    return false;
  }

  // 6. The transition record.
  w->set_transition_start_frame(f, u, p);
  vector3d nn = found.hit_normal;
  vector3d fn = across(nn, vector3d_scale(u, -1.0f));
  // If the new face points the same way as the old up, or opposite to it, nothing is left of the
  // first projection, and the old forward is used.
  if (vector3d_length_squared(fn) < 0.0001f) fn = across(nn, f);
  nn = vector3d_unit(nn);
  fn = vector3d_unit(fn);
  w->set_transition_end_frame(fn, nn, vector3d_add_scaled(found.hit_position, nn, fo));
  w->middle_point = q;
  // activate and compute_start_velocity read this record, so the face found becomes the wall for
  // the next sprint start.
  pi->set_wall_sprint_record(found);
  if (kind == kind_corner) {
    // The sign tells which way he turns as seen from above. A forward of (1, 0, 0) turning to (0,
    // 0, -1) gives -1, hence jump type 4 and hand selector 0.
    const float turn = f.x * fn.z - fn.x * f.z;
    const int32_t jump_type = turn > 0.0f ? 6 : 4;
    w->set_jump_type(jump_type);
    set_float(als, als_param_id::WALL_SPRINT_JUMP_TYPE, static_cast<float>(jump_type));
    w->set_transition_point(m2, 0);
    w->web_hand_selector = turn > 0.0f ? 1 : 0;
    w->set_transition_kind(kind_corner);
  } else {
    set_float(als, als_param_id::WALL_SPRINT_JUMP_TYPE, 0.0f);
    w->set_transition_point(m2, 0);
    w->set_transition_kind(kind_over_edge);
  }
  return true;
}
