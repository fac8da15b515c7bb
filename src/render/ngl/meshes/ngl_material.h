#pragma once
// The head every material resource starts with, whatever its shader kind:
// its name and its shader (the hash of the shader's name in the loaded data,
// the shader object once bound). Kinds add their own words after it.

#include <cstdint>

#include "core/strings/named_hash.h"

class nglShader;
struct nglMesh;
struct nglMeshSection;

class nglMaterial {
 public:
  named_hash name;
  union {
    uint32_t shader_hash;  // as loaded
    nglShader* shader;     // once bound
  };
};
static_assert(sizeof(nglMaterial) == 12, "name text, name hash, shader");
static_assert(__builtin_offsetof(nglMaterial, shader) == 8, "the shader is word 2 of every material");

// Binds a loaded material: the shader registered under its shader hash when
// that shader accepts it, else the empty shader; then the shader's
// material_init, then the material registry (not while the game's resource
// hook is installed: the game then owns the lookup).
void ngl_material_bind(nglMaterial* material);
// Its shader's material_release, then out of the material registry (same
// exception).
void ngl_material_unbind(nglMaterial* material);
// The registered material of that name hash, or null.
nglMaterial* ngl_find_material(uint32_t name_hash);

// Sets up one section of a loaded mesh for its shader: the default material
// when it has none; the empty shader when the material's shader refuses the
// section (for every section sharing the material); the section's buffers
// on the device; then the shader's section_init.
void ngl_section_setup(nglMeshSection* section, nglMesh* mesh);
