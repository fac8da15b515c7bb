#pragma once
// The geometry of one slice of a ring around a point: whether a point lies
// in it, and a point chosen inside it. The combat movement pie lays its
// attackers out with these; the slices of a ring share it equally, either
// all round the centre or over the half circle in front of a wall.

#include <cstdint>

#include "core/math/vector3d.h"

struct pie_sector {
  vector3d centre;
  vector3d normal;  // the axis the slices turn around (unit)
  vector3d facing;  // where slice 0 starts from (unit, across the normal)
  uint32_t slice = 0;
  uint32_t slice_count = 1;  // 0 reads as 1: a ring always has one slice
  float inner_radius = 0.0f;
  float outer_radius = 0.0f;
  // Distances and angles in space instead of on the plane of the normal.
  bool three_d = false;
  // The part of each half-slice kept free at its edges; clamped to 0..0.5.
  float buffer = 0.0f;
  // The slices share the half circle on the facing's side instead of the
  // whole circle.
  bool half_circle = false;
};

// v turned by angle (radians) around the unit axis, right-handed.
vector3d rotate_around_axis(const vector3d& v, const vector3d& axis, float angle);

// The slice's angular width and the angle of its middle from the facing.
float pie_sector_slice_angle(const pie_sector& s);
float pie_sector_centre_angle(const pie_sector& s);
// The unit direction through the middle of the slice.
vector3d pie_sector_centre_direction(const pie_sector& s);

// Whether the point lies in the slice: within the band and no further from
// the slice's middle direction than (1 - buffer) x half the slice's width.
// A point within 0.0001 of the centre is inside every slice.
bool pie_sector_contains(const pie_sector& s, const vector3d& point);

// A point inside the slice and the band. weight (0..1) is how far from the
// slice's middle and the band's middle the draw may go; two draws of the
// run time's generator are taken whatever the weight.
vector3d pie_sector_sample(const pie_sector& s, float weight);
