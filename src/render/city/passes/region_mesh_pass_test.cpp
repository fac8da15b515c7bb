/*
 * Exercises the two steps of the region mesh pass apart from each other. The fixture swaps in a
 * fake world, its region services and a culling scene with a small box frustum, and points the
 * frame data at its own lists. Two tests fill the visible regions, call the collect step and
 * inspect the records; the third writes records by hand, renders them and reads what the recording
 * shader was asked to create.
 */
#include "render/city/passes/region_mesh_pass.h"

#include <gtest/gtest.h>

#include "render/entity_draw/mesh_instance_params.h"
#include "render/entity_draw/props/seed_temper.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/passes/passes_test_support.h"
#include "render/city/view/world_view.h"

namespace {

using passes_test::test_mesh;

// The globals are pointed at members of the fixture, so SetUp saves the culling scene and frame
// data pointers and TearDown puts them back before those members are destroyed.
class RegionMeshPass : public ::testing::Test {
 protected:
  void SetUp() override {
    mesh_params_register();
    ngl_reset_frame();
    passes_test::current_world = &world;
    culling = ngl_create_scene("culling test");
    // A box of 100 units around the origin, small enough for a test mesh to be placed just inside
    // or just outside it.
    passes_test::set_box_frustum(culling, 100.0f);
    saved_culling = g_world_view.culling_scene;
    g_world_view.culling_scene = culling;
    // The eye is at the origin, so a mesh's horizontal distance follows directly from its x and z.
    g_world_view.camera.set_identity();
    saved_data = g_frame_render_data;
    g_frame_render_data = &data;
    scene = nglListBeginScene(0);
    nglSetSceneName("mesh pass");
    ngl_scene_refresh(scene);
    passes_test::set_box_frustum(scene, 1000.0f);
    // Without a shader the render step would skip the sections, and nothing would be recorded.
    material.shader = &shader;
  }
  void TearDown() override {
    g_frame_render_data = saved_data;
    // Restored before the scene is destroyed, so the world view is not left pointing at a dead
    // scene.
    g_world_view.culling_scene = saved_culling;
    ngl_destroy_scene(culling);
    passes_test::current_world = nullptr;
    ngl_reset_frame();
  }
  void visible(region* r) { data.visible_regions.push_back(visible_region_record{r, nullptr, {}}); }

