/*
 * Checks that ngl_scene_copy brings over the perspective and clear colour while the target keeps
 * its own name, links and parameter block.
 */
#include "render/world/passes/world_scene.h"

#include <gtest/gtest.h>

#include "render/ngl/ngl_record.h"
#include "render/ngl/ngl_scene.h"

namespace {

TEST(NglSceneCopy, CopiesTheSettingsAndKeepsTheCopysPlaceAndLists) {
  ngl_reset_frame();
  nglScene* from = nglListBeginScene(0);
  ASSERT_NE(from, nullptr);
  nglSetSceneName("world");
  nglSetScenePerspective(55.0f, 0.4f, 9000.0f);
  nglSetClearColor(0.1f, 0.2f, 0.3f, 1.0f);
  nglListBeginScene(0);  // a child, so the source has links
  nglListEndScene();
  nglListEndScene();

  nglScene* to = ngl_create_scene("culling");
  ASSERT_NE(to, nullptr);
  // Taken before the copy, so the last check can tell the target's own block from the source's.
  ngl_scene_params* params = to->params;
  EXPECT_EQ(ngl_scene_copy(to, from), to);
  EXPECT_FLOAT_EQ(to->fov, 55.0f);
  EXPECT_FLOAT_EQ(to->near_plane, 0.4f);
  EXPECT_FLOAT_EQ(to->far_plane, 9000.0f);
  EXPECT_FLOAT_EQ(to->clear_colour[2], 0.3f);
  EXPECT_STREQ(to->name, "culling");
  EXPECT_EQ(to->parent, nullptr);
  // The source does have a child by now, so null here means the links were not copied.
  EXPECT_EQ(to->first_child, nullptr);
  EXPECT_EQ(to->params, params);  // the frame's block goes with the frame
  ngl_destroy_scene(to);
  ngl_reset_frame();
}

}  // namespace
