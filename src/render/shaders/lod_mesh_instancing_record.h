#pragma once
// The instancing record of a level-of-detail mesh: what the mesh's instance
// node draws its batched instances through. One is shared by every user of
// the mesh; the vehicle model depot makes them empty.
//
// TODO(render): the layout of the instance buffers and their set-up is not
// known, so the record is only made, shared
// and destroyed.

#include <cstdint>

struct nglMesh;

struct lod_mesh_instancing_record {
  explicit lod_mesh_instancing_record(nglMesh* m) : mesh(m) {}
  nglMesh* mesh;
  uint8_t plain4[92] = {};
};
static_assert(sizeof(lod_mesh_instancing_record) == 96);
