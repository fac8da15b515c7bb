/*
 * Keeps the shared post-processing timers under their lock and queues two full-screen effects over
 * the frame's colour. An effect has two halves: a render function has queue_effect record a scene
 * holding a callback, and when that scene is sent the callback tests that the resources exist and
 * draws its passes. The passes bounce between the back buffer and the blur targets, so that none
 * samples the surface it draws into. with_kept_targets wraps those draws and puts the frame's
 * targets back afterwards.
 */
#include "render/postprocess/post_process.h"

#include <cstring>

#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/postprocess/post_process_resources.h"

post_process_timers g_post_process_timers = {};

void post_process_advance(float dt) {
  post_process_timers& t = g_post_process_timers;
  recursive_lock_guard guard(&t.lock);
  t.time += dt;
  // A step longer than the time left lands on 0: 0.01 with a dt of 0.02 gives 0, not -0.01.
  for (float& c : t.countdowns) c = c - dt > 0.0f ? c - dt : 0.0f;
}

void post_process_pack_load_completed() {
  post_process_timers& t = g_post_process_timers;
  recursive_lock_guard guard(&t.lock);
  // Only a mark of 1 is consumed. A completion that nobody waits on leaves the mark and its owner
  // alone, though it still ends the countdown below.
  if (t.pending_pack == 1) {
    t.pending_pack = -1;
    t.pending_owner = 0;
  }
  t.countdowns[1] = 0.0f;
}

