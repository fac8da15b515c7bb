/*
 * Renders a sky node through the "qnsky" shader and checks the recorded device calls: registers,
 * bound texture, depth writing, and silence when the sky is off. The fixture puts its own
 * post-process chain, scene and "dvx_skybox" program in place of the global ones. render() makes a
 * fresh node and clears the call log just before drawing, so the log holds only what the node
 * itself did. Tests change the environment or sky_texture and then call render() again.
 */
#include "render/scene_nodes/sky_render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "render/scene_nodes/scene_node_test_support.h"
#include "d3d9/d3d9_shader_blob.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/object_lighting.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/shaders/qn_material_words_test_support.h"
#include "render/ngl/textures/ngl_overlay_test_support.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/postprocess/passes/blitter.h"
#include "render/postprocess/post_process_chain.h"
#include "resources/handlers/shader_manager.h"

namespace {

// A renderer with a blitter and a "dvx_skybox" in the shader library, a
// scene of the test's own and a sky instance whose lighting slot holds an
// environment with its sky switched on.
struct sky_render_test : ngl_overlay_test::renderer_test {
  std::unique_ptr<post_process_chain> chain;
  // The chain that was global before the test, put back in TearDown.
  post_process_chain* saved_chain = nullptr;
  nglScene scene{};
  nglScene* previous = nullptr;
  environment_state environment{};
  // Two mask words for 64 slots, then one word per slot.
  uint32_t instance_data[2 + 64] = {};
  alignas(64) nglMeshInstance instance{};
  nglMesh mesh{};
  nglMeshSection* section = nullptr;
  material_words<8> material;
  uint32_t skybox_program = 0;

  void SetUp() override {
    renderer_test::SetUp();
    // A failed ASSERT leaves only the function it stands in, so without this check SetUp would go
    // on with a half-made renderer.
    if (HasFatalFailure()) return;
    chain = std::make_unique<post_process_chain>();
    saved_chain = g_post_process_chain;
    g_post_process_chain = chain.get();
    ASSERT_NE(chain->blitter, nullptr);
    chain->blitter->init();
    skybox_program = compute_string_hash("dvx_skybox");
    // The program's id is put into the blob, so a recorded draw can be matched to this shader
    // through pixel_shader_id.
    const std::vector<uint32_t> code = d3d9_blob::make(d3d9_blob::pixel_version, skybox_program, {});
    g_shader_manager.create_pixel_shader(skybox_program, reinterpret_cast<const uint8_t*>(code.data()),
                                         static_cast<uint32_t>(code.size() * 4));
    // The cached pointer is static and may come from an earlier test's library.
    sky_render_forget_shader();

    // Must come before put_environment, which takes its slot number from mesh_param.lights.
    mesh_params_register();
    instance.local_to_world.set_identity();
    instance.mesh = &mesh;
    instance.instance_data = instance_data;
    put_environment(&environment);
    environment.sky.draw_words[0] = 1;
    // Any non-zero word counts as on, so the two words differ on purpose.
    environment.sky.draw_words[1] = 7;
    // The twelve components of c5 to c7 are all different, so a swapped register or component
    // shows up.
    environment.sky_c5 = {0.5f, 0.25f, 0.125f, 2.0f};
    environment.sky.colours[0] = {0.1f, 0.2f, 0.3f, 0.4f};
    environment.sky.colours[1] = {0.6f, 0.7f, 0.8f, 0.9f};

    // A camera turned a quarter about y, standing 20 m up.
    matrix4x4 camera;
    camera.set_identity();
    camera.m[0][0] = 0.0f, camera.m[0][2] = -1.0f;
    camera.m[2][0] = 1.0f, camera.m[2][2] = 0.0f;
    camera.m[3][0] = 3.0f, camera.m[3][1] = 20.0f, camera.m[3][2] = 4.0f;
    // The scene stores the view matrix, so the camera is inverted here and sky_render inverts it
    // back.
    matrix4x4_fast_inverse(scene.view, camera);
    // Half of 90 degrees has tangent 1, which makes t equal to the far plane's distance.
    scene.fov = 90.0f;
    scene.aspect = 1.5f;
    scene.far_plane = 1000.0f;
    scene.depth_mode = 1;
    // With zero normals, the plane distance is the same for every point, so the section's position
    // has no effect on culling.
    for (vector4& plane : scene.frustum) plane = {0.0f, 0.0f, 0.0f, -1000.0f};
    previous = nglSetCurrentScene(&scene);
    section = nglCreateMeshSection(D3DPT_TRIANGLELIST, 3, 3, &pcuv_vertex_format);
    ASSERT_NE(section, nullptr);
    section->sphere = {0.0f, 0.0f, 0.0f, 40.0f};
  }
  // The globals are put back before the objects behind them are destroyed, so g_post_process_chain
  // does not point at a freed chain. The base's TearDown runs last.
  void TearDown() override {
    sky_texture = nullptr;
    sky_render_forget_shader();
    nglSetCurrentScene(previous);
    g_post_process_chain = saved_chain;
    chain.reset();
    ngl_release_frame_arena();
    renderer_test::TearDown();
  }

  void put_environment(const environment_state* e) { put_instance_environment(instance_data, e); }

  // The sky node rendered as the list walk would.
  void render() {
    // Tests call this several times. Emptying the list makes its head the node created below.
    scene.opaque = {};
    nglShader* s = nglFindShader(ngl_shader_registry, named_hash("qnsky"));
    ASSERT_NE(s, nullptr);
    s->create_node(&instance, section, material.material());
    ASSERT_NE(scene.opaque.head, nullptr);
    // Set before the log is cleared, so this call does not appear among the node's own. The test
    // that expects an empty log depends on that order.
    nglSetFillMode(D3DFILL_SOLID);
    d3d9_control_clear_log();
    scene.opaque.head->render();
  }

