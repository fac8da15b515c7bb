/*
 * Checks the setters built on top of the single cache entries by the exact calls they make. Table
 * cases compare the text and order of the render-state and sampler-state calls after an optional
 * preparation whose calls are cleared from the log. Separate tests read values back from the
 * device for filters, depth bias, scissor and render targets, and one needs no device because it
 * only packs colours. The expected order matters: a setter that sends the same states in another
 * sequence fails its case.
 */
#include <cmath>
#include <functional>
#include <limits>

#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/device/ngl_state_cache_test_support.h"

namespace {

using fixture = ngl_state_cache_device_test;

// A setter case on a fresh cache: what runs before (not logged), what is
// logged, and the render-state and sampler-state calls that must reach the
// device, in their order.
struct state_case {
  const char* name;
  // Null when the case starts from zeroed entries. Neither function takes the fixture, because the
  // setters here need only plain values.
  std::function<void()> before;
  std::function<void()> action;
  // Written with the numeric values of the D3D enums, for example 14 for D3DRS_ZWRITEENABLE. Calls
  // of other kinds are not compared.
  std::vector<std::string> calls;
};

// Requests for 0 on a fresh cache never appear in the expected lists. In nglSetSeparateBlend(2, 2,
// 0, 5, 6, 3, 1), for instance, the third argument is 0 and leaves no call.
const state_case state_cases[] = {
    {"a value equal to the entry sends nothing",
     [] { nglSetCullMode(D3DCULL_CW); },
     [] { nglSetCullMode(D3DCULL_CW); },
     {}},
    {"entries start at 0: a first 0 sends nothing, anything else is sent",
     nullptr,
     [] {
       // Both zeros match the fresh entries. Only the values that follow, 1 for state 14 and 2 for
       // state 8, are sent.
       nglSetZWriteEnable(false);
       nglSetFillMode(0);
       nglSetZWriteEnable(true);
       nglSetFillMode(D3DFILL_WIREFRAME);
     },
     {"SetRenderState(14, 1)", "SetRenderState(8, 2)"}},
    {"blend (5, 6, 0, 1) twice: the factor 0 equals the start, the second call sends nothing",
     nullptr,
     [] {
       // Four of the five states differ from 0 and are sent: the switch 27, then 19, 20 and 171.
       nglSetBlend(5, 6, 0, 1);
       nglSetBlend(5, 6, 0, 1);
     },
     {"SetRenderState(27, 1)", "SetRenderState(19, 5)", "SetRenderState(20, 6)", "SetRenderState(171, 1)"}},
    {"separate blend after the same colour blend sends its switch and the alpha states that differ",
     [] { nglSetBlend(5, 6, 0, 1); },
     [] { nglSetSeparateBlend(5, 6, 0, 2, 1, 1, 0); },
     {"SetRenderState(206, 1)", "SetRenderState(207, 2)", "SetRenderState(208, 1)"}},
    {"separate blend on a fresh cache: both switches and every non-zero state, in order",
     nullptr,
     [] { nglSetSeparateBlend(2, 2, 0, 5, 6, 3, 1); },
     {"SetRenderState(27, 1)", "SetRenderState(19, 2)", "SetRenderState(20, 2)", "SetRenderState(171, 3)",
      "SetRenderState(206, 1)", "SetRenderState(207, 5)", "SetRenderState(208, 6)", "SetRenderState(209, 1)"}},
    {"blending goes off only when it was on",
     nullptr,
     [] {
       // Blending is off in the fresh entry, so this sends nothing. Of the two calls further down,
       // only the first finds the switch on, and it sends that switch alone.
       nglDisableAlphaBlend();
       nglSetBlend(5, 6, 0, 1);
       nglDisableAlphaBlend();
       nglDisableAlphaBlend();
     },
     {"SetRenderState(27, 1)", "SetRenderState(19, 5)", "SetRenderState(20, 6)", "SetRenderState(171, 1)",
      "SetRenderState(27, 0)"}},
    {"the separate-alpha byte is widened: 1 caches 1, 0 caches 0",
     nullptr,
     [] {
       nglSetSeparateAlphaBlendEnable(1);
       nglSetSeparateAlphaBlendEnable(1);
       nglSetSeparateAlphaBlendEnable(0);
     },
     {"SetRenderState(206, 1)", "SetRenderState(206, 0)"}},
    {"the alpha blend states one by one",
     nullptr,
     [] {
       nglSetSrcBlendAlpha(5);
       nglSetDestBlendAlpha(6);
       nglSetBlendOpAlpha(3);
       // The entry of state 207 still holds 5, as the two setters in between wrote to other
       // entries.
       nglSetSrcBlendAlpha(5);
     },
     {"SetRenderState(207, 5)", "SetRenderState(208, 6)", "SetRenderState(209, 3)"}},
    {"depth bias (0, 0) after a bias sends both with the bits of 0.0",
     [] { nglSetDepthBias(1.0f, -0.5f); },
     [] {
       // Both entries hold the bits of non-zero floats from the preparation, and 0.0f has all bits
       // clear, so both go out as 0. On a fresh cache this call would send nothing.
       nglSetDepthBias(0.0f, 0.0f);
       nglSetDepthBias(0.0f, 0.0f);
     },
     {"SetRenderState(175, 0)", "SetRenderState(195, 0)"}},
    {"depth test 4 on a fresh cache: enable then function; a second call nothing",
     nullptr,
     [] {
       nglSetZTestFunc(4);
       nglSetZTestFunc(4);
     },
     {"SetRenderState(7, 1)", "SetRenderState(23, 4)"}},
    {"alpha test (5, 128) then (5, 0): the reference twice, enable and function once",
     nullptr,
     [] {
       set_alpha_test_state(5, 128);
       // The reference 0 is sent because the entry holds 128 by now. The enable and the function
       // are unchanged and are dropped.
       set_alpha_test_state(5, 0);
     },
     {"SetRenderState(15, 1)", "SetRenderState(25, 5)", "SetRenderState(24, 128)", "SetRenderState(24, 0)"}},
    {"filters 3, 3, 3 with anisotropy 4: only minification is anisotropic; then 3, 2, 2, 4 sends nothing",
     nullptr,
     [] {
       // 3 is anisotropic and 2 is linear: magnification and mip filter are replaced by 2 before
       // they are cached. The next call asks for 2 directly and so matches all four entries.
       nglSetSamplerFilter(0, 3, 3, 3, 4);
       nglSetSamplerFilter(0, 3, 2, 2, 4);
     },
     {"SetSamplerState(0, 6, 3)", "SetSamplerState(0, 5, 2)", "SetSamplerState(0, 7, 2)", "SetSamplerState(0, 10, 4)"}},
    {"address U then V per stage",
     [] { nglSetSamplerAddress(1, 3, 3); },
     [] {
       // U is already 3 on stage 1, so only V is sent. Stage 2 has entries of its own, still 0,
       // and sends both.
       nglSetSamplerAddress(1, 3, 1);
       nglSetSamplerAddress(2, 3, 1);
     },
     {"SetSamplerState(1, 2, 1)", "SetSamplerState(2, 1, 3)", "SetSamplerState(2, 2, 1)"}},
    {"the scissor test is switched on once",
     nullptr,
     [] {
       // Only the enable state 174 goes through the cache. The rectangles themselves don't appear
       // in this list and have a test of their own below.
       nglSetScissorRect(0, 0, 640, 720);
       nglSetScissorRect(10, 10, 20, 20);
     },
     {"SetRenderState(174, 1)"}},
    {"a state set through one setter is the same entry for another",
     [] { nglSetCullMode(D3DCULL_NONE); },
     [] {
       // Entries are found by state number, so a value set by nglSetCullMode also holds back the
       // general setter, and the other way round for depth writes.
       nglSetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
       nglSetZWriteEnable(true);
       nglSetRenderStateCached(D3DRS_ZWRITEENABLE, 1);
     },
     {"SetRenderState(14, 1)"}},
};

void PrintTo(const state_case& c, std::ostream* out) { *out << c.name; }

class ngl_state_setters_cases : public fixture, public ::testing::WithParamInterface<state_case> {};

TEST_P(ngl_state_setters_cases, device_calls) {
  const state_case& c = GetParam();
  if (c.before) c.before();
  // Between preparation and action, so that the list holds the action's calls alone.
  d3d9_control_clear_log();
  c.action();
  EXPECT_EQ(state_calls(), c.calls) << c.name;
}

INSTANTIATE_TEST_SUITE_P(cases, ngl_state_setters_cases, ::testing::ValuesIn(state_cases),
                         [](const ::testing::TestParamInfo<state_case>& info) {
                           return "case_" + std::to_string(info.index);
                         });

TEST_F(ngl_state_cache_device_test, sampler_filter_leaves_the_device_with_the_linear_fallbacks) {
  nglSetSamplerFilter(4, 3, 3, 3, 4);
  EXPECT_EQ(device_sampler_state(4, D3DSAMP_MINFILTER), 3u);
  EXPECT_EQ(device_sampler_state(4, D3DSAMP_MAGFILTER), 2u);
  EXPECT_EQ(device_sampler_state(4, D3DSAMP_MIPFILTER), 2u);
  EXPECT_EQ(device_sampler_state(4, D3DSAMP_MAXANISOTROPY), 4u);
}

TEST_F(ngl_state_cache_device_test, depth_bias_states_hold_the_bits_of_the_floats) {
  nglSetDepthBias(1.0f, -0.5f);
  // The state is a DWORD that carries the float's bit pattern, not a converted number: 1.0f is
  // 0x3F800000 and -0.5f is 0xBF000000. The first argument is the slope scale.
  EXPECT_EQ(device_render_state(D3DRS_SLOPESCALEDEPTHBIAS), 0x3F800000u);
  EXPECT_EQ(device_render_state(D3DRS_DEPTHBIAS), 0xBF000000u);
}

TEST_F(ngl_state_cache_device_test, scissor_rectangle_reaches_the_device_each_time) {
  nglSetScissorRect(0, 0, 640, 720);
  // The fields are edges, not a size: right is 30 and bottom 40, and they must come back
  // unchanged.
  nglSetScissorRect(10, 20, 30, 40);
  EXPECT_EQ(d3d9_control_count("SetScissorRect"), 2u);
  RECT rect{};
  ASSERT_EQ(device->GetScissorRect(&rect), D3D_OK);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.right, 30);
  EXPECT_EQ(rect.bottom, 40);
  EXPECT_EQ(device_render_state(D3DRS_SCISSORTESTENABLE), 1u);
}

