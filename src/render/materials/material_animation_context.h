#pragma once
// The per-draw material state of one mesh instance and section: what a
// material's animation writes and what the kinds' render bodies turn into
// shader constants. Three kinds (qn_phat, qn_babyphat, qn_retrofit) keep one
// per node in the render-list arena, built when the node is made; the others
// build one on the stack when they draw.
//
// The animation nodes know it as CowbellState.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

struct nglMeshInstance;
struct nglMeshSection;
struct nglTexture;

struct alignas(16) material_animation_context {
  matrix4x4 colour_matrix;     // 0: the diffuse colour matrix
  matrix4x4 local_to_world;    // 64: the instance's
  matrix4x4 texture_matrix;    // 128: texture-coordinate transform (rows 0, 1 and 3 used)
  matrix4x4 spare_matrix;      // 192: TODO(materials): the animation nodes that write it
  // The material channels as multiplier (T0, T2) and addend (T1, T3) rows:
  // x of T2/T3 opacity, y of T2/T3 specularity, z of T2/T3 reflectivity,
  // y of T0/T1 emissiveness, w of T0/T1 specular exponent, x of T0/T1
  // diffuse.
  vector4 channels[4];         // 256
  vector4 fresnel;             // 320
  vector4 rim_lighting;        // 336
  vector4 normal_decode;       // 352: applies to DXT5 normal maps
  float phase;                 // 368
  uint32_t seed;               // 372: the variation seed, from the section's address
  uint32_t words[2];           // 376
  const void* animation;       // 384
  uint32_t word;               // 388
  float floats[3];             // 392
  uint32_t mip_filter;         // 404: a D3DTEXTUREFILTERTYPE
  uint32_t texture_slot;       // 408
  uint32_t tail_words[2];      // 412
  nglTexture* texture;         // 420: the diffuse texture, may be null
  uint32_t pad[2];             // 424

  // Fresh state for the instance and section: the process-wide defaults,
  // the instance's local-to-world matrix and the section's seed.
  material_animation_context& init(const nglMeshInstance* instance, const nglMeshSection* section);
  // Member by member: the one copy the node creation and the bodies use.
  material_animation_context& operator=(const material_animation_context& other) = default;
};
static_assert(sizeof(material_animation_context) == 432, "the context is 432 bytes");
static_assert(alignof(material_animation_context) == 16);
static_assert(offsetof(material_animation_context, local_to_world) == 64);
static_assert(offsetof(material_animation_context, channels) == 256);
static_assert(offsetof(material_animation_context, fresnel) == 320);
static_assert(offsetof(material_animation_context, seed) == 372);
static_assert(offsetof(material_animation_context, mip_filter) == 404);
static_assert(offsetof(material_animation_context, texture) == 420);

using CowbellState = material_animation_context;

// Runs the material's animation object (null: none) on the context.
void apply_material_animation(const void* animation, const nglMeshInstance* instance,
                              material_animation_context& context);