  passes_test::test_world world;
  scoped_install<region_record_services> services{region_records, passes_test::test_services()};
  frame_render_data* saved_data = nullptr;
  nglScene* saved_culling = nullptr;
  frame_render_data data;
  nglScene* culling = nullptr;
  nglScene* scene = nullptr;
  passes_test::recording_shader shader;
  nglMaterial material{};
};

TEST_F(RegionMeshPass, CollectsTheSectionsOfMeshesInTheCullingScenesViewAndReach) {
  region* a = world.add(0);
  region* b = world.add(1);
  region* unloaded = world.add(2);
  test_mesh inside(2, 10, 0, 10, 5, &material);
  test_mesh outside(1, 150, 0, 0, 5, &material);    // beyond the box frustum
  test_mesh touching(1, 104, 0, 0, 5, &material);   // n.c - d + r = 1: kept
  test_mesh in_b(1, 0, 0, -20, 1, &material);
  world.of(a).meshes = {&inside.mesh, nullptr, &outside.mesh, &touching.mesh};
  world.of(b).meshes = {&in_b.mesh};
  world.of(unloaded).meshes = {&in_b.mesh};
  // This region shares its mesh with b. Were it not skipped, that mesh would be recorded twice and
  // the count would be 5.
  world.of(unloaded).loaded = false;
  visible(a);
  // Placed between the two loaded regions, to show that an unloaded one is passed over and does
  // not end the walk.
  visible(unloaded);
  visible(b);

  region_mesh_collect(data);
  // Two sections from the first mesh and one each from the touching mesh and the mesh in b; the
  // null entry and the outside mesh add none.
  ASSERT_EQ(data.region_meshes.count, 4u);
  const region_mesh_record* r = data.region_meshes.data;
  EXPECT_EQ(r[0].mesh_index, 0u);
  EXPECT_EQ(r[0].section, &inside.sections[0]);
  EXPECT_EQ(r[1].section, &inside.sections[1]);
  EXPECT_EQ(r[1].reg, a);
  EXPECT_EQ(r[2].mesh_index, 3u);  // the index within the region's list, gaps kept
  EXPECT_EQ(r[2].mesh, &touching.mesh);
  EXPECT_EQ(r[3].reg, b);
  EXPECT_EQ(r[3].mesh, &in_b.mesh);
}

TEST_F(RegionMeshPass, AMeshBeyondTheReachIsNotCollected) {
  region* a = world.add(0);
  // The frustum is made too large to reject either mesh, which leaves the reach as the deciding
  // test.
  passes_test::set_box_frustum(culling, 1e7f);
  // Horizontal distance less the radius against 12,500; height does not count.
  test_mesh near_edge(1, 12600, 5000, 0, 100.5f, &material);
  // 12700 - 100 = 12600 is over the limit, while the mesh above gives 12600 - 100.5 = 12499.5 and
  // stays. With its height counted, that one would be about 13455 away and would be lost.
  test_mesh far(1, 0, 0, 12700, 100, &material);
  world.of(a).meshes = {&near_edge.mesh, &far.mesh};
  visible(a);
  region_mesh_collect(data);
  ASSERT_EQ(data.region_meshes.count, 1u);
  EXPECT_EQ(data.region_meshes.data[0].mesh, &near_edge.mesh);
}

TEST_F(RegionMeshPass, ConsecutiveRecordsOfOneMeshShareAnInstanceAndAnotherRegionStartsItsOwn) {
  region* a = world.add(0);
  region* b = world.add(1);
  world.of(a).lighting = 0x1234;
  test_mesh m(2, 0, 0, 10, 2, &material);
  data.region_meshes.push_back({0, &m.mesh, &m.sections[0], a});
  data.region_meshes.push_back({0, &m.mesh, &m.sections[1], a});
  // Same mesh and same index as the records before it, so the region alone has to trigger the new
  // instance.
  data.region_meshes.push_back({0, &m.mesh, &m.sections[0], b});
  world.of(b).loaded = true;
  region* gone = world.add(2);
  world.of(gone).loaded = false;
  // The mesh is drawable, so the unloaded region is the reason this record yields no node.
  data.region_meshes.push_back({5, &m.mesh, &m.sections[0], gone});

  region_mesh_render();
  ASSERT_EQ(shader.made.size(), 3u);
  EXPECT_EQ(shader.made[0].instance, shader.made[1].instance);
  EXPECT_NE(shader.made[1].instance, shader.made[2].instance);
  EXPECT_EQ(shader.made[1].section, &m.sections[1]);
  EXPECT_EQ(m.mesh.region_drawn, 1);
  const nglMeshInstance* node = shader.made[0].instance;
  EXPECT_EQ(node->sort_override, 1u);
  EXPECT_FLOAT_EQ(node->local_to_world.m[0][0], 1.0f);  // identity: the mesh is in world space
  // The instance record: the seed from the mesh's address, the region's lighting.
  const auto* record = reinterpret_cast<const mesh_instance_params*>(node->instance_data);
  EXPECT_EQ(mesh_params_get(record, mesh_param.seed),
            temper_seed(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&m.mesh))));
  EXPECT_EQ(mesh_params_get(record, mesh_param.lights), 0x1234u);
  const auto* other = reinterpret_cast<const mesh_instance_params*>(shader.made[2].instance->instance_data);
  EXPECT_FALSE(mesh_params_has(other, mesh_param.lights));  // b has no lighting word
}

}  // namespace
