#include "render/city/render_setup.h"

#include <gtest/gtest.h>

#include "render/lights/light_manager.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/city/far_away_list.h"
#include "render/city/render_data/render_data.h"
#include "render/city/render_data/render_material_set.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/passes/shadows.h"
#include "render/city/view/world_view.h"

namespace {

TEST(RenderSetup, MakesTheRenderStateAndTheCameraDefaults) {
  ngl_reset_frame();
  render_camera.fov = 3.0f;
  render_camera.camera_region = reinterpret_cast<region*>(&render_camera);
  render_setup();
  ASSERT_NE(render_data_scene, nullptr);
  ASSERT_NE(g_frame_render_data, nullptr);
  // The culling scene and the two shadow maps (the stand-in device makes
  // their targets, so shadows are on).
  EXPECT_NE(g_world_view.culling_scene, nullptr);
  EXPECT_NE(g_shadow_targets.colour[1], nullptr);
  EXPECT_NE(g_shadow_targets.depth[1], nullptr);
  EXPECT_TRUE(g_world_view.shadows_enabled);
  EXPECT_FLOAT_EQ(g_world_view.far_plane, 13000.0f);
  EXPECT_NE(g_light_manager, nullptr);
  EXPECT_NE(g_render_material_set, nullptr);
  EXPECT_GE(far_away_pool_capacity(), 1280u);
  // The far-away pool is a named pool over the pools' default backing.
  EXPECT_EQ(far_away_pool()->backing, allocator_base::get_default());
  EXPECT_FLOAT_EQ(render_camera.fov, 1.0f);
  EXPECT_FLOAT_EQ(render_camera.lens, 1.0f);
  EXPECT_FLOAT_EQ(render_camera.far_plane, 13000.0f);
  EXPECT_EQ(render_camera.camera_region, nullptr);
  EXPECT_FLOAT_EQ(g_world_view.camera.m[3][0], 0.0f);
  EXPECT_FLOAT_EQ(g_world_view.camera.m[0][0], 1.0f);
  // The render-data scene is current only while the renderer initialises it.
  const std::vector<std::string> expected = {"nglSetCurrentScene[render data](render data)",
                                             "render_data_scene_init[render data]",
                                             "nglSetCurrentScene[NGL Root](NGL Root)",
                                             "render_data_distance_table_setup[NGL Root]"};
  EXPECT_EQ(ngl_call_names(ngl_current_frame()), expected);
  EXPECT_EQ(nglGetCurrentScene(), nglGetRootScene());
  // Its parameter block has room for the environment parameter.
  EXPECT_LT(environment_scene_param, ngl_scene_param_count());
  EXPECT_EQ(render_data_scene->params->present, 0u);

  light_manager* lights = g_light_manager;
  render_material_set* materials = g_render_material_set;
  render_teardown();
  EXPECT_EQ(g_frame_render_data, nullptr);
  EXPECT_EQ(render_data_scene, nullptr);
  EXPECT_EQ(g_world_view.culling_scene, nullptr);
  EXPECT_EQ(g_shadow_targets.colour[0], nullptr);
  EXPECT_FALSE(g_world_view.shadows_enabled);

  // A configured far distance beyond 13,000 moves the far plane; the light
  // manager and the material set are made once.
  render_configured_far_distance = 20000.0f;
  render_setup();
  EXPECT_FLOAT_EQ(render_camera.far_plane, 20001.0f);
  EXPECT_EQ(g_light_manager, lights);
  EXPECT_EQ(g_render_material_set, materials);
  render_configured_far_distance = 0.0f;
  render_teardown();
  ngl_reset_frame();
}

TEST(RenderSetup, AKeptSceneThatIsFreedWhileCurrentHandsBackToTheRoot) {
  ngl_reset_frame();
  nglScene* root = nglGetRootScene();
  nglScene* kept = ngl_create_scene("kept");
  nglSetCurrentScene(kept);
  ngl_destroy_scene(kept);
  EXPECT_EQ(nglGetCurrentScene(), root);
  ngl_destroy_scene(kept);  // no longer kept: nothing happens
  ngl_reset_frame();
}

}  // namespace
