/*
 * Connects materials to shaders and mesh sections to both. ngl_material_bind comes first and turns
 * a loaded shader hash into a shader pointer; ngl_section_setup then relies on that pointer, and
 * ngl_material_unbind undoes the binding.
 */
#include "render/ngl/meshes/ngl_material.h"

#include "render/ngl/ngl.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/shaders/ngl_shader.h"

namespace {

nglSkipList* material_registry() { return &ngl_resource_dictionaries[ngl_registry_materials]; }

// While the game's resource hook is installed, the game answers every
// lookup itself and the renderer keeps no material registry.
bool registry_in_use() { return ngl_resource_registries_in_use(); }

}  // namespace

void ngl_material_bind(nglMaterial* material) {
  if (material == nullptr) return;
  // shader_hash and shader share one word, so the hash is read before the pointer overwrites it. A
  // material already bound no longer has a hash to look up.
  nglShader* shader = nglFindShader(ngl_shader_registry, named_hash(string_hash(material->shader_hash)));
  if (shader == nullptr || !shader->accepts_material(material)) shader = &ngl_empty_shader;
  material->shader = shader;
  shader->material_init(material);
  if (registry_in_use()) material_registry()->insert<ngl_resource_name_key>(material);
}

void ngl_material_unbind(nglMaterial* material) {
  if (material == nullptr) return;
  if (material->shader != nullptr) material->shader->material_release(material);
  if (registry_in_use()) material_registry()->remove<ngl_resource_name_key>(material);
}

nglMaterial* ngl_find_material(uint32_t name_hash) {
  return static_cast<nglMaterial*>(material_registry()->find_key<ngl_resource_name_key>(name_hash));
}

void ngl_section_setup(nglMeshSection* section, nglMesh* mesh) {
  if (section == nullptr) return;
  if (section->material == nullptr) section->material = &ngl_default_material;
  nglMaterial* material = section->material;
  if (material->shader == nullptr) material->shader = &ngl_empty_shader;
  if (!material->shader->accepts_section(section)) material->shader = &ngl_empty_shader;
  // Comes before section_init, so the shader sees device buffers in the section and not the data
  // pointers they replace.
  ngl_section_device_setup(section);
  material->shader->section_init(section, mesh);
}
