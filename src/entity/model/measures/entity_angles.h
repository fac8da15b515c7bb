// Signed angles in a plane, shared by the combat, jump, locomotion and radar
// code: all go through the fast arctangent, so they agree with each other to
// the last bit.
#pragma once

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class entity_base;

// fast_atan2(-(axis · a), axis · b).
float angle_between_in_plane(const vector3d& a, const vector3d& b, const vector3d& axis);
// The signed angle from d to e once both are brought into the plane of the
// two axes: u = (z·d, −x·d), w = (z·e, −x·e), atan2(u × w, u · w).
float angle_in_frame(const vector3d& x_axis, const vector3d& z_axis, const vector3d& d, const vector3d& e);
// angle_in_frame with the matrix's x and z rows: the signed angle from a to
// b in the matrix's horizontal plane.
float angle_in_frame_xz(const matrix4x4& m, const vector3d& a, const vector3d& b);
// The heading of a direction in an entity's frame: atan2(−(d·x), d·z) with
// the entity's x and z rows (a bone's frame stands x on −y and z on −z);
// 0 without an entity.
float heading_in_entity_frame(const entity_base* e, const vector3d& direction);
