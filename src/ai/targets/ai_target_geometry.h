// The geometry that behaviour-machine targets share: the axes of an entity
// by cardinal direction (absolute, or turned from a forward vector), the
// point and up vector a candidate search measures from, and the distance
// by range mode that searches compare against their limits.
#pragma once

#include <cstdint>

#include "core/math/vector3d.h"

class actor;
class entity_base;

// Cardinal directions: 0 row 2 (forward), 1 minus row 2, 2 row 0, 3 minus
// row 0, 4 row 1 (up), 5 minus row 1; 6 and above (and negative values)
// the zero vector.
inline constexpr int32_t direction_forward = 0;
inline constexpr int32_t direction_up = 4;
inline constexpr int32_t direction_none = 6;

vector3d entity_cardinal_direction(const entity_base* e, int32_t direction);
// The vector as a row times the rotation of matrix4x4_from_axis_angle
// (angle in radians about a unit axis).
vector3d vector_turned_about(const vector3d& v, const vector3d& axis, float angle);
// The two axes summed and normalised (zero when they cancel).
vector3d entity_cardinal_blend(const entity_base* e, int32_t a, int32_t b);
// As above relative to a forward vector f: 0 f, 1 -f, 2 and 3 f turned by
// +pi/2 and -pi/2 about the entity's row 1, 4 and 5 its row 1 and minus it.
vector3d relative_cardinal_direction(const vector3d& f, const entity_base* e, int32_t direction);
vector3d relative_cardinal_blend(const vector3d& f, const entity_base* e, int32_t a, int32_t b);

// The point and up vector from which the actor measures candidates for a
// target type: the actor itself (fell_back true) for -2, without an AI
// node or when the type yields nothing; else the target's position, with
// its entity's up row for an entity target and (0, 1, 0) otherwise.
void get_target_reference_frame(actor* a, int32_t target_type, vector3d& position, vector3d& up, bool& fell_back);

// Range modes: 0 3D, 1 horizontal only, 2 vertical only (signed), 3 across
// the up vector; any other value 3D.
enum range_mode : int32_t {
  range_mode_3d = 0,
  range_mode_horizontal = 1,
  range_mode_vertical = 2,
  range_mode_surface_relative = 3,
};

// The distance of c from p by mode when it lies in [min, max] (both ends
// inclusive), else FLT_MAX.
float range_distance(const vector3d& p, const vector3d& up, const vector3d& c, int32_t mode, float min, float max);
