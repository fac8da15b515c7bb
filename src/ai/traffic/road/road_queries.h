#pragma once
// The questions asked of the road network and its lanes: the nearest lane
// to a point with its filters, spots on a road, intersections and lanes
// that suit a purpose, the lane straight across an intersection and chains
// of them, the lanes in a sphere and the vehicle no-go zone, and the trick
// line search that finds a route of lanes between two points. Each answers
// its empty result (lane -1, the zero vector, false, an empty list) while
// the lanes are not ready, and for a lane index outside the table. A
// vehicle plans its own trick line into its brain's record
// (vehicle_plan_trick_line, ai/traffic/brain/ai_vehicle_record.h).

#include <cstdint>
#include <vector>

#include "ai/framework/ai_world_services.h"
#include "core/math/vector3d.h"

struct matrix4x4;

// What the lane filters ask of the camera and the spectacle points is part
// of ai_world.

// Whether a spectacle point that keeps traffic away (kind 1 or 7) holds the
// point: the lane filters, the spawn spots and the traffic spawns ask it.
bool point_in_blocking_spectacle(const vector3d& point);

// The lanes the nearest-lane search never returns.
bool lane_is_excluded(uint32_t lane);

// The lane nearest to (x, y, z) that passes the filters (null pointers turn
// a filter off), searching regions outward from the point's own; -1 when
// none does or the lanes are not ready.
int32_t find_nearest_lane(float x, float y, float z, const float* min_distance, const float* max_distance,
                          const vector3d* toward, bool avoid_visible, bool avoid_spectacle, bool allow_single,
                          bool allow_restricted);

// The unit direction of the nearest lane (no filters; single-lane and
// restricted lanes allowed), or the zero vector.
vector3d nearest_lane_direction(const vector3d& point);

// A random spot on the lane's segment axis, at most `fraction` (clamped to
// 0..1) of the half-length, less half the margin, from the middle; the zero
// vector when the margin exceeds the segment's length.
vector3d find_spot_on_road(int32_t lane, float fraction, float margin);

// The point of the first intersection (in index order) within the radius
// that joins at least `min_segments` segments, each with at least
// `min_lanes` lanes in both directions together; the zero vector when none.
vector3d find_particular_intersection(const vector3d& point, float radius, uint32_t min_segments,
                                      uint32_t min_lanes);

// The first lane in the sphere (in index order) longer than `min_length`
// whose segment has at least `min_lanes` lanes in both directions; -1.
int32_t find_particular_lane(const vector3d& point, float radius, float min_length, uint32_t min_lanes);

// Appends every lane, in index order, whose start-end segment touches the
// sphere; true when the list is not empty.
bool find_lanes_in_sphere(const vector3d& centre, float radius, std::vector<uint32_t>& out);

// The single vehicle no-go zone: its lanes are those in the sphere; a new
// zone replaces the old. True when the zone holds a lane.
bool set_vehicle_nogo_zone(const vector3d& centre, float radius);
void clear_vehicle_nogo_zone();

// In front of the current camera and nearer than 120.
bool is_point_in_view(const vector3d& point);

// The lane that carries on straight across the intersection ahead of the
// lane, taken in the sense of the reference direction; -1 when none turns
// less than about 60 degrees.
int32_t find_straight_lane(int32_t lane, const vector3d& reference);

// The straight continuations of the lane nearest the point (in its
// direction, or against it with reverse) while the last lane still has an
// end nearer than max_distance; stops at a lane already in the chain. The
// first lane itself is not in the list.
void find_lane_chain(const vector3d& point, bool reverse, float max_distance, std::vector<uint32_t>& out);

// The route's polyline through the intersections its lanes leave and enter
// (a lane without an intersection at an end uses its own end point there),
// with each lane's road width; false for an empty route.
bool lane_route_to_polyline(std::vector<uint32_t> route, std::vector<vector3d>& points, std::vector<float>& widths);

// A route of lanes from the lane nearest `from` to the cheapest lane in the
// sphere round `to` (or the lane nearest `to` when the sphere holds none),
// listed from the goal back to the start lane. False when either end has no
// lane or the goal cannot be reached.
bool find_trick_line(const vector3d& from, const vector3d& to, float radius, bool allow_single, bool allow_restricted,
                     bool whole_intersection, std::vector<uint32_t>& out);