TEST_F(ngl_state_cache_device_test, render_target_0_keeps_colour_writes_in_step_through_its_flag) {
  IDirect3DSurface9* target = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
            D3D_OK);
  // The getter returns a reference that the test must give back, as is done at the end.
  IDirect3DSurface9* back_buffer = nglGetRenderTarget(0);
  ASSERT_NE(back_buffer, nullptr);
  IDirect3DSurface9* depth = nglGetDepthStencilSurface();
  ASSERT_NE(depth, nullptr);
  d3d9_control_clear_log();

  // The fresh flag color_write_on is 0, so this call sends mask 15 and sets it. The second finds
  // the flag set and sends no state, but the target itself is never cached and goes out both
  // times.
  nglSetRenderTarget(0, target, false);
  nglSetRenderTarget(0, target, false);
  EXPECT_EQ(state_calls(), (std::vector<std::string>{"SetRenderState(168, 15)"}));
  EXPECT_EQ(d3d9_control_count("SetRenderTarget"), 2u);
  IDirect3DSurface9* bound = nglGetRenderTarget(0);
  EXPECT_EQ(bound, target);
  if (bound) bound->Release();

  // No surface: colour writes off, nothing bound (target 0 cannot be null).
  d3d9_control_clear_log();
  // Clears the flag along with the mask, so the second null does nothing at all. The previous
  // target stays bound on the device.
  nglSetRenderTarget(0, nullptr, false);
  nglSetRenderTarget(0, nullptr, false);
  EXPECT_EQ(state_calls(), (std::vector<std::string>{"SetRenderState(168, 0)"}));
  EXPECT_EQ(d3d9_control_count("SetRenderTarget"), 0u);
  EXPECT_EQ(device_render_state(D3DRS_COLORWRITEENABLE), 0u);

  // A surface again: on again.
  d3d9_control_clear_log();
  nglSetRenderTarget(0, back_buffer, false);
  EXPECT_EQ(state_calls(), (std::vector<std::string>{"SetRenderState(168, 15)"}));
  EXPECT_EQ(device_render_state(D3DRS_COLORWRITEENABLE), 15u);

  // With release, the caller's reference goes after binding: binding what is
  // bound already leaves the count as it was.
  ULONG held = back_buffer->AddRef() - 1;
  back_buffer->Release();
  // The extra reference that the call below is to give up. With a count of n this makes n + 1, and
  // the release brings it back to n.
  back_buffer->AddRef();
  nglSetRenderTarget(0, back_buffer, true);
  // AddRef returns the new count, so subtracting 1 gives the count before it. The Release after it
  // takes that probe back.
  EXPECT_EQ(back_buffer->AddRef() - 1, held);
  back_buffer->Release();

  // Other targets leave colour writes alone, and are unbound by null.
  d3d9_control_clear_log();
  nglSetRenderTarget(1, target, false);
  nglSetRenderTarget(1, nullptr, false);
  EXPECT_TRUE(state_calls().empty());
  EXPECT_EQ(d3d9_control_count("SetRenderTarget"), 2u);
  // With nothing bound at index 1, the getter's null also covers the case where the device reports
  // a failure.
  EXPECT_EQ(nglGetRenderTarget(1), nullptr);

  back_buffer->Release();
  depth->Release();
  target->Release();
}

