#pragma once
// Small routines the path search and the locomotion layers share: planar
// segment geometry for placing path points, the up direction of a surface
// kind, a weighted random choice, the superleap test and a sorted lookup.
//
// Their neighbours live where their data does: the fast length and the
// cell-face axes with the cell geometry (fast_vector_length, cell_axis_index,
// cell_plane_axes), the portal crossing point there too
// (portal_crossing_point), the region search's costs with its record
// (pf_astar_search_record).
//
// A dropped axis k names the plane of the two other components: 0 keeps
// (y, z), 1 keeps (x, z), 2 keeps (x, y).

#include <cstdint>

#include "core/math/vector3d.h"

class info_node;
struct matrix4x4;

// What segment_cross_2d says of each segment.
inline constexpr uint32_t segment_cross_on_line = 1;   // parallel and on one line, overlapping
inline constexpr uint32_t segment_cross_parallel = 2;  // parallel otherwise
inline constexpr uint32_t segment_cross_outside = 3;   // the crossing lies off this segment
inline constexpr uint32_t segment_cross_inside = 4;    // the crossing lies on this segment

// Crosses segment a0-a1 with b0-b1 in the plane of the dropped axis. The
// output is the point on b at the crossing's parameter, limited to b
// (toward the end on a's side), in all three components; for parallel
// segments, b's midpoint. Either code may be null.
vector3d& segment_cross_2d(vector3d& out, const vector3d& a0, const vector3d& a1, const vector3d& b0,
                           const vector3d& b1, int32_t dropped_axis, uint32_t* code_a, uint32_t* code_b);
// The crossing when b is crossed within it, else the end of b nearer to a
// (by the sum of its squared distances to a's ends; b1 on equal sums).
vector3d& segment_cross_or_nearer_end(vector3d& out, const vector3d& a0, const vector3d& a1, const vector3d& b0,
                                      const vector3d& b1, int32_t dropped_axis);

// Where p projects onto the line a-b measured in the plane of the dropped
// axis, carried over to all three components (not clamped). Code 0 on the
// segment, 1 before a, 2 past b. A segment of zero planar length gives b
// with code 2. The code may be null.
vector3d& project_on_segment_2d(vector3d& out, const vector3d& a, const vector3d& b, const vector3d& p,
                                int32_t dropped_axis, uint32_t* code);
// The same, clamped: a for code 1, b for code 2.
vector3d& clamp_on_segment_2d(vector3d& out, const vector3d& a, const vector3d& b, const vector3d& p,
                              int32_t dropped_axis, uint32_t* code);

// Pulls a and b toward each other by the margin, by a third of their
// distance when that is less than three margins: portals and shared edges
// keep walkers clear of their ends.
void shrink_segment(vector3d& a, vector3d& b, float margin);

// The groups of surface kinds (1 to 14) that the crawl and path code test.
bool surface_kind_in_first_group(uint32_t kind);   // 3, 4, 6, 9, 11, 12
bool surface_kind_in_second_group(uint32_t kind);  // 1, 2, 5, 7, 8, 13, 14
bool surface_kind_in_third_group(uint32_t kind);   // 2, 3, 14
// Up on a surface of the kind: world up for 1, 9, 13; the normal for 2, 5,
// 7, 14; minus the normal for 3, 6, 11, 12; world down for 4, 8; else the
// fallback.
vector3d& surface_up_direction(vector3d& out, const vector3d& fallback, const vector3d& normal, uint32_t kind);

// The part of q - p across the normal, normalised when asked (a zero
// vector then stays zero, as normalize() leaves it).
vector3d& planar_direction(vector3d& out, const vector3d& p, const vector3d& q, const vector3d& normal,
                           bool normalise);
// a . b >= 0.7.
bool direction_within_cone(const vector3d& a, const vector3d& b);
// A rotation by the angle about (0, -1, 0), no translation, w 1.
matrix4x4& rotation_about_down(matrix4x4& out, float angle);

// An index in [start, end) drawn in proportion to the positive weights (one
// rand() draw, r = rand() / 32767 x their sum, against the running sum of
// the positive weights): an index whose weight is 0 or less is never the
// answer, not even for a draw of 0. -1 for no weights, an empty or bad
// range or a sum that is not above 0; a draw that rounding leaves beyond
// every running sum takes the last positive weight.
int32_t weighted_random_index(const float* weights, int32_t end, int32_t start = 0);

// Superleap answers: 0 possible, else the sum of the reasons.
inline constexpr uint32_t superleap_facing_surface = 1;  // direction . normal >= 0.1
inline constexpr uint32_t superleap_too_near = 2;        // horizontally nearer than the minimum
inline constexpr uint32_t superleap_too_high = 4;        // the target higher above than the maximum
// The distances come from the crawl layer's parameters
// "superleap_min_horiz_distance" (10.0) and "superleap_max_vert_distance"
// (30.0); without a module the defaults hold.
uint32_t superleap_check(const vector3d& actor_position, const vector3d& target_position, const vector3d& direction,
                         const vector3d& surface_normal, const info_node* crawl_layer);

// Binary search over records of four words whose first word is the key
// (unsigned). Found: its index and true. Not found: the insertion index
// and false. The index may be null.
bool sorted_record_find(const uint32_t* key, const uint32_t (*records)[4], uint32_t count, uint32_t* index);
