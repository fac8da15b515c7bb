/*
 * Drives the scene calls as game code would, then checks the result by reading nglScene fields and
 * links directly, along with the captured debug text and the frame's call record. The scene tests
 * share one live frame: begin and end calls move the current scene, setters act on it, and
 * nglPresent closes the frame and starts the next. The fixture resets that frame around each test,
 * so scene pointers, which point into the frame arena, must not be carried from one test to
 * another. The last test covers mesh sections and needs no frame.
 */
#include "render/ngl/frame/ngl_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/support/debug_capture.h"
#include "render/ngl/ngl.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

// One test points the frame arena at a small block of its own. TearDown drops that block before it
// resets, so that the frame opened for the next test is not built inside it.
struct ngl_scene_test : ::testing::Test {
  void SetUp() override { ngl_reset_frame(); }
  void TearDown() override {
    ngl_frame_arena_set(nullptr, 0);
    ngl_reset_frame();
  }
};

int callback_runs[5];
// The data pointer carries an index, not an address: null counts in entry 0 and
// reinterpret_cast<void*>(3) in entry 3. A value outside 0 to 4 would write past the array.
void count_callback(void* data) { ++callback_runs[reinterpret_cast<intptr_t>(data)]; }

TEST_F(ngl_scene_test, the_frame_opens_with_its_root_and_a_fresh_scene_has_every_default) {
  nglScene* root = nglGetRootScene();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(nglGetCurrentScene(), root);
  EXPECT_STREQ(root->name, "NGL Root");
  EXPECT_EQ(root->parent, nullptr);
  // nglScene is declared alignas(16), so the arena has to hand out addresses that are multiples of
  // 16.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(root) % 16, 0u);

  nglScene* s = nglListBeginScene(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->parent, root);
  EXPECT_EQ(root->first_child, s);
  EXPECT_STREQ(s->name, "NGL Scene");
  EXPECT_EQ(s->cube_face, 0u);
  EXPECT_EQ(s->projection_kind, 1u);
  // 6 is ngl_clear_depth | ngl_clear_stencil (2 + 4). Colour is left out, so a nested scene with
  // default settings does not wipe what its target already holds.
  EXPECT_EQ(s->clear_flags, 6u);
  EXPECT_FLOAT_EQ(s->clear_depth, 1.0f);
  EXPECT_EQ(s->clear_stencil, 0u);
  EXPECT_FLOAT_EQ(s->clear_colour[3], 0.0f);
  EXPECT_EQ(s->colour_write_mask, 15u);
  EXPECT_EQ(s->depth_mode, 1);
  EXPECT_EQ(s->depth_test_mode, 1);
  EXPECT_EQ(s->depth_bias_enabled, 0);
  // A fresh scene starts dirty because its matrices and frustum have not been computed yet; the
  // first reader of derived data triggers that work.
  EXPECT_EQ(s->dirty, 1);
  EXPECT_FLOAT_EQ(s->aspect, 1.3333334f);
  EXPECT_FLOAT_EQ(s->fov, 50.0f);
  EXPECT_FLOAT_EQ(s->near_plane, 1.0f);
  EXPECT_FLOAT_EQ(s->far_plane, 10000.0f);
  EXPECT_FLOAT_EQ(s->world_float, 0.75f);
  EXPECT_EQ(s->shader_ints[0], 1u);
  EXPECT_EQ(s->shader_ints[1], 1u);
  EXPECT_EQ(s->target_flags, 0u);
  EXPECT_EQ(s->light_context, ngl_default_light_context());
  // Entries 0 and 1 are the x0, y0 corner and entries 2 and 3 the x1, y1 corner, so -1, -1, 1, 1
  // covers the whole target.
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(s->viewport[i], i < 2 ? -1.0f : 1.0f);
    EXPECT_FLOAT_EQ(s->scissor[i], i < 2 ? -1.0f : 1.0f);
  }
  EXPECT_FLOAT_EQ(s->view.m[0][0], 1.0f);
  EXPECT_FLOAT_EQ(s->view.m[3][2], 0.0f);
  ASSERT_NE(nglGetSceneData(s), nullptr);
  EXPECT_EQ(nglGetSceneData(s)->present, 0u);
  EXPECT_EQ(s->opaque.head, nullptr);
  EXPECT_EQ(s->attachments, nullptr);
}

