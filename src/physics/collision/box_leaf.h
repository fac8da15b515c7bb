#pragma once
// Box leaf nodes: the large axis-aligned box (kind 5, float half extents)
// and the large oriented box (kind 7, float unit axes and half extents; the
// audio and environment boxes, kinds 8 and 9, share its layout), with the
// operations the region code asks of them: building, bounds, corners, axes,
// the point test and the closest point.
//
// Node layout (byte offsets): kind at 0 (bit 7 masked off), leaf flags u16
// at 2, six u16 visit stamps at 4, user word at 16, centre 3 x f32 at 20, the
// six-byte surface record at 32; kind 5: half extents at 44, 48, 52 (56
// bytes); kind 7: axis x at 40, axis y at 52, axis z at 64, half extents at
// 76, 80, 84 (88 bytes).
//
// TODO(physics): the 16-bit encodings (kinds 4 and 6), the box segment and
// sphere tests and the collision methods of the box kinds.

#include <cstdint>

#include "core/math/vector3d.h"

inline constexpr uint8_t box_kind_aabb_large = 5;
inline constexpr uint8_t box_kind_obb_large = 7;
inline constexpr uint32_t box_leaf_max_bytes = 88;

// Set when a box operation met a node of a kind it does not decode; such a
// node reads as a box of size zero at its centre.
extern bool leaf_node_bad_kind_seen;

uint8_t leaf_node_kind(const void* node);
// True for the kinds whose bodies are decoded here (5, 7, 8, 9).
bool leaf_node_is_decoded_box(const void* node);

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

vector3d leaf_node_centre(const void* node);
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
// The point of the box nearest to the given one (the point itself inside).
vector3d leaf_node_closest_point(const void* node, const vector3d& point);
