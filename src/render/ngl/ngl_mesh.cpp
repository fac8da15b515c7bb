/*
 * Builds meshes in memory: a mesh with fixed room, sections with zeroed buffers, and an add that
 * moves a section's contents into the mesh. From then on the mesh owns the vertex and index
 * buffers and frees them, but it never frees a material.
 */
#include "render/ngl/ngl_mesh.h"

#include <cstring>

nglMesh* nglCreateMesh(uint32_t section_capacity) {
  auto* mesh = new nglMesh{};
  mesh->section_capacity = section_capacity > 0 ? section_capacity : 1;
  mesh->sections = new nglMeshSection[mesh->section_capacity]{};
  return mesh;
}

nglMeshSection* nglCreateMeshSection(uint32_t primitive, uint32_t vertex_count, uint32_t index_count,
                                     nglMaterial* material) {
  auto* section = new nglMeshSection{};
  section->primitive = primitive;
  section->vertex_count = vertex_count;
  section->index_count = index_count;
  // A count of 0 still allocates one element, so the pointer is not null; vertex_count keeps the
  // 0.
  section->vertices = new ngl_vertex16[vertex_count > 0 ? vertex_count : 1]{};
  section->indices = new uint16_t[index_count > 0 ? index_count : 1]{};
  section->material = material;
  return section;
}

// The section is deleted on both paths, so the caller must not touch it afterwards, whatever the
// answer.
bool nglMeshAddSection(nglMesh* mesh, nglMeshSection* section) {
  if (mesh->section_count >= mesh->section_capacity) {
    delete[] static_cast<ngl_vertex16*>(section->vertices);
    delete[] section->indices;
    delete section;
    return false;
  }
  // The mesh takes the section's contents; the section record itself goes.
  mesh->sections[mesh->section_count++] = *section;
  delete section;
  return true;
}

void nglDestroyMesh(nglMesh* mesh) {
  if (mesh == nullptr) return;
  for (uint32_t i = 0; i < mesh->section_count; ++i) {
    // vertices is a void pointer; the cast gives delete[] the type the buffer was allocated with.
    delete[] static_cast<ngl_vertex16*>(mesh->sections[i].vertices);
    delete[] mesh->sections[i].indices;
  }
  delete[] mesh->sections;
  delete mesh;
}