TEST_F(ngl_scene_test, scenes_nest_in_opening_order_and_their_calls_are_recorded) {
  nglScene* root = nglGetCurrentScene();
  nglScene* main_scene = nglListBeginScene(0);
  nglSetSceneName("main");
  nglScene* clear = nglListBeginScene(0);
  nglSetSceneName("clear");
  nglSetClearFlags(ngl_clear_target | ngl_clear_depth | ngl_clear_stencil);
  nglListEndScene();
  nglScene* second = nglListBeginScene(0);
  nglListEndScene();
  EXPECT_EQ(nglGetCurrentScene(), main_scene);
  EXPECT_EQ(main_scene->first_child, clear);
  EXPECT_EQ(clear->next_sibling, second);
  EXPECT_EQ(main_scene->last_child, second);
  nglListEndScene();
  EXPECT_EQ(nglGetCurrentScene(), root);

  // The brackets hold the name of the scene that was current for the call. A begin is logged under
  // the parent, before the new scene takes over; a rename already shows the new name; an end shows
  // the scene being closed. The 7 is the three clear bits, 1 + 2 + 4.
  const std::vector<std::string> expected = {
      "nglListBeginScene[NGL Root](0)", "nglSetSceneName[main](main)",     "nglListBeginScene[main](0)",
      "nglSetSceneName[clear](clear)",  "nglSetClearFlags[clear](7)",      "nglListEndScene[clear]",
      "nglListBeginScene[main](0)",     "nglListEndScene[NGL Scene]",      "nglListEndScene[main]"};
  EXPECT_EQ(ngl_call_names(ngl_current_frame()), expected);
  nglPresent();
  EXPECT_EQ(ngl_call_names(ngl_last_frame()), expected);
  EXPECT_TRUE(ngl_current_frame().calls.empty());
  // The next frame has a root of its own and nothing below it.
  ASSERT_NE(nglGetRootScene(), nullptr);
  EXPECT_EQ(nglGetRootScene()->first_child, nullptr);
}

TEST_F(ngl_scene_test, a_scene_the_arena_cannot_hold_is_not_opened_and_nothing_changes) {
  nglGetRootScene();
  const uint32_t scene_bytes = (sizeof(nglScene) + 15) & ~15u;
  const uint32_t params = 8 + ngl_scene_param_count() * 4;
  // Sizes here must match what opening a scene takes from the arena, or the failure lands in the
  // wrong place. The block is 8 bytes of mask plus 4 per parameter, at least 16, rounded up to 16:
  // no parameters give 8, then 16; three give 20, then 32.
  const uint32_t params_bytes = ((params < 16 ? 16 : params) + 15) & ~15u;
  // Room for the frame's default light context and root, then either
  // nothing more or a scene without its parameter block.
  const uint32_t frame_bytes = sizeof(nglLightContext) + scene_bytes + params_bytes;
  // Two rounded scenes plus 1024 bytes, which must cover the light context and one parameter
  // block. It is static because the arena keeps using it until TearDown, after the function's
  // locals are gone.
  alignas(16) static uint8_t block[(sizeof(nglScene) + 15) / 16 * 16 * 2 + 1024];
  // With 0 extra bytes the scene itself does not fit. With scene_bytes the scene fits but its
  // parameter block does not, so the cursor check below also proves that the space already taken
  // for the scene is given back.
  for (uint32_t extra : {0u, scene_bytes}) {
    ngl_frame_arena_set(block, frame_bytes + extra);
    nglScene* root = nglGetRootScene();
    ASSERT_NE(root, nullptr);
    uint32_t cursor = render_list_used();
    debug_capture capture;
    EXPECT_EQ(nglListBeginScene(1), nullptr);
    EXPECT_TRUE(capture.contains("Render list allocation overflow."));
    EXPECT_EQ(nglGetCurrentScene(), root);
    EXPECT_EQ(root->first_child, nullptr);
    EXPECT_EQ(render_list_used(), cursor) << extra;
  }
}

