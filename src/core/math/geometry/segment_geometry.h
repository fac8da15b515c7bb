#pragma once
// Closed-form geometry on vector3d values: closest points between segments,
// points, planes and triangles; segments against spheres, cylinders,
// capsules, planes and convex volumes; capsule pairs. The collision tests
// and most steering, camera and script code share them, so they live at the
// bottom of the tree. Single precision, no state, nothing allocated. Out
// parameters passed by pointer may be null; those passed by reference are
// always written unless the routine answers false first.
//
// The point-to-segment projection closest_point_on_segment lives with the
// other point helpers in geometry.h.

#include <cstdint>

#include "core/math/geometry/geometry.h"
#include "core/math/vector3d.h"

// t of the point of segment a-b nearest to p, in [0, 1]; 0 for a segment
// with |b - a|^2 below 0.0001.
void segment_closest_param(const vector3d& a, const vector3d& b, const vector3d& p, float& t);
// The parameters of the closest points of p0-p1 (s) and q0-q1 (t), each in
// [0, 1]; parallel segments give s = 0 and the q parameter nearest to p0.
void segment_segment_closest_params(const vector3d& p0, const vector3d& p1, const vector3d& q0, const vector3d& q1,
                                    float& s, float& t);
// Squared distance from p to segment a-b; q the nearest point.
float point_segment_distance(const vector3d& p, const vector3d& a, const vector3d& b, vector3d& q);
// The distance itself (0 when the squared one is not positive).
float point_segment_gap(const vector3d& p, const vector3d& a, const vector3d& b, vector3d& q);
// Squared distance from p to segment a-b through segment_closest_param.
float segment_point_distance(const vector3d& p, const vector3d& a, const vector3d& b);
// The projection of p onto the infinite line through a and b.
void closest_point_on_line(const vector3d& p, const vector3d& a, const vector3d& b, vector3d* q);

// The nearest points of segment a-b and the plane through plane_point with
// normal n (a crossing segment gives its crossing point twice).
void segment_plane_closest_points(const vector3d& a, const vector3d& b, const vector3d& plane_point,
                                  const vector3d& n, vector3d& segment_point, vector3d& on_plane);
// The unclamped parameter where line a-b meets the plane; false when the
// line runs along it (|(b - a) . n| below 0.0001).
bool segment_plane_param(const vector3d& a, const vector3d& b, const vector3d& plane_point, const vector3d& n,
                         float& t);
// Where the ray from `from` towards `to` meets the plane n . x = d (the
// meeting may lie behind `from`); false only when the ray runs exactly
// along the plane.
bool ray_plane_intersect(const vector3d& from, const vector3d& to, float nx, float ny, float nz, float d,
                         vector3d& point);
// A vector at right angles to v, not normalised: v x (0, 1, 0) when |x| is
// strictly the largest component, else v x (1, 0, 0).
vector3d any_perpendicular(const vector3d& v);
// The point of triangle a, b, c nearest to p.
void closest_point_on_triangle(vector3d& q, const vector3d& p, const vector3d& a, const vector3d& b,
                               const vector3d& c);

// One face of a convex hull block: three u16 vertex indices and two bytes
// the segment test does not read, the outward unit normal and the plane
// constant (x is outside when normal . x - d > 0).
struct convex_hull_face {
  uint16_t vertex[3];
  uint8_t spare[2];
  float normal[3];
  float d;
};
static_assert(sizeof(convex_hull_face) == 24);

// The segment against the convex volume of the faces: the entering point
// with its face's normal, the leaving point when the start is inside, or
// the start with the segment's unit direction when it stays inside (also for
// no faces). False when it misses.
bool segment_convex_planes_test(const vector3d& start, const vector3d& end, const convex_hull_face* faces,
                                int32_t face_count, vector3d* point, vector3d* normal);

// The first point of the segment inside the solid sphere (the start when it
// starts inside and stays, the exit point when it starts inside and leaves).
bool segment_sphere_first_hit(const vector3d& start, const vector3d& end, const vector3d& centre, float radius,
                              vector3d& point);
// The crossings of the segment with the sphere's surface, entry first; their
// count (0 to 2).
uint32_t segment_sphere_surface_points(const vector3d& start, const vector3d& end, const vector3d& centre,
                                       float radius, vector3d points[2]);
// The first point of start + t direction (t in [0, 1]) in the solid finite
// cylinder centred at `base` along the unit axis, half_length each way.
bool segment_cylinder_first_hit(const vector3d& start, const vector3d& direction, const vector3d& base,
                                const vector3d& axis, float radius, float half_length, vector3d& point);
// Where the segment meets the surface of the capsule a-b (the candidate
// nearest to the start), with the outward normal there.
bool segment_capsule_surface_hit(const vector3d& start, const vector3d& end, const vector3d& a, const vector3d& b,
                                 float radius, vector3d& point, vector3d& normal);
// Contact of two capsules (touching counts): the points on each surface
// along the normal from the first towards the second.
bool capsule_capsule_contact(const vector3d& a0, const vector3d& a1, float radius_a, const vector3d& b0,
                             const vector3d& b1, float radius_b, vector3d& point_a, vector3d& point_b,
                             vector3d& normal);
bool capsule_capsule_overlap(const vector3d& a0, const vector3d& a1, float radius_a, const vector3d& b0,
                             const vector3d& b1, float radius_b);
// The sphere (centre, radius) around two capsules given as (end a, end b,
// radius).
void capsule_pair_bounding_sphere(const float capsule1[7], const float capsule2[7], float sphere[4]);

// The crossing of two 2D segments (points as two floats; callers pass x and
// z). Collinear or parallel segments never cross.
bool segment_intersection_2d(const float a0[2], const float a1[2], const float b0[2], const float b1[2],
                             float* point);
// The point at `radius` from segment a-b on the side of p (a fixed side
// when p lies on the segment); true when p lies closer than radius.
bool point_at_radius_from_segment(const vector3d& p, const vector3d& a, const vector3d& b, float radius,
                                  vector3d& q);
