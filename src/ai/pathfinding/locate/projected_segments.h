#pragma once
// Segments crossed in the plane that drops one axis (0 x, 1 y, 2 z): the
// point check of locating probes a wall's edges in the wall's own plane.

#include <cstdint>

#include "core/math/vector3d.h"

// Where a segment stands against the crossing.
inline constexpr int32_t projected_parallel = 1;        // no crossing: parallel lines
inline constexpr int32_t projected_collinear = 2;       // no crossing: one line
inline constexpr int32_t projected_outside = 3;         // the lines cross beyond this segment
inline constexpr int32_t projected_within = 4;          // the crossing lies on this segment

// Crosses p0-p1 with the edge e0-e1; `out` is the point of the edge at the
// crossing's parameter along the edge (clamped to the edge). Codes for the
// segment and the edge; parallel lines leave `out` at e0.
void segment_crossing_projected(vector3d* out, const vector3d& p0, const vector3d& p1, const vector3d& e0,
                                const vector3d& e1, int32_t axis, int32_t* code_segment, int32_t* code_edge);
