/*
 * Checks which requests of the state setters reach the Direct3D 9 device and which are dropped
 * because nglStateCache already holds the value. Binding calls run from a table: a case prepares
 * the cache, the call log is cleared, the action runs, and each binding kind is counted. The
 * remaining tests cover what a count alone can't show: the marks left by invalidation, by a device
 * reset and by device start, the unbinding of everything, indices past the tables, and setters
 * without a device. The cache and the log are globals, so each test depends on the fixture to zero
 * them, and a log must be cleared after the preparation and before the calls to be counted.
 */
#include "render/ngl/device/ngl_state_cache.h"

#include <algorithm>
#include <functional>
#include <map>

#include "fixtures/support/debug_capture.h"
#include "render/ngl/device/ngl_state_cache_test_support.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

using fixture = ngl_state_cache_device_test;

// A binding case: what runs before (not counted), what is counted, and how
// many calls of each binding kind reach the device (kinds left out: none).
struct binding_case {
  const char* name;
  // May be null when the case starts from the zeroed cache. The test checks for that first,
  // because calling an empty std::function throws.
  std::function<void(fixture&)> before;
  // Gets the fixture as an argument because the table is built before any fixture exists, so a
  // case can't name its D3D objects directly.
  std::function<void(fixture&)> action;
  // Only names that also stand in binding_calls are compared. A key spelled differently would be
  // ignored, not reported.
  std::map<std::string, size_t> calls;
};

// Every name is counted for every case, so a case also fails on a call it didn't expect. The two
// state calls are here for the case that sets states and expects nothing.
const char* const binding_calls[] = {"SetTexture",      "SetStreamSource", "SetVertexDeclaration", "SetIndices",
                                     "SetVertexShader", "SetPixelShader",  "SetRenderState",       "SetSamplerState"};

// Reaches the device as six calls on a cache that holds none of these: the stream setter sends
// both the declaration and the stream source. Only stage 0 and stream 0 are touched.
void bind_everything(fixture& t) {
  nglSetD3DTexture(0, t.textures[0]);
  nglSetD3DVertexShader(t.vertex_shaders[0]);
  nglSetD3DPixelShader(t.pixel_shaders[0]);
  nglSetIndexBuffer(t.indices[0]);
  nglSetVertexStream(&t.buffers[0], &t.formats[0], 0, 0);
}

