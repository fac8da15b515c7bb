/*
 * Checks the texture binders against a Direct3D 9 device whose calls are logged, looking at the
 * bound textures, the sampler states sent and the constants written. The fixture swaps the
 * renderer's global textures and cascades for its own and puts them back afterwards. Tests that
 * count calls depend on order: they bring the state cache to a known state, clear the log where
 * earlier calls would show, then bind.
 */
#include "render/shaders/fillers/texture_binders.h"

#include <gtest/gtest.h>

#include <bit>

#include <string>
#include <vector>

#include "fixtures/render_data/materials/constant_image_canary.h"
#include "render/city/passes/shadows.h"
#include "render/ngl/device/ngl_state_cache_test_support.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

// Holds three nglTexture wrappers around distinct device textures, so a test can tell from the
// bound handle which one a binder chose. ngl[0] serves both as the gobo and as cascade 1's map, so
// textures[0] is the expected handle for either.
class TextureBinders : public ngl_state_cache_device_test {
 protected:
  void SetUp() override {
    // The base goes first, because the inherited textures are wrapped below.
    ngl_state_cache_device_test::SetUp();
    // These globals outlive the test, so their values are kept for TearDown.
    saved_default = ngl_default_texture;
    saved_maps[0] = shadow_map_textures[0], saved_maps[1] = shadow_map_textures[1];
    saved_cascades[0] = g_shadow_cascades[0], saved_cascades[1] = g_shadow_cascades[1];
    for (int i = 0; i < 3; ++i) {
      ngl[i] = nglTexture{};
      ngl[i].kind = D3DRTYPE_TEXTURE;
    }
    third = texture(4, 4, 0, D3DPOOL_MANAGED);
    ngl[0].d3d_texture = textures[0];  // the gobo
    ngl[1].d3d_texture = textures[1];  // the default texture
    ngl[2].d3d_texture = third;        // a shadow map
    ngl_default_texture = &ngl[1];
    shadow_map_textures[0] = &ngl[2];
    shadow_map_textures[1] = &ngl[0];
    // Zeroed records stand for the time before any shadow pass, when shadow_distance gives all
    // zeros.
    g_shadow_cascades[0] = g_shadow_cascades[1] = shadow_cascade_record{};
  }
  void TearDown() override {
    ngl_default_texture = saved_default;
    shadow_map_textures[0] = saved_maps[0], shadow_map_textures[1] = saved_maps[1];
    g_shadow_cascades[0] = saved_cascades[0], g_shadow_cascades[1] = saved_cascades[1];
    // The fixture made this texture itself, so it releases it before the base tears down.
    if (third) third->Release();
    ngl_state_cache_device_test::TearDown();
  }
  IDirect3DBaseTexture9* bound(uint32_t stage) {
    IDirect3DBaseTexture9* t = nullptr;
    device->GetTexture(stage, &t);
    // GetTexture adds a reference, given back at once to leave the count unchanged. The pointer
    // returned is for comparing only.
    if (t != nullptr) t->Release();
    return t;
  }
  static std::vector<std::string> stage_states(uint32_t stage) {
    std::vector<std::string> out;
    // The comma after the stage number keeps stage 1 from also matching stage 10 and up.
    const std::string prefix = "SetSamplerState(" + std::to_string(stage) + ", ";
    for (const std::string& s : state_calls())
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
  }

  nglTexture ngl[3];
  IDirect3DTexture9* third = nullptr;
  nglTexture* saved_default = nullptr;
  nglTexture* saved_maps[2] = {};
  shadow_cascade_record saved_cascades[2] = {};
};

