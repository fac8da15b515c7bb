#pragma once
// The ground probe: what lies under a point along an up direction, for the
// cameras, the props and everything else that asks "where is the floor
// here". It tests a segment from just above the point down against the
// solid world (entities with dynamic collision that are not capsules, and
// the static leaves), never against the prober or what hangs below it.
//
// A surface that must not be stood on (an entity without the walkable
// collider bit, a vehicle under anyone but the hero, a static leaf marked
// against walking) blocks the probe: it answers no floor and says so.

#include "core/math/vector3d.h"

class entity_base;

// The point a probe answers when it finds no floor, or a blocked one.
inline constexpr float ground_probe_no_hit = -10000.0f;
// Longest probes: a slanted probe reaches at most this far, a vertical one
// ten times as far (the line checks cut long lines at the same lengths).
inline constexpr float ground_probe_max_reach = 94.9f;
inline constexpr float ground_probe_max_vertical_reach = 949.9f;
// Floors whose normal's y is at most this are too steep to stand on.
inline constexpr float ground_probe_min_floor_normal_y = 0.7f;

// Probes from point + 0.1 * direction to point - distance * direction, the
// direction (the probe's up) normalised in place first. On an accepted hit
// the direction becomes the hit's normal, the hit entity or static leaf is
// written to its output and the hit point is returned. Otherwise (-10000,
// -10000, -10000) is returned and the direction stays the unit up; a
// blocked probe also sets *out_blocked (cleared on entry). A zero or
// non-finite direction, point or distance is refused the same way, with a
// report.
vector3d ground_probe(const vector3d& point, vector3d& direction, entity_base* prober, float max_distance,
                      entity_base** out_hit_entity = nullptr, void** out_hit_surface = nullptr,
                      bool* out_blocked = nullptr);

// The height of the floor under point (probing along +y): the hit's y, or
// -10000 when nothing (or a blocked surface) was hit or the surface is too
// steep to stand on. The hit's normal goes to *out_normal when given.
float ground_probe_floor_height(const vector3d& point, entity_base* prober, float max_distance,
                                vector3d* out_normal = nullptr, entity_base** out_hit_entity = nullptr,
                                void** out_hit_surface = nullptr, bool* out_blocked = nullptr);
