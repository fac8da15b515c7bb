/*
 * Draws a bush through the registered qn_bush kind and checks what reached the Direct3D device.
 * The fixture sets up a scene, an instance and a material by hand; render() makes the node,
 * empties the call log and draws. Tests then read the log's draw snapshots and calls: constants,
 * textures, program ids and render states. Setting shadow_pass_active before render() selects the
 * shadow draw. Expected matrices are worked out by the file's own helpers, apart from the
 * renderer's matrix functions.
 */
#include "render/scene_nodes/bush_render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "render/city/passes/shadows.h"
#include "render/city/render_data/render_data.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/environment_daylight.h"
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
#include "render/scene_nodes/scene_node_test_support.h"
#include "render/shaders/constant_coverage_test_support.h"

namespace {

// A renderer whose kinds have made their programs, a scene of the test's
// own carrying a lighting environment, and one bush placed at (4, 0, -6)
// whose own lighting slot holds a second environment.
struct bush_render_test : ngl_overlay_test::renderer_test {
  nglScene scene{};
  nglScene* previous = nullptr;
  scene_param_block params;
  environment_state scene_env{};
  environment_state bush_env{};
  // Two words of presence bits, then 64 values. Slot 37 would have its bit in word 1 (bit 5) and
  // its value at index 39.
  uint32_t instance_data[2 + 64] = {};
  alignas(64) nglMeshInstance instance{};
  nglMesh mesh{};
  nglMeshSection* section = nullptr;
  nglTexture* texture = nullptr;
  material_words<qn_words::bush::count> material;
  // bush_clock is a global, so the value found is put back after each test.
  float saved_clock = 0.0f;
  // The scene's world-to-clip matrix, kept apart for the expectations (the
  // scene's own copy sits at an offset the vector loads cannot take).
  matrix4x4 world_to_clip;

  void SetUp() override {
    renderer_test::SetUp();
    // A fatal failure in the base set-up returns from that function alone; without this test the
    // code below would run on a renderer that is not there.
    if (HasFatalFailure()) return;
    saved_clock = bush_clock;
    bush_clock = 0.0f;
    // ~0u means not registered yet. The index outlives a test, so later tests reuse it and take no
    // further slot.
    if (environment_scene_param == ~0u) environment_scene_param = ngl_register_scene_param();
    mesh_params_register();
    scene.view.set_identity();
    // With zero normals every point gets the same value from each plane, so the bush's position
    // has no say in whether it is in view.
    for (vector4& plane : scene.frustum) plane = {0.0f, 0.0f, 0.0f, -1000.0f};
    // Uneven entries, so a transposed matrix or swapped factors give different numbers and fail.
    const float vp[4][4] = {{0.5f, 0.1f, 0.0f, 0.0f}, {0.0f, 0.25f, 0.3f, 0.0f}, {0.2f, 0.0f, 0.125f, 1.0f},
                            {3.0f, -2.0f, 0.5f, 4.0f}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) scene.world_to_target.m[r][c] = world_to_clip.m[r][c] = vp[r][c];
    scene.params = reinterpret_cast<ngl_scene_params*>(&params);
    scene.param_slots = 64;
    // The slot holds the address as a 32-bit word, and its bit in params.present is what marks it
    // as filled.
    params.values[environment_scene_param] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&scene_env));
    params.present = uint64_t{1} << environment_scene_param;
    previous = nglSetCurrentScene(&scene);
    // Two different exposures tell the environments apart: pixel register 43 reads 0.5 for the
    // scene's and 1.75 for the bush's own.
    scene_env.exposure = 0.5f;
    bush_env.exposure = 1.75f;

    instance.local_to_world.set_identity();
    instance.local_to_world.m[3][0] = 4.0f;
    instance.local_to_world.m[3][2] = -6.0f;
    instance.local_to_world.m[0][3] = 9.0f;  // not part of the transform
    // Centre (1, 2, 3), which decompression() below repeats, and radius 10; the two must change
    // together.
    mesh.sphere = {1.0f, 2.0f, 3.0f, 10.0f};
    instance.mesh = &mesh;
    instance.instance_data = instance_data;
    put_environment(&bush_env);

