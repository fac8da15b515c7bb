#pragma once
// The mesh instance node: what the renderer makes for each mesh instance
// added to a scene, in the frame arena (176 bytes, 64-aligned), and what
// every section's render node points back to.
// nglListAddMesh (ngl_mesh.h) makes and fills them.

#include <cstdint>

#include "core/math/matrix4x4.h"

struct nglMesh;

// Allocated 64-byte aligned from the frame arena.
struct nglMeshInstance {
  matrix4x4 local_to_world;
  matrix4x4 local_to_clip_t;  // transposed local-to-clip
  nglMesh* mesh;              // the level of detail drawn
  uint32_t* instance_data;    // presence mask (two words), then one word per slot id
  uint32_t* params;           // the instance parameter block (twelve words)
  float scale;
  uint32_t sort_override;  // u32 or the bits of an f32; 0 none
  uint32_t draw_kind;      // low four bits: the material kinds' pass
  // The point lights that reach the instance, as the shader framework's
  // light selection last counted them (0 when the node is made).
  uint8_t point_light_count;
  // Their indices into the renderer's point-light table, the first
  // point_light_count of them meaningful.
  uint8_t point_light_index[8];
  uint8_t spare[15];
};
static_assert(sizeof(nglMeshInstance) == 176, "176 bytes");
static_assert(__builtin_offsetof(nglMeshInstance, mesh) == 128, "mesh after the two matrices");

// The instance's local-to-world matrix with the scale of its parameter block
// (when the block says it carries one) divided back out of the axis rows, w
// elements included; the position row is kept. Each reciprocal is taken in
// double precision and rounded to float, as the constants expect.
matrix4x4& mesh_instance_unscaled_matrix(const nglMeshInstance* instance, matrix4x4& out);
// The world-to-local matrix of that rigid transform (matrix4x4_fast_inverse:
// out's w column is the caller's, its last element negated where it lies).
matrix4x4& mesh_instance_unscaled_inverse(const nglMeshInstance* instance, matrix4x4& out);
