#pragma once
// The roots of everything the renderer draws: shaders (one static instance
// per class, initialised by the start-up walk) and the shader nodes they put
// into a scene's lists for each section of a mesh instance; the shader
// registries, shader ids, the empty shader and the default material.

#include <cstdint>

#include "core/strings/named_hash.h"
#include "render/ngl/device/ngl_init_list.h"
#include "render/ngl/meshes/ngl_node.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"

struct instance_light_set;
struct matrix4x4;
struct vector4;
struct nglMesh;
struct nglMeshSection;
struct nglMeshInstance;
class nglMaterial;

class nglShader : public tlInitList {
 public:
  // Takes an id, registers, creates the shader's device shaders.
  void init() override = 0;
  // A function-local static built on the first call; its hash keys the registry.
  virtual const named_hash* get_name() = 0;
  // The node a morph geometry shader wraps, made without joining a list;
  // only effect shaders make one.
  virtual nglRenderNode* create_morph_node(nglMeshInstance* instance, nglMeshSection* section,
                                           nglMaterial* material);
  // Makes the node(s) that draw one section of one instance in the current
  // scene and puts them into its lists; may make none.
  virtual void create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material);
  virtual void material_init(nglMaterial* material);
  virtual void material_release(nglMaterial* material);
  // Every shader leaves this one empty.
  virtual void reserved(void* a, void* b);
  // A refusal binds the material to the empty shader instead.
  virtual bool accepts_material(nglMaterial* material);
  // A refusal rebinds the section's material to the empty shader.
  virtual bool accepts_section(nglMeshSection* section);
  // After the section of a loaded mesh is on the device.
  virtual void section_init(nglMeshSection* section, nglMesh* mesh);

  // Non-zero: nglListAddMesh makes no node for sections of this shader.
  uint8_t disabled = 0;
  uint8_t spare[3] = {};
  uint32_t id = 0;
};
static_assert(sizeof(nglShader) == 16, "vtable, next, disabled, id");

// The base of shaders that rewrite a section's vertices before its
// material's shader draws it. Ids come from their own counter.
class nglGeometryShader : public tlInitList {
 public:
  void init() override = 0;
  virtual const named_hash* get_name() = 0;
  virtual void create_node(nglMeshInstance* instance, nglMeshSection* section, uint32_t draw_kind) = 0;

  uint32_t id = 0;
};
static_assert(sizeof(nglGeometryShader) == 12, "vtable, next, id");

// The node a shader makes for one section of one mesh instance; kinds add
// their own fields after these.
class nglShaderNode : public nglRenderNode {
 public:
  // "nglShaderNode: <mesh name>" without its trailing digits, so numbered
  // copies of one mesh count as one label in the frame statistics.
  int describe(char* buffer, int size) override;
  // Only effect nodes have list types (0 "Opaque List" … 4 "Highlight List").
  virtual uint32_t get_list_type();

  nglMeshInstance* instance = nullptr;
  nglMeshSection* section = nullptr;
  nglMaterial* material = nullptr;
};
static_assert(sizeof(nglShaderNode) == 24, "the render node, instance, section, material");

// The float key of the lists sorted far to near, for every translucent node
// (the simple and material kinds' with the scene's view, the effect nodes'
// with the view they are given): the view-space depth of the section's
// bounding-sphere centre, taken through the instance's local-to-world matrix
// with its position row, plus the sphere's radius, so a large section sorts
// by its far side. 0 without an instance or a section.
float node_view_depth_key(const nglMeshInstance* instance, const nglMeshSection* section, const matrix4x4& view);

// The lights an effect node's instance takes at a point of its mesh: the
// point through the instance's local-to-world matrix (all four columns, w
// too), each light's radius times the instance's uniform scale when its
// parameter block says it is scaled, else as it is. Answers the count and
// fills `out` (when given) with it and the lights' indices.
uint32_t fx_gather_instance_lights(nglMeshInstance* instance, const vector4& point, instance_light_set* out);

// Draws nothing: the shader of materials whose shader is unknown or refused
// them. Takes no id and is not registered; its init names the default
// material and points it here.
class nglEmptyShader final : public nglShader {
 public:
  void init() override;
  const named_hash* get_name() override;
  void create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) override;
};
extern nglEmptyShader ngl_empty_shader;

// The material of sections that have none: "EmptyMaterial" (hash only),
// drawn by the empty shader once the start-up walk has run.
extern nglMaterial ngl_default_material;

// The running id counters (first id 0); ids follow the start-up walk.
uint32_t nglNextShaderId();
uint32_t nglNextGeometryShaderId();
// Both counters back to 0 (the shut-down, so a later start-up hands out the
// same ids).
void ngl_reset_shader_ids();

// The registries, keyed by the hash of get_name.
constexpr nglSkipList* ngl_shader_registry = &ngl_resource_dictionaries[ngl_registry_shaders];
constexpr nglSkipList* ngl_geometry_shader_registry = &ngl_resource_dictionaries[ngl_registry_geometry_shaders];

// Null when inserted; else the shader already registered under the name,
// which keeps it.
nglShader* nglRegisterShader(nglSkipList* registry, nglShader* shader);
nglGeometryShader* nglRegisterShader(nglSkipList* registry, nglGeometryShader* shader);
nglShader* nglFindShader(nglSkipList* registry, const named_hash& name);
nglGeometryShader* nglFindGeometryShader(nglSkipList* registry, const named_hash& name);
// False when the entry of the shader's name holds another shader, or none.
bool nglUnregisterShader(nglSkipList* registry, nglShader* shader);
bool nglUnregisterShader(nglSkipList* registry, nglGeometryShader* shader);
// Removes every entry and frees the header.
void nglShaderRegistryClear(nglSkipList* registry);
void nglGeometryShaderRegistryClear(nglSkipList* registry);
