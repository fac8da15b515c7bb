#pragma once
// The run-time triangle mesh of a web wall: one 128-aligned block holding a
// header, the vertices and the triangles, with the bounds the collision
// tests read.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"

struct web_wall_triangle {
  uint16_t index[3];
  uint16_t pad_6;
  vector3d normal;  // unit; the default vector for a triangle of no area
  float zero;
};
static_assert(sizeof(web_wall_triangle) == 24);

struct web_wall_mesh {
  vector3d* vertices;
  uint32_t vertex_count;
  web_wall_triangle* triangles;
  uint32_t triangle_count;
  vector3d centre;  // mean of the vertices
  float radius;     // from the centre to the furthest vertex
  vector3d min;
  vector3d max;
};
static_assert(sizeof(web_wall_mesh) == 56);

// Builds the owner's mesh (replacing nothing: the owner's slot is written).
// Triangles naming a vertex outside the vertex count are left out. False,
// with the slot null, when there are no vertices or the heap has no room.
bool web_wall_mesh_build(web_wall_mesh** owner, const vector3d* vertices, uint32_t vertex_count,
                         const uint32_t* triangles, uint32_t triangle_count);
void web_wall_mesh_release(web_wall_mesh** owner);
