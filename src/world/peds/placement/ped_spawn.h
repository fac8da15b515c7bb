#pragma once
// Bringing a pooled ped into play: where it stands, or at a fresh sidewalk
// spawn point from the spawn-position search, with its transform, animation,
// collisions, hit points, fear and walk started; the switch that lets a ped
// wander the sidewalks, the scripted walk along a list of points, and the
// scripts' nearest traffic vehicle. Main thread (scripts) and the ped job;
// one ped at a time.

#include <cstdint>

#include "ai/civilian/sidewalk_link.h"
#include "core/math/vector3d.h"

class entity_base;
struct navmesh_cell;

// The route buffer of the scripted walk.
inline constexpr uint32_t ped_route_capacity = 64;

// Relocate false: into play where it stands (false). Relocate true: a ped
// in a car stays; else, on an odd draw for a ped that may use the navmesh,
// the newest spawn cell's centroid, or a spawn point on the newest full-ped
// search result
// within the spawn radius (and, with check_distance, beyond the impostor
// radius), out of kind-7 spectacle points; the answer of ped_place_and_walk.
bool ped_respawn(entity_base* ped, const vector3d& viewer, const vector3d& view_direction, bool relocate,
                 bool check_distance);
// Places the ped facing along `direction` (its y dropped) at `position` and
// starts its walk toward `target`: over the navmesh from `cell` when one is
// given, else along the link. False without a cell for an invalid link, or
// for a position inside a kind-7 spectacle point.
bool ped_place_and_walk(entity_base* ped, navmesh_cell* cell, navmesh_cell* second_cell, const sidewalk_link& link,
                        float lateral, const vector3d& position, vector3d& direction, const vector3d& target);
// 1 puts the ped on the nearest sidewalk and lets it wander, 0 stops its
// walk; other values do nothing.
void ped_set_wandering(uint32_t ped, int32_t value);
// Wandering on, then the route (at most ped_route_capacity points).
void peds_extended_goto(uint32_t ped, int32_t count, const vector3d* points, bool start_at_nearest, float speed);
// The live vehicle nearest the point among the first `maximum` of the list
// (1000 for a negative maximum), when strictly inside the radius; else 0.
uint32_t peds_find_vehicle_near(const vector3d& point, float radius, int32_t maximum);