    section = nglCreateMeshSection(D3DPT_TRIANGLELIST, 3, 3, &pcuv_vertex_format);
    ASSERT_NE(section, nullptr);
    section->sphere = {0.0f, 0.0f, 0.0f, 40.0f};
    texture = nglCreateTexture(0, D3DFMT_A8R8G8B8, 4, 4, 1, 1);
    ASSERT_NE(texture, nullptr);
    material.set_pointer(qn_words::bush::diffuse_texture, texture);
  }
  // Also runs when SetUp stopped early, hence the null test on the texture. The scene is a member
  // of the fixture, so it must stop being the current one before it goes away.
  void TearDown() override {
    bush_clock = saved_clock;
    shadow_pass_active = 0;
    if (texture != nullptr) nglDestroyTexture(texture);
    nglSetCurrentScene(previous);
    ngl_release_frame_arena();
    renderer_test::TearDown();
  }

  void put_environment(const environment_state* e) { put_instance_environment(instance_data, e); }

  // The bush's node made and rendered as the list walk would, `times` times
  // in one log.
  void render(int times = 1) {
    // Emptied first, so the head found below is the node this call made and not one from an
    // earlier render().
    scene.opaque = {};
    nglShader* s = nglFindShader(ngl_shader_registry, named_hash("qn_bush"));
    ASSERT_NE(s, nullptr);
    s->create_node(&instance, section, material.material());
    ASSERT_NE(scene.opaque.head, nullptr);
    // Cleared after the node is made: the log then holds the calls of the draws alone.
    d3d9_control_clear_log();
    // The same node is drawn again each time, which stands for several bushes in one frame.
    for (int i = 0; i < times; ++i) scene.opaque.head->render();
  }

  static const std::vector<d3d9_draw_snapshot>& draws() { return d3d9_control_current_frame().draws; }
  // Register r starts at float 4r: c45 is floats 180 to 183.
  static vector4 reg(const d3d9_draw_snapshot& d, bool pixel, int r) {
    const std::vector<float>& f = pixel ? *d.ps_constants : *d.vs_constants;
    return {f[r * 4], f[r * 4 + 1], f[r * 4 + 2], f[r * 4 + 3]};
  }
  // The render state as the first draw saw it, replayed from the calls
  // before it.
  static uint32_t state_at_draw(uint32_t state, uint32_t before) {
    // Stops at the first draw call, so later changes do not count. If the state was not set by
    // then the result is `before`; callers pass the value they set ahead of render().
    for (const d3d9_call& c : d3d9_control_current_frame().calls) {
      if (c.name.rfind("Draw", 0) == 0) return before;
      unsigned s = 0, value = 0;
      if (c.name == "SetRenderState" && std::sscanf(c.args.c_str(), "%u, %u", &s, &value) == 2 && s == state)
        before = value;
    }
    return before;
  }
};

// a x b summed in double per element and rounded once.
// The elements are copied out first: the operands may sit at offsets the
// vectorised loads of the loop cannot take.
matrix4x4 product(const matrix4x4& a, const matrix4x4& b) {
  // Row by column, so product(a, b) applies a first to a row vector.
  float x[16], y[16];
  std::memcpy(x, &a.m[0][0], sizeof x);
  std::memcpy(y, &b.m[0][0], sizeof y);
  matrix4x4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(x[r * 4 + k]) * y[k * 4 + c];
      out.m[r][c] = static_cast<float>(sum);
    }
  return out;
}

// Scale s on the diagonal, the bounding centre (1, 2, 3) as translation.
matrix4x4 decompression(float s) {
  matrix4x4 q;
  q.set_identity();
  q.m[0][0] = q.m[1][1] = q.m[2][2] = s;
  q.m[3][0] = 1.0f, q.m[3][1] = 2.0f, q.m[3][2] = 3.0f;
  return q;
}

