#pragma once
// How a flyer heading for a point keeps clear of buildings. Each frame a
// fan of short probes around the flyer (ahead, to either side and
// diagonally, forward-up and forward-down) says whether and to which side
// it goes around an obstacle; while it does, it follows a reference heading
// along the obstacle's surface and turns around the obstacle's corner when
// the surface ends, and it ducks under a ceiling or climbs over a floor
// ahead. The memory of the avoidance (side, vertical sign, reference) lives
// in the flight layer; flight_layer_inode::steer_around_obstacles is the
// entry point.

#include <cstdint>

#include "core/math/vector3d.h"

namespace local_collision {
class entfilter_base;
}  // namespace local_collision

// One probe of the fan: a segment test against what lies around the
// segment. The steering uses the surface normal at the hit, which points
// back toward the side the probe came from.
struct flight_probe {
  uint8_t hit = 0;
  vector3d hit_point;
  vector3d hit_normal;

  // Gathers around the segment's midpoint (half its length as radius),
  // tests from start to end lengthened by 0.1 and keeps the nearest hit.
  // True on a hit; a miss leaves an earlier hit of this record in place.
  bool cast(vector3d start, vector3d end, const local_collision::entfilter_base* entity_filter);
};

// Whether the angle between two unit headings is at most `angle`; a dot a
// rounding step past +-1 counts as +-1.
bool flight_heading_within(const vector3d& f, const vector3d& g, float angle);

// +1 when b . ((0, 1, 0) x a) >= 0, else -1: for a horizontal a turned from b
// about the vertical, -1 when a turned toward (0, 1, 0) x b.
float flight_side_of(vector3d a, vector3d b);
