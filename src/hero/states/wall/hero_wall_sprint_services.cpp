#include "hero/states/wall/hero_wall_sprint_services.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "entity/actor/actor.h"
#include "hero/interface/moves/hero_wall_sprint_setup.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/states/ground/hero_ground_services.h"
#include "hero/states/hero_state_support.h"
#include "physics/collision/queries/line_info.h"

void copy_line_head(line_info& to, const line_info& from) {
  static_assert(sizeof(line_info) >= 16 * sizeof(float));
  std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), 16 * sizeof(float));
}

namespace {

using pi_t = quellan_dvx_player_interface;

bool mode_locked(pi_t& pi) { return pi.is_mode_locked(); }
vector3d smoothed_velocity(pi_t& pi) { return pi.get_velocity(); }
float deflection(pi_t& pi) { return hero_state::move_magnitude(&pi); }
// The axis control turns the stick by the camera onto the plane of the
// hero's up axis when it updates.
vector3d stick_direction(pi_t& pi, actor*) { return hero_state::move_direction(&pi); }
bool attach_held(pi_t& pi) { return hero_state::is_down(hero_state::command(&pi, player_command_wall_sprint_attach)); }
// The current camera's forward row; without a camera the hero's own facing
// stands in for its view.
vector3d camera_forward(pi_t&, actor* hero) {
  if (const matrix4x4* camera = player_frame().camera_transform(); camera != nullptr)
    return vector3d(camera->m[2][0], camera->m[2][1], camera->m[2][2]);
  return hero_state::row(hero, 2);
}
// The interface's surface-lost flag, which the crawl and wall states fall on.
bool surface_lost(pi_t& pi) { return pi.is_surface_lost(); }
void set_surface_lost(pi_t& pi, bool on) { pi.set_surface_lost(on); }
void exit_frame(pi_t& pi, const matrix4x4& frame) { pi.set_exit_frame(frame); }

bool dodge(pi_t& pi, float dt) { return hero_ground().is_dodge_requested(pi, dt); }
bool attack(pi_t& pi, float dt, float v) { return hero_ground().wants_attack(pi, dt, v); }
bool jump(pi_t& pi, float dt) { return hero_ground().wants_jump(pi, dt); }
bool zip(pi_t& pi, bool tap, bool force) { return hero_ground().wants_zip(pi, tap, force); }
bool swing(pi_t& pi) { return hero_ground().wants_swing(pi); }
bool evade(pi_t& pi) { return pi.wants_evade(); }
bool block(pi_t& pi) { return hero_ground().wants_block(pi); }
bool crawl_attach(pi_t& pi, float dt) { return hero_ground().wants_crawl_attach(pi, dt, true); }

void surface_lockout(pi_t& pi, float seconds, bool force) { pi.start_cooldown_6(seconds, force); }
void zip_lockout(pi_t& pi, float seconds, bool force) { pi.start_cooldown_2(seconds, force); }
void jump_kind(pi_t& pi, int32_t kind) { pi.set_jump_kind(kind); }
void swing_lockout(pi_t& pi, float seconds, bool force) { pi.start_cooldown_3(seconds, force); }
void wall_to_swing(pi_t& pi, bool on) { pi.set_wall_to_swing(on); }
void unsuppress_swing(pi_t& pi) { pi.unsuppress_swing_control(); }
void wall_fall(pi_t& pi) { pi.evaluate_wall_fall(); }
void wall_fall_flag(pi_t& pi, bool on) { pi.set_wall_fall_flag(on); }
void exit_velocity(pi_t& pi, const vector3d& v) { pi.set_carried_velocity(v); }
void plant_timer(pi_t& pi, float seconds, bool force) { pi.start_landing_recovery(seconds, force); }
void current_surface(pi_t& pi, const line_info& line) {
  if (line_info* record = pi.get_line_record()) copy_line_head(*record, line);
}

// The facing turned by the turn that takes the hero's up onto the normal;
// the facing itself while the up stays within 60 degrees of it.
vector3d facing_on_surface(pi_t&, actor* hero, const vector3d& normal) {
  const vector3d facing = hero_state::row(hero, 2);
  const vector3d up = hero_state::row(hero, 1);
  const float c = std::clamp(vector3d_dot(up, normal), -1.0f, 1.0f);
  if (c >= 0.5f) return facing;
  const vector3d axis = vector3d_cross(up, normal);
  if (vector3d_length_squared(axis) < 1e-6f) return hero_state::slide(facing, normal);
  return hero_state::rotate_about(facing, vector3d_unit(axis), std::acos(c));
}
bool line_probe(const vector3d& from, const vector3d& to, line_info& out) { return hero_state::probe(from, to, &out); }
void top_transition(pi_t& pi, const line_info& surface, const matrix4x4& frame) {
  prepare_ledge_transition(pi, surface, frame);
}
void wall_sprint_attach(pi_t& pi, const line_info& surface) { pi.set_wall_sprint_record(surface); }

constexpr hero_wall_sprint_services defaults = [] {
  hero_wall_sprint_services s = answering_nothing<hero_wall_sprint_services>();
  s.is_mode_locked = mode_locked;
  s.smoothed_velocity = smoothed_velocity;
  s.stick_deflection = deflection;
  s.stick_direction = stick_direction;
  s.attach_held = attach_held;
  s.camera_forward = camera_forward;
  s.is_surface_lost = surface_lost;
  s.set_surface_lost = set_surface_lost;
  s.set_exit_frame = exit_frame;
  s.is_dodge_requested = dodge;
  s.wants_attack = attack;
  s.wants_jump = jump;
  s.wants_zip = zip;
  s.wants_swing = swing;
  s.wants_evade = evade;
  s.wants_block = block;
  s.wants_crawl_attach = crawl_attach;
  s.set_surface_lockout = surface_lockout;
  s.raise_zip_lockout = zip_lockout;
  s.set_jump_kind = jump_kind;
  s.set_wall_to_swing = wall_to_swing;
  s.unsuppress_swing_control = unsuppress_swing;
  s.start_swing_lockout = swing_lockout;
  s.evaluate_wall_fall = wall_fall;
  s.set_wall_fall_flag = wall_fall_flag;
  s.set_wall_exit_velocity = exit_velocity;
  s.raise_plant_timer = plant_timer;
  s.set_current_surface = current_surface;
  s.probe = line_probe;
  s.facing_on_surface = facing_on_surface;
  s.prepare_top_transition = top_transition;
  s.set_wall_sprint_attach = wall_sprint_attach;
  return s;
}();

}  // namespace

constinit service_table<hero_wall_sprint_services> hero_wall_sprint{defaults};
