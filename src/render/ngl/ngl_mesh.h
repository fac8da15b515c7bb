#pragma once
// Render meshes: found by name and tag as renderer resources ("MESH",
// "MORH"), or built in the frame from one section over given vertex and
// index buffers (strands, card planes).
//
// TODO(render): the mesh resource's loaded layout, its sections' shaders and
// the device buffers come with the renderer's resources; until then a mesh
// is this record, and built meshes keep their buffers in memory.

#include <cstdint>

#include "core/math/vector4.h"

class nglMaterial;

// Vertex of the built meshes: positions in hundredths, a colour, texture
// coordinates with 1024 = 1.0.
struct ngl_vertex16 {
  int16_t x, y, z, pad;
  uint32_t colour;
  int16_t u, v;
};
static_assert(sizeof(ngl_vertex16) == 16);

constexpr uint32_t ngl_prim_triangle_strip = 5;

struct nglMeshSection {
  uint32_t primitive;
  uint32_t vertex_count;
  uint32_t index_count;
  void* vertices;    // vertex_count × 16 bytes
  uint16_t* indices; // index_count
  nglMaterial* material;
};

constexpr uint32_t ngl_mesh_instance_data_flag = 1u << 24;

struct nglMesh {
  uint32_t name_hash;
  const char* name;
  vector4 sphere;  // centre x, y, z and radius in w
  uint32_t flags;  // bit 24: the draw carries instance data
  uint8_t instance_byte;
  uint32_t piece_count;
  uint32_t section_count;
  uint32_t section_capacity;
  nglMeshSection* sections;
};

// A mesh of `section_capacity` sections, none added yet. Freed by
// nglDestroyMesh with its sections and their buffers.
nglMesh* nglCreateMesh(uint32_t section_capacity);
// A section with buffers for the counts given.
nglMeshSection* nglCreateMeshSection(uint32_t primitive, uint32_t vertex_count, uint32_t index_count,
                                     nglMaterial* material);
// The mesh takes the section over; false (and the section freed) when the
// mesh has no room left.
bool nglMeshAddSection(nglMesh* mesh, nglMeshSection* section);
void nglDestroyMesh(nglMesh* mesh);