namespace post_process {

// Index 6 is the centre tap. Entry i goes to the shader beside row i of the offsets, so the two
// orders have to match.
const float pause_blur_weights[13] = {0.002216f, 0.008764f, 0.026995f, 0.064759f, 0.120985f, 0.176033f, 0.199471f,
                                      0.176033f, 0.120985f, 0.064759f, 0.026995f, 0.008764f, 0.002216f};
const float zoom_map_tint[4] = {0.75f, 0.87f, 1.0f, 1.0f};

namespace {

// Asked at draw time, not when the effect is queued. Each pointer is tested before its surface is
// read, and quad_pass relies on the answer without testing again.
bool effect_ready() {
  const post_process_resources& r = g_post_process_resources;
  return nglDevice != nullptr && r.blur[0] != nullptr && r.blur[0]->surface != nullptr && r.blur[1] != nullptr &&
         r.blur[1]->surface != nullptr && r.quad.d3d_buffer != nullptr && r.screen_format.declaration != nullptr &&
         nglGetBackBuffer() != nullptr && nglGetBackBuffer()->surface != nullptr;
}

// One pass: the target's level-0 surface with no depth, the source on
// stage 0, the quad's two triangles.
void quad_pass(nglTexture* target, nglTexture* source, IDirect3DPixelShader9* shader) {
  const post_process_resources& r = g_post_process_resources;
  nglSetRenderTarget(0, target->surface, false);
  // Without a depth surface, depth left by the scene cannot reject the quad's pixels.
  nglDevice->SetDepthStencilSurface(nullptr);
  nglSetD3DVertexShader(qn_bright_filter_shaders.screen_vs);
  nglSetD3DPixelShader(shader);
  nglBindTexture(0, source, 1, 1);
  nglSetVertexStream(&r.quad, &r.screen_format, 0, 0);
  nglDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
}

// Runs the passes with the frame's targets kept and put back after.
template <class Passes>
void with_kept_targets(Passes passes) {
  IDirect3DSurface9* kept_target = nglGetRenderTarget(0);
  IDirect3DSurface9* kept_depth = nglGetDepthStencilSurface();
  nglSetCullMode(D3DCULL_NONE);
  passes();
  if (kept_target != nullptr) nglSetRenderTarget(0, kept_target, true);
  // Called for null as well, as a frame that had no depth surface must get that state back.
  nglDevice->SetDepthStencilSurface(kept_depth);
  if (kept_depth != nullptr) kept_depth->Release();
  // Unbinds the last pass's source, which later drawing may want as its target.
  nglClearTextureStage(0);
  // Some states above were set straight on the device, past the cache, so its remembered values
  // may no longer hold.
  nglInvalidateStateCache();
}

void pause_blur_callback(void* data) {
  if (!effect_ready() || data == nullptr) return;
  const auto* constants = static_cast<const pause_blur_constants*>(data);
  const post_process_resources& r = g_post_process_resources;
  nglTexture* colour = nglGetBackBuffer();
  const float scale[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  with_kept_targets([&] {
    quad_pass(r.blur[0], colour, qn_bright_filter_shaders.copy_ps);
    nglDevice->SetPixelShaderConstantF(0, &constants->weights[0][0], 13);
    nglDevice->SetPixelShaderConstantF(13, &constants->horizontal[0][0], 13);
    nglDevice->SetPixelShaderConstantF(26, scale, 1);
    quad_pass(r.blur[1], r.blur[0], qn_bright_filter_shaders.horizontal_blur_ps);
    // c13-c25 served the horizontal draw just made, so the vertical offsets can go in only after
    // it.
    nglDevice->SetPixelShaderConstantF(0, &constants->weights[0][0], 13);
    nglDevice->SetPixelShaderConstantF(13, &constants->vertical[0][0], 13);
    nglDevice->SetPixelShaderConstantF(26, scale, 1);
    quad_pass(r.blur[0], r.blur[1], qn_bright_filter_shaders.vertical_blur_ps);
    quad_pass(colour, r.blur[0], qn_bright_filter_shaders.copy_ps);
  });
}

void zoom_map_callback(void*) {
  if (!effect_ready()) return;
  const post_process_resources& r = g_post_process_resources;
  nglTexture* colour = nglGetBackBuffer();
  with_kept_targets([&] {
    // c0 is shared by every pixel shader (the pause blur's weights start
    // there): the tint goes in each time, not only on first use.
    nglDevice->SetPixelShaderConstantF(0, zoom_map_tint, 1);
    quad_pass(r.blur[0], colour, qn_bright_filter_shaders.tint_ps);
    quad_pass(colour, r.blur[0], qn_bright_filter_shaders.copy_ps);
  });
}

// The effect's own scene over the frame's colour: nothing cleared, no
// depth, the targets it draws through attached, one callback.
void queue_effect(const char* name, bool both_targets, void (*callback)(void*), void* data) {
  const post_process_resources& r = g_post_process_resources;
  // Without a scene there is nothing to end, so the effect is dropped for this frame.
  if (nglListBeginScene(0) == nullptr) return;
  nglSetSceneName(name);
  nglSetClearFlags(0);
  nglSetSceneDepthMode(0);
  nglSetSceneStencilMode(0);
  nglSceneAttach(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.blur[0])));
  if (both_targets) nglSceneAttach(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.blur[1])));
  nglSceneAttach(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nglGetBackBuffer())));
  nglSetSceneDepthTarget(nullptr);
  nglListAddCallback(callback, data, nglSortInfo{0, 0});
  nglListEndScene();
}

}  // namespace

void render_pause_menu_blur(float strength) {
  // Taken from render-list memory because the callback reads it at the send, when a local would be
  // gone. A failed allocation skips the blur for this frame.
  auto* constants = static_cast<pause_blur_constants*>(render_list_alloc(sizeof(pause_blur_constants), 16));
  if (constants == nullptr) return;
  const post_process_resources& r = g_post_process_resources;
  for (int i = 0; i < 13; ++i) {
    for (int c = 0; c < 4; ++c) {
      constants->weights[i][c] = c == 0 ? pause_blur_weights[i] : 0.0f;
      // Strength scales the offsets of the taps, not their weights: 0 puts all 13 on one spot and
      // 2 doubles the spread.
      constants->horizontal[i][c] = r.horizontal_offsets[i][c] * strength;
      constants->vertical[i][c] = r.vertical_offsets[i][c] * strength;
    }
  }
  queue_effect("post_process::render_pause_menu_blur", true, pause_blur_callback, constants);
}

void render_zoom_map_effect() { queue_effect("post_process::render_zoom_map_effect", false, zoom_map_callback, nullptr); }

}  // namespace post_process