TEST_F(ngl_scene_test, ending_the_root_underflows_and_calls_without_a_scene_report_once_per_frame) {
  debug_capture capture;
  nglListEndScene();
  EXPECT_EQ(capture.text(), "Scene stack underflow (too many nglListEndScene calls!).\n");
  EXPECT_EQ(nglGetCurrentScene(), nullptr);

  nglSetClearFlags(3);
  nglSetSceneName("lost");
  nglSetScenePerspective(60.0f, 1.0f, 100.0f);
  // With no current scene this is one more call without a scene, not a second underflow, so it
  // adds nothing to the count of 2 below.
  nglListEndScene();
  EXPECT_EQ(nglSceneAttach(5), nullptr);
  EXPECT_EQ(capture.count(), 2u);  // the underflow, then one report for every call after it
  EXPECT_TRUE(capture.contains("nglSetClearFlags: no current scene"));
  // The root stays reachable after the underflow, and the setters above did not fall back to it:
  // clear flags are still 6, not 3, and the name is not "lost".
  EXPECT_EQ(nglGetRootScene()->clear_flags, 6u);
  EXPECT_STREQ(nglGetRootScene()->name, "NGL Root");

  // Mode 1 with nothing current to copy acts as mode 0, and the scene is
  // the new root.
  nglScene* fresh = nglListBeginScene(1);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(nglGetRootScene(), fresh);
  EXPECT_EQ(fresh->parent, nullptr);
  EXPECT_EQ(fresh->clear_flags, 6u);

  // The next frame may report again.
  ngl_reset_frame();
  nglSetCurrentScene(nullptr);
  nglSetClearStencil(1);
  nglSetClearStencil(2);
  // Two messages came from the first frame and one from nglSetClearStencil(1); the second stencil
  // call is silent. The total also shows that opening a scene with none current reports nothing.
  EXPECT_EQ(capture.count(), 3u);
}