// A gobo keeps its own (border) addressing; without one the default texture
// is clamped. Either way the border colour goes to 0, here from the opaque
// white a shadow map left on the stage.
TEST_F(TextureBinders, TheGoboOrTheDefaultTextureWithBorderColourZero) {
  object_lighting with_gobo;
  with_gobo.gobo_texture = &ngl[0];
  object_lighting without;
  // In the expected calls the second number is the sampler state (1 and 2 address U and V, 4
  // border colour, 7 mip filter) and the third its value (for addressing 3 is clamp and 4 border;
  // for the mip filter 1 is point).
  const struct {
    const char* name;
    const object_lighting* lighting;
    IDirect3DBaseTexture9* texture;
    uint32_t address;
    std::vector<std::string> sent;
  } cases[] = {
      // The map's border addressing is the gobo's too, so only the mip
      // filter and the border colour change.
      {"gobo", &with_gobo, textures[0], 4, {"SetSamplerState(4, 7, 1)", "SetSamplerState(4, 4, 0)"}},
      {"no gobo", &without, textures[1], 3,
       {"SetSamplerState(4, 1, 3)", "SetSamplerState(4, 2, 3)", "SetSamplerState(4, 7, 1)",
        "SetSamplerState(4, 4, 0)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The emptied cache lets the shadow map's states reach the device again. The log is cleared
    // after that bind, so what remains in it is the gobo's own calls, the changes from the shadow
    // map's states.
    nglStateCache = {};
    bind_shadow_map(0, 4);
    d3d9_control_clear_log();
    bind_gobo_texture(*c.lighting, 4);
    EXPECT_EQ(bound(4), c.texture);
    EXPECT_EQ(stage_states(4), c.sent);
    EXPECT_EQ(device_sampler_state(4, D3DSAMP_ADDRESSU), c.address);
    EXPECT_EQ(device_sampler_state(4, D3DSAMP_ADDRESSV), c.address);
    EXPECT_EQ(device_sampler_state(4, D3DSAMP_BORDERCOLOR), 0u);
    EXPECT_EQ(device_sampler_state(4, D3DSAMP_MINFILTER), 2u);
    EXPECT_EQ(device_sampler_state(4, D3DSAMP_MAGFILTER), 2u);
    EXPECT_EQ(device_sampler_state(4, D3DSAMP_MAXANISOTROPY), 1u);
  }
}

TEST_F(TextureBinders, AShadowMapHasBorderAddressingLinearFiltersAndAWhiteBorder) {
  bind_shadow_map(1, 2);
  // Cascade 1's map is ngl[0], hence textures[0].
  EXPECT_EQ(bound(2), textures[0]);
  // The order is part of the check: address U and V, then min, mag and mip filter, anisotropy, and
  // the border colour last, 4294967295 being 0xFFFFFFFF.
  EXPECT_EQ(stage_states(2), (std::vector<std::string>{"SetSamplerState(2, 1, 4)", "SetSamplerState(2, 2, 4)",
                                                        "SetSamplerState(2, 6, 2)", "SetSamplerState(2, 5, 2)",
                                                        "SetSamplerState(2, 7, 2)", "SetSamplerState(2, 10, 1)",
                                                        "SetSamplerState(2, 4, 4294967295)"}));
}

// What the stage already holds is not sent again: no call at all.
TEST_F(TextureBinders, ACacheHitMakesNoDeviceCall) {
  object_lighting lighting;
  lighting.gobo_texture = &ngl[0];
  kind_images::qn_decal_ps image = constant_canary_image<kind_images::qn_decal_ps>();
  // Each bind has a stage of its own (3, then 1 and 2, then 4), so none undoes another and the
  // second round finds its states in the cache.
  const auto bind_all = [&] {
    bind_gobo_texture(lighting, 3);
    bind_shadow_cascades_ps45(image, 1, 2);
    bind_gobo_texture(object_lighting{}, 4);
  };
  bind_all();
  d3d9_control_clear_log();
  bind_all();
  EXPECT_TRUE(d3d9_control_current_frame().calls.empty());
}

// A missing texture binds null, replacing what the stage held.
TEST_F(TextureBinders, AMissingTextureBindsNull) {
  shadow_map_textures[0] = nullptr;
  ngl_default_texture = nullptr;
  // Both stages start with a texture, so a null afterwards shows that it was replaced and not
  // merely never set.
  nglSetD3DTexture(1, textures[0]);
  nglSetD3DTexture(4, textures[0]);
  bind_shadow_map(0, 1);
  bind_gobo_texture(object_lighting{}, 4);
  EXPECT_EQ(bound(1), nullptr);
  EXPECT_EQ(bound(4), nullptr);
}

// Each shadow-distance binder binds its cascades to its stages only and
// writes (0.75 far0, far1, 0, 0) to its slot, zero before the first pass.
TEST_F(TextureBinders, ShadowDistanceBindersBindTheirCascadesAndWriteTheDistance) {
  using image_type = kind_images::qn_decal_ps;
  using binder = void (*)(image_type&, uint32_t, uint32_t);
  IDirect3DBaseTexture9* const map0 = third;
  IDirect3DBaseTexture9* const map1 = textures[0];
  // on_stage1 is the handle expected on device stage 1, not on the argument named stage1. The
  // single-cascade cases pass 1 for the stage they use and 0 for the one they ignore, so stage 0
  // must keep its texture.
  const struct {
    const char* name;
    binder bind;
    uint32_t stage0, stage1, slot;
    IDirect3DBaseTexture9* on_stage1;
    bool both;
  } cases[] = {
      {"ps42", [](image_type& i, uint32_t a, uint32_t b) { bind_shadow_cascades_ps42(i, a, b); }, 1, 2, 42, map0,
       true},
      {"ps45", [](image_type& i, uint32_t a, uint32_t b) { bind_shadow_cascades_ps45(i, a, b); }, 1, 2, 45, map0,
       true},
      {"cascade0", [](image_type& i, uint32_t a, uint32_t b) { bind_shadow_cascade0_ps25(i, a, b); }, 1, 0, 25, map0,
       false},
      {"cascade1", [](image_type& i, uint32_t a, uint32_t b) { bind_shadow_cascade1_ps25(i, a, b); }, 0, 1, 25, map1,
       false},
  };
  // The pass without ranges has to come first, since the ranges set for the second stay in the
  // global cascades. A far distance of 20 then gives 20 x 0.75 = 15 in x, and 114.8 goes to y
  // unchanged.
  for (bool after_pass : {false, true}) {
    if (after_pass) shadow_cascades_set_ranges(20.0f, 114.8f, 16.4f, 94.136f, nullptr);
    const vector4 distance = after_pass ? vector4(15.0f, 114.8f, 0.0f, 0.0f) : vector4(0.0f, 0.0f, 0.0f, 0.0f);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (after_pass ? " after the pass" : " before any pass"));
      nglStateCache = {};
      nglSetD3DTexture(0, textures[1]);  // the stage that is passed and not used keeps it
      // Stage 2 is filled too, so a single-cascade binder that touched it would be noticed.
      nglSetD3DTexture(2, textures[1]);
      image_type image = constant_canary_image<image_type>();
      c.bind(image, c.stage0, c.stage1);
      EXPECT_EQ(bound(1), c.on_stage1);
      EXPECT_EQ(bound(2), c.both ? map1 : textures[1]);
      EXPECT_EQ(bound(0), textures[1]);
      // The values are given as bit patterns, so z and w must be positive zero; a negative zero
      // would not match.
      const std::vector<constant_write> written = {{c.slot, 0, std::bit_cast<uint32_t>(distance.x)},
                                                   {c.slot, 1, std::bit_cast<uint32_t>(distance.y)},
                                                   {c.slot, 2, 0},
                                                   {c.slot, 3, 0}};
      const std::vector<std::string> wrong = constant_canary_differences(image.slot, image.size, written);
      EXPECT_TRUE(wrong.empty()) << (wrong.empty() ? "" : wrong[0]);
    }
  }
}

}  // namespace
