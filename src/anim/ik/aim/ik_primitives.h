#pragma once
// The building blocks of the aim IK: turning one bone so that a direction
// carried by it points at a target, pointing a two-bone limb, turning about
// an axis, and bounded-rate versions of the first two. They work on the
// world matrices of a conglomerate's bones in place: read a bone's world po,
// compose a rotation into it, re-orthonormalise it and write it back (its
// children follow).
//
// Rotation sense, which every operation here follows: rotating v about a
// unit axis k by a gives v cos a + (v x k) sin a + k (k . v)(1 - cos a), so
// rotating v by -signed_angle_about_axis(v, b, k) carries v onto b's
// direction in the plane across k.
//
// A negative bone index means the bone is absent: the conglomerate would
// read it as its own transform, so every operation leaves the skeleton as
// it is and reports false.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/quaternion.h"
#include "core/math/vector3d.h"

class conglomerate;

// The rotation whose matrix R carries unit(a) onto unit(b) (unit(a) x R =
// unit(b)), stored w first. False, out unchanged, when the two directions
// are parallel. It is the conjugate of shortest_arc_rotation (b, a): that
// routine's axis sign, read with quaternion_wxyz_to_matrix's row-vector
// sense, gives the turn from b back to a.
bool shortest_arc_quaternion(const vector3d& a, const vector3d& b, quaternion_wxyz& out);
// (cos(a/2), k sin(a/2)), both from the four-lane cosine.
quaternion_wxyz quaternion_from_axis_angle(const vector3d& axis, float angle);
// v turned about unit(axis) by angle, in the sense above.
vector3d vector3d_rotate_about_axis(const vector3d& v, const vector3d& axis, float angle);

// Turns the bone about its position so that the world direction d, taken
// as fixed to the bone, points at t. False, nothing changed, when d already
// points there (or straight away: no single arc) or the bone is absent.
bool ik_aim_bone(conglomerate* g, int16_t bone, const vector3d& d, const vector3d& t);
// Turns the upper bone so that the line from the middle bone through the end
// bone crosses t at t's distance from the upper joint, ahead of the middle
// joint; the middle joint keeps its bend. False, nothing changed, when the
// line never gets that far from the upper joint ahead of the middle one.
bool ik_point_limb(conglomerate* g, int16_t upper, int16_t middle, int16_t end, const vector3d& t);
// Turns the bone about the world axis k through its own position by a.
bool ik_rotate_bone_about_axis(conglomerate* g, int16_t bone, const vector3d& k, float a);

// Bounded-rate forms: current is the direction the bone pointed last (from
// pivot q); it turns toward t by at most rate x scale radians and is written
// back. True when this call reached the target direction (aimed at t
// directly); false after a bounded step.
bool ik_turn_bone_toward(conglomerate* g, int16_t bone, const vector3d& d, const vector3d& t, float rate,
                         float scale, const vector3d& q, vector3d& current);
bool ik_turn_limb_toward(conglomerate* g, int16_t upper, int16_t middle, int16_t end, const vector3d& t,
                         float rate, float scale, const vector3d& q, vector3d& current);
