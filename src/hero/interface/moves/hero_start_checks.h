#pragma once
// Whether a wall sprint, a wallplant or a web swing may start now. The
// checks are the hero interface's (wants_wall_sprint, can_wallplant,
// try_start_swing and the web shot they ask, in hero_start_checks.cpp);
// this header holds their numbers. A wall sprint that may start is set up
// at once (hero_wall_sprint_setup.h): onto the wall ahead along its height
// probe, or over the edge along the crawl layer's transition line.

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

