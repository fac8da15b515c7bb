// The parameter resources of the material kinds and of the world's render,
// loaded in place with their packs: PHATPALETTE (type 35; PhatPalette),
// QNDECALPARAM (type 44; QNDecalParam), PRELIGHT (49; PreLight), TILEMAP
// (29; Tilemap), and GRAPHICSOPTIONS (32), QNROADPARAM (40) and
// QNROADLODPARAM (51), whose fix-up only clears their first word. Their
// references are resolved when the resource is fixed up; their users only
// read them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/materials/texture_ref.h"
#include "render/world_data/world_data_members.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_vector.h"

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

// A region's prelight: its texture and its 32-byte records (their meaning
// is the prelight's users').
struct PreLight {
  uint32_t first;  // cleared when fixed up
  texture_ref texture;
  mash_vector<plain_bytes<32>> records;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(PreLight) == 32);
static_assert(offsetof(PreLight, texture) == 4 && offsetof(PreLight, records) == 16);

// A tile map's references: ten textures, its mesh map (type 37) and its
// adjustment layers library (type 45); the words between are its users'.
struct Tilemap {
  uint32_t first;  // cleared when fixed up
  texture_ref textures[4];
  named_reference meshmap;
  uint32_t words60[4];  // what they hold is not known
  texture_ref more_textures[4];
  named_reference adjustment_layers;
  uint32_t words132[4];  // what they hold is not known
  texture_ref last_textures[2];

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(Tilemap) == 172);
static_assert(offsetof(Tilemap, meshmap) == 52 && offsetof(Tilemap, more_textures) == 76);
static_assert(offsetof(Tilemap, adjustment_layers) == 124 && offsetof(Tilemap, last_textures) == 148);

// Roots whose fix-up only clears their first word: the graphics options
// (as far as the render reads them here) and, Size bytes, the road
// parameters, the rest of which is their users'.
struct GraphicsOptions {
  uint32_t first;

  void unmash(mash_info&, void*, uint32_t) {}
  void post_unmash() { first = 0; }
  void release_members() {}
};
template <uint32_t Size>
struct first_word_root {
  uint32_t first;
  uint8_t rest[Size - 4];

  void unmash(mash_info&, void*, uint32_t) {}
  void post_unmash() { first = 0; }
  void release_members() {}
};

// Installs the handlers in the resource handler table.
void install_material_param_resource_handlers();
