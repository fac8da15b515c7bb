#pragma once
// What the material kinds' render bodies, their node creation and their
// neighbours share: a texture bound to a sampler stage with its sampler
// states, fixed-size pixel-constant uploads, and the two day tints of the
// lighting environment that the building level-of-detail render reads.
// (The context copy is material_animation_context's own assignment.)

#include <cstdint>

#include "core/math/vector4.h"

struct IDirect3DBaseTexture9;

// `texture` points at the word holding a texture's device handle (an
// nglTexture's d3d_texture). SetTexture only when the stage's cached texture
// differs; the address modes and filters always go through the sampler
// cache, which sends only the changed ones (and takes an anisotropic
// magnification or mip filter down to linear).
void set_texture_with_sampler_states(uint32_t stage, IDirect3DBaseTexture9* const* texture, uint32_t address_u,
                                     uint32_t address_v, uint32_t min_filter, uint32_t mag_filter,
                                     uint32_t mip_filter, uint32_t max_anisotropy);

// SetPixelShaderConstantF(0, registers, N) with each function's N: the
// decal kinds' pixel-constant images, one size per shader variant.
void set_ps_constants_68(const float* registers);
void set_ps_constants_59(const float* registers);
void set_ps_constants_56(const float* registers);
void set_ps_constants_65(const float* registers);

// The two day tints, (0, 0, 0, 0) until an environment publishes.
extern vector4 building_lod_day_tints[2];
// Stores both colours when the first's red + green + blue is above 0; a
// black first colour keeps the tints the last lit environment left.
void set_building_lod_day_tints(const float* first, const float* second);
