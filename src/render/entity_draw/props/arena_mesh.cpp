/*
 * Creates a mesh with a fixed number of section slots, then fills one slot per call with a new
 * section whose vertices and indices start at zero.
 */
#include "render/entity_draw/props/arena_mesh.h"

#include <cstring>

#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"

nglMesh* arena_mesh_create(uint32_t section_count) {
  // A request for no sections still gets one slot.
  return nglCreateMesh(0, section_count > 0 ? section_count : 1);
}

nglMeshSection* arena_mesh_add_section(nglMesh* mesh, uint32_t primitive, uint32_t vertex_count,
                                       uint32_t index_count, nglMaterial* material) {
  if (mesh == nullptr) return nullptr;
  uint32_t free_slot = mesh->section_count;
  // Stops at the first empty slot; free_slot staying equal to section_count means the mesh is
  // full.
  for (uint32_t i = 0; i < mesh->section_count && free_slot == mesh->section_count; ++i)
    if (mesh->sections[i].section == nullptr) free_slot = i;
  if (free_slot == mesh->section_count) return nullptr;
  nglMeshSection* s = nglCreateMeshSection(primitive, index_count, vertex_count, &pcuv_vertex_format);
  if (s == nullptr) return nullptr;
  // A failed lock skips the clearing, and the section is still added.
  if (void* v = nglMeshSectionLockVertices(s)) {
    std::memset(v, 0, vertex_count * sizeof(ngl_vertex16));
    nglMeshSectionUnlockVertices(s);
  }
  if (void* i = nglMeshSectionLockIndices(s)) {
    std::memset(i, 0, index_count * sizeof(uint16_t));
    nglMeshSectionUnlockIndices(s);
  }
  nglMeshAddSection(mesh, s, material, 0);
  return s;
}
