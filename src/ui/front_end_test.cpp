#include "ui/front_end.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/ngl/meshes/ngl_node.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/postprocess/post_process.h"
#include "render/postprocess/post_process_resources.h"
#include "ui/zoommap/igo_zoom_map.h"

namespace {

// The scenes the overlay's draw opened under the root, by name.
std::vector<nglScene*> effect_scenes(const char* name) {
  std::vector<nglScene*> out;
  for (nglScene* s = nglGetRootScene()->first_child; s != nullptr; s = s->next_sibling)
    if (s->name != nullptr && std::strcmp(s->name, name) == 0) out.push_back(s);
  return out;
}

TEST(ui_background_effects, the_zoom_map_and_a_playing_blur_track_ask_for_their_effects) {
  ngliListInit();
  fe_manager_draw_igo();
  EXPECT_TRUE(effect_scenes("post_process::render_zoom_map_effect").empty());
  EXPECT_TRUE(effect_scenes("post_process::render_pause_menu_blur").empty());

  IGO3DZoomMap zoom;
  zoom.in_transition = 1;
  g_ui_zoom_map = &zoom;
  g_ui_pause_blur_track = {true, 0.0f, 4.0f, 0.5f};
  fe_manager_draw_igo();
  EXPECT_EQ(effect_scenes("post_process::render_zoom_map_effect").size(), 1u);
  const std::vector<nglScene*> blur = effect_scenes("post_process::render_pause_menu_blur");
  ASSERT_EQ(blur.size(), 1u);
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

}  // namespace