  static const std::vector<d3d9_draw_snapshot>& draws() { return d3d9_control_current_frame().draws; }
  // Reads the last recorded draw, so at least one draw must exist.
  static vector4 pixel_register(int r) {
    const std::vector<float>& f = *draws().back().ps_constants;
    return {f[r * 4], f[r * 4 + 1], f[r * 4 + 2], f[r * 4 + 3]};
  }
  // Z writing as the draw saw it, replayed from the calls before it.
  static uint32_t z_write_at_draw(uint32_t before) {
    // The given value stands until a logged call changes it, because a state that already had the
    // wanted value may produce no call. The scan stops at the first draw, which keeps the later
    // return to the scene's mode out of the result.
    for (const d3d9_call& c : d3d9_control_current_frame().calls) {
      if (c.name == "DrawPrimitive" || c.name == "DrawIndexedPrimitive") return before;
      unsigned state = 0, value = 0;
      if (c.name == "SetRenderState" && std::sscanf(c.args.c_str(), "%u, %u", &state, &value) == 2 &&
          state == D3DRS_ZWRITEENABLE)
        before = value;
    }
    return before;
  }
};

TEST_F(sky_render_test, PaintsTheScreenOnceWithTheCameraAxesAndFarCornerRays) {
  // The quarter turn makes each axis a different unit vector, so a transposed matrix would give
  // other values for c0 and c2.
  render();
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_EQ(draws()[0].pixel_shader_id, skybox_program);
  expect_vector(pixel_register(0), {0.0f, 0.0f, -1.0f, 0.0f}, "camera right");
  expect_vector(pixel_register(1), {0.0f, 1.0f, 0.0f, 0.0f}, "camera up");
  expect_vector(pixel_register(2), {1.0f, 0.0f, 0.0f, 0.0f}, "camera forward");
  // t = tan(45°) x 1000, a = 1.5 t, both corners lowered by the height 20.
  expect_vector(pixel_register(3), {-1500.0f, -1020.0f, 1000.0f, 1.0f}, "c3");
  expect_vector(pixel_register(4), {1500.0f, 980.0f, 1000.0f, 1.0f}, "c4");
  expect_vector(pixel_register(5), environment.sky_c5, "c5");
  expect_vector(pixel_register(6), environment.sky.colours[0], "c6");
  expect_vector(pixel_register(7), environment.sky.colours[1], "c7");
  // One call per register, c0 to c7 in order.
  std::vector<std::string> uploads;
  for (const d3d9_call& c : d3d9_control_current_frame().calls)
    if (c.name == "SetPixelShaderConstantF") uploads.push_back(c.args);
  // More uploads may follow, so only the first eight are compared.
  ASSERT_GE(uploads.size(), 8u);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(uploads[r], std::to_string(r) + ", 1");
  EXPECT_EQ(nglStateCache.render_states[D3DRS_ALPHABLENDENABLE], 0u);
  EXPECT_EQ(nglStateCache.render_states[D3DRS_ALPHATESTENABLE], 0u);
}

TEST_F(sky_render_test, StageZeroHoldsTheSkyTextureElseTheDefaultTexture) {
  nglTexture* sky = nglCreateTexture(0, D3DFMT_A8R8G8B8, 4, 4, 1, 1);
  ASSERT_NE(sky, nullptr);
  ASSERT_NE(ngl_default_texture, nullptr);
  const struct row {
    nglTexture* set;
    nglTexture* bound;
  } rows[] = {{nullptr, ngl_default_texture}, {sky, sky}};
  // The null row comes first, so the second row also shows that the texture is read anew at each
  // draw.
  for (const row& r : rows) {
    sky_texture = r.set;
    render();
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].textures[0], r.bound->d3d_texture);
  }
  // Cleared before the texture is destroyed, so the global does not keep a dead pointer.
  sky_texture = nullptr;
  nglDestroyTexture(sky);
}

TEST_F(sky_render_test, DepthWritingIsOffForTheSkyAndBackToTheScenesAfter) {
  for (uint8_t mode : {uint8_t{1}, uint8_t{0}}) {
    SCOPED_TRACE(testing::Message() << "scene depth mode " << int{mode});
    scene.depth_mode = mode;
    // Depth writing starts enabled, so the sky has something to turn off. In mode 0 it must also
    // end disabled, which shows that the final state comes from the scene and not from what was
    // set before.
    nglSetZWriteEnable(true);
    render();
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(z_write_at_draw(1), 0u);
    EXPECT_EQ(nglStateCache.render_states[D3DRS_ZWRITEENABLE], mode != 0 ? 1u : 0u);
  }
}

TEST_F(sky_render_test, WithoutAnEnvironmentOrWithItsSkyOffNothingReachesTheDevice) {
  // The first row has both words on but no environment. The others switch off one word at a time,
  // so either zero alone must stop the drawing.
  const struct row {
    bool environment;
    uint32_t word0, word1;
  } rows[] = {{false, 1, 1}, {true, 0, 1}, {true, 1, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.environment << " " << r.word0 << " " << r.word1);
    environment.sky.draw_words[0] = r.word0;
    environment.sky.draw_words[1] = r.word1;
    put_environment(r.environment ? &environment : nullptr);
    render();
    EXPECT_TRUE(d3d9_control_current_frame().calls.empty());
  }
}

}  // namespace
