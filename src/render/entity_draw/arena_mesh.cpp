/*
 * Builds meshes from render-list arena memory: a mesh is created with a fixed section capacity,
 * then sections are appended and their zeroed buffers filled by the caller. The lock is recursive,
 * so a caller may already hold it.
 */
#include "render/entity_draw/arena_mesh.h"

#include <cstring>

#include "render/ngl/ngl_lists.h"
#include "render/ngl/ngl_mesh.h"

nglMesh* arena_mesh_create(uint32_t section_capacity) {
  recursive_lock_guard guard(&render_list_lock);
  if (section_capacity == 0) section_capacity = 1;
  auto* mesh = static_cast<nglMesh*>(render_list_alloc(sizeof(nglMesh), 16));
  auto* sections = static_cast<nglMeshSection*>(render_list_alloc(sizeof(nglMeshSection) * section_capacity, 4));
  if (mesh == nullptr || sections == nullptr) return nullptr;
  // Clearing also sets section_count to 0, which arena_mesh_add_section relies on to find the
  // first slot.
  std::memset(mesh, 0, sizeof *mesh);
  std::memset(sections, 0, sizeof(nglMeshSection) * section_capacity);
  mesh->section_capacity = section_capacity;
  mesh->sections = sections;
  return mesh;
}

nglMeshSection* arena_mesh_add_section(nglMesh* mesh, uint32_t primitive, uint32_t vertex_count,
                                       uint32_t index_count, nglMaterial* material) {
  // The section array never grows, so pointers returned earlier stay valid as more are added.
  if (mesh == nullptr || mesh->section_count >= mesh->section_capacity) return nullptr;
  recursive_lock_guard guard(&render_list_lock);
  void* vertices = render_list_alloc(vertex_count * sizeof(ngl_vertex16), 16);
  auto* indices = static_cast<uint16_t*>(render_list_alloc(index_count * sizeof(uint16_t) + 2, 4));
  if (vertices == nullptr || indices == nullptr) return nullptr;
  std::memset(vertices, 0, vertex_count * sizeof(ngl_vertex16));
  std::memset(indices, 0, index_count * sizeof(uint16_t));
  // The slot is claimed only once both buffers exist, so a failed allocation leaves the mesh's
  // count unchanged.
  nglMeshSection* s = &mesh->sections[mesh->section_count++];
  s->primitive = primitive;
  s->vertex_count = vertex_count;
  s->index_count = index_count;
  s->vertices = vertices;
  s->indices = indices;
  s->material = material;
  return s;
}
