// Point, segment and curve helpers over vector3d.
#pragma once

#include "core/math/vector3d.h"

// Squared x-z distance from point to its projection on the segment a-b
// (the projection parameter clamped to [0, 1]; y does not count in the
// distance). A segment of zero length projects onto a.
float xz_segment_distance_squared(const vector3d& point, const vector3d& a, const vector3d& b);

// A cubic Hermite segment: positions p0, p1 and tangents m0, m1.
struct hermite_curve {
  vector3d p0;
  vector3d m0;
  vector3d p1;
  vector3d m1;
  bool constant;  // the curve stays at p0
};

vector3d hermite_point(const hermite_curve& curve, float t);
