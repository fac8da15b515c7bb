#pragma once
// What the hero's wall-sprint states ask of the hero's player interface
// beyond the operations those already have, in one table so that tests can
// drive each exit of the sprint. Each default is the interface's own
// operation where it exists; where it is not built yet the default answers
// false (or nothing) and names the area that completes it.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class actor;
class quellan_dvx_player_interface;
struct line_info;

struct hero_wall_sprint_services {
  using pi_t = quellan_dvx_player_interface;

  // ---- the sprint's surroundings ----
  bool (*is_mode_locked)(pi_t& pi);
  // The velocity the interface keeps smoothed over the last frames.
  vector3d (*smoothed_velocity)(pi_t& pi);
  // The stick: how far it is pushed (0..1) and its direction in the plane
  // of the hero's up axis, as the camera sees it.
  float (*stick_deflection)(pi_t& pi);
  vector3d (*stick_direction)(pi_t& pi, actor* hero);
  // The WALL_SPRINT_ATTACH command is held.
  bool (*attach_held)(pi_t& pi);
  // The current game camera's forward axis.
  vector3d (*camera_forward)(pi_t& pi, actor* hero);
  // The surface-lost flag that the compensators' adhesion check raises.
  bool (*is_surface_lost)(pi_t& pi);
  void (*set_surface_lost)(pi_t& pi, bool on);
  // The hero frame handed to the next state.
  void (*set_exit_frame)(pi_t& pi, const matrix4x4& frame);

  // ---- requests, in the order the sprint asks them ----
  bool (*is_dodge_requested)(pi_t& pi, float dt);
  bool (*wants_attack)(pi_t& pi, float dt, float value);
  bool (*wants_jump)(pi_t& pi, float dt);
  bool (*wants_zip)(pi_t& pi, bool force_tap, bool force);
  bool (*wants_swing)(pi_t& pi);
  bool (*wants_evade)(pi_t& pi);
  bool (*wants_block)(pi_t& pi);
  // The automatic crawl attach next to the hero.
  bool (*wants_crawl_attach)(pi_t& pi, float dt);

  // ---- what the exits leave behind ----
  // No new wall sprint for the time (0.25 s for a negative time; a longer
  // lockout running is kept unless forced).
  void (*set_surface_lockout)(pi_t& pi, float seconds, bool force);
  // The zip lockout (0.2 s for a negative time).
  void (*raise_zip_lockout)(pi_t& pi, float seconds, bool force);
  void (*set_jump_kind)(pi_t& pi, int32_t kind);
  void (*set_wall_to_swing)(pi_t& pi, bool on);
  void (*unsuppress_swing_control)(pi_t& pi);
  void (*start_swing_lockout)(pi_t& pi, float seconds, bool force);
  void (*evaluate_wall_fall)(pi_t& pi);
  void (*set_wall_fall_flag)(pi_t& pi, bool on);
  // The velocity the next state takes over, and the plant timer (1/3 s for
  // a negative time; without force only a longer time is taken).
  void (*set_wall_exit_velocity)(pi_t& pi, const vector3d& v);
  void (*raise_plant_timer)(pi_t& pi, float seconds, bool force);
  // The head (16 floats) of a line record copied into the surface the
  // grind, crawl and jump states start from.
  void (*set_current_surface)(pi_t& pi, const line_info& line);

  // ---- surfaces ----
  // The sprint's line probe (the world's two standard filters); true on a
  // hit, the whole record in `out`, off the pending list on return.
  bool (*probe)(const vector3d& from, const vector3d& to, line_info& out);
  // The hero's facing carried onto a surface of that normal.
  vector3d (*facing_on_surface)(pi_t& pi, actor* hero, const vector3d& normal);
  // A move onto the floor-like surface ahead: fills the module's transition
  // record and sets its kind (8, 9 or 10).
  void (*prepare_top_transition)(pi_t& pi, const line_info& surface, const matrix4x4& frame);
  void (*set_wall_sprint_attach)(pi_t& pi, const line_info& surface);
};
extern service_table<hero_wall_sprint_services> hero_wall_sprint;

// The first 16 floats of a line record (start, end, hit position, hit
// normal and the word after them) copied over another's.
void copy_line_head(line_info& to, const line_info& from);
