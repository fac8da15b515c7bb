/*
 * Drives effect passes and scene parameters against a test device and checks what reaches it. Each
 * test builds an effect in fx_memory, fills in pass, binding or value fields, loads it, then calls
 * the begin, end, setter or refresh functions. Results are read back from the device's states and
 * constants, from its call log, from nglStateCache or from the parameter values themselves. Log
 * checks clear the log just before the call under test, so set-up traffic is not counted.
 */
#include "render/ngl/shaders/ngl_fx.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "d3d9/d3d9_device.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/shaders/ngl_fx_test_support.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/device/ngl_state_cache_test_support.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

// Effects given to load() are unloaded in TearDown, while memory, which holds their bytes, is
// still alive. The default texture is a global, so it is swapped for the fixture's own and put
// back before fallback goes away.
struct FxPass : ngl_state_cache_device_test {
  fx_memory memory;
  std::vector<nglFXEffect*> loaded;
  nglTexture own{}, other{}, fallback{};
  nglTexture* saved_default = nullptr;

  void SetUp() override {
    ngl_state_cache_device_test::SetUp();
    own.d3d_texture = textures[0];
    own.kind = 3;
    other.d3d_texture = textures[1];
    other.kind = 3;
    // fallback shares textures[1] with other, so a stage showing the default can be told from one
    // showing own, but not from one showing other.
    fallback.d3d_texture = reinterpret_cast<IDirect3DBaseTexture9*>(textures[1]);
    fallback.kind = 3;
    saved_default = ngl_default_texture;
    ngl_default_texture = &fallback;
  }
  void TearDown() override {
    // Effects go before the base class's TearDown, the reverse of the set-up order.
    for (nglFXEffect* e : loaded) ngl_fx_unload_effect(e);
    ngl_default_texture = saved_default;
    ngl_state_cache_device_test::TearDown();
  }
  // EXPECT rather than ASSERT lets the function return a value; an effect whose load fails is
  // still recorded and unloaded.
  nglFXEffect* load(nglFXEffect* e) {
    EXPECT_TRUE(fx_load(memory, e));
    loaded.push_back(e);
    return e;
  }
  // The words are copied into memory because the vector dies on return and the load is given only
  // that block as its extent. Sizes are in 32-bit words, hence the factor of 4.
  const uint32_t* blob(uint32_t version, uint32_t id) {
    std::vector<uint32_t> words = d3d9_blob::make(version, id);
    uint32_t* code = memory.take<uint32_t>(words.size());
    std::memcpy(code, words.data(), words.size() * 4);
    return code;
  }
  // The device keeps constants as one flat run of floats: register 10, component 2 is index 42.
  float constant(bool pixel, uint32_t reg, uint32_t component) {
    return static_cast<d3d9_impl::device_impl*>(device)->constant(pixel, reg * 4 + component);
  }
};

// Builds the text the call log uses, so float states must be passed as their bits: 2.0f appears as
// 1073741824.
std::string rs(uint32_t state, uint32_t value) {
  return "SetRenderState(" + std::to_string(state) + ", " + std::to_string(value) + ")";
}

