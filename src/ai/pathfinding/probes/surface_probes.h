#pragma once
// Collision probes the movement code shares: the ground under a point or an
// entity, the nearest surface around a point for actors that cling to walls
// and ceilings, whether a step up and forward is free, and the static
// surface at a change of surface orientation. None keeps state between
// calls. Entities are probed through the colliding non-capsule filter (so
// characters never count as surfaces), static geometry by its segment test.

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;
struct line_info;

// How far down the ground probes reach.
inline constexpr float ground_probe_below_reach = 200.0f;
// The largest search radius of find_best_surface_pos: just inside the
// largest sphere a gather collects over (100 / sqrt(12)).
inline constexpr float best_surface_max_radius = 28.867514f - 0.05f;
// Most passes find_best_surface_pos makes (at the largest radius).
inline constexpr uint32_t best_surface_max_passes = 6;

// A segment from p 200 straight down. On a hit the point and normal go to
// the outputs that are given; true.
bool probe_ground_below(const vector3d& p, vector3d* hit_point, vector3d* hit_normal);
// The same from the entity's position; an actor is kept out of its own
// probe (its collisions are off for the probe and put back as they were).
// False for a null entity.
bool probe_ground_below_entity(entity_base* e, vector3d* hit_point, vector3d* hit_normal);

// The radii find_best_surface_pos searches at for radius r (clamped to
// best_surface_max_radius): r alone below 8, else 5.5 growing by 5 up to r.
// Returns the count written to out (room for best_surface_max_passes).
uint32_t best_surface_pass_radii(float r, float* out);
// The nearest surface around p within radius r: each pass gathers the
// candidates of a sphere and probes along the preferred direction (its
// height dropped when horizontal_only), down, the four horizontal axes, up
// (the vertical ones skipped when horizontal_only) and, with diagonals, the
// four horizontal diagonals; each hit shortens the later probes, so the
// nearest hit's record is left in out. The first pass that finds one ends
// the search; with none, a 200-unit probe straight down decides. out is
// cleared first (when given) and stays cleared when nothing was found.
bool find_best_surface_pos(const vector3d& p, float r, line_info* out, const vector3d& preferred, bool diagonals,
                           bool horizontal_only);

// Whether nothing blocks the step from a toward b: a probe from a along 3 x
// (horizontal unit direction to b + world up). With b straight above or
// below a the direction has no horizontal part and the probe goes 3 up.
bool probe_step_clear(const vector3d& a, const vector3d& b);

// Whether a leap from `from` to `to` meets nothing: one probe along the
// straight line between them.
bool is_leap_clear(const vector3d& from, const vector3d& to);

// Moves p onto the static surface met by a probe across it, from p - 2d to
// p + 2d, where d is the direction for the transition codes that lead onto
// the surface ahead (1, 2, 5, 7, 8, 13, 14) and its reverse for the others.
// p stays when nothing is hit.
void probe_transition_surface(vector3d& p, const vector3d& direction, int32_t transition_code);

// The script function get_best_surface_pos (position, radius, line_info,
// direction, diagonals > 0.5, horizontal only > 0.5; 1.0 or 0.0) runs
// find_best_surface_pos (natives/path).
