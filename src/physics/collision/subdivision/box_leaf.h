#pragma once
// Box leaf nodes: the small axis-aligned box (kind 4, 16-bit half extents),
// the large axis-aligned box (kind 5, float half extents), the small oriented
// box (kind 6, 16-bit axes and half extents) and the large oriented box
// (kind 7, float unit axes and half extents; the audio and environment
// boxes, kinds 8 and 9, share its layout), with the operations the region
// and render code ask of them: building, bounds, corners, axes, the point
// and sphere tests and the closest point.
//
// Node layout (byte offsets): kind at 0 (bit 7 masked off), leaf flags u16
// at 2, six u16 visit stamps at 4, user word at 16, centre 3 x f32 at 20, the
// six-byte surface record at 32; kind 5: half extents at 44, 48, 52 (56
// bytes); kind 7: axis x at 40, axis y at 52, axis z at 64, half extents at
// 76, 80, 84 (88 bytes); kind 4: half extents u16 at 42, 44, 46 (48 bytes);
// kind 6: unit axes 3 x i16 at 40, 46, 52 (component / 32768), half extents
// u16 at 58, 60, 62 (64 bytes). A 16-bit half extent h is h x 70 / 65535.
//
// The local tests work in the box's own frame, where the box is [-h, h]; a
// segment is given as a = centre - start and b = end - centre, so it runs
// from -a to b. The collision methods of the box kinds built on them are
// obb_base_methods (subdivision_methods.h, box_leaf_methods.cpp).

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/vector4.h"

inline constexpr uint8_t box_kind_aabb_small = 4;
inline constexpr uint8_t box_kind_aabb_large = 5;
inline constexpr uint8_t box_kind_obb_small = 6;
inline constexpr uint8_t box_kind_obb_large = 7;
inline constexpr float box_small_extent_range = 70.0f;
inline constexpr uint32_t box_leaf_max_bytes = 88;

// Set when a box operation met a node of a kind it does not decode; such a
// node reads as a box of size zero at its centre.
extern bool leaf_node_bad_kind_seen;

uint8_t leaf_node_kind(const void* node);
// True for the kinds whose bodies are decoded here (4 to 9).
bool leaf_node_is_decoded_box(const void* node);
// The node size of a box kind (48, 56, 64 or 88), 0 for other kinds.
uint32_t leaf_node_box_bytes(uint8_t kind);
// True when the sphere touches the box (faces count); false for a leaf with
// flag bit 0x01 (excluded).
bool leaf_node_touches_sphere(const void* node, const vector3d& centre, float radius);

// Clears the stamps and the surface bytes, writes kind 5, the flags, the
// user word, the centre and the half extents, and copies the surface record
// when one is given. True.
bool aabb_large_leaf_init(void* node, uint32_t user_word, uint16_t leaf_flags, const uint8_t* surface,
                          const vector3d& centre, const vector3d& half_extents);
// As above with kind 7 from three scaled axes: the half extents are their
// lengths, the stored axes the axes divided by them (a zero axis stays
// zero).
bool obb_large_leaf_init(void* node, uint32_t user_word, uint16_t leaf_flags, const uint8_t* surface,
                         const vector3d& centre, const vector3d& axis_x, const vector3d& axis_y,
                         const vector3d& axis_z);

// The decoded box: half extents, and the unit axes (the coordinate axes for
// the axis-aligned kinds). A node of another kind decodes as a box of size
// zero.
struct box_leaf_frame {
  vector3d half;
  vector3d axis[3];
  bool rotated;
};
box_leaf_frame leaf_node_decode(const void* node);
// Leaf flag 0x01: the box answers no hit to every test.
bool leaf_node_is_excluded(const void* node);

vector3d leaf_node_centre(const void* node);
// Half extents (w 0) and, for the turned kinds, the rows of the
// world-to-local rotation (row i holds the i-th components of the three unit
// axes); the rows are not written for the axis-aligned kinds. True when
// turned.
bool leaf_node_get_box_frame(const void* node, vector4& half, vector4 rows[3]);
// Rows: the unit axes (w 0) and the centre (w 1); extents: the half extents.
void leaf_node_get_matrix(const void* node, matrix4x4& out, vector3d& extents);
// The box moved by a transform, written as a kind-7 node (88 bytes) with the
// leaf's user word, flags and surface record. True.
bool leaf_node_transform(const void* node, const matrix4x4& transform, void* out);
// Byte i (0 to 5) of the surface record.
uint8_t leaf_node_surface_byte(const void* node, uint32_t i);
// 8 hx hy hz.
float environment_box_volume(const void* node);
// The three scaled axes (unit axes times half extents; for kind 5 the
// coordinate axes times the half extents).
void leaf_node_get_axes(const void* node, vector3d& x, vector3d& y, vector3d& z);
void leaf_node_get_obb(const void* node, float out[9]);
// centre -/+ (|Sx| + |Sy| + |Sz|) per component.
void leaf_node_get_world_aabb(const void* node, vector3d& min, vector3d& max);
// Signs of (Sx, Sy, Sz): (+,+,+), (+,+,-), (-,+,-), (-,+,+), (+,-,+),
// (+,-,-), (-,-,-), (-,-,+).
void leaf_node_get_corners(const void* node, vector3d out[8]);
void leaf_node_world_to_local(const void* node, const vector3d& point, vector3d& local);
// Points on the faces are inside.
bool leaf_node_contains_point(const void* node, const vector3d& point);
// The point of the box nearest to the given one: the point itself inside
// the box or for an excluded leaf (through the box's closest_features).
vector3d leaf_node_closest_point(const void* node, const vector3d& point);

