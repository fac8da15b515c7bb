/*
 * Exercises the scene copy and the mesh add on live frame structures: each test resets the frame,
 * opens or creates its scenes through the ngl calls, then reads the resulting fields back. The
 * lighting test also swaps in a table of region services and points the global current_world at a
 * world on its own stack, so it clears that pointer before it ends.
 */
#include "render/city/passes/world_scene.h"

#include <gtest/gtest.h>

#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/city/passes/passes_test_support.h"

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
  // Taken before the copy, so the check below can tell a kept block from one replaced by the
  // source's pointer.
  ngl_scene_params* params = to->params;
  EXPECT_EQ(ngl_scene_copy(to, from), to);
  EXPECT_FLOAT_EQ(to->fov, 55.0f);
  EXPECT_FLOAT_EQ(to->near_plane, 0.4f);
  EXPECT_FLOAT_EQ(to->far_plane, 9000.0f);
  EXPECT_FLOAT_EQ(to->clear_colour[2], 0.3f);
  EXPECT_STREQ(to->name, "culling");
  EXPECT_EQ(to->parent, nullptr);
  EXPECT_EQ(to->first_child, nullptr);
  EXPECT_EQ(to->params, params);  // the frame's block goes with the frame
  ngl_destroy_scene(to);
  ngl_reset_frame();
}

TEST(MeshAddWithDistrictLights, TheDistrictAtTheMeshGivesItsLightingToTheRecord) {
  mesh_params_register();
  ngl_reset_frame();
  nglScene* scene = nglListBeginScene(0);
  ngl_scene_refresh(scene);
  passes_test::set_box_frustum(scene, 1000.0f);
  passes_test::test_world world;
  passes_test::current_world = &world;
  region* district = world.add(3);
  world.of(district).lighting = 0xABCDu;
  region_record_services s = passes_test::test_services();
  // The district covers x > 0.
  s.innermost_district_for_point = [](const vector3d& p) -> region* {
    // The lambda captures nothing and finds the world through the global, so current_world has to
    // be set before a mesh is added.
    return p.x > 0 ? const_cast<region*>(passes_test::current_world->regions.begin()->first) : nullptr;
  };
  scoped_install<region_record_services> services(region_records, s);
  passes_test::recording_shader shader;
  nglMaterial material{};
  material.shader = &shader;
  passes_test::test_mesh mesh(1, 0, 0, 0, 1, &material);

  for (float x : {5.0f, -5.0f}) {
    // A fresh record for each position: lighting written for x = 5 cannot show up in the check for
    // x = -5.
    mesh_instance_params* record = frame_ptr_list_alloc();
    ASSERT_NE(record, nullptr);
    matrix4x4 at;
    at.set_identity();
    at.m[3][0] = x;
    ASSERT_NE(mesh_add_with_district_lights(&mesh.mesh, at, nullptr, instance_holder(record), 0), nullptr);
    // Only the mesh standing in the district gets its lighting.
    EXPECT_EQ(mesh_params_has(record, mesh_param.lights), x > 0) << x;
    if (x > 0) {
      EXPECT_EQ(mesh_params_get(record, mesh_param.lights), 0xABCDu);
    }
  }
  // Without a record the mesh is added as it is.
  matrix4x4 at;
  at.set_identity();
  EXPECT_NE(mesh_add_with_district_lights(&mesh.mesh, at, nullptr, nullptr, 0), nullptr);
  // Two adds in the loop and one without a record: neither a missing district nor a missing record
  // stops the mesh from being drawn.
  EXPECT_EQ(shader.made.size(), 3u);
  passes_test::current_world = nullptr;
  ngl_reset_frame();
}

}  // namespace
