/*
 * Follows the frame from the calls that build it to nglPresent: the scene tree and its call
 * record, the scene callbacks, the list arena and the mesh adds. The scene tests share
 * process-wide frame state, so their fixture resets the frame around each one; the mesh test at
 * the end uses no frame.
 */
#include "render/ngl/ngl_scene.h"

#include <gtest/gtest.h>

#include "render/ngl/ngl.h"
#include "render/ngl/ngl_lists.h"
#include "render/ngl/ngl_mesh.h"
#include "render/ngl/ngl_record.h"

namespace {

struct ngl_scene_test : ::testing::Test {
  void SetUp() override { ngl_reset_frame(); }
  void TearDown() override { ngl_reset_frame(); }
};

// Indexed by callback slot: the data pointer carries the slot number itself as an integer, so one
// function counts for slots 0 and 4.
int callback_runs[5];
void count_callback(void* data) { ++callback_runs[reinterpret_cast<intptr_t>(data)]; }

TEST_F(ngl_scene_test, child_scenes_nest_and_the_present_keeps_the_frame_record) {
  nglScene* root = nglGetCurrentScene();
  nglScene* main_scene = nglListBeginScene(0);
  nglSetSceneName("main");
  nglScene* clear = nglListBeginScene(0);
  nglSetSceneName("clear");
  nglSetClearFlags(ngl_clear_target | ngl_clear_depth | ngl_clear_stencil);
  nglListEndScene();
  EXPECT_EQ(nglGetCurrentScene(), main_scene);
  EXPECT_EQ(clear->parent, main_scene);
  nglListEndScene();
  EXPECT_EQ(nglGetCurrentScene(), root);

  nglPresent();
  // Each entry gives the call, the scene in brackets and the arguments in parentheses. A rename is
  // listed under the new name, and the clear flags 1 | 2 | 4 read as 7.
  std::vector<std::string> expected = {"nglListBeginScene(0)", "nglSetSceneName[main](main)",
                                       "nglListBeginScene(0)", "nglSetSceneName[clear](clear)",
                                       "nglSetClearFlags[clear](7)", "nglListEndScene[clear]",
                                       "nglListEndScene[main]"};
  EXPECT_EQ(ngl_call_names(ngl_last_frame()), expected);
  EXPECT_TRUE(ngl_current_frame().calls.empty());
}

TEST_F(ngl_scene_test, callbacks_run_at_present_before_and_after_and_the_next_frame_starts_clean) {
  callback_runs[0] = callback_runs[4] = 0;
  nglSetSceneCallback(0, count_callback, reinterpret_cast<void*>(0));
  nglSetSceneCallback(4, count_callback, reinterpret_cast<void*>(4));
  nglPresent();
  EXPECT_EQ(callback_runs[0], 1);
  EXPECT_EQ(callback_runs[4], 1);
  EXPECT_EQ(nglGetSceneCallback(0), nullptr);
  // The new frame's scene has no callbacks, so a second present must leave the count at 1.
  nglPresent();
  EXPECT_EQ(callback_runs[0], 1);
}

TEST_F(ngl_scene_test, arena_overflow_answers_null_and_the_present_gives_the_arena_back) {
  void* first = render_list_alloc(64, 16);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
  // Added to the 64 bytes in use, this size wraps in 32 bits to 48, which would seem to fit; the
  // answer must still be null.
  EXPECT_EQ(render_list_alloc(0xFFFFFFF0u, 16), nullptr);
  EXPECT_GE(render_list_used(), 64u);
  nglPresent();
  EXPECT_EQ(render_list_used(), 0u);
}

TEST_F(ngl_scene_test, mesh_adds_keep_their_scene_record_and_parameter_words) {
  nglMesh* mesh = nglCreateMesh(1);
  mesh->name = "crate";
  nglListBeginScene(0);
  nglSetSceneName("main");
  matrix4x4 m;
  m.set_identity();
  mesh_instance_record record{};
  record.flags = mesh_instance_skinned;
  nglListAddMeshKeyed(mesh, m, &record, nullptr, 0xC0000000u);
  nglListEndScene();
  const auto& meshes = ngl_current_frame().meshes;
  ASSERT_EQ(meshes.size(), 1u);
  // Read after the scene has closed: the record keeps the name of the scene that was current at
  // the add.
  EXPECT_EQ(meshes[0].scene, "main");
  EXPECT_TRUE(meshes[0].keyed);
  EXPECT_EQ(meshes[0].key, 0xC0000000u);
  EXPECT_EQ(meshes[0].record.flags, mesh_instance_skinned);
  nglDestroyMesh(mesh);
}

TEST(ngl_mesh_test, a_full_mesh_refuses_another_section) {
  nglMesh* mesh = nglCreateMesh(1);
  EXPECT_TRUE(nglMeshAddSection(mesh, nglCreateMeshSection(ngl_prim_triangle_strip, 4, 4, nullptr)));
  EXPECT_FALSE(nglMeshAddSection(mesh, nglCreateMeshSection(ngl_prim_triangle_strip, 4, 4, nullptr)));
  EXPECT_EQ(mesh->section_count, 1u);
  nglDestroyMesh(mesh);
}

}  // namespace
