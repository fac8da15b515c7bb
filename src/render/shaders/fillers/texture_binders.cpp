/*
 * Puts the gobo and the shadow maps on sampler stages, each binder setting texture, address modes,
 * filters and border colour together, because a stage may still hold what another binder left
 * there. The calls go through the state cache, so the cache has to agree with the device.
 * bind_shadow_maps adds the distance constant to the caller's image.
 */
#include "render/shaders/fillers/texture_binders.h"

#include "d3d9/d3d9.h"
#include "render/city/passes/shadows.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/kinds/render_body_functions.h"

namespace {

constexpr uint32_t border_colour_state = D3DSAMP_BORDERCOLOR;

// A null texture becomes a null handle, which empties the stage. No reference is added here.
IDirect3DBaseTexture9* handle_of(const nglTexture* texture) {
  return texture != nullptr ? texture->d3d_texture : nullptr;
}

// The border colour is compared and written in the sampler cache here, so
// a stage that holds it already costs nothing.
void set_border_colour(uint32_t stage, uint32_t colour) {
  nglSetSamplerStateCached(stage, border_colour_state, colour);
}

}  // namespace

void bind_gobo_texture(const object_lighting& lighting, uint32_t stage) {
  if (lighting.gobo_texture != nullptr) {
    set_texture_with_sampler_states(stage, &lighting.gobo_texture->d3d_texture, lighting.gobo_address_u,
                                    lighting.gobo_address_v, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1);
  } else {
    nglSetD3DTexture(stage, handle_of(ngl_default_texture));
    nglSetSamplerAddress(stage, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    nglSetSamplerFilter(stage, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1);
  }
  // Set after both branches: a shadow map may have left the stage's border white.
  set_border_colour(stage, 0);
}

void bind_shadow_map(uint32_t cascade, uint32_t stage) {
  // A cascade at or past the count binds null instead of indexing past the table.
  nglSetD3DTexture(stage, cascade < shadow_cascade_count ? handle_of(shadow_map_textures[cascade]) : nullptr);
  nglSetSamplerAddress(stage, D3DTADDRESS_BORDER, D3DTADDRESS_BORDER);
  nglSetSamplerFilter(stage, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1);
  set_border_colour(stage, 0xFFFFFFFFu);
}

vector4 shadow_distance() {
  return vector4(static_cast<float>(static_cast<double>(g_shadow_cascades[0].far_distance) * 0.75),
                 g_shadow_cascades[1].far_distance, 0.0f, 0.0f);
}

void bind_shadow_maps(vector4* image, uint32_t cascades, uint32_t stage0, uint32_t stage1, uint32_t slot) {
  if ((cascades & 1u) != 0) bind_shadow_map(0, stage0);
  if ((cascades & 2u) != 0) bind_shadow_map(1, stage1);
  // Written whatever the mask holds, from the cascade ranges as they stand at this call.
  image[slot] = shadow_distance();
}
