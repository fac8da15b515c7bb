#include "hero/states/wall/hero_wall_sprint_services.h"

#include <cstring>

#include "entity/actor/actor.h"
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

bool dodge(pi_t& pi, float dt) { return hero_ground().is_dodge_requested(pi, dt); }
bool attack(pi_t& pi, float dt, float v) { return hero_ground().wants_attack(pi, dt, v); }
bool jump(pi_t& pi, float dt) { return hero_ground().wants_jump(pi, dt); }
bool zip(pi_t& pi, bool tap, bool force) { return hero_ground().wants_zip(pi, tap, force); }
bool swing(pi_t& pi) { return hero_ground().wants_swing(pi); }
bool evade(pi_t& pi) { return pi.wants_evade(); }
bool block(pi_t& pi) { return hero_ground().wants_block(pi); }
bool crawl_attach(pi_t& pi, float dt) { return hero_ground().wants_crawl_attach(pi, dt, true); }

bool line_probe(const vector3d& from, const vector3d& to, line_info& out) { return hero_state::probe(from, to, &out); }

constexpr hero_wall_sprint_services defaults = [] {
  hero_wall_sprint_services s = answering_nothing<hero_wall_sprint_services>();
  s.smoothed_velocity = smoothed_velocity;
  s.stick_deflection = deflection;
  s.stick_direction = stick_direction;
  s.attach_held = attach_held;
  s.camera_forward = camera_forward;
  s.is_dodge_requested = dodge;
  s.wants_attack = attack;
  s.wants_jump = jump;
  s.wants_zip = zip;
  s.wants_swing = swing;
  s.wants_evade = evade;
  s.wants_block = block;
  s.wants_crawl_attach = crawl_attach;
  s.probe = line_probe;
  return s;
}();

}  // namespace

constinit service_table<hero_wall_sprint_services> hero_wall_sprint{defaults};
