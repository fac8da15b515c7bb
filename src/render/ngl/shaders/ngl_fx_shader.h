#pragma once
// The effect shader: the shader of every effect material. For each section
// of each mesh instance it makes an nglFXShaderNode, whose pass kind decides
// the scene list and sort key; the node draws the section with a technique
// of the effect. Opaque nodes normally go to the scene's "Shader List",
// which nglFXRenderShaderList draws effect by effect and technique by
// technique in a fixed priority order, so pass states, shaders and scene
// values are set once per effect and technique rather than per node.
//
// Per-instance point-light counts switch effects to their 0-, 2- and
// 4-light variants when drawing; scenes that ask for simple shading (the
// depth-only scenes) swap effects for simplified ones when the node is made.

#include <cstdint>

#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/shaders/ngl_shader.h"

class nglFXShader final : public nglShader {
 public:
  // Takes an id and registers; forgets the simple-shading substitutes of an
  // earlier start-up.
  void init() override;
  const named_hash* get_name() override;
  // The node create_node makes, without putting it into a list.
  nglRenderNode* create_morph_node(nglMeshInstance* instance, nglMeshSection* section,
                                   nglMaterial* material) override;
  void create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) override;
  void material_init(nglMaterial* material) override;
  void material_release(nglMaterial* material) override;
};
extern nglFXShader ngl_fx_shader;

// Where a node goes and how it sorts.
enum : uint32_t {
  ngl_fx_pass_opaque = 0,             // "Opaque List", the batch key
  ngl_fx_pass_opaque_last = 1,        // "Opaque List", after every other node
  ngl_fx_pass_translucent = 2,        // "Transparent List", the view depth (plus the depth bias)
  ngl_fx_pass_translucent_first = 3,  // "Transparent List", before every other node
  ngl_fx_pass_refract = 4,            // the refract list, the view depth
  ngl_fx_pass_batched = 5,            // "Shader List", drawn by nglFXRenderShaderList
  ngl_fx_pass_highlight = 6,          // "Highlight List", the batch key
};

// Instance parameter flags the effect nodes read.
enum : uint32_t {
  ngl_fx_instance_depth_bias = 0x200,
  ngl_fx_instance_highlight = 0x400,
  ngl_fx_instance_translucent_first = 0x2000,
  ngl_fx_instance_opaque_last = 0x4000,
};

// 40 bytes from the frame arena.
class nglFXShaderNode final : public nglShaderNode {
 public:
  void render() override;
  // Pass kinds 2 and 3 -> 1, 4 -> 2, 5 -> 3, 6 -> 4, others 0.
  uint32_t get_list_type() override;

  nglFXEffect* effect = nullptr;  // after the overrides and the simple-shading swap
  uint32_t technique_index = 0;
  uint32_t pass_kind = 0;
  uint32_t batch_key = 0;
};
static_assert(sizeof(nglFXShaderNode) == 40, "the shader node, effect, technique, pass kind, batch key");

// The simplified effect a simple-shading scene draws instead: building_quad
// becomes "building_quad_simple", every other effect one of the
// shell_simple family by its compressed-position and skinned flags. Each
// substitute is looked up once; a missing one keeps the effect itself.
nglFXEffect* nglFXSimpleEffect(nglFXEffect* effect);
// Forgets the substitutes found (the shader's init does, for each start-up:
// the effects of an earlier one are gone).
void ngl_fx_simple_effects_forget();

// The effect a node of the effect draws with for an instance lit by n
// point lights: 0 -> the 0-light variant, up to 2 -> the 2-light variant,
// up to 4 -> the 4-light variant, each when the effect has it (and it has
// techniques), else the next one up; the effect itself for 5 or more.
nglFXEffect* ngl_fx_light_variant(nglFXEffect* effect, uint32_t point_lights);

// Draws a scene's "Shader List" batched: effects in draw-priority order
// (highest first; of equal priorities the one whose first node comes later
// in the list first), their nodes bucketed by technique. Answers the number
// of nodes drawn. The list's links are reused for the buckets: the list is
// gone once drawn.
int nglFXRenderShaderList(nglRenderNode* head);
// Mesh sections the effect shader has drawn since start-up (once for each
// node drawn, whatever its passes).
uint32_t ngl_fx_section_draws();
