#pragma once
// The per-draw material state of one mesh instance and section: what the
// material animation nodes (the Cowbell tree) write and what the material
// kinds' bodies read for their colour, channel and texture constants. The
// kinds that keep one (qn_phat, qn_babyphat, qn_retrofit) place it in the
// frame arena beside their node, 16-byte aligned.
//
// TODO(render): the members without a reader yet keep plain names until the
// material animation that writes them arrives.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

struct nglMeshInstance;
struct nglMeshSection;
struct nglTexture;

struct alignas(16) material_animation_context {
  matrix4x4 diffuse_colour_matrix;  // applied to the diffuse colour as (r, g, b, 1) × M
  matrix4x4 local_to_world;         // the instance's
  matrix4x4 texture_transform;      // rows (su, 0, 0, 0), (0, sv, 0, 0), (0, 0, 0, 0), (ou, ov, 0, 0)
  matrix4x4 fourth_matrix;
  // T0-T3: multiplier and addend pairs of the material channels (x of T2
  // and T3 opacity, y specularity, z reflectivity; y of T0 and T1
  // emissiveness, w specular exponent, x a further pair).
  vector4 texture_vectors[4];
  vector4 fresnel;
  vector4 rim_lighting;
  vector4 normal_decode;  // for normal maps stored as DXT5
  float value;
  uint32_t variation_seed;  // tempered from the section's address
  uint32_t words[2];
  void* pointer;
  uint32_t word;
  float floats[3];
  uint32_t mip_filter;  // a D3DTEXTUREFILTERTYPE value
  nglTexture* texture_slot;
  uint32_t more_words[2];
  nglTexture* diffuse_texture;  // the material's; may be null
  uint8_t pad[8];

  // Fresh state for the instance and section: the process-wide defaults,
  // the instance's local-to-world matrix and the seed of the section.
  material_animation_context& init(const nglMeshInstance* instance, const nglMeshSection* section);
  // Every member, member by member (the kinds copy a fresh context into
  // their node's block with it).
  material_animation_context& operator=(const material_animation_context& other) = default;
};
static_assert(sizeof(material_animation_context) == 432, "432 bytes");
static_assert(alignof(material_animation_context) == 16, "16-aligned");
static_assert(offsetof(material_animation_context, local_to_world) == 64);
static_assert(offsetof(material_animation_context, texture_vectors) == 256);
static_assert(offsetof(material_animation_context, value) == 368);
static_assert(offsetof(material_animation_context, pointer) == 384);
static_assert(offsetof(material_animation_context, floats) == 392);
static_assert(offsetof(material_animation_context, mip_filter) == 404);
static_assert(offsetof(material_animation_context, diffuse_texture) == 420);

// The material animation's node tree names its state after the tree.
using CowbellState = material_animation_context;

// Runs the material's animation object (null: none) on the context.
void apply_material_animation(const void* animation, const nglMeshInstance* instance,
                              material_animation_context& context);