// Every state of a pass that enables everything, in the order the pass
// start sets them, each through the cache.
TEST_F(FxPass, BeginSetsEveryRenderStateInOrder) {
  nglFXEffect* e = fx_build(memory, "fx", {"t"}, 1, {});
  nglFXPass& p = e->techniques[0].passes[0];
  p.alpha_blend_enable = 1;
  // The distinct values 5, 6 and 2 are expected at states 19, 20 and 171, so swapping any two of
  // them fails the comparison.
  p.blend[0] = 1, p.blend[1] = 5, p.blend[2] = 6, p.blend[3] = 2;
  p.alpha_test_enable = 1, p.alpha_function = 7, p.alpha_reference = 128;
  p.cull = 3, p.fill_mode = 2, p.shade_mode = 1;
  p.depth_test_enable = 1, p.depth_function = 4, p.depth_write = 1;
  p.stencil_enable = 1, p.stencil_pass = 3, p.stencil_fail = 2, p.stencil_depth_fail = 4, p.stencil_function = 8,
  p.stencil_reference = 9, p.stencil_mask = 0xF0, p.stencil_write_mask = 0x0F;
  p.point_sprite_enable = 1, p.point_size = 2.0f, p.point_size_min = 1.0f, p.point_size_max = 64.0f;
  load(e);
  // Starting from 1 makes the pass's 0 a real change, so the expected entry for state 157 does not
  // hang on how the cache treats an equal value.
  nglSetRenderStateCached(157, 1);  // point scaling left on
  d3d9_control_clear_log();
  nglFXBeginPass(e, &p);
  const std::vector<std::string> expected = {
      rs(27, 1), rs(19, 5), rs(20, 6), rs(171, 2),              // blending
      rs(15, 1), rs(25, 7), rs(24, 128),                         // alpha test
      rs(22, 2), rs(8, 2), rs(9, 1),                             // cull, fill, shade
      rs(7, 1), rs(23, 4), rs(14, 1),                            // depth
      rs(52, 1), rs(55, 3), rs(53, 2), rs(54, 4), rs(56, 8), rs(57, 9), rs(58, 0xF0), rs(59, 0x0F),
      rs(156, 1), rs(154, std::bit_cast<uint32_t>(2.0f)), rs(157, 0), rs(155, std::bit_cast<uint32_t>(1.0f)),
      rs(166, std::bit_cast<uint32_t>(64.0f)),
  };
  // Comparing whole lists catches a wrong order and an extra or missing state call as well as a
  // wrong value.
  EXPECT_EQ(state_calls(), expected);
}

TEST_F(FxPass, DisabledStatesAreSwitchedOff) {
  nglFXEffect* e = fx_build(memory, "fx", {"t"}, 1, {});
  // The pass keeps the zero bytes fx_memory starts with, so its enable fields are all 0.
  nglFXPass& p = e->techniques[0].passes[0];
  load(e);
  // Start from everything on, as a previous pass may have left it.
  for (uint32_t state : {27u, 15u, 7u, 14u, 52u, 156u}) nglSetRenderStateCached(state, 1);
  nglFXBeginPass(e, &p);
  for (uint32_t state : {27u, 15u, 7u, 14u, 52u, 156u}) EXPECT_EQ(device_render_state(state), 0u) << state;
}

TEST_F(FxPass, CullModeMapping) {
  // Pass values 3 and 2 trade places on the device; the others tried, including the out-of-range
  // 7, give 1.
  struct {
    uint32_t pass, device;
  } cases[] = {{3, 2}, {2, 3}, {0, 1}, {1, 1}, {7, 1}};
  nglFXEffect* e = fx_build(memory, "fx", {"t"}, 1, {});
  load(e);
  for (const auto& c : cases) {
    // Changed after the load: the pass start reads the field each time, so no reload is needed.
    e->techniques[0].passes[0].cull = c.pass;
    nglFXBeginPass(e, &e->techniques[0].passes[0]);
    EXPECT_EQ(device_render_state(22), c.device) << c.pass;
  }
}