TEST_F(ngl_scene_test, mode_1_copies_the_current_scene_and_mode_2_the_root_with_fresh_lists) {
  const uint32_t slot = ngl_register_scene_param();
  nglScene* root = nglGetRootScene();
  // No scene is open yet, so this changes the root. Its 70 degrees differ from the default 50 and
  // from the 30 set on the parent below, so the field of view tells which scene a copy came from.
  nglSetScenePerspective(70.0f, 0.5f, 900.0f);

  nglScene* parent = nglListBeginScene(0);
  nglTexture target{};
  target.width = 256;
  target.height = 128;
  nglSetSceneColorTarget(&target);
  matrix4x4 view;
  view.set_identity();
  view.m[3][0] = 42.0f;
  nglSetSceneMatrix(view);
  nglSetScenePerspective(30.0f, 2.0f, 500.0f);
  nglSetSceneTargetFlagsB(false, false, true);
  nglSetSceneCallback(2, count_callback, nullptr);
  nglSceneAttach(9);
  nglListAddCallback(count_callback, nullptr, nglSortInfo{0, 1});
  nglScene* copy = nglListBeginScene(1);
  ASSERT_NE(copy, nullptr);
  nglGetSceneData(copy)->values[slot] = 77;
  // The test writes the mask word directly, so the value 1 need not be the bit that belongs to
  // slot; what matters is that the mask and the values are both copied.
  nglGetSceneData(copy)->present = 1;

  nglScene* child = nglListBeginScene(1);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->parent, copy);
  EXPECT_EQ(child->colour_target, &target);
  EXPECT_FLOAT_EQ(child->view.m[3][0], 42.0f);
  EXPECT_FLOAT_EQ(child->fov, 30.0f);
  EXPECT_EQ(nglGetSceneData(child)->values[slot], 77u);
  EXPECT_EQ(nglGetSceneData(child)->present, 1u);
  // The contents are equal but the blocks are separate, so setting a parameter in the child cannot
  // change the scene it was copied from.
  EXPECT_NE(nglGetSceneData(child), nglGetSceneData(copy));
  // Its own lists, callbacks, attachments, flags, links and name.
  EXPECT_EQ(parent->opaque.count, 1u);
  EXPECT_EQ(copy->opaque.count, 0u);
  EXPECT_EQ(copy->callbacks[2].function, nullptr);
  EXPECT_EQ(copy->attachments, nullptr);
  EXPECT_EQ(copy->target_flags, 0u);
  EXPECT_EQ(child->first_child, nullptr);
  EXPECT_STREQ(child->name, "NGL Scene");

  // Mode 2 changes where the settings come from, not where the scene is linked: the parent is
  // still the current scene, child, while the projection and view are the root's.
  nglScene* from_root = nglListBeginScene(2);
  ASSERT_NE(from_root, nullptr);
  EXPECT_EQ(from_root->parent, child);
  EXPECT_FLOAT_EQ(from_root->fov, 70.0f);
  EXPECT_FLOAT_EQ(from_root->near_plane, 0.5f);
  EXPECT_FLOAT_EQ(from_root->view.m[3][0], 0.0f);
  EXPECT_EQ(from_root->colour_target, root->colour_target);
}

TEST_F(ngl_scene_test, targets_scissor_and_pixel_viewports) {
  nglScene* s = nglListBeginScene(0);
  nglSetSceneTargetFlagsA(true, false, true);
  nglSetSceneTargetFlagsB(true, true, true);
  // The A flags give 1 + 4 = 0x5 and the B flags 0x10 + 0x20 + 0x40 = 0x70. The sum 0x75 shows
  // that setting one group leaves the other alone.
  EXPECT_EQ(s->target_flags, 0x75u);
  nglTexture target{};
  target.width = 640;
  target.height = 360;
  // Set by hand to a value other than the default, so the check after the next call proves that
  // choosing a colour target resets the face. A real target leaves the flags as they were; a null
  // one clears them.
  s->cube_face = 3;
  nglSetSceneColorTarget(&target);
  EXPECT_EQ(s->cube_face, 0u);
  EXPECT_EQ(s->target_flags, 0x75u);
  nglSetSceneColorTarget(nullptr);
  EXPECT_EQ(s->target_flags, 0u);
  nglSetSceneTargetFlagsB(false, false, true);
  nglSetSceneDepthTarget(nullptr);
  EXPECT_EQ(s->target_flags, 0u);
  nglSetSceneTargetFlagsB(false, false, true);
  nglSetSceneResultTexture(nullptr);
  EXPECT_EQ(s->target_flags, 0u);

  nglSetSceneScissor(-2.0f, -1.0f, 3.0f, 1.0f);
  const float whole[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(s->scissor[i], whole[i]);
  nglSetSceneViewport(-3.0f, -1.0f, 1.0f, 2.0f);  // unclamped
  EXPECT_FLOAT_EQ(s->viewport[0], -3.0f);
  EXPECT_FLOAT_EQ(s->viewport[3], 2.0f);

  nglSetSceneColorTargetDirty(&target);
  struct row {
    int left, top, right, bottom;
    float expected[4];
  };
  // Right and bottom are inclusive, so one is added before scaling: on a width of 640, right 639
  // gives 2 × 640 / 640 - 1 = 1, and 159 gives 2 × 160 / 640 - 1 = -0.5. On a height of 360, top
  // 90 gives 2 × 90 / 360 - 1 = -0.5.
  const row rows[] = {
      {0, 0, 639, 359, {-1.0f, -1.0f, 1.0f, 1.0f}},
      {320, 0, 639, 179, {0.0f, -1.0f, 1.0f, 0.0f}},
      {0, 90, 159, 269, {-1.0f, -0.5f, -0.5f, 0.5f}},
  };
  for (const row& r : rows) {
    nglSetSceneViewportPixels(r.left, r.top, r.right, r.bottom);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(s->viewport[i], r.expected[i]) << r.left << " " << i;
      EXPECT_FLOAT_EQ(s->scissor[i], r.expected[i]) << r.left << " " << i;
    }
    EXPECT_EQ(s->dirty, 1);
  }
  // Without targets the target is 1 × 1 pixel.
  nglSetSceneColorTargetDirty(nullptr);
  nglSetSceneDepthTarget(nullptr);
  nglSetSceneViewportPixels(0, 0, 0, 0);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(s->viewport[i], whole[i]);

  nglSetSceneDepthTargetDefault();
  nglSetClearStencil(4);
  EXPECT_EQ(s->clear_stencil, 4u);
  // Choosing the default depth target also puts the stencil clear value back to 0, so a value set
  // by the caller has to come after this call.
  nglSetSceneDepthTargetDefault();
  EXPECT_EQ(s->clear_stencil, 0u);
}