// A case's position gives its test name, so inserting one in the middle renumbers those after it.
const binding_case binding_cases[] = {
    {"the same texture twice reaches the device once, null after it again",
     nullptr,
     [](fixture& t) {
       nglSetD3DTexture(0, t.textures[0]);
       nglSetD3DTexture(0, t.textures[0]);
       // Null is a value like any other here: it differs from the held texture, so it is the
       // second call counted.
       nglSetD3DTexture(0, nullptr);
     },
     {{"SetTexture", 2}}},
    {"a texture object binds its device texture through the same entry",
     nullptr,
     [](fixture& t) {
       // Only d3d_texture matters, since nglSetTexture reads that one field and hands it to
       // nglSetD3DTexture. The raw call after it therefore finds its value already in the entry of
       // stage 3.
       nglTexture texture{};
       texture.d3d_texture = t.textures[1];
       nglSetTexture(3, &texture);
       nglSetD3DTexture(3, t.textures[1]);
       // A null object becomes a null device texture, so this is sent and the raw null that
       // follows is not.
       nglSetTexture(3, nullptr);
       nglSetD3DTexture(3, nullptr);
     },
     {{"SetTexture", 2}}},
    {"stages keep entries of their own",
     nullptr,
     [](fixture& t) {
       nglSetD3DTexture(0, t.textures[0]);
       nglSetD3DTexture(1, t.textures[0]);
       // Stage 15 is the last one with an entry. The three stages send one call each although the
       // texture is the same, and the repeat on stage 1 sends none.
       nglSetD3DTexture(15, t.textures[0]);
       nglSetD3DTexture(1, t.textures[0]);
     },
     {{"SetTexture", 3}}},
    {"shaders and indices: once per change",
     nullptr,
     [](fixture& t) {
       nglVertexShaderObject vs{t.vertex_shaders[1]};
       nglPixelShaderObject ps{t.pixel_shaders[1]};
       // The second round finds all three values held, so the loop adds one call per kind, not
       // two.
       for (int i = 0; i < 2; ++i) {
         nglSetD3DVertexShader(t.vertex_shaders[0]);
         nglSetD3DPixelShader(t.pixel_shaders[0]);
         nglSetIndexBuffer(t.indices[0]);
       }
       // The wrapper objects carry the second shaders, so each differs from the entry once. The
       // repeats below match, which gives two calls per shader kind in total.
       nglSetVertexShader(&vs);
       nglSetPixelShader(&ps);
       nglSetIndexBuffer(t.indices[1]);
       nglSetVertexShader(&vs);
       nglSetPixelShader(&ps);
     },
     {{"SetVertexShader", 2}, {"SetPixelShader", 2}, {"SetIndices", 2}}},
    {"the same stream, offset and format again does nothing",
     [](fixture& t) { nglSetVertexStream(&t.buffers[0], &t.formats[0], 0, 0); },
     [](fixture& t) { nglSetVertexStream(&t.buffers[0], &t.formats[0], 0, 0); },
     {}},
    {"the same stream with another declaration sets both",
     [](fixture& t) { nglSetVertexStream(&t.buffers[0], &t.formats[0], 0, 0); },
     [](fixture& t) { nglSetVertexStream(&t.buffers[0], &t.formats[1], 0, 0); },
     {{"SetVertexDeclaration", 1}, {"SetStreamSource", 1}}},
    {"another offset with the same declaration sets only the stream",
     [](fixture& t) { nglSetVertexStream(&t.buffers[0], &t.formats[0], 0, 0); },
     [](fixture& t) {
       // The offset is part of the entry: 48 against 0 sends the stream again, while the matching
       // declaration is skipped. The second call then matches buffer, offset and declaration and
       // returns early.
       nglSetVertexStream(&t.buffers[0], &t.formats[0], 48, 0);
       nglSetVertexStream(&t.buffers[0], &t.formats[0], 48, 0);
     },
     {{"SetStreamSource", 1}}},
    {"another buffer with the same declaration sets only the stream",
     [](fixture& t) { nglSetVertexStream(&t.buffers[0], &t.formats[0], 0, 0); },
     [](fixture& t) { nglSetVertexStream(&t.buffers[1], &t.formats[0], 0, 0); },
     {{"SetStreamSource", 1}}},
    {"one declaration serves all streams: stream 1 after stream 0 sets only its source",
     [](fixture& t) { nglSetVertexStream(&t.buffers[0], &t.formats[0], 0, 0); },
     [](fixture& t) {
       // The entry of stream 1 still has a null buffer, so its source must be sent. The
       // declaration is a single shared entry that stream 0 has already filled.
       nglSetVertexStream(&t.buffers[1], &t.formats[0], 0, 1);
       nglSetVertexStream(&t.buffers[1], &t.formats[0], 0, 1);
     },
     {{"SetStreamSource", 1}}},
    {"after invalidation every binding reaches the device, even one it holds",
     bind_everything,
     [](fixture& t) {
       nglInvalidateStateCache();
       // The device still holds these very objects, but the marked entries match no request, so
       // all six calls go out. The second round matches the refreshed entries, which keeps each
       // count at 1.
       bind_everything(t);
       bind_everything(t);
     },
     {{"SetTexture", 1},
      {"SetVertexShader", 1},
      {"SetPixelShader", 1},
      {"SetIndices", 1},
      {"SetVertexDeclaration", 1},
      {"SetStreamSource", 1}}},
    {"invalidation leaves the render-state and sampler-state entries",
     [](fixture&) {
       nglSetRenderStateCached(D3DRS_CULLMODE, D3DCULL_CW);
       nglSetSamplerStateCached(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
     },
     [](fixture&) {
       // Both values are already held when the log is cleared. If invalidation marked states too,
       // the two sets below would each reach the device.
       nglInvalidateStateCache();
       nglSetRenderStateCached(D3DRS_CULLMODE, D3DCULL_CW);
       nglSetSamplerStateCached(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
     },
     {}},
    {"a cleared stage is unbound every time, and its entry says so",
     bind_everything,
     [](fixture& t) {
       // nglClearTextureStage compares nothing before it calls the device, so both calls count. It
       // writes 0 to the entry, so the null below is dropped and the texture after it is the third
       // call.
       nglClearTextureStage(0);
       nglClearTextureStage(0);
       nglSetD3DTexture(0, nullptr);
       nglSetD3DTexture(0, t.textures[0]);
     },
     {{"SetTexture", 3}}},
};

// GoogleTest finds this by argument lookup and prints the case's name on failure instead of the
// raw bytes of the struct.
void PrintTo(const binding_case& c, std::ostream* out) { *out << c.name; }

// Each case is a test of its own with its own SetUp, so no case sees entries left by another.
class ngl_state_cache_bindings : public fixture, public ::testing::WithParamInterface<binding_case> {};

TEST_P(ngl_state_cache_bindings, device_calls) {
  const binding_case& c = GetParam();
  if (c.before) c.before(*this);
  // Must come after the preparation, or its calls would be counted with those of the action.
  d3d9_control_clear_log();
  c.action(*this);
  // Walks the fixed list and not the case's map, so that kinds missing from the map are held to
  // zero.
  for (const char* name : binding_calls) {
    auto expected = c.calls.find(name);
    EXPECT_EQ(d3d9_control_count(name), expected == c.calls.end() ? 0u : expected->second) << c.name << ": " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(cases, ngl_state_cache_bindings, ::testing::ValuesIn(binding_cases),
                         [](const ::testing::TestParamInfo<binding_case>& info) {
                           // Test names may hold only letters, digits and underscores, which the
                           // sentences in the name field don't satisfy.
                           return "case_" + std::to_string(info.index);
                         });

TEST_F(ngl_state_cache_device_test, entries_start_at_zero_so_a_first_zero_reaches_nothing) {
  // The device itself starts with depth writes on, yet the zeroed entry equals the request and
  // nothing is sent. Marking the entries at device start is what lets such a 0 through.
  nglSetRenderStateCached(D3DRS_ZWRITEENABLE, 0);
  nglSetSamplerStateCached(0, D3DSAMP_MIPFILTER, 0);
  nglSetD3DTexture(0, nullptr);
  nglSetD3DVertexShader(nullptr);
  EXPECT_TRUE(d3d9_control_current_frame().calls.empty());
  EXPECT_EQ(nglSetRenderStateCached(D3DRS_ZWRITEENABLE, 1), D3D_OK);
  // 14 is the number of D3DRS_ZWRITEENABLE. The full list is compared, so the earlier 0 must not
  // appear in it either.
  EXPECT_EQ(calls_named("SetRenderState"), (std::vector<std::string>{"SetRenderState(14, 1)"}));
}

// The 36 words are 16 textures, 16 stream buffers, and one each for indices, pixel shader, vertex
// shader and declaration.
TEST_F(ngl_state_cache_device_test, invalidation_marks_the_36_binding_words_and_no_state) {
  nglSetRenderStateCached(D3DRS_CULLMODE, D3DCULL_CW);
  nglSetSamplerStateCached(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  nglInvalidateStateCache();
  for (uintptr_t texture : nglStateCache.textures) EXPECT_EQ(texture, ngl_state_invalid);
  // Marking the buffer is enough to force a stream out again, since a request is dropped only if
  // buffer, offset and declaration all match.
  for (const ngl_stream_binding& stream : nglStateCache.streams)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stream.buffer), ngl_state_invalid);
  EXPECT_EQ(nglStateCache.index_buffer, ngl_state_invalid);
  EXPECT_EQ(nglStateCache.pixel_shader, ngl_state_invalid);
  EXPECT_EQ(nglStateCache.vertex_shader, ngl_state_invalid);
  EXPECT_EQ(nglStateCache.declaration, ngl_state_invalid);
  EXPECT_EQ(nglStateCache.render_states[D3DRS_CULLMODE], D3DCULL_CW);
  // Never set by this test, so it must still be 0: an invalidation that ran on into the state
  // tables would show here.
  EXPECT_EQ(nglStateCache.render_states[D3DRS_ZENABLE], 0u);
  EXPECT_EQ(nglStateCache.sampler_states[1][D3DSAMP_MAGFILTER], D3DTEXF_LINEAR);
}

// A reset gives the device its defaults back: culling counter-clockwise,
// depth writes on. Entries left as they were would keep the next set of the
// old values from the device.
TEST_F(ngl_state_cache_device_test, after_a_reset_every_state_is_unknown_and_its_next_set_reaches_the_device) {
  nglSetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
  nglSetRenderStateCached(D3DRS_ZWRITEENABLE, 0);
  nglSetSamplerStateCached(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  nglSetD3DTexture(0, textures[0]);
  // Leaves the texture entry at 0, so that only a mark can make the null after the reset reach the
  // device.
  nglSetD3DTexture(0, nullptr);

  D3DPRESENT_PARAMETERS p = parameters(64, 32);
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  // These three confirm that the reset really restored the defaults. Without that, the counts
  // further down would prove nothing.
  ASSERT_EQ(device_render_state(D3DRS_CULLMODE), DWORD{D3DCULL_CCW});
  ASSERT_EQ(device_render_state(D3DRS_ZWRITEENABLE), 1u);
  ASSERT_EQ(device_sampler_state(0, D3DSAMP_ADDRESSU), DWORD{D3DTADDRESS_WRAP});

  // Goes further than nglInvalidateStateCache: the render-state and sampler-state entries are
  // marked along with the bindings.
  ngl_state_cache_forget_device_states();
  for (uint32_t state : nglStateCache.render_states) ASSERT_EQ(state, ngl_state_invalid);
  for (const auto& stage : nglStateCache.sampler_states)
    for (uint32_t state : stage) ASSERT_EQ(state, ngl_state_invalid);
  EXPECT_EQ(nglStateCache.textures[0], ngl_state_invalid);

  d3d9_control_clear_log();
  nglSetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
  // The telling case: 0 would match a zeroed entry and leave depth writes on, so the entry has to
  // be marked and not cleared.
  nglSetRenderStateCached(D3DRS_ZWRITEENABLE, 0);
  nglSetSamplerStateCached(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  nglSetD3DTexture(0, nullptr);
  EXPECT_EQ(d3d9_control_count("SetRenderState"), 2u);
  EXPECT_EQ(d3d9_control_count("SetSamplerState"), 1u);
  EXPECT_EQ(d3d9_control_count("SetTexture"), 1u);
  EXPECT_EQ(device_render_state(D3DRS_CULLMODE), DWORD{D3DCULL_NONE});
  EXPECT_EQ(device_render_state(D3DRS_ZWRITEENABLE), 0u);
  EXPECT_EQ(device_sampler_state(0, D3DSAMP_ADDRESSU), DWORD{D3DTADDRESS_CLAMP});
  // Once set, the rule holds again.
  d3d9_control_clear_log();
  nglSetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
  EXPECT_EQ(d3d9_control_count("SetRenderState"), 0u);
}

TEST_F(ngl_state_cache_device_test, unbind_all_clears_stream_0_indices_shaders_and_every_stage) {
  bind_everything(*this);
  // Stage 7 shows that more than stage 0 is cleared, and stream 1 shows that streams past 0 are
  // left alone.
  nglSetD3DTexture(7, textures[1]);
  nglSetVertexStream(&buffers[1], &formats[0], 0, 1);
  d3d9_control_clear_log();

  ngliUnbindAll();
  // One call for each of the 16 stages, although only stages 0 and 7 held a texture.
  EXPECT_EQ(d3d9_control_count("SetTexture"), 16u);
  EXPECT_EQ(d3d9_control_count("SetStreamSource"), 1u);
  EXPECT_EQ(d3d9_control_count("SetIndices"), 1u);
  EXPECT_EQ(d3d9_control_count("SetVertexShader"), 1u);
  EXPECT_EQ(d3d9_control_count("SetPixelShader"), 1u);
  // The declaration stays bound on the device while its entry goes to 0. That is why binding
  // everything again at the end sends the declaration once more.
  EXPECT_EQ(d3d9_control_count("SetVertexDeclaration"), 0u);

  for (DWORD stage = 0; stage < 16; ++stage) {
    // Starts as a non-null pointer so that the null checked below can only have been written by
    // GetTexture.
    IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    EXPECT_EQ(device->GetTexture(stage, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr) << stage;
    EXPECT_EQ(nglStateCache.textures[stage], 0u);
  }
  IDirect3DVertexBuffer9* stream = nullptr;
  UINT offset = 0, stride = 0;
  EXPECT_EQ(device->GetStreamSource(0, &stream, &offset, &stride), D3D_OK);
  EXPECT_EQ(stream, nullptr);
  // Only stream 0: stream 1 keeps its buffer, on the device and in its entry.
  EXPECT_EQ(device->GetStreamSource(1, &stream, &offset, &stride), D3D_OK);
  EXPECT_EQ(stream, d3d_buffers[1]);
  // GetStreamSource adds a reference to the buffer it returns. The check is needed because a
  // failed EXPECT doesn't end the test.
  if (stream) stream->Release();
  // The entry holds the address of the nglVertexBuffer, not of the D3D buffer inside it, so the
  // two checks compare different pointers.
  EXPECT_EQ(nglStateCache.streams[1].buffer, &buffers[1]);
  IDirect3DIndexBuffer9* bound_indices = nullptr;
  EXPECT_EQ(device->GetIndices(&bound_indices), D3D_OK);
  EXPECT_EQ(bound_indices, nullptr);
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  EXPECT_EQ(device->GetVertexShader(&vs), D3D_OK);
  EXPECT_EQ(device->GetPixelShader(&ps), D3D_OK);
  EXPECT_EQ(vs, nullptr);
  EXPECT_EQ(ps, nullptr);
  EXPECT_EQ(nglStateCache.streams[0].buffer, nullptr);
  EXPECT_EQ(nglStateCache.index_buffer, 0u);
  EXPECT_EQ(nglStateCache.vertex_shader, 0u);
  EXPECT_EQ(nglStateCache.pixel_shader, 0u);
  EXPECT_EQ(nglStateCache.declaration, 0u);

  // The entries say null, so binding null again sends nothing, and what was
  // bound before reaches the device again.
  d3d9_control_clear_log();
  nglSetD3DTexture(0, nullptr);
  nglSetD3DVertexShader(nullptr);
  EXPECT_TRUE(d3d9_control_current_frame().calls.empty());
  bind_everything(*this);
  EXPECT_EQ(d3d9_control_count("SetTexture"), 1u);
  EXPECT_EQ(d3d9_control_count("SetVertexDeclaration"), 1u);
  EXPECT_EQ(d3d9_control_count("SetStreamSource"), 1u);
}

// A state index past the tables is refused with one report per kind; the
// vertex-texture samplers have no entries and every call reaches the device.
TEST_F(ngl_state_cache_device_test, indices_past_the_tables_are_refused_but_vertex_texture_samplers_reach_the_device) {
  debug_capture report;
  // The second round repeats every refused request to show that it adds no further report.
  for (int i = 0; i < 2; ++i) {
    // The table has 256 entries, so 256 is the first index past it, and the next line tries the
    // largest possible one.
    EXPECT_EQ(nglSetRenderStateCached(256, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(nglSetRenderStateCached(0xFFFFFFFFu, 0), D3DERR_INVALIDCALL);
    nglSetSamplerStateCached(0, 16, 1);
    nglSetSamplerStateCached(16, D3DSAMP_MAGFILTER, 1);
    // 256 and 261 lie directly on either side of the vertex-texture samplers 257 to 260, so both
    // ends of that range are checked.
    nglSetSamplerStateCached(256, D3DSAMP_MAGFILTER, 1);
    nglSetSamplerStateCached(261, D3DSAMP_MAGFILTER, 1);
    // A vertex-texture stage doesn't excuse a bad type: 16 is refused here too.
    nglSetSamplerStateCached(257, 16, 1);
  }
  EXPECT_TRUE(d3d9_control_current_frame().calls.empty());
  EXPECT_EQ(report.count(), 2u) << debug_capture::text();
  EXPECT_TRUE(report.contains("render state 256")) << debug_capture::text();
  EXPECT_TRUE(report.contains("sampler state 16 of stage 0")) << debug_capture::text();

  for (int i = 0; i < 2; ++i) {
    // Four stages in two rounds give the 8 calls counted below. The second round sends equal
    // values again because there is no entry to compare with.
    for (uint32_t stage = 257; stage <= 260; ++stage) nglSetSamplerStateCached(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    nglSetD3DTexture(257, nullptr);
  }
  EXPECT_EQ(d3d9_control_count("SetSamplerState"), 8u);
  EXPECT_EQ(d3d9_control_count("SetTexture"), 2u);
  // The fourth call of the first round: stage 260, D3DSAMP_MAGFILTER as 5, D3DTEXF_LINEAR as 2.
  EXPECT_EQ(calls_named("SetSamplerState")[3], "SetSamplerState(260, 5, 2)");
  EXPECT_EQ(report.count(), 2u);
}

// Set against a device fresh from creation: each entry is unknown exactly
// where the device's default is not 0, so every first request reaching an
// unknown entry is sent and a first 0 elsewhere rightly sends nothing.
TEST_F(ngl_state_cache_device_test, device_start_marks_exactly_the_states_whose_default_is_not_zero) {
  // A value that is neither 0 nor the mark shows that every entry is written, including those that
  // must become 0.
  std::fill_n(&nglStateCache.render_states[0], 256, 0x12345678u);
  ngl_state_cache_start_device_states();
  for (uint32_t state = 0; state < 256; ++state) {
    const uint32_t wanted = device_render_state(state) != 0 ? ngl_state_invalid : 0u;
    EXPECT_EQ(nglStateCache.render_states[state], wanted) << "render state " << state;
  }
  for (uint32_t stage = 0; stage < 16; ++stage)
    for (uint32_t type = 0; type < 16; ++type) {
      // Sampler state types run from 1 to 13. The other columns of the table have no device state
      // behind them and are expected to be 0.
      const DWORD on_device = type >= 1 && type <= 13 ? device_sampler_state(stage, type) : 0;
      EXPECT_EQ(nglStateCache.sampler_states[stage][type], on_device != 0 ? ngl_state_invalid : 0u)
          << "stage " << stage << " type " << type;
    }

  nglSetZWriteEnable(false);
  nglSetCullMode(D3DCULL_NONE);
  // Wrap is already the device's default, but as 1 it isn't zero, so its entries are marked and
  // both calls go out. The depth bias and mip filter requests below are 0 by default and send
  // nothing.
  nglSetSamplerAddress(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
  nglSetDepthBias(0.0f, 0.0f);
  nglSetSamplerStateCached(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  EXPECT_EQ(state_calls(), (std::vector<std::string>{"SetRenderState(14, 0)", "SetRenderState(22, 1)",
                                                     "SetSamplerState(0, 1, 1)", "SetSamplerState(0, 2, 1)"}));
  EXPECT_EQ(device_render_state(D3DRS_ZWRITEENABLE), 0u);
  EXPECT_EQ(device_render_state(D3DRS_CULLMODE), DWORD{D3DCULL_NONE});
}

// Uses no fixture, so nglDevice is still null. The cache is a global all the same and is zeroed by
// hand before and after.
TEST(ngl_state_cache, setters_without_a_device_keep_their_entries_and_call_nothing) {
  ASSERT_EQ(nglDevice, nullptr);
  nglStateCache = {};
  // The entry is written even though there is no device to call. The same request again therefore
  // matches it and returns D3D_OK.
  EXPECT_EQ(nglSetRenderStateCached(D3DRS_CULLMODE, D3DCULL_CW), D3DERR_INVALIDCALL);
  EXPECT_EQ(nglSetRenderStateCached(D3DRS_CULLMODE, D3DCULL_CW), D3D_OK);
  // Null buffer, null format and offset 0 equal the zeroed entry, so this returns before it looks
  // at the device.
  nglSetVertexStream(nullptr, nullptr, 0, 0);
  ngliUnbindAll();
  EXPECT_EQ(nglStateCache.render_states[D3DRS_CULLMODE], DWORD{D3DCULL_CW});
  nglStateCache = {};
}

}  // namespace
