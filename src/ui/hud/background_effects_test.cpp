/*
 * Checks the background effects by what they leave in the render list, not by pixels. Each test
 * resets the list, draws, then looks up the resulting scenes by name and reads the quads or blur
 * constants queued in them. The zoom map pointer, the blur track and the tap offsets are globals
 * shared with other tests, so a test that changes one puts it back at its end. The list is reset
 * at the end as well, so no queued scene carries over.
 */
#include "ui/hud/background_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/ngl/meshes/ngl_node.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/postprocess/post_process.h"
#include "render/postprocess/post_process_resources.h"
#include "render/ngl/textures/ngl_quad.h"
#include "ui/front_end.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_root_test_support.h"
#include "ui/zoommap/igo_zoom_map.h"

namespace {

// The scenes the overlay's draw opened, at any depth under the root, by
// name.
void collect_scenes(nglScene* parent, const char* name, std::vector<nglScene*>& out) {
  // Depth first: a match is added before its own children are searched, so a scene nested in
  // another of the same name is counted too.
  for (nglScene* s = parent->first_child; s != nullptr; s = s->next_sibling) {
    if (s->name != nullptr && std::strcmp(s->name, name) == 0) out.push_back(s);
    collect_scenes(s, name, out);
  }
}
std::vector<nglScene*> effect_scenes(const char* name) {
  std::vector<nglScene*> out;
  collect_scenes(nglGetRootScene(), name, out);
  return out;
}

TEST(ui_background_effects, the_zoom_map_and_a_playing_blur_track_ask_for_their_effects) {
  ngliListInit();
  fe_manager_draw_igo();
  EXPECT_TRUE(effect_scenes("post_process::render_zoom_map_effect").empty());
  EXPECT_TRUE(effect_scenes("post_process::render_pause_menu_blur").empty());

  IGO3DZoomMap zoom;
  zoom.in_transition = 1;
  // The global points at a local, so it has to be cleared before this test returns. The transition
  // flag alone is enough for the map to count as open here.
  g_ui_zoom_map = &zoom;
  g_ui_pause_blur_track = {true, 0.0f, 4.0f, 0.5f};
  fe_manager_draw_igo();
  EXPECT_EQ(effect_scenes("post_process::render_zoom_map_effect").size(), 1u);
  const std::vector<nglScene*> blur = effect_scenes("post_process::render_pause_menu_blur");
  ASSERT_EQ(blur.size(), 1u);
  // The first opaque node is the callback that carries the blur constants, so it must exist before
  // the cast below reads its data.
  ASSERT_NE(blur[0]->opaque.head, nullptr);
  // The strength halfway between the track's keys: 2 times each tap.
  const auto* constants = static_cast<const post_process::pause_blur_constants*>(
      static_cast<const nglRenderCallbackNode*>(blur[0]->opaque.head)->data);
  EXPECT_FLOAT_EQ(constants->horizontal[0][0], 2.0f * g_post_process_resources.horizontal_offsets[0][0]);
  EXPECT_FLOAT_EQ(constants->vertical[12][1], 2.0f * g_post_process_resources.vertical_offsets[12][1]);

  g_ui_zoom_map = nullptr;
  g_ui_pause_blur_track = {false, 0.0f, 0.0f, 0.0f};
  ngliListInit();
}

// The quads of a scene, both lists.
std::vector<nglQuad> scene_quads(const nglScene* s) {
  // Each node is cast to a quad node unchecked, so this is only for scenes that hold nothing but
  // quads.
  std::vector<nglQuad> out;
  for (nglRenderNode* list : {s->opaque.head, s->transparent.head})
    for (nglRenderNode* n = list; n != nullptr; n = n->next) out.push_back(static_cast<nglQuadNode*>(n)->quad);
  return out;
}

// The blur's strength as the queued constants hold it: the first tap's
// offset is set to 1 for the test.
float blur_strength() {
  const std::vector<nglScene*> blur = effect_scenes("post_process::render_pause_menu_blur");
  // -1 stands for no blur, or for more than one. It can't be mistaken for a real result, since the
  // dim and blur helper gives at least 0.5 for strengths from 0 up.
  if (blur.size() != 1 || blur[0]->opaque.head == nullptr) return -1.0f;
  const auto* constants = static_cast<const post_process::pause_blur_constants*>(
      static_cast<const nglRenderCallbackNode*>(blur[0]->opaque.head)->data);
  return constants->horizontal[0][0];
}

TEST(ui_background_effects, each_kind_draws_its_dim_and_blur_in_a_scene_of_its_own) {
  ui_root_test::root_scope scope;
  const float saved_offset = g_post_process_resources.horizontal_offsets[0][0];
  g_post_process_resources.horizontal_offsets[0][0] = 1.0f;
  // One screen state with its fade value and what it must draw. For kind 2 at fade 0.5 the alpha
  // is 0.5 x 128 = 64 and the blur 0.5 x 2.5 + 0.5 = 1.75. Kind 1 has fade 0 yet expects 128 and
  // 3, which shows that it ignores the fade.
  struct row {
    int32_t kind;
    float fade;
    bool scene;
    int alpha;       // -1: no quad
    float blur;      // -1: no blur
  } cases[] = {
      {0, 1.0f, false, -1, -1.0f}, {1, 0.0f, true, 128, 3.0f},  {2, 0.5f, true, 64, 1.75f},
      {3, 0.25f, true, 32, 1.125f}, {2, 0.0f, true, 0, 0.5f},   {4, 1.0f, true, -1, -1.0f},
      {5, 1.0f, true, -1, -1.0f},   {6, 1.0f, true, -1, -1.0f}, {10, 1.0f, true, -1, -1.0f},
  };
  for (const row& r : cases) {
    // Without this reset the scenes of earlier rows would still be found, and the count of one
    // would fail from the second drawing row on.
    ngliListInit();
    scope.ui->ui_state = r.kind;
    scope.ui->dialog_fade.value = r.fade;
    ui_render_background_effect(*scope.ui);
    const std::vector<nglScene*> own = effect_scenes("UIFrontEnd::RenderBackgroundEffects");
    ASSERT_EQ(own.size(), r.scene ? 1u : 0u) << r.kind;
    if (!r.scene) {
      EXPECT_EQ(blur_strength(), -1.0f);
      continue;
    }
    const std::vector<nglQuad> quads = scene_quads(own[0]);
    if (r.alpha < 0) {
      EXPECT_TRUE(quads.empty()) << r.kind;
    } else {
      ASSERT_EQ(quads.size(), 1u) << r.kind;
      const nglQuad& q = quads[0];
      EXPECT_EQ(q.verts[0].colour.a, r.alpha) << r.kind << " " << r.fade;
      EXPECT_EQ(q.verts[0].colour.r, 0);
      // Vertex 3 is the corner opposite the origin, so it gives the size of the quad.
      EXPECT_FLOAT_EQ(q.verts[3].x, 640.0f);
      EXPECT_FLOAT_EQ(q.verts[3].y, 480.0f);
      EXPECT_EQ(q.blend_flags, 0x6C10000u);
      EXPECT_EQ(q.blend_mode, 5u);
      EXPECT_EQ(q.texture, nullptr);
    }
    EXPECT_FLOAT_EQ(blur_strength(), r.blur) << r.kind << " " << r.fade;
  }
  g_post_process_resources.horizontal_offsets[0][0] = saved_offset;
  ngliListInit();
}

TEST(ui_background_effects, clearing_during_the_fade_out_stops_the_drawing_at_once) {
  ui_root_test::root_scope scope;
  scope.ui->ui_state = ui_state_dialog_fading_out;
  // The fade starts at full strength, so a state left uncleared would still dim and blur in the
  // draw below.
  scope.ui->dialog_fade.Start(1.0f, 0.0f, 0.5f);
  ui_clear_background_effect(*scope.ui);
  EXPECT_EQ(scope.ui->ui_state, ui_state_rest);
  ngliListInit();
  ui_render_background_effects();
  EXPECT_TRUE(effect_scenes("UIFrontEnd::RenderBackgroundEffects").empty());
  EXPECT_EQ(blur_strength(), -1.0f);
  ngliListInit();
}

}  // namespace
