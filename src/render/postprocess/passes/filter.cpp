/*
 * Runs a post-process pass by saving the device's targets, binding the shader and source textures,
 * drawing through the shared blitter and putting the targets back. Filter::apply makes one draw
 * and lets a callback prepare it, while DownSampleFilter::apply makes a chain of draws in which
 * each entry feeds the next. The pixel shader must have been assigned before either runs.
 */
#include "render/postprocess/passes/filter.h"

#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/postprocess/passes/blitter.h"
#include "render/postprocess/passes/texture_array.h"

Filter::Filter(Blitter* blitter_, filter_setup_fn setup_) : blitter(blitter_), pixel_shader(nullptr), setup(setup_) {
  if (blitter != nullptr) blitter->add_ref();
}

Filter::~Filter() {
  if (blitter != nullptr) blitter->release();
  blitter = nullptr;
}

namespace {

// What a pass changes of the device's targets, to put back after it.
struct kept_targets {
  IDirect3DSurface9* target = nullptr;
  IDirect3DSurface9* depth = nullptr;
  bool target_kept = false;

  void keep_depth() {
    depth = nglGetDepthStencilSurface();
    nglUnbindDepthStencil();
  }
  void keep_target() {
    target = nglGetRenderTarget(0);
    target_kept = true;
  }
  void restore() {
    // The target is put back only if it was taken, since a pass without a destination draws into
    // whatever is bound.
    if (target_kept) nglSetRenderTarget(0, target, true);
    if (nglDevice != nullptr) nglDevice->SetDepthStencilSurface(depth);
    // Balances the reference obtained by keep_depth(), once the device has the surface again.
    if (depth != nullptr) depth->Release();
  }
};

}  // namespace

void Filter::apply(TextureArray* destination, TextureArray* source, const void* parameters, bool) {
  if (blitter == nullptr) return;
  kept_targets kept;
  kept.keep_depth();
  if (destination != nullptr) {
    kept.keep_target();
    if (destination->count > 0) nglSetRenderTarget(0, destination->entries[0].surface, false);
  }
  nglSetD3DPixelShader(pixel_shader);
  if (source != nullptr) source->bind_textures();
  // The callback runs after binding and before the draw, so the stage transforms it writes reach
  // this draw; the reset afterwards keeps them out of the next pass.
  if (setup != nullptr) setup(blitter, destination, source, parameters);
  blitter->draw_full();
  blitter->reset_stage_transforms();
  if (source != nullptr) source->unbind_textures();
  kept.restore();
}

void DownSampleFilter::apply(TextureArray* destination, TextureArray* source, const void* range_block, bool) {
  const auto* range = static_cast<const filter_range*>(range_block);
  if (range == nullptr || destination == nullptr || blitter == nullptr) return;
  const uint32_t entries = destination->count;
  const uint32_t first = range->first;
  if (first >= entries) return;
  const uint32_t count = range->count == 0 ? entries - first : range->count;
  // A range that is too long is rejected whole, not shortened: with 5 entries, first 4 and count
  // 2, 2 > 1 returns. Subtracting avoids the overflow that first + count could have.
  if (count < 1 || count > entries - first) return;

  kept_targets kept;
  kept.keep_target();
  kept.keep_depth();
  nglSetD3DPixelShader(pixel_shader);
  if (source != nullptr) source->bind_textures();
  nglSetSamplerFilter(0, ngl_cached_state::filter_linear, ngl_cached_state::filter_linear, 0, 1);

  nglSetRenderTarget(0, destination->entries[first].surface, false);
  blitter->draw_full();
  for (uint32_t i = first + 1; i < first + count; ++i) {
    nglSetD3DTexture(0, destination->entries[i - 1].desc.texture);
    nglSetRenderTarget(0, destination->entries[i].surface, false);
    blitter->draw_full();
  }

  // The loop may have left a destination texture on stage 0, so it is cleared even when there is
  // no source.
  nglClearTextureStage(0);
  if (source != nullptr) source->unbind_textures();
  kept.restore();
}
