#pragma once
// Random positions in an angular band around a centre, and the matching
// membership test: the combat brain's slots around its target (slot k of n),
// and the points beyond a reference point that the abduction walk and the
// locomotion states pick. No state: every draw is the calling thread's
// rand() x (1 / 32767), in the order each function lists, since replays
// depend on that order.
//
// A sector: centre P; axis (the normal of the plane the angles lie in,
// normalised here); reference R (angle 0; a reference within 0.99 of the
// axis is replaced by (0, 1, 0), or (0, 0, 1) for an axis near up); centre
// line at angle a from R; an inner gap of half-width lo each side of the
// centre line; half-width hw; distances dmin to dmax from P. Angles are
// radians; a positive angle turns from R towards -x for the up axis and
// reference +z. The bias b (clamped to [0, 0.5]) narrows the band: by
// t = (hw - lo) b on its outer edge and, when there is a gap, on its inner
// edge too. With tilt the direction may rise out of the plane towards the
// axis.

#include <cstdint>

#include "core/math/vector3d.h"

// Draws, one rand() each: the elevation (tilt only), the side, the angular
// offset within the band, the distance. With a clearance margin m >= 0 the
// segment from P to the position is tested against colliding non-capsule
// entities and static geometry, and a hit pulls the position back to m in
// front of it; a negative m skips the test.
vector3d& sample_position_in_sector(vector3d& out, const vector3d& centre, const vector3d& axis,
                                    const vector3d& reference, float angle, float inner_gap, float half_width,
                                    float min_distance, float max_distance, bool tilt, float clearance, float bias);

// Slot k of n around the full circle (slot centres k * 2pi/n) or the front
// half (from -pi/2 to +pi/2 around the reference); n below 1 counts as 1.
vector3d& sample_position_in_slot(vector3d& out, const vector3d& centre, const vector3d& axis,
                                  const vector3d& reference, int32_t slot, int32_t slot_count, float min_distance,
                                  float max_distance, bool tilt, float clearance, float bias, bool half_circle);

// A position around `to`, on the far side of it as seen from `from` (or on
// the near side, toward_from); in the ground plane unless not flat. When the
// two points coincide the reference direction is random (its z, y and x, two
// draws each: a sign, then a size of at least 0.0001).
vector3d& sample_position_beyond(vector3d& out, const vector3d& from, const vector3d& to, float min_distance,
                                 float max_distance, float inner_gap, float half_width, bool flat, bool toward_from,
                                 float clearance);

// Whether q lies in the band: distance within [dmin, dmax] (both inclusive;
// in the plane unless tilt), a point within 0.0001 of P always inside, then
// the angle from the centre line (the azimuth difference without tilt, the
// full angle with it) within the biased band, both ends inclusive.
bool is_position_in_sector(const vector3d& q, const vector3d& centre, const vector3d& axis,
                           const vector3d& reference, float angle, float inner_gap, float half_width,
                           float min_distance, float max_distance, bool tilt, float bias);
bool is_position_in_slot(const vector3d& q, const vector3d& centre, const vector3d& axis, const vector3d& reference,
                         int32_t slot, int32_t slot_count, float min_distance, float max_distance, bool tilt,
                         float bias, bool half_circle);