// Pixel bindings: a sampler with the parameter's texture and sampler words,
// a reference to another parameter's texture, one without a texture (the
// default), a vector from its second register; vertex bindings: the integer
// as a float and three zeros, a matrix of three registers.
TEST_F(FxPass, BeginBindsShadersTexturesAndConstants) {
  // Bindings refer to parameters by position here: "diffuse" is 0, "lights" 3, "count" 4, "world"
  // 5 and "unset" 6.
  nglFXEffect* e = fx_build(memory, "fx", {"t"}, 1,
                            {{2, "diffuse"}, {14, "ref"}, {14, "none"}, {86, "lights", 48}, {1, "count", 4},
                             {31, "world", 64}, {2, "unset"}});
  nglFXPass& p = e->techniques[0].passes[0];
  nglFXShaderSlot& ps = p.program.slots[ngl_fx_slot_pixel];
  nglFXShaderSlot& vs = p.program.slots[ngl_fx_slot_vertex];
  ps.code = blob(d3d9_blob::pixel_version, 0x50);
  vs.code = blob(d3d9_blob::vertex_version, 0x56);
  // In each entry the first number is the parameter, the second the stage or register, the third 3
  // for a texture or 2 for constants, and the last the register count. So {3, 10, 2, 0, 0, 2}
  // sends "lights" to pixel registers 10 and 11.
  fx_bindings(memory, ps, {{0, 0, 3, 0, 0, 1}, {1, 2, 3, 0, 0, 1}, {2, 3, 3, 0, 0, 1}, {3, 10, 2, 0, 0, 2},
                           {6, 5, 3, 0, 0, 1}});
  fx_bindings(memory, vs, {{4, 4, 2, 0, 0, 1}, {5, 20, 2, 0, 0, 3}});
  // The value starts with a non-null texture pointer on purpose, to show that the load clears it
  // while the sampler words after it survive.
  auto* tex = static_cast<nglFXTextureValue*>(e->parameters[0].value);
  *tex = {&own, 3, 1, 2, 0, 2, 2, 1, 0, 4};
  *static_cast<int32_t*>(e->parameters[1].value) = 0;   // shows "diffuse"
  *static_cast<int32_t*>(e->parameters[2].value) = -1;  // shows nothing
  // 48 bytes are twelve floats, or three registers. Skipping the first leaves exactly the two that
  // are bound: 4 to 7 and 8 to 11.
  float* lights = static_cast<float*>(e->parameters[3].value);
  for (int i = 0; i < 12; ++i) lights[i] = static_cast<float>(i);
  *static_cast<uint32_t*>(e->parameters[4].value) = 3;
  // Values from 100 up cannot be mistaken for those of "lights".
  float* world = static_cast<float*>(e->parameters[5].value);
  for (int i = 0; i < 16; ++i) world[i] = 100.0f + static_cast<float>(i);
  load(e);
  EXPECT_EQ(tex->texture, nullptr);  // set at run time, never from the package
  // Must follow the load, which would otherwise wipe the pointer. Only "diffuse" is set; "ref"
  // reaches the same texture through index 0.
  nglFXSetTextureParam(&e->parameters[0], &own);
  EXPECT_NE(ps.device_shader, nullptr);
  EXPECT_NE(vs.device_shader, nullptr);

  d3d9_control_clear_log();
  nglFXBeginPass(e, &p);
  EXPECT_EQ(nglStateCache.pixel_shader, reinterpret_cast<uintptr_t>(ps.device_shader));
  EXPECT_EQ(nglStateCache.vertex_shader, reinterpret_cast<uintptr_t>(vs.device_shader));
  EXPECT_EQ(nglStateCache.textures[0], reinterpret_cast<uintptr_t>(own.d3d_texture));
  // Stage 2 follows "ref" to "diffuse". Stages 3 and 5 get the default for different reasons: a
  // reference of -1, and a texture parameter that was never set.
  EXPECT_EQ(nglStateCache.textures[2], reinterpret_cast<uintptr_t>(own.d3d_texture));
  EXPECT_EQ(nglStateCache.textures[3], reinterpret_cast<uintptr_t>(fallback.d3d_texture));
  EXPECT_EQ(nglStateCache.textures[5], reinterpret_cast<uintptr_t>(fallback.d3d_texture));
  EXPECT_EQ(device_sampler_state(0, 1), 3u);
  EXPECT_EQ(device_sampler_state(0, 2), 1u);
  EXPECT_EQ(device_sampler_state(0, 3), 2u);
  EXPECT_EQ(device_sampler_state(0, 6), 2u);   // min
  EXPECT_EQ(device_sampler_state(0, 5), 2u);   // mag
  EXPECT_EQ(device_sampler_state(0, 7), 1u);   // mip
  EXPECT_EQ(device_sampler_state(0, 10), 4u);  // anisotropy
  // The vector-like type starts one register into its value.
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(constant(true, 10, c), static_cast<float>(4 + c));
    EXPECT_EQ(constant(true, 11, c), static_cast<float>(8 + c));
  }
  // The integer 3 is converted to 3.0f, not copied as bits. The value is only 4 bytes long, so the
  // remaining components are filled with zeros.
  EXPECT_EQ(constant(false, 4, 0), 3.0f);
  EXPECT_EQ(constant(false, 4, 1), 0.0f);
  EXPECT_EQ(constant(false, 4, 3), 0.0f);
  // Three registers carry world[0] to world[11], 100 to 111; the fourth row is not sent.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(constant(false, 20 + r, c), world[r * 4 + c]);
  // One call per binding covers all its registers, in binding order.
  EXPECT_EQ(calls_named("SetPixelShaderConstantF"), std::vector<std::string>{"SetPixelShaderConstantF(10, 2)"});
  EXPECT_EQ(calls_named("SetVertexShaderConstantF"),
            (std::vector<std::string>{"SetVertexShaderConstantF(4, 1)", "SetVertexShaderConstantF(20, 3)"}));
}

