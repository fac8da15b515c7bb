#pragma once
// Whether a wall sprint, a wallplant or a web swing may start now. The
// checks are the hero interface's (wants_wall_sprint, can_wallplant,
// try_start_swing and the web shot they ask, in hero_start_checks.cpp);
// this header holds their numbers and what they hand on to the wall
// sprint's set-up.

#include "core/base/service_table.h"

class quellan_dvx_player_interface;
struct line_info;

// The sphere round the way the hero moves in the air: its radius grows
// from the slow to the fast one between these speeds; on or along a wall
// it is the wall radius. Its centre leads the hero by half his velocity,
// never farther than the lead.
inline constexpr float hero_wall_sphere_slow_radius = 0.6f;
inline constexpr float hero_wall_sphere_fast_radius = 1.2f;
inline constexpr float hero_wall_sphere_wall_radius = 2.0f;
inline constexpr float hero_wall_sphere_slow_speed = 10.0f;
inline constexpr float hero_wall_sphere_fast_speed = 50.0f;
inline constexpr float hero_wall_sphere_max_lead = 1.5f;
// The wallplant's side probes stand this far either side of the wall point.
inline constexpr float hero_wallplant_side_reach = 0.75f;

// The radius of the air sphere at that speed (not the wall radius).
float hero_wall_sphere_radius(float speed);

// The wall sprint's set-up of the transition onto the wall found, which
// the wall sprint states then play: along the height probe of a wall
// ahead, or over the edge along the crawl layer's transition line. By
// default the interface's own set-ups (hero_wall_sprint_setup.h), which
// fill the hero's wall-sprint module.
struct hero_wall_sprint_setup_services {
  bool (*prepare_wall_sprint)(quellan_dvx_player_interface& hero, const line_info& height_probe);
  bool (*prepare_corner_wall_sprint)(quellan_dvx_player_interface& hero, const line_info& transition);
};
extern service_table<hero_wall_sprint_setup_services> hero_wall_sprint_setup;