// The bush's transform with its w column taken as (0, 0, 0, 1).
matrix4x4 placed(const nglMeshInstance& instance) {
  // Drops the 9 that SetUp puts in row 0's last column.
  matrix4x4 l = instance.local_to_world;
  l.m[0][3] = l.m[1][3] = l.m[2][3] = 0.0f;
  l.m[3][3] = 1.0f;
  return l;
}

void expect_rows(const d3d9_draw_snapshot& d, int first, const matrix4x4& m, const char* what) {
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    // The false picks the vertex program's constants.
    expect_vector(bush_render_test::reg(d, false, first + r), vector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]),
                  what);
  }
}

TEST_F(bush_render_test, EveryDrawAdvancesTheClockByATenthWhichTheSwayReads) {
  render(2);
  ASSERT_EQ(draws().size(), 2u);
  // Rounded to float after each step, as the clock is. Writing 0.2f for the second value would
  // leave out the rounding in between.
  const float first = static_cast<float>(0.0 + 0.1);
  const float second = static_cast<float>(static_cast<double>(first) + 0.1);
  expect_vector(reg(draws()[0], false, 45), {first, first, first, first}, "TIME of the first bush");
  expect_vector(reg(draws()[1], false, 45), {second, second, second, second}, "TIME of the second bush");
  EXPECT_EQ(bush_clock, second);
}

TEST_F(bush_render_test, TheClockIsAFloatThatStopsGrowingAtTwoToTheTwentyFirst) {
  // Past 2^21 a tenth is under half the float's step and rounds away.
  const struct row {
    float before, after;
  } rows[] = {{1048576.0f, 1048576.125f}, {2097151.875f, 2097152.0f}, {2097152.0f, 2097152.0f},
              {4194304.0f, 4194304.0f}};
  // From 2^20 up to 2^21 floats lie 0.125 apart, so 0.1, being over half a step, is rounded up to
  // a full one: 1048576 becomes 1048576.125. From 2^21 the step is 0.25, and 0.1 is under its half
  // of 0.125, so the clock stays put.
  for (const row& r : rows) {
    SCOPED_TRACE(r.before);
    bush_clock = r.before;
    render();
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(bush_clock, r.after);
    EXPECT_EQ(reg(draws()[0], false, 45).x, r.after);
  }
}

