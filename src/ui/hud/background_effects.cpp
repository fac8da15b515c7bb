/*
 * Draws the screen-wide effects that go with the interface. The per-frame entry point asks for the
 * zoom map's tint, then the track's blur, then passes the root on for its own effect. That step
 * takes a strength from the root's screen state and leaves the drawing to a helper that works in
 * whatever scene is open.
 */
#include "ui/hud/background_effects.h"

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/textures/ngl_quad.h"
#include "render/postprocess/post_process.h"
#include "ui/front_end.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"

ui_blur_track g_ui_pause_blur_track = {false, 0.0f, 0.0f, 0.0f};

void ui_render_background_effects() {
  if (ui_zoom_map_is_open()) post_process::render_zoom_map_effect();
  const ui_blur_track& track = g_ui_pause_blur_track;
  if (track.playing) post_process::render_pause_menu_blur(track.from + (track.to - track.from) * track.phase);
  if (const UIFrontEnd* root = fe_ui_root()) ui_render_background_effect(*root);
}

void ui_draw_dim_and_blur(float strength) {
  nglSetSceneStencilMode(0);
  nglSetSceneDepthMode(0);
  nglQuad q;
  nglInitQuad(&q);
  nglSetQuadRect(&q, 0.0f, 0.0f, 640.0f, 480.0f);
  nglSetQuadBlend(&q, 0x6C10000u, 5);
  // Strength 0.5 gives 64, so the colour is 0x40000000. Only the low byte is kept, so a strength
  // of 2 would wrap to 0.
  const uint32_t alpha = static_cast<uint32_t>(static_cast<int32_t>(strength * 128.0f)) & 0xFFu;
  nglSetQuadColor(&q, ngl_color32(alpha << 24));
  nglListAddQuad(&q);
  post_process::render_pause_menu_blur(strength * 2.5f + 0.5f);
}

void ui_render_background_effect(const UIFrontEnd& root) {
  const int32_t kind = root.ui_state;
  if (kind == ui_state_rest) return;
  nglListBeginScene(0);
  nglSetSceneName("UIFrontEnd::RenderBackgroundEffects");
  nglSetClearFlags(0);
  matrix4x4 view;
  view.set_identity();
  nglSetSceneMatrix(view);
  if (kind == ui_state_dialog)
    ui_draw_dim_and_blur(1.0f);
  else if (kind == ui_state_dialog_fading_in || kind == ui_state_dialog_fading_out)
    ui_draw_dim_and_blur(root.dialog_fade.value);
  nglListEndScene();
}

void ui_clear_background_effect(UIFrontEnd& root) {
  // The state is cleared first, so the step below starts from rest.
  root.ui_state = ui_state_rest;
  root.StepScreenState(0.0f);
}
