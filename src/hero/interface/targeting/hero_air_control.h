#pragma once
// What the hero interface does for the hero in the air, apart from the
// states: the three air target records (air_target_a, air_target_b and
// web_target, kept in the interface's target slots 1-3), the homing that
// bends his flight onto air_target_b, the stick's thrust, the launch
// clearance and the guard-sphere filter of the jump-assist search. The
// operations are the interface's (hero/player/quellan_dvx_player_interface.h,
// "air control"); this header holds their numbers and the filter.

class entity_base;
struct physical_interface;

// The stick's thrust in the air and the horizontal speed up to which it may
// accelerate, when the animation names neither.
inline constexpr float hero_air_thrust_force_default = 28.0f;
inline constexpr float hero_air_thrust_speed_max_default = 12.0f;
// The homing drops a hero slower than this.
inline constexpr float hero_homing_min_speed = 5.0f;
// The look-ahead of the target's predicted position, seconds.
inline constexpr float hero_homing_lead_min = 0.05f;
inline constexpr float hero_homing_lead_max = 2.0f;
// A flight that already ends this close to the target needs no help.
inline constexpr float hero_homing_close_enough = 2.0f;
// A time to the target's height below this counts as arrived: dividing the
// miss by it would throw the hero off at any speed.
inline constexpr float hero_homing_min_time = 0.0001f;
// Stick deflection above which the stick scales the correction.
inline constexpr float hero_homing_stick_threshold = 0.25f;
// The horizontal speed a correction may always reach.
inline constexpr float hero_homing_speed_floor = 32.0f;
// A rise or a flight must climb steeper than 60 degrees (cos 60).
inline constexpr float hero_launch_clearance_min_rise = 0.5f;

// The pull the hero's flight is predicted with: the gravity direction's
// vertical part x 9.8 x the hero's default gravity multiplier (negative
// when it pulls down). 0 without a physical interface.
float hero_prediction_gravity(const physical_interface* physical);

// The jump-assist search's entity filter: true when the searcher is the
// hero (a player interface of player kind 1, the hero's class) and the
// candidate stands inside one of his first three guard spheres.
bool hero_spheres_contain(const entity_base* searcher, const entity_base* candidate);