TEST_F(bush_render_test, TheOrdinaryPassCullsNothingAndCutsOutAboveHalfAlphaTheShadowPassCullsClockwise) {
  const struct row {
    uint8_t shadow_pass;
    uint32_t cull, alpha_test;
  } rows[] = {{0, D3DCULL_NONE, 1}, {1, D3DCULL_CW, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(int{r.shadow_pass});
    shadow_pass_active = r.shadow_pass;
    // Cull mode and blending start from values neither pass wants, so the expected ones must come
    // from the draw. Alpha test starts off: the ordinary pass has to turn it on, and the shadow
    // row's 0 shows it was left alone.
    nglSetCullMode(D3DCULL_CCW);
    nglSetRenderStateCached(ngl_cached_state::alpha_blend_enable, 1);
    nglSetRenderStateCached(ngl_cached_state::alpha_test_enable, 0);
    render();
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(state_at_draw(D3DRS_CULLMODE, D3DCULL_CCW), r.cull);
    EXPECT_EQ(state_at_draw(D3DRS_ALPHABLENDENABLE, 1), 0u);
    EXPECT_EQ(state_at_draw(D3DRS_ALPHATESTENABLE, 0), r.alpha_test);
    if (r.alpha_test != 0) {
      // The comparison and its reference matter only with the test on, so the shadow row skips
      // them.
      EXPECT_EQ(nglStateCache.render_states[D3DRS_ALPHAFUNC], static_cast<uint32_t>(D3DCMP_GREATER));
      EXPECT_EQ(nglStateCache.render_states[D3DRS_ALPHAREF], 128u);
    }
  }
}

TEST_F(bush_render_test, TheOrdinaryPassSwaysAndDecompressesPositionsByFiftyAboutTheCentre) {
  render();
  ASSERT_EQ(draws().size(), 1u);
  const d3d9_draw_snapshot& d = draws()[0];
  // A program's id here is the hash of its name, which shows which of the kind's programs were
  // bound.
  EXPECT_EQ(d.vertex_shader_id, compute_string_hash("qn_bush_vs"));
  EXPECT_EQ(d.pixel_shader_id, compute_string_hash("qn_bush_ps_unshadowed"));
  expect_vector(reg(d, false, 44), {-4.41f, -0.01201f, 2.39f, 0.0f}, "Movement_1");
  const matrix4x4 q = decompression(50.0f);
  expect_rows(d, 24, q, "localMatrix");
  // Grouped as bush_render groups it, with world x clip first.
  expect_rows(d, 20, product(q, product(placed(instance), world_to_clip)), "screenMatrix");
  // The placement's axis rows, w cleared (row 0 held 9 there), and the
  // bush's own exposure.
  expect_vector(reg(d, true, 33), {1.0f, 0.0f, 0.0f, 0.0f}, "local_to_world row 0");
  EXPECT_EQ(reg(d, true, 43).x, 1.75f);
  // Stage 5 is where the ordinary draw puts the material's diffuse texture.
  EXPECT_EQ(d.textures[5], texture->d3d_texture);
}

TEST_F(bush_render_test, TheShadowPassDecompressesByAThousandthBelowRadius32ElseAHundredth) {
  shadow_pass_active = 1;
  const struct row {
    // One radius on each side of the limit: 32 itself already takes the larger scale.
    float radius, scale;
  } rows[] = {{31.9f, 0.001f}, {32.0f, 0.01f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.radius);
    // Changed on the shared mesh ahead of render(), since the draw reads the radius from it each
    // time.
    mesh.sphere.w = r.radius;
    const float clock = bush_clock;
    render();
    ASSERT_EQ(draws().size(), 1u);
    const d3d9_draw_snapshot& d = draws()[0];
    // Grouped from the left, as the shadow draw does it.
    expect_rows(d, 20, product(product(decompression(r.scale), placed(instance)), world_to_clip),
                "shadow screenMatrix");
    EXPECT_EQ(d.vertex_shader_id, compute_string_hash("qn_bush_vs"));
    EXPECT_EQ(d.pixel_shader_id, compute_string_hash("shadow_opacity_ps"));
    // Only the screen matrix is uploaded, and the sway clock is left alone.
    std::vector<std::string> uploads;
    for (const d3d9_call& c : d3d9_control_current_frame().calls)
      if (c.name == "SetVertexShaderConstantF" || c.name == "SetPixelShaderConstantF")
        uploads.push_back(c.name + " " + c.args);
    // A single upload starting at register 20 rules out any pixel constants and any sway values.
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].rfind("SetVertexShaderConstantF 20, ", 0), 0u) << uploads[0];
    EXPECT_EQ(bush_clock, clock);
  }
}

TEST_F(bush_render_test, ABushWithoutAnEnvironmentSlotIsLitByTheScenesEnvironment) {
  const struct row {
    bool own, scene_has;
    size_t draws;
    float exposure;
  } rows[] = {{true, true, 1, 1.75f}, {false, true, 1, 0.5f}, {true, false, 1, 1.75f}, {false, false, 0, 0.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.own << " " << r.scene_has);
    // A null pointer is the helper's way to leave the bush without an environment of its own.
    put_environment(r.own ? &bush_env : nullptr);
    // Just the presence bit is taken away; the scene's address stays in its value slot, so the
    // lookup has to go by the bit.
    params.present = r.scene_has ? uint64_t{1} << environment_scene_param : 0;
    render();
    ASSERT_EQ(draws().size(), r.draws);
    if (r.draws != 0) {
      EXPECT_EQ(reg(draws()[0], true, 43).x, r.exposure);
    }
  }
}

