// The parameter resources of the palette and decal material kinds, loaded
// in place with their packs: PHATPALETTE (type 35; PhatPalette) and
// QNDECALPARAM (type 44; QNDecalParam). Their texture references are
// resolved when the resource is fixed up; the kinds' bodies only read them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/materials/texture_ref.h"
#include "resources/mash/mash_info.h"

// A palette material's two textures: the index texture (one palette index
// per texel, in red) and the palette (two texels per palette row and index:
// colour and opacity, then specularity, exponent, reflectivity, emissive).
struct PhatPalette {
  uint32_t first;  // cleared when fixed up
  texture_ref index;
  texture_ref palette;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(PhatPalette) == 28);
static_assert(offsetof(PhatPalette, index) == 4 && offsetof(PhatPalette, palette) == 16);

class UVAnimation;

// One layer of a decal: its colour map (alpha: the decal mask) and normal
// map (null records: the material's default slots), the surface inputs, the
// texture-coordinate transform with its optional animation, the colour
// transform and the address mode (0 wrap, 1 clamp, 2 mirror; any other
// wraps). Transforms are three axis rows and a position row of three.
struct DecalLayer {
  texture_ref colour;
  texture_ref normal;
  float effect0[4];  // opacity, specularity, specular exponent, reflectivity
  float effect1[4];  // emissive first
  float uv_transform[12];
  UVAnimation* uv_animation;
  float colour_transform[12];
  float alpha_mad[4];
  float normal_mad[4];
  uint32_t address_mode;
};
static_assert(sizeof(DecalLayer) == 192);
static_assert(offsetof(DecalLayer, effect0) == 24 && offsetof(DecalLayer, uv_transform) == 56);
static_assert(offsetof(DecalLayer, uv_animation) == 104 && offsetof(DecalLayer, colour_transform) == 108);
static_assert(offsetof(DecalLayer, alpha_mad) == 156 && offsetof(DecalLayer, address_mode) == 188);

// A decal material's parameters: blend mode (1 alpha, 2 additive, 3
// subtractive), the base and decal layers, the environment map.
struct QNDecalParam {
  uint32_t first;  // cleared when fixed up
  uint32_t reserved;
  uint32_t blend_mode;
  DecalLayer layers[2];  // base, decal
  texture_ref environment;
  float alpha_mad2[4];
  float fresnel[4];

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(QNDecalParam) == 440);
static_assert(offsetof(QNDecalParam, blend_mode) == 8 && offsetof(QNDecalParam, layers) == 12);
static_assert(offsetof(QNDecalParam, environment) == 396 && offsetof(QNDecalParam, alpha_mad2) == 408);
static_assert(offsetof(QNDecalParam, fresnel) == 424);

// Installs both handlers in the resource handler table.
void install_material_param_resource_handlers();
