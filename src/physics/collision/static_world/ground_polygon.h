#pragma once
// Shapes on the ground plane (x, z) that the visibility walks, the shadow
// caster walk and the lego walk rasterise over the grids of the collision
// world: a convex polygon of up to 14 points and the view wedge.

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/math/vector4.h"

inline constexpr uint32_t ground_polygon_capacity = 14;

struct ground_polygon {
  float points[ground_polygon_capacity][2];  // (x, z)
  uint32_t count;
};
static_assert(sizeof(ground_polygon) == 116);

// Appends a point while fewer than 14 are held; false when full.
bool ground_polygon_add(ground_polygon& polygon, float x, float z);

// Orders the points around their centroid (and drops what a convex walk
// cannot use); false for an empty polygon.
bool convex_polygon_finalize(ground_polygon& polygon);

// True when the finalised polygon and the rectangle [min, max] in x and z
// overlap (touching counts).
bool polygon_overlaps_rect(const ground_polygon& polygon, float min_x, float min_z, float max_x, float max_z);
// The same test under the name the proximity-map code uses.
bool polygon2d_overlaps_rect(const ground_polygon& polygon, float min_x, float min_z, float max_x, float max_z);
// Replaces the points by their bounding rectangle: (min x, min z),
// (min x, max z), (max x, max z), (max x, min z). Nothing for no points.
void polygon2d_make_bounding_rect(ground_polygon& polygon);

// The convex hull of the points (at most the first 14), for the occluder
// build: points at the centroid are dropped, the rest ordered by
// decreasing angle about it and walked from the point of smallest z
// (then x), concave corners removed. True with the hull written in place;
// false with the polygon unchanged when two points or fewer remain, or
// replaced by its bounding rectangle when the walk cannot keep its start.
bool convex_hull_2d(ground_polygon& polygon);

// The ground view wedge: fifteen floats.
struct ground_wedge {
  float edge1[2];       // first edge direction (x, z), unit
  float edge2[2];       // second edge direction
  float apex[2];
  float facing[2];      // the facing argument's x and z, unchanged
  float normal1[2];     // first edge normal, turned to the facing's side
  float line1;          // minus its dot product with the apex
  float normal2[2];
  float line2;
  float angle;          // the opening angle
};
static_assert(sizeof(ground_wedge) == 60);

// The widest opening a wedge keeps (just below pi).
inline constexpr float ground_wedge_max_angle = 3.14f;

// Builds the wedge from an apex, a facing and an opening angle (radians,
// kept in [0, ground_wedge_max_angle]). A facing shorter than 0.0001 in x-z
// looks along +z.
ground_wedge& wedge_build(ground_wedge& out, const vector3d& apex, const vector3d& facing, float angle);
// The same build under the proximity-map code's name; it answers `out`, so
// it is also the form that builds into a caller's wedge and hands it back.
ground_wedge& view_wedge_build(ground_wedge& out, const vector3d& apex, const vector3d& facing, float angle);
// True when (x, z) lies on the inner side of both edge lines.
bool ground_wedge_contains(const ground_wedge& wedge, float x, float z);

// The intersection of the line through a and b with the plane (n.p + d = 0);
// false when the line is parallel to it.
bool segment_plane_intersect(const vector3d& a, const vector3d& b, const vector4& plane, vector3d& out);