// A bush carrying its own horizon map samples the map's texture on stage 0,
// wrapped, and takes its horizon rows (layer 0 + 4) into c42 and c43; one
// without leaves stage 0 alone and has no rows.
TEST_F(bush_render_test, ABushsOwnHorizonMapIsSampledOnStageZeroAndGivesItsRows) {
  nglTexture* map_texture = nglCreateTexture(0, D3DFMT_A8R8G8B8, 8, 8, 1, 1);
  ASSERT_NE(map_texture, nullptr);
  // Five layers of two rows. Layer 4 is rows 8 and 9, the only ones that are not zero, so taking
  // any other layer would give zero rows and fail below.
  vector4 layers[10];
  for (int i = 0; i < 10; ++i) layers[i] = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  layers[8] = vector4(0.25f, 0.5f, 0.75f, 1.0f);
  layers[9] = vector4(-1.0f, 2.0f, -3.0f, 0.5f);
  horizon_map map{};
  map.texture = map_texture;
  map.layer_count = 5;
  map.layers = layers;
  environment_daylight sun{};
  sun.act_direction = vector4(0.0f, 1.0f, 0.0f, 0.0f);
  // Points at a local of this test, so it is cleared again before the test ends.
  bush_env.daylight = &sun;
  const uint32_t slot = mesh_param.horizon_map;
  for (bool has : {true, false}) {
    // Only the presence bit differs between the two passes; the map's address is written both
    // times. A draw that ignored the bit would find the map in the second pass and fail.
    SCOPED_TRACE(has);
    instance_data[slot >> 5] = has ? instance_data[slot >> 5] | (1u << (slot & 31))
                                   : instance_data[slot >> 5] & ~(1u << (slot & 31));
    instance_data[2 + slot] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&map));
    // Stage 0 starts without a texture and clamped, so a bound map and wrapping can only come from
    // the draw, and the second pass is not fooled by what the first left behind.
    nglSetTexture(0, nullptr);
    nglSetSamplerAddress(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    render();
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].textures[0], has ? map_texture->d3d_texture : nullptr);
    bool wrapped_u = false, wrapped_v = false;
    for (const d3d9_call& c : d3d9_control_current_frame().calls) {
      unsigned stage = 0, type = 0, value = 0;
      if (c.name != "SetSamplerState" || std::sscanf(c.args.c_str(), "%u, %u, %u", &stage, &type, &value) != 3 ||
          stage != 0)
        continue;
      // Each later setting replaces the earlier result, so the flags end up with the last address
      // mode the stage was given.
      if (type == D3DSAMP_ADDRESSU) wrapped_u = value == D3DTADDRESS_WRAP;
      if (type == D3DSAMP_ADDRESSV) wrapped_v = value == D3DTADDRESS_WRAP;
    }
    const vector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
    if (has) {
      EXPECT_TRUE(wrapped_u && wrapped_v);
      // Tests that the rows arrived, not their exact numbers, which depend on the light's
      // direction and the placement.
      EXPECT_FALSE(vector4_equal(reg(draws()[0], false, 42), zero));
      EXPECT_FALSE(vector4_equal(reg(draws()[0], false, 43), zero));
    } else {
      expect_vector(reg(draws()[0], false, 42), zero, "no map: u row");
      expect_vector(reg(draws()[0], false, 43), zero, "no map: v row");
    }
  }
  bush_env.daylight = nullptr;
  // Unbound before it is destroyed, so the stage does not go on naming a dead texture.
  nglSetTexture(0, nullptr);
  nglDestroyTexture(map_texture);
}

// Guards the register images: a constant that a program declares but a draw leaves out is reported
// by name.
TEST_F(bush_render_test, BothDrawsWriteEveryConstantTheirProgramsDeclare) {
  for (const uint8_t shadow_pass : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(int{shadow_pass});
    shadow_pass_active = shadow_pass;
    render();
    ASSERT_EQ(draws().size(), 1u);
    // A separate failure for each name, so one run lists all that are missing.
    for (const std::string& missing : unwritten_constants(shadow_pass != 0)) ADD_FAILURE() << missing;
  }
}

}  // namespace
