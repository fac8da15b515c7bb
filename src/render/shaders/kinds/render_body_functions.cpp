/*
 * Binds a texture together with its sampler states, uploads pixel constants straight to the device
 * from register 0, and keeps two tints that are replaced together or not at all.
 */
#include "render/shaders/kinds/render_body_functions.h"

#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"

vector4 building_lod_day_tints[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};

void set_texture_with_sampler_states(uint32_t stage, IDirect3DBaseTexture9* const* texture, uint32_t address_u,
                                     uint32_t address_v, uint32_t min_filter, uint32_t mag_filter,
                                     uint32_t mip_filter, uint32_t max_anisotropy) {
  nglSetD3DTexture(stage, texture != nullptr ? *texture : nullptr);
  nglSetSamplerAddress(stage, address_u, address_v);
  nglSetSamplerFilter(stage, min_filter, mag_filter, mip_filter, max_anisotropy);
}

namespace {

// `count` is in registers of four floats, so a count of 68 reads 272 floats from `registers`.
// Without a device or an image nothing is sent.
void set_ps_constants(const float* registers, unsigned count) {
  if (nglDevice == nullptr || registers == nullptr) return;
  nglDevice->SetPixelShaderConstantF(0, registers, count);
}

}  // namespace

void set_ps_constants_68(const float* registers) { set_ps_constants(registers, 68); }
void set_ps_constants_59(const float* registers) { set_ps_constants(registers, 59); }
void set_ps_constants_56(const float* registers) { set_ps_constants(registers, 56); }
void set_ps_constants_65(const float* registers) { set_ps_constants(registers, 65); }

void set_building_lod_day_tints(const float* first, const float* second) {
  if (first == nullptr || second == nullptr) return;
  // Alpha takes no part in the sum. Written as a negated comparison, the test also turns away a
  // NaN sum; (0.5, -0.5, 0) sums to 0 and leaves both tints alone.
  if (!(first[0] + first[1] + first[2] > 0.0f)) return;
  building_lod_day_tints[0] = vector4(first[0], first[1], first[2], first[3]);
  building_lod_day_tints[1] = vector4(second[0], second[1], second[2], second[3]);
}