TEST_F(ngl_scene_test, an_unknown_callback_type_is_reported_and_changes_nothing) {
  nglScene* s = nglListBeginScene(0);
  debug_capture capture;
  // These are the nearest values on either side of the valid range 0 to 4. The message has no line
  // end, so the two reports run together in the captured text.
  for (int type : {-1, 5}) nglSetSceneCallback(type, count_callback, nullptr);
  EXPECT_EQ(capture.text(), "Unknown type for scene callback.Unknown type for scene callback.");
  for (const ngl_scene_callback_entry& c : s->callbacks) EXPECT_EQ(c.function, nullptr);
  nglSetSceneCallback(3, count_callback, reinterpret_cast<void*>(3));
  EXPECT_EQ(s->callbacks[3].function, &count_callback);
  EXPECT_EQ(nglGetSceneCallback(3), &count_callback);
  EXPECT_EQ(s->callbacks[3].data, reinterpret_cast<void*>(3));
}

TEST_F(ngl_scene_test, the_camera_matrix_gives_the_view_of_the_camera_and_is_recorded_under_its_own_name) {
  matrix4x4 camera;
  camera.set_from_facing_up(vector3d(0.3f, -0.2f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(5.0f, 2.0f, -3.0f));
  nglScene* a = nglListBeginScene(0);
  nglSetSceneCamera(camera);
  nglListEndScene();
  nglScene* b = nglListBeginScene(0);
  nglSetSceneCameraMatrix(camera);
  nglListEndScene();
  // A comparison of bytes, not of nearly equal floats: both setters must do the same arithmetic in
  // the same order to pass.
  EXPECT_EQ(std::memcmp(&a->view, &b->view, sizeof a->view), 0);
  EXPECT_EQ(b->dirty, 1);
  const std::vector<std::string> names = ngl_call_names(ngl_current_frame());
  // rfind with position 0 tests for a prefix, since the record adds the scene name and arguments
  // after the call name. A plain nglSetSceneCamera entry does not match it.
  EXPECT_NE(std::find_if(names.begin(), names.end(),
                         [](const std::string& n) { return n.rfind("nglSetSceneCameraMatrix", 0) == 0; }),
            names.end());
}

TEST_F(ngl_scene_test, attachments_push_at_the_head) {
  nglScene* s = nglListBeginScene(0);
  nglSceneAttachment* a = nglSceneAttach(1);
  nglSceneAttachment* b = nglSceneAttach(2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(s->attachments, b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(a->value, 1u);
}

TEST_F(ngl_scene_test, a_kept_scene_lives_outside_the_frame_with_its_derived_data_ready) {
  nglScene* kept = ngl_create_scene("kept");
  ASSERT_NE(kept, nullptr);
  EXPECT_STREQ(kept->name, "kept");
  // Unlike a frame scene, a kept scene comes with its derived data computed, so it starts clean;
  // with no targets its size is 1 × 1.
  EXPECT_EQ(kept->dirty, 0);
  EXPECT_EQ(kept->light_context, nullptr);
  EXPECT_EQ(kept->parent, nullptr);
  EXPECT_EQ(kept->target_width, 1u);
  ASSERT_NE(kept->params, nullptr);
  EXPECT_EQ(kept->params->present, 0u);
  nglPresent();
  // Still there after the frame: a child copied from it is a frame scene.
  nglScene* previous = nglSetCurrentScene(kept);
  nglScene* child = nglListBeginScene(1);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->parent, kept);
  nglListEndScene();
  nglSetCurrentScene(previous);
  EXPECT_EQ(kept->first_child, child);
  // What the frame linked into it goes with the frame.
  nglSceneAttach(1);
  nglPresent();
  // The child lived in the frame arena, while kept is heap memory that outlives it. Without this
  // unlinking at the end of the frame, kept would point into memory that the next frame reuses.
  EXPECT_EQ(kept->first_child, nullptr);
  EXPECT_EQ(kept->last_child, nullptr);
  EXPECT_EQ(kept->opaque.head, nullptr);
  ngl_destroy_scene(kept);
}

TEST_F(ngl_scene_test, mesh_adds_keep_their_scene_record_and_parameter_words) {
  nglMesh* mesh = nglCreateMesh(0, 1);
  mesh->name.text = const_cast<char*>("crate");
  nglListBeginScene(0);
  nglSetSceneName("main");
  matrix4x4 m;
  m.set_identity();
  mesh_instance_record record{};
  record.flags = mesh_instance_skinned;
  nglListAddMeshSorted(mesh, m, &record, nullptr, 0xC0000000u);
  nglListEndScene();
  const auto& meshes = ngl_current_frame().meshes;
  ASSERT_EQ(meshes.size(), 1u);
  // The scene was closed before this check, and the entry still names it: the record notes the
  // scene that was current when the mesh was added.
  EXPECT_EQ(meshes[0].scene, "main");
  EXPECT_TRUE(meshes[0].keyed);
  EXPECT_EQ(meshes[0].key, 0xC0000000u);
  EXPECT_EQ(meshes[0].record.flags, mesh_instance_skinned);
  // With no current scene the add is dropped.
  nglSetCurrentScene(nullptr);
  nglListAddMeshSorted(mesh, m, &record, nullptr, 1);
  EXPECT_EQ(ngl_current_frame().meshes.size(), 1u);
}

// The mesh is created with room for one section, the second argument of nglCreateMesh.
TEST(ngl_mesh_test, a_full_mesh_refuses_another_section) {
  nglMesh* mesh = nglCreateMesh(0, 1);
  ASSERT_NE(mesh, nullptr);
  nglMeshSection first{}, second{};
  nglMaterial* material = &ngl_default_material;
  nglMeshAddSection(mesh, &first, material, 1);
  nglMeshAddSection(mesh, &second, material, 1);
  EXPECT_EQ(mesh->section_count, 1u);
  EXPECT_EQ(mesh->sections[0].section, &first);
  EXPECT_EQ(mesh->sections[0].slot_flags, 1u);
  EXPECT_EQ(first.material, material);
  // An accepted section has the material written into it, as the first one shows. The refused one
  // is untouched, so the capacity check has to come before that write.
  EXPECT_EQ(second.material, nullptr);
}

}  // namespace
