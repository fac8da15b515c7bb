#include "render/ngl/shaders/ngl_shader.h"

#include <cstdio>

#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"

namespace {

uint32_t next_shader_id = 0;
uint32_t next_geometry_shader_id = 0;

struct shader_name_key {
  static uint32_t of(const void* object) {
    return static_cast<nglShader*>(const_cast<void*>(object))->get_name()->hash.value;
  }
};
struct geometry_shader_name_key {
  static uint32_t of(const void* object) {
    return static_cast<nglGeometryShader*>(const_cast<void*>(object))->get_name()->hash.value;
  }
};

}  // namespace

nglRenderNode* nglShader::create_morph_node(nglMeshInstance*, nglMeshSection*, nglMaterial*) { return nullptr; }
void nglShader::create_node(nglMeshInstance*, nglMeshSection*, nglMaterial*) {}
void nglShader::material_init(nglMaterial*) {}
void nglShader::material_release(nglMaterial*) {}
void nglShader::reserved(void*, void*) {}
bool nglShader::accepts_material(nglMaterial*) { return true; }
bool nglShader::accepts_section(nglMeshSection*) { return true; }
void nglShader::section_init(nglMeshSection*, nglMesh*) {}

int nglShaderNode::describe(char* buffer, int size) {
  const nglMesh* mesh = instance != nullptr ? instance->mesh : nullptr;
  uint32_t hash = mesh != nullptr ? mesh->name.hash.value : 0;
  const char* name = "NULL";
  named_hash printed{string_hash(hash)};
  if (hash != 0) name = mesh->name.text != nullptr ? mesh->name.text : printed.c_str();
  int written = std::snprintf(buffer, size > 0 ? static_cast<size_t>(size) : 0, "nglShaderNode: %s", name);
  if (written < 1 || size < 1) return written;
  int length = written < size ? written : size - 1;
  while (length > 0 && buffer[length - 1] >= '0' && buffer[length - 1] <= '9') buffer[--length] = '\0';
  return length;
}

uint32_t nglShaderNode::get_list_type() { return 0; }

void nglEmptyShader::init() {
  ngl_default_material.name = named_hash(string_hash("EmptyMaterial"));
  ngl_default_material.shader = this;
}

const named_hash* nglEmptyShader::get_name() {
  static const named_hash name(string_hash("nglEmpty"));
  return &name;
}

void nglEmptyShader::create_node(nglMeshInstance*, nglMeshSection*, nglMaterial*) {}

nglMaterial ngl_default_material;

uint32_t nglNextShaderId() { return next_shader_id++; }
uint32_t nglNextGeometryShaderId() { return next_geometry_shader_id++; }

void ngl_reset_shader_ids() {
  next_shader_id = 0;
  next_geometry_shader_id = 0;
}

nglShader* nglRegisterShader(nglSkipList* registry, nglShader* shader) {
  return static_cast<nglShader*>(registry->insert<shader_name_key>(shader));
}

nglGeometryShader* nglRegisterShader(nglSkipList* registry, nglGeometryShader* shader) {
  return static_cast<nglGeometryShader*>(registry->insert<geometry_shader_name_key>(shader));
}

nglShader* nglFindShader(nglSkipList* registry, const named_hash& name) {
  return static_cast<nglShader*>(registry->find_key<shader_name_key>(name.hash.value));
}

nglGeometryShader* nglFindGeometryShader(nglSkipList* registry, const named_hash& name) {
  return static_cast<nglGeometryShader*>(registry->find_key<geometry_shader_name_key>(name.hash.value));
}

bool nglUnregisterShader(nglSkipList* registry, nglShader* shader) {
  return registry->remove<shader_name_key>(shader);
}

bool nglUnregisterShader(nglSkipList* registry, nglGeometryShader* shader) {
  return registry->remove<geometry_shader_name_key>(shader);
}

void nglShaderRegistryClear(nglSkipList* registry) { registry->clear<shader_name_key>(); }

void nglGeometryShaderRegistryClear(nglSkipList* registry) { registry->clear<geometry_shader_name_key>(); }
