#pragma once
// Meshes built for one frame (the target flare, the card planes): the mesh
// record and its sections in the render-list arena, their vertices and
// indices in the frame's dynamic buffers, so nothing is freed.

#include <cstdint>

struct nglMesh;
struct nglMeshSection;
class nglMaterial;

// The 16-byte vertex of these meshes: positions in hundredths, a colour,
// texture coordinates with 1024 = 1.0.
struct ngl_vertex16 {
  int16_t x, y, z, pad;
  uint32_t colour;
  int16_t u, v;
};
static_assert(sizeof(ngl_vertex16) == 16);

constexpr uint32_t ngl_prim_triangle_strip = 5;

// Takes the render-list lock itself; null on overflow.
nglMesh* arena_mesh_create(uint32_t section_count);
// A section of the counts given in the mesh's next free slot, its
// vertices and indices cleared; null on overflow, without dynamic buffers,
// or when the mesh has no free slot.
nglMeshSection* arena_mesh_add_section(nglMesh* mesh, uint32_t primitive, uint32_t vertex_count,
                                       uint32_t index_count, nglMaterial* material);