TEST_F(FxPass, EndClearsStagesAndRestoresTheScenesWrites) {
  nglFXEffect* e = fx_build(memory, "fx", {"t"}, 1, {{2, "a"}, {2, "b"}});
  nglFXPass& p = e->techniques[0].passes[0];
  nglFXShaderSlot& ps = p.program.slots[ngl_fx_slot_pixel];
  ps.code = blob(d3d9_blob::pixel_version, 1);
  // Stages 1 and 6 leave a gap, so the end of the pass has to clear the stages that are bound and
  // not simply count up from 0.
  fx_bindings(memory, ps, {{0, 1, 3, 0, 0, 1}, {1, 6, 3, 0, 0, 1}});
  load(e);
  nglFXSetTextureParam(&e->parameters[0], &own);
  nglFXSetTextureParam(&e->parameters[1], &other);
  nglScene* scene = ngl_create_scene("fx scene");
  scene->colour_write_mask = 7;
  nglScene* previous = nglSetCurrentScene(scene);
  // The copy holds the same shader and binding pointers as the pass's own program, so only the
  // in_use pointer differs. The end of the pass must point it back.
  nglFXProgramBlock elsewhere = p.program;
  p.in_use = &elsewhere;
  p.depth_write = 0;
  // Depth writes are on outside the pass and off within it, so state 14 goes from 1 to 0 at the
  // start and back to 1 at the end.
  nglSetZWriteEnable(true);
  nglFXBeginPass(e, &p);
  EXPECT_EQ(device_render_state(14), 0u);
  d3d9_control_clear_log();
  nglFXEndPass(e, &p);
  EXPECT_EQ(calls_named("SetTexture"),
            (std::vector<std::string>{"SetTexture(1, null)", "SetTexture(6, null)"}));
  EXPECT_EQ(nglStateCache.textures[1], 0u);
  EXPECT_EQ(nglStateCache.textures[6], 0u);
  EXPECT_EQ(device_render_state(14), 1u);
  // State 168 takes the current scene's colour_write_mask.
  EXPECT_EQ(device_render_state(168), 7u);
  EXPECT_EQ(p.in_use, &p.program);
  // The scene has to stop being current before it is destroyed.
  nglSetCurrentScene(previous);
  ngl_destroy_scene(scene);
}

