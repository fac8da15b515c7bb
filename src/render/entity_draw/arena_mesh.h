#pragma once
// Meshes built for one frame in the render-list arena (the target flare, the
// card planes): the mesh record, its sections and their buffers all live in
// the arena and go with the frame, so nothing is freed.

#include <cstdint>

struct nglMesh;
struct nglMeshSection;
class nglMaterial;

// Takes the render-list lock itself; null on overflow.
nglMesh* arena_mesh_create(uint32_t section_capacity);
// A section of the counts given appended to the mesh; null on overflow or
// when the mesh has no room left.
nglMeshSection* arena_mesh_add_section(nglMesh* mesh, uint32_t primitive, uint32_t vertex_count,
                                       uint32_t index_count, nglMaterial* material);
