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

// Installs both handlers in the resource handler table.
void install_material_param_resource_handlers();
