#pragma once
// One contact of a capsule with a piece of static or mesh geometry: the
// point of the capsule's axis nearest to it, the unit direction from there
// towards the geometry, the nearest point of the geometry, the geometry's
// unit normal there and the squared distance. Lists of them are linked
// through `next`. The box leaves fill the first five fields.

#include <cstdint>

#include "core/math/vector3d.h"

struct closest_points_pair_t {
  vector3d axis_point;
  vector3d push_direction;
  vector3d triangle_point;
  vector3d face_normal;
  float distance_squared;
  closest_points_pair_t* next;
  uint32_t spare;
};
static_assert(sizeof(void*) != 4 || sizeof(closest_points_pair_t) == 60);