TEST(ngl_state_setters, colour_to_packed) {
  // Every comparison with NaN is false, so clamping written only as "less than 0" and "greater
  // than 1" would let it through.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    float r, g, b, a;
    // Alpha is in the top byte, followed by red, green and blue, so opaque red is 0xFFFF0000.
    uint32_t packed;
  } const cases[] = {
      {0, 0, 0, 0, 0x00000000u},
      {1, 1, 1, 1, 0xFFFFFFFFu},
      {1, 0, 0, 1, 0xFFFF0000u},
      {0, 0, 1, 0.5f, 0x7F0000FFu},          // 127.5 truncated
      {0.25f, 0.5f, 0.75f, 1, 0xFF3F7FBFu},  // 63.75, 127.5, 191.25
      {0.999f, 0.004f, 0.2f, 0.1f, 0x19FE0133u},
      // Outside 0..1: held to the ends, never wrapped into another colour.
      {2, -1, nan, 1, 0xFFFF0000u},
      {1e30f, -1e30f, 1.0001f, -0.0f, 0x00FF00FFu},
      // A slightly negative red is black, not red 0xFF...-25 spilling into alpha.
      {-0.1f, 0, 0, 1, 0xFF000000u},
      {1, 0, 0, 0.5f, 0x7FFF0000u},
      {0.999f, 0, 0, 0, 0x00FE0000u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(color_to_argb32(c.r, c.g, c.b, c.a), c.packed) << c.r << " " << c.g << " " << c.b << " " << c.a;
}

}  // namespace
