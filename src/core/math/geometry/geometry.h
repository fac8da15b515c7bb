// Point, segment and curve helpers over vector3d.
#pragma once

#include "core/math/vector3d.h"

// Squared x-z distance from point to its projection on the segment a-b
// (the projection parameter clamped to [0, 1]; y does not count in the
// distance). A segment of zero length projects onto a.
float xz_segment_distance_squared(const vector3d& point, const vector3d& a, const vector3d& b);

// The point of segment a-b nearest to p, written to *out when it is given:
// the projection along the unit direction, clamped to the segment's ends (a
// zero-length segment keeps its zero direction, so a is the answer). False
// when the projection had to be clamped.
bool closest_point_on_segment(const vector3d& p, const vector3d& a, const vector3d& b, vector3d* out);

// The first point where the ray from origin towards `towards` meets the
// sphere (centre, radius squared) ahead of the origin: the entry point, or
// the exit point when the origin lies inside. False, out unchanged, when the
// line misses or both meetings lie behind (or at) the origin.
bool ray_sphere_first_hit(const vector3d& origin, const vector3d& towards, const vector3d& centre,
                          float radius_squared, vector3d& out);

// A cubic Hermite segment: positions p0, p1 and tangents m0, m1.
struct hermite_curve {
  vector3d p0;
  vector3d m0;
  vector3d p1;
  vector3d m1;
  bool constant;  // the curve stays at p0
};

vector3d hermite_point(const hermite_curve& curve, float t);
