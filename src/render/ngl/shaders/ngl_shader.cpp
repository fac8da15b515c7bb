/*
 * Supplies the do-nothing defaults of the shader base class, the name-keyed shader registries, the
 * two id counters, and the helpers nodes use to sort themselves and to gather lights. A registry
 * stores untyped pointers, and its insert, find, remove and clear calls pass a key struct that
 * reads the hash of the object's get_name. The counters are shared by the whole program and run on
 * until ngl_reset_shader_ids sets them back. ngl_default_material has its name and shader only
 * after the empty shader's init has run.
 */
#include "render/ngl/shaders/ngl_shader.h"

#include <cstdio>

#include "core/math/matrix4x4.h"

#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/shaders/instance_light_selection.h"

namespace {

uint32_t next_shader_id = 0;
uint32_t next_geometry_shader_id = 0;

// The cast from a void pointer checks and adjusts nothing, so a list used with this key may hold
// nglShader pointers only; geometry shaders go into their own list under the next key.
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
  // Bounded like every node's label: no room, nothing written.
  if (buffer == nullptr || size <= 0) return 0;
  const nglMesh* mesh = instance != nullptr ? instance->mesh : nullptr;
  uint32_t hash = mesh != nullptr ? mesh->name.hash.value : 0;
  const char* name = "NULL";
  // Declared outside the conditional because name may point to its text until snprintf has run.
  named_hash printed{string_hash(hash)};
  if (hash != 0) name = mesh->name.text != nullptr ? mesh->name.text : printed.c_str();
  int written = std::snprintf(buffer, static_cast<size_t>(size), "nglShaderNode: %s", name);
  if (written < 1) return written;
  // snprintf answers the length it wanted, so a cut label is measured by the buffer instead. With
  // enough room, "nglShaderNode: crate12" has 22 characters, loses its two digits and returns 20.
  int length = written < size ? written : size - 1;
  while (length > 0 && buffer[length - 1] >= '0' && buffer[length - 1] <= '9') buffer[--length] = '\0';
  return length;
}

uint32_t nglShaderNode::get_list_type() { return 0; }

float node_view_depth_key(const nglMeshInstance* instance, const nglMeshSection* section, const matrix4x4& view) {
  if (instance == nullptr || section == nullptr) return 0.0f;
  const float* centre = &section->sphere.x;
  const matrix4x4& w = instance->local_to_world;
  float world[3];
  for (int c = 0; c < 3; ++c)
    world[c] = centre[0] * w.m[0][c] + centre[1] * w.m[1][c] + centre[2] * w.m[2][c] + w.m[3][c];
  // Points are row vectors with the translation in row 3, so column 2 of the view alone gives the
  // depth. A centre 10 deep with radius 4 gives the key 14.
  return world[0] * view.m[0][2] + world[1] * view.m[1][2] + world[2] * view.m[2][2] + view.m[3][2] +
         section->sphere.w;
}

uint32_t fx_gather_instance_lights(nglMeshInstance* instance, const vector4& point, instance_light_set* out) {
  // Without an instance the caller's set still gets a count of 0, so it can be read whatever the
  // result.
  if (instance == nullptr) {
    if (out != nullptr) out->count = 0;
    return 0;
  }
  const vector4 world = vector4_transform(point, instance->local_to_world);
  const auto* params = reinterpret_cast<const mesh_instance_record*>(instance->params);
  // A missing parameter block counts as unscaled; the scale field is read only when the flag is
  // set.
  const float scale = params != nullptr && (params->flags & ngl_instance_scaled) != 0 ? instance->scale : 1.0f;
  return gather_instance_world_lights(out, instance, point, world, scale);
}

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