// ---- boxes given by a centre and three scaled axes ----

// The world-axis box around an oriented one of centre c and half-axis
// vectors a, b, d: its reach on x is |a.x| + |b.x| + |d.x| (y, z alike);
// min = c - reach, max = c + reach.
void oriented_box_bounds(const vector3d& centre, const vector3d& a, const vector3d& b, const vector3d& d,
                         vector3d& min, vector3d& max);

bool scaled_box_sphere_overlap(const float axes[9], const vector3d& centre, const vector3d& sphere_centre,
                               float radius);
bool oriented_box_segment_overlaps(const vector3d& p0, const vector3d& p1, const vector3d& centre,
                                   const float axes[9]);
// Some part of the segment a-b lies in the leaf's box (faces count); false
// for a leaf with flag bit 0x01 (excluded).
bool leaf_node_intersects_segment(const void* node, const vector3d& a, const vector3d& b);

// ---- local tests, in the box's frame ----

// The cross-axis margins of a segment with half direction d whose middle
// lies at c from the box centre: (h.x |d.y| + h.y |d.x|, h.y |d.z| + h.z
// |d.y|, h.z |d.x| + h.x |d.z|, 2 h.w |d.w|) - (|(c x d).z|, |(c x d).x|,
// |(c x d).y|, 0). A negative lane: the segment misses the box.
void segment_box_cross_axis_margin(vector4& out, const vector4& c, const vector4& d, const vector4& h);
// The segment from -a to b against [-h, h]: the entry fraction, the axis of
// the face hit (0 to 2) and whether it is the face on the minus side. A
// segment starting inside is no hit unless start_inside is set; then it hits
// where it leaves (no hit when it ends inside too).
bool local_box_segment_test(const vector3d& a, const vector3d& b, const vector3d& h, bool start_inside,
                            float& fraction, int32_t& axis, bool& minus_side);
// The segment crosses the box from a start outside it.
bool local_box_segment_hits(const vector3d& a, const vector3d& b, const vector3d& h);
// Some part of the segment lies in the box.
bool local_box_segment_overlaps(const vector3d& a, const vector3d& b, const vector3d& h);
// The squared distance from the local centre c to the box is at most r2.
bool local_box_sphere_overlap(const vector3d& h, const vector3d& c, float r2);
// The contact of a sphere at local c with the box: the box point, the unit
// normal towards the sphere and depth = distance - r (negative for a centre
// inside: the face or faces of least penetration). The depth is written only
// when asked for.
bool local_box_sphere_test(const vector3d& h, const vector3d& c, float r, vector3d& point, vector3d& normal,
                           float* depth);

// ---- the level-box test of a height query ----

// The collision query member of a height query: finds the static collision
// leaf of a kind at a transform's position, or null.
// TODO(physics): how the static world's local collision query finds the
// leaf of a kind at a transform is not known, and no height query of the
// entity code carries one, so none is filled in.
struct collision_leaf_lookup {
  const void* (*leaf_at)(const collision_leaf_lookup* self, const matrix4x4& at, uint8_t kind);
  void* context;
};

// What a height query keeps for its fast path: the entity it measures
// (handle, 0 for none), an offset from it, and its collision query member.
struct collision_leaf_query {
  uint32_t entity;
  vector3d offset;
  collision_leaf_lookup lookup;
};

// The corners of a level box that lie within this height of its lowest point.
inline constexpr float leaf_level_tolerance = 0.01f;

// True when the box leaf (kind 7) at the query's point lies level: exactly
// four of its eight world corners are within 0.01 of the height of its world
// bounds' bottom. The point is the entity's position plus the offset (the
// lookup gets the entity's world matrix moved there), or the offset itself as
// a world point when the handle does not resolve. False without a leaf.
bool collision_leaf_is_level(const collision_leaf_query& query);
// The count of that test for one box: its corners within 0.01 of the bottom.
uint32_t leaf_node_bottom_corner_count(const void* node);
