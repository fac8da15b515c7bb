#pragma once
// Where the hero's swing web goes: the sweet spot (the elevation and rope
// length a swing wants for his speed, fall, camera and the ground below),
// the anchor search around it and the pull-in of a far anchor, the web
// length, and the special anchors (a scripted override, an arc onto the web
// target, a virtual point in the air, the hook point on a line anchor). The
// operations are the interface's (hero/player/quellan_dvx_player_interface.h,
// "swing anchor choice"); this header holds their numbers and the module
// functions. They ask the world through the anchor queries' services
// (hero/traversal/anchor_queries.h).

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;
class quellan_dvx_player_interface;
struct region;

// A search anchor farther than this from the sweet point is pulled in to
// it; each second of failed searches widens it by the growth (up to one).
inline constexpr float hero_anchor_pull_in = 10.0f;
inline constexpr float hero_anchor_pull_in_growth = 15.0f;
// No web is shorter than this.
inline constexpr float hero_min_web_length = 0.0001f;
// Shorter arcs onto the web target than this are dropped.
inline constexpr float hero_min_arc_web_length = 12.0f;
// The reel never makes a web shorter than this, and moves it this fast.
inline constexpr float hero_reel_min_length = 12.0f;
inline constexpr float hero_reel_rate = 12.0f;
// A followed target this close to the web's length leaves it alone.
inline constexpr float hero_reel_dead_band = 0.5f;

// The height of the ground below the point within depth: a line check
// straight down by depth with the world's standard line filters; on a hit
// its height, else the region's ground height (0 without a region).
float ground_height_below(const vector3d& point, float depth, const region* r);

// Where the hero's hand hooks on a line anchor: a flat line (below 45
// degrees) where it crosses the plane through the hero across his side
// axis, always; a steep one where it crosses a plane tilted towards its
// middle, only when that point is not below him. False (out the zero
// vector) without an entity, and false (out unchanged) for a line parallel
// to the plane.
bool line_anchor_attach_point(quellan_dvx_player_interface& hero, entity_base* line_anchor, vector3d& out);

// The frame a virtual anchor is placed in: forward along the stick (or the
// hero's facing), flattened against world up; side = up x forward.
void build_swing_frame(const quellan_dvx_player_interface& hero, vector3d& forward, vector3d& up, vector3d& side);
