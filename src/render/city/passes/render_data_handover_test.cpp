#include "render/city/passes/render_data_handover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "render/city/render_data/frame_render_data.h"
#include "render/city/occlusion/occlusion_state.h"
#include "render/city/render_data/render_data.h"
#include "render/city/render_data/render_data_descriptor.h"
#include "render/city/view/world_view.h"

namespace {

// The hand-over runs the frame's render-data job, which sets the occlusion
// view and occluders from this test's camera and leaves the descriptor
// pointing into lists that die with the test; later light and culling tests
// read that state, so it goes back as it was.
struct RenderDataJobHandOver : ::testing::Test {
  std::unique_ptr<render_data_descriptor> descriptor = std::make_unique<render_data_descriptor>(g_render_data_descriptor);
  std::unique_ptr<world_view> view = std::make_unique<world_view>(g_world_view);
  std::unique_ptr<occlusion_view> occlusion = std::make_unique<occlusion_view>(g_occlusion_view);
  std::unique_ptr<occluder_quad_store> quads = std::make_unique<occluder_quad_store>(g_occluder_quads);
  std::unique_ptr<occluder_tree> tree = std::make_unique<occluder_tree>(g_occluder_tree);
  std::unique_ptr<occlusion_grid> grid = std::make_unique<occlusion_grid>(g_occlusion_grid);

  void TearDown() override {
    render_data_job_wait();
    g_render_data_descriptor = *descriptor;
    g_world_view = *view;
    g_occlusion_view = *occlusion;
    g_occluder_quads = *quads;
    g_occluder_tree = *tree;
    g_occlusion_grid = *grid;
  }
};

TEST(RenderDataJobPlanes, EveryPlanePassesThroughTheCameraAndFacesIntoTheView) {
  matrix4x4 camera;
  camera.set_identity();
  // Turned a quarter about y (forward along +x), standing at (3, 4, 5).
  camera.m[0][0] = 0, camera.m[0][2] = -1;
  camera.m[2][0] = 1, camera.m[2][2] = 0;
  camera.m[3][0] = 3, camera.m[3][1] = 4, camera.m[3][2] = 5;
  vector4 planes[5];
  render_data_job_planes(planes, camera, 90.0f, 0.75f);
  for (const vector4& p : planes) {
    EXPECT_NEAR(p.x * 3 + p.y * 4 + p.z * 5 + p.w, 0.0f, 1e-4f);
    // A point straight ahead is inside every plane.
    EXPECT_GT(p.x * 13 + p.y * 4 + p.z * 5 + p.w, 0.0f);
  }
  // The near plane faces along the forward row.
  EXPECT_NEAR(planes[0].x, 1.0f, 1e-6f);
  // 90 degrees: the side planes are at 45 degrees to the view, (c, 0, s)
  // rotated into the world.
  EXPECT_NEAR(planes[1].x, std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(planes[1].z, -std::sqrt(0.5f), 1e-5f);
  // A field of view of 0 is the default 69 degrees.
  vector4 wide[5], fallback[5];
  render_data_job_planes(wide, camera, 69.0f, 0.75f);
  render_data_job_planes(fallback, camera, 0.0f, 0.75f);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(wide[i].y, fallback[i].y);
}

TEST_F(RenderDataJobHandOver, TheDescriptorCarriesTheListsAndTheView) {
  frame_render_data data;
  g_world_view.camera.set_identity();
  g_world_view.camera.m[3][1] = 42.0f;
  render_data_job_submit(data);
  render_data_job_wait();
  const render_data_descriptor& d = g_render_data_descriptor;
  EXPECT_EQ(d.region_meshes.data, data.region_meshes.data);
  EXPECT_EQ(d.lod_records.data, data.lod_records.data);
  EXPECT_EQ(d.occluder_boxes.data, data.occluder_boxes.data);
  // The lego lists go out empty, with their room.
  EXPECT_EQ(d.sphere_legos.count, 0u);
  EXPECT_EQ(d.sphere_legos.capacity, data.sphere_legos.capacity);
  EXPECT_EQ(d.box_legos.capacity, data.box_legos.capacity);
  EXPECT_FLOAT_EQ(d.camera.m[3][1], 42.0f);
  EXPECT_EQ(d.occluder_quads, &g_occluder_quads.quads[0][0]);
  EXPECT_EQ(d.occluder_planes, g_occluder_tree.planes);
  // Without a hero the view is on the ground: the reach is the ground reach.
  EXPECT_FLOAT_EQ(d.height_above_ground, 0.0f);
  EXPECT_FLOAT_EQ(d.lego_reach, lego_ground_reach);
}

TEST_F(RenderDataJobHandOver, TheFinishTakesTheCountsTheJobKept) {
  frame_render_data data;
  for (uint32_t i = 0; i < 5; ++i) data.region_meshes.push_back(region_mesh_record{i, nullptr, nullptr, nullptr});
  for (uint32_t i = 0; i < 3; ++i) data.lod_records.push_back(lod_record{i, 0, nullptr, nullptr, 0, 0, 0, 0});
  data.shadow_lod_records.push_back(shadow_lod_record{});
  // As the job leaves the descriptor: two lists thinned, two sphere legos
  // picked into the list's own storage, list 6 as it went.
  render_data_descriptor& d = g_render_data_descriptor;
  d.region_meshes = {data.region_meshes.data, 2};
  d.lod_records = {data.lod_records.data, 0};
  d.shadow_lod_records = {data.shadow_lod_records.data, 1};
  d.sphere_legos = {data.sphere_legos.data, 2, data.sphere_legos.capacity};
  d.box_legos = {nullptr, 4, 0};  // not the list's storage: ignored
  render_data_job_finish(data);
  EXPECT_EQ(data.region_meshes.count, 2u);
  EXPECT_EQ(data.lod_records.count, 0u);
  EXPECT_EQ(data.shadow_lod_records.count, 1u);
  EXPECT_EQ(data.sphere_legos.count, 2u);
  EXPECT_EQ(data.box_legos.count, 0u);
  // A count beyond what the list holds is not believed.
  d.region_meshes.count = 9;
  render_data_job_finish(data);
  EXPECT_EQ(data.region_meshes.count, 2u);
}

}  // namespace
