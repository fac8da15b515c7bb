#include "render/shaders/kinds/render_body_functions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/materials/material_animation_context.h"
#include "render/materials/material_animation_context_test_support.h"
#include "render/ngl/device/ngl_state_cache_test_support.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

using render_bodies = ngl_state_cache_device_test;

TEST_F(render_bodies, TheTextureOnlyWhenItChangesTheSamplerStatesEveryTimeThroughTheirCache) {
  IDirect3DBaseTexture9* handle = textures[0];
  set_texture_with_sampler_states(4, &handle, 1, 3, 3, 3, 3, 8);
  // Address U and V, then minification as given, magnification and mip
  // taken down to linear, then the anisotropy.
  EXPECT_EQ(calls_named("SetTexture").size(), 1u);
  EXPECT_EQ(state_calls(), (std::vector<std::string>{"SetSamplerState(4, 1, 1)", "SetSamplerState(4, 2, 3)",
                                                      "SetSamplerState(4, 6, 3)", "SetSamplerState(4, 5, 2)",
                                                      "SetSamplerState(4, 7, 2)", "SetSamplerState(4, 10, 8)"}));
  EXPECT_EQ(device_sampler_state(4, 5), 2u);

  // The same texture with one state changed: no SetTexture, only the state
  // that differs reaches the device.
  d3d9_control_clear_log();
  set_texture_with_sampler_states(4, &handle, 1, 1, 3, 3, 3, 8);
  EXPECT_TRUE(calls_named("SetTexture").empty());
  EXPECT_EQ(state_calls(), (std::vector<std::string>{"SetSamplerState(4, 2, 1)"}));

  // Another texture on the stage is sent; the handle is read through the
  // word it points at, as a texture object holds it.
  d3d9_control_clear_log();
  nglTexture texture = {};
  texture.d3d_texture = textures[1];
  set_texture_with_sampler_states(4, &texture.d3d_texture, 1, 1, 3, 3, 3, 8);
  ASSERT_EQ(calls_named("SetTexture").size(), 1u);
  EXPECT_TRUE(state_calls().empty());
  IDirect3DBaseTexture9* bound = nullptr;
  device->GetTexture(4, &bound);
  EXPECT_EQ(bound, textures[1]);
  if (bound != nullptr) bound->Release();
}

// nglBindTexture's two-dimensional binding is the same call: a map's flags
// become the address modes and filters.
TEST_F(render_bodies, BindTextureGoesThroughTheSameBinding) {
  nglTexture texture = {};
  texture.d3d_texture = textures[0];
  texture.kind = D3DRTYPE_TEXTURE;
  texture.last_frame = -1;
  ASSERT_TRUE(nglBindTexture(2, &texture, 0x10 | 3, 4));
  EXPECT_EQ(calls_named("SetTexture").size(), 1u);
  EXPECT_EQ(state_calls(), (std::vector<std::string>{"SetSamplerState(2, 1, 3)", "SetSamplerState(2, 2, 1)",
                                                      "SetSamplerState(2, 6, 3)", "SetSamplerState(2, 5, 2)",
                                                      "SetSamplerState(2, 7, 2)", "SetSamplerState(2, 10, 4)"}));
}

TEST_F(render_bodies, EachConstantBlockUploadsItsOwnRegisterCountFromZero) {
  std::vector<float> image(68 * 4);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<float>(i);
  struct {
    void (*upload)(const float*);
    const char* call;
  } const cases[] = {
      {set_ps_constants_68, "SetPixelShaderConstantF(0, 68)"},
      {set_ps_constants_59, "SetPixelShaderConstantF(0, 59)"},
      {set_ps_constants_56, "SetPixelShaderConstantF(0, 56)"},
      {set_ps_constants_65, "SetPixelShaderConstantF(0, 65)"},
  };
  for (const auto& c : cases) {
    d3d9_control_clear_log();
    c.upload(image.data());
    EXPECT_EQ(calls_named("SetPixelShaderConstantF"), (std::vector<std::string>{c.call}));
  }
}

TEST(building_lod_day_tints, PublishedOnlyForAFirstColourAboveBlack) {
  for (vector4& tint : building_lod_day_tints) tint = vector4(0, 0, 0, 0);
  const float lit[4] = {0.01f, 0, 0, 0}, second[4] = {0.5f, 0.25f, 0.125f, 0.75f};
  const float black[4] = {0, 0, 0, 1}, other[4] = {9, 9, 9, 9};
  // Negative channels can cancel: the sum decides, not each channel.
  const float cancelling[4] = {0.5f, -0.5f, 0, 1};
  set_building_lod_day_tints(lit, second);
  EXPECT_TRUE(vector4_equal(building_lod_day_tints[0], vector4(0.01f, 0, 0, 0)));
  EXPECT_TRUE(vector4_equal(building_lod_day_tints[1], vector4(0.5f, 0.25f, 0.125f, 0.75f)));
  for (const float* first : {black, cancelling}) {
    set_building_lod_day_tints(first, other);
    EXPECT_TRUE(vector4_equal(building_lod_day_tints[0], vector4(0.01f, 0, 0, 0)));
    EXPECT_TRUE(vector4_equal(building_lod_day_tints[1], vector4(0.5f, 0.25f, 0.125f, 0.75f)));
  }
  for (vector4& tint : building_lod_day_tints) tint = vector4(0, 0, 0, 0);
}

// The node creation's copy of a fresh context carries every member.
TEST(material_animation_context, TheCopyCarriesEveryMember) {
  material_animation_context source = distinct_material_animation_context(1.0f);
  material_animation_context copy = distinct_material_animation_context(1000.0f);
  EXPECT_EQ(&(copy = source), &copy);
  EXPECT_EQ(std::memcmp(&copy, &source, offsetof(material_animation_context, pad)), 0);
  EXPECT_EQ(copy.diffuse_texture, source.diffuse_texture);
  EXPECT_EQ(copy.animation_file, source.animation_file);
  EXPECT_EQ(copy.local_to_world.m[3][2], source.local_to_world.m[3][2]);
}

}  // namespace