TEST_F(FxPass, SettersStayInsideTheParametersRoom) {
  // "canary" directly follows "small" in the value storage, so a write past the room of "small"
  // changes the -1 values there.
  nglFXEffect* e = fx_build(memory, "fx", {"t"}, 1, {{2, "small", 4}, {2, "canary", 16}, {2, "tex", 16}});
  load(e);
  float* canary = static_cast<float*>(e->parameters[1].value);
  for (int i = 0; i < 4; ++i) canary[i] = -1.0f;
  matrix4x4 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = static_cast<float>(r * 4 + c);
  // The matrix is 64 bytes and far too big for "small": its first row, 0 to 3, goes in and the
  // rest must be dropped.
  nglFXSetMatrixParam(&e->parameters[0], m);
  const float* small = static_cast<const float*>(e->parameters[0].value);
  EXPECT_EQ(small[3], 3.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(canary[i], -1.0f);
  nglFXSetVectorParam(&e->parameters[0], 5, 6, 7, 8);
  EXPECT_EQ(small[0], 5.0f);
  EXPECT_EQ(small[3], 8.0f);

  nglFXSetTextureParam(&e->parameters[2], &own);
  EXPECT_EQ(static_cast<nglFXTextureValue*>(e->parameters[2].value)->texture, &own);
  // Null is stored as the default texture, so the value does not hold a null pointer after the
  // setter.
  nglFXSetTextureParam(&e->parameters[2], nullptr);
  EXPECT_EQ(static_cast<nglFXTextureValue*>(e->parameters[2].value)->texture, &fallback);

  EXPECT_EQ(nglFXFindParam(e, named_hash(string_hash("canary"))), &e->parameters[1]);
  EXPECT_EQ(nglFXFindParam(e, named_hash(string_hash("absent"))), nullptr);
  EXPECT_EQ(nglFXFindTechnique(e, named_hash(string_hash("t"))), &e->techniques[0]);
}

// The scene-level list written from a scene with a moved, turned camera.
TEST(FxScene, RefreshWritesTheTable) {
  fx_memory memory;
  // The position in this list is the parameter index used below: type 25 is parameter 3, type 35
  // is parameter 4 and type 20 is parameter 16.
  const uint32_t types[] = {21, 23, 24, 25, 35, 36, 37, 38, 39, 40, 41, 42, 47, 48, 49, 50, 20};
  std::vector<fx_param_desc> descs;
  // 64 bytes give each parameter room for a full matrix.
  for (uint32_t t : types) descs.push_back({t, nullptr, 64});
  nglFXEffect* e = fx_build(memory, "fx", {"t"}, 0, descs);
  float* twenty = static_cast<float*>(e->parameters[16].value);
  twenty[0] = 42.0f;
  ASSERT_TRUE(fx_load(memory, e));

  nglScene* scene = ngl_create_scene("refresh");
  matrix4x4 view;
  view.set_identity();
  // A quarter turn plus an uneven offset makes the view differ from its transpose, so a row and
  // column mix-up shows.
  view.m[0][0] = 0.0f, view.m[0][2] = -1.0f, view.m[2][0] = 1.0f, view.m[2][2] = 0.0f;
  view.m[3][0] = 5.0f, view.m[3][1] = -2.0f, view.m[3][2] = 9.0f;
  scene->view = view;
  scene->scene_time = 2.5f;
  scene->dirty = 1;
  nglFXRefreshSceneParams(e, scene);

  auto value = [&](int i) { return static_cast<const float*>(e->parameters[i].value); };
  // Expected values are read from the scene after the refresh, so these lines check the copying
  // and not the camera arithmetic.
  EXPECT_EQ(value(0)[0], scene->camera_position.x);
  EXPECT_EQ(value(0)[1], scene->camera_position.y);
  EXPECT_EQ(value(0)[2], scene->camera_position.z);
  EXPECT_EQ(value(0)[3], 1.0f);
  EXPECT_EQ(value(1)[0], static_cast<float>(scene->target_width));
  EXPECT_EQ(value(1)[1], static_cast<float>(scene->target_height));
  EXPECT_EQ(value(1)[2], 0.0f);
  // The counter is stored as an integer, so it is read as one and not through value().
  EXPECT_EQ(*static_cast<const uint32_t*>(e->parameters[2].value), ngl_present_counter());
  EXPECT_EQ(value(3)[0], 2.5f);

  // form 0 expects the matrix as stored, 1 its transpose, and 2 the transpose with a last row of
  // 0, 0, 0, 1. For parameter 6, form 1, row 0 column 3 must be view.m[3][0], which is 5.
  auto same = [&](int i, const matrix4x4& m, int form) {
    const float* v = value(i);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        float want = form == 0 ? m.m[r][c] : m.m[c][r];
        if (form == 2 && r == 3) want = c == 3 ? 1.0f : 0.0f;
        EXPECT_EQ(v[r * 4 + c], want) << "parameter " << i << " row " << r << " column " << c;
      }
  };
  matrix4x4 identity;
  identity.set_identity();
  same(4, scene->view, 2);
  same(5, scene->camera_to_world, 2);
  same(6, scene->view, 1);
  same(7, scene->camera_to_world, 1);
  same(8, scene->projection, 1);
  same(9, identity, 0);
  same(10, scene->projection, 0);
  same(11, identity, 0);
  same(12, scene->world_to_target, 1);
  same(13, identity, 0);
  same(14, scene->world_to_target, 0);
  same(15, identity, 0);
  EXPECT_EQ(twenty[0], 42.0f);  // not a type the refresh writes

  // Once per scene: a new frame forgets the scene, the same scene does not
  // write again.
  twenty = static_cast<float*>(e->parameters[3].value);
  // twenty now points at the scene time, parameter 3. The -1 written below is a marker: it
  // survives the second call, and 2.5 returns only once last_frame is made stale.
  ngl_fx_prepare_effect(e, scene);
  EXPECT_EQ(e->last_scene, scene);
  twenty[0] = -1.0f;
  ngl_fx_prepare_effect(e, scene);
  EXPECT_EQ(twenty[0], -1.0f);
  e->last_frame = -5;
  ngl_fx_prepare_effect(e, scene);
  EXPECT_EQ(twenty[0], 2.5f);
  // No fixture cleans up here, so the effect is unloaded by hand while its memory is in scope.
  ngl_fx_unload_effect(e);
  ngl_destroy_scene(scene);
}

}  // namespace
