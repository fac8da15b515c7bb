/*
 * Runs the renderer's device layer on a controllable Direct3D 9 device that records the calls and
 * draws it receives, then compares that record, and the device's own state, with what the renderer
 * reports. The fixture prepares a window and a video mode but no device. Tests adjust settings,
 * depth formats, clock or state cache first and then call start(), because start-up reads them.
 * The state cache, video mode, clock and control settings are process-wide, so tests set or reset
 * what they depend on. Objects a test creates must be destroyed before tear-down, which shuts the
 * renderer down and expects a live object count of zero.
 */
#include "render/ngl/device/ngl_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/game_clock.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "fixtures/support/debug_capture.h"
#include "render/ngl/ngl.h"
#include "render/ngl/shaders/ngl_builtin_shaders.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/textures/ngl_quad.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/ngl/frame/ngl_timer.h"
#include "render/ngl/device/ngl_window.h"
#include "twl/twl_control.h"
#include "win32/user/user_control.h"
#include "win32/user/user_test_window.h"

namespace {

// Width and height differ, so swapping them in a buffer would show. Whole-surface reads are
// expected to give 64 * 48 = 3072 pixels.
constexpr uint32_t test_width = 64;
constexpr uint32_t test_height = 48;

// The device's own answer for a render or sampler state.
DWORD render_state(D3DRENDERSTATETYPE state) {
  // Stays 0 if the query writes nothing, so a failed query looks the same as a state that is
  // really 0.
  DWORD value = 0;
  nglDevice->GetRenderState(state, &value);
  return value;
}
DWORD sampler_state(DWORD sampler, D3DSAMPLERSTATETYPE type) {
  DWORD value = 0;
  nglDevice->GetSamplerState(sampler, type, &value);
  return value;
}
// GetRenderTarget adds a reference, which is dropped at once so that the live object count stays
// right. The returned pointer is therefore borrowed: use it for comparison while the renderer
// still holds the surface, and do not release it.
IDirect3DSurface9* bound_target() {
  IDirect3DSurface9* surface = nullptr;
  nglDevice->GetRenderTarget(0, &surface);
  if (surface != nullptr) surface->Release();
  return surface;
}
// Borrowed in the same way as the result of bound_target(). Null means that no depth surface is
// bound.
IDirect3DSurface9* bound_depth() {
  IDirect3DSurface9* surface = nullptr;
  nglDevice->GetDepthStencilSurface(&surface);
  if (surface != nullptr) surface->Release();
  return surface;
}

// Names are copied in the order recorded, repeats included, so calls made later do not change a
// list already taken.
std::vector<std::string> frame_call_names() {
  std::vector<std::string> names;
  for (const d3d9_call& call : d3d9_control_current_frame().calls) names.push_back(call.name);
  return names;
}

// Gives the position of the first occurrence, or -1 when the name is absent. The order check
// relies on that -1 being no greater than any position it has already seen.
int first_index(const std::vector<std::string>& names, const std::string& name) {
  auto at = std::find(names.begin(), names.end(), name);
  return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

// A renderer started on a small window and shut down after each test; the
// shut-down must leave nothing of the device alive.
class NglDeviceTest : public ::testing::Test {
 protected:
  // Injected failures and depth formats are cleared before anything else, since a value left by
  // another test would change what start-up does. The renderer is not started here, so a test can
  // still change its inputs.
  void SetUp() override {
    twl_control_reset();
    user_control_reset();
    d3d9_control_fail_create(false);
    d3d9_control_fail_create_device(false);
    d3d9_control_set_depth_formats({});
    d3d9_control_reset_events();
    window = platform::create_test_render_window(64, "device test");
    // The mode has to be in place before start-up, because the present parameters and the frame
    // buffers take their size from it.
    nglSetWindowed(true);
    nglSetVideoMode(test_width, test_height, false);
  }
  // Runs after tests that have already shut down, or whose start-up failed, so nglShutdown has to
  // accept being called with no device. The checks come before the resets so that they see the
  // state the shut-down left.
  void TearDown() override {
    nglShutdown();
    EXPECT_EQ(nglDevice, nullptr);
    // One unreleased reference is enough to fail here, including one taken by a test through a
    // Direct3D getter.
    EXPECT_EQ(d3d9_control_live_objects(), 0u);
    EXPECT_FALSE(ngl_timer_running());
    d3d9_control_set_depth_formats({});
    d3d9_control_fail_create_device(false);
    // The hooks write to this file's counters and would otherwise stay registered for the tests
    // that follow.
    nglSetLostDeviceHooks(nullptr, nullptr);
    platform::game_clock_set_driven(false);
    user_control_reset();
    twl_control_reset();
  }
  // A failed ASSERT returns from this helper only. The calling test continues with the failure
  // recorded, so later lines can still run without a device.
  void start() { ASSERT_TRUE(nglSetWindowAndInit(window)); }
  HWND window = nullptr;
};

// Needs no device: ngliFillPresentParameters works from the settings, the windowed flag and the
// video mode alone, and the result is read back through ngl_present_parameters().
TEST(NglPresentParameters, VSyncAndRefreshFromTheSettings) {
  struct {
    bool windowed;
    bool set_vsync;
    float vsync;
    bool set_hz;
    float hz;
    UINT refresh;
    UINT interval;
  } cases[] = {
      {true, false, 0, false, 0, 0, D3DPRESENT_INTERVAL_IMMEDIATE},       // defaults, windowed
      {false, false, 0, false, 0, 60, D3DPRESENT_INTERVAL_IMMEDIATE},     // defaults, full screen: 60 Hz
      {false, true, 1, true, 75.9f, 75, D3DPRESENT_INTERVAL_DEFAULT},     // truncated rate, vsync on
      {true, true, 1, true, 75, 0, D3DPRESENT_INTERVAL_DEFAULT},          // no rate when windowed
      {false, true, 0, true, -50, 0, D3DPRESENT_INTERVAL_IMMEDIATE},      // a negative rate: the adapter's
  };
  for (const auto& c : cases) {
    twl_control_reset();
    // A setting is written only when its row asks for it, because an absent key differs from a key
    // holding a number. Full screen with no VideoHz gives 60, while VideoHz at -50 gives 0.
    if (c.set_vsync) twl_control_set_number("VideoVSync", c.vsync);
    if (c.set_hz) twl_control_set_number("VideoHz", c.hz);
    nglSetWindowed(c.windowed);
    nglSetVideoMode(1280, 720, true);
    ngliFillPresentParameters();
    const D3DPRESENT_PARAMETERS& p = *ngl_present_parameters();
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, c.refresh) << c.windowed << " " << c.hz;
    EXPECT_EQ(p.PresentationInterval, c.interval) << c.windowed << " " << c.vsync;
    EXPECT_EQ(p.Windowed, c.windowed ? TRUE : FALSE);
    EXPECT_EQ(p.BackBufferWidth, 1280u);
    EXPECT_EQ(p.BackBufferHeight, 720u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(p.Flags, 0u);
  }
  // The windowed flag outlives the loop, whose last row left it at full screen.
  twl_control_reset();
  nglSetWindowed(true);
}

TEST(NglVideoMode, TableEntriesAndTheSetMode) {
  struct {
    uint32_t entry, width, height;
  } rows[] = {{1, 640, 480}, {2, 800, 600}, {3, 1024, 768}, {4, 1280, 720}, {5, 1920, 1080}};
  for (const auto& row : rows) {
    nglSelectVideoModeEntry(row.entry);
    EXPECT_EQ(nglVideoMode.mode_id, row.entry);
    EXPECT_EQ(nglVideoMode.width, row.width);
    EXPECT_EQ(nglVideoMode.height, row.height);
    // Entries 4 and 5 have 16:9 sizes and still report false, so the answer is not worked out from
    // width and height. It turns true below, where nglSetVideoMode is passed true.
    EXPECT_FALSE(nglIsWidescreen());
  }
  nglSetVideoMode(1366, 768, true);
  // A size set directly gets id 6, one past the last table entry, even when a table entry was
  // selected just before.
  EXPECT_EQ(nglVideoMode.mode_id, 6u);
  EXPECT_TRUE(nglIsWidescreen());
  EXPECT_EQ(nglVideoMode.fifty_hertz, 0);
  // Out of the table: nothing changes.
  nglSelectVideoModeEntry(0);
  nglSelectVideoModeEntry(7);
  EXPECT_EQ(nglVideoMode.mode_id, 6u);
  EXPECT_EQ(nglVideoMode.width, 1366u);
}

TEST_F(NglDeviceTest, NoModeSetTakesEntryFour) {
  // Wipes the 64 by 48 mode made by the fixture. With nothing chosen, start-up falls back to table
  // entry 4, which is 1280 by 720, and both the present parameters and the back buffer must follow
  // it.
  nglVideoMode = {0, 0, 0, 0, 0};
  start();
  EXPECT_EQ(nglVideoMode.mode_id, 4u);
  EXPECT_EQ(ngl_present_parameters()->BackBufferWidth, 1280u);
  EXPECT_EQ(nglGetBackBuffer()->width, 1280u);
  EXPECT_EQ(nglGetBackBuffer()->height, 720u);
}

// A host without a window gets the renderer's own; it goes with the renderer.
TEST_F(NglDeviceTest, WithoutAHostWindowTheFallbackWindowIsUsed) {
  ASSERT_TRUE(nglSetWindowAndInit(nullptr));
  // The handle is kept in a local because the getter returns null after the shut-down, while
  // IsWindow still needs the old value to show that the window was destroyed.
  HWND own = ngl_window_owned();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, window);
  EXPECT_EQ(nglGetWindow(), own);
  EXPECT_EQ(ngl_present_parameters()->hDeviceWindow, own);
  nglShutdown();
  EXPECT_EQ(ngl_window_owned(), nullptr);
  EXPECT_EQ(nglGetWindow(), nullptr);
  EXPECT_FALSE(IsWindow(own));
}

TEST_F(NglDeviceTest, CreationRunsItsStepsInOrder) {
  start();
  ASSERT_NE(nglDevice, nullptr);
  EXPECT_EQ(nglDevice, d3d9_control_device());
  EXPECT_NE(ngl_d3d, nullptr);
  EXPECT_EQ(nglGetWindow(), window);
  EXPECT_EQ(ngl_present_parameters()->hDeviceWindow, window);
  EXPECT_TRUE(ngl_timer_running());

  std::vector<std::string> names = frame_call_names();
  // Only the first occurrence of each name counts, so later repeats, such as a sampler state set
  // for another sampler, do not disturb the order.
  const char* order[] = {"CreateIndexBuffer", "CreateVertexBuffer",  "GetDeviceCaps", "SetSamplerState",
                         "CreateVertexDeclaration", "CreateVertexShader", "CreatePixelShader", "CreateTexture",
                         "Clear"};
  int previous = -1;
  for (const char* name : order) {
    int at = first_index(names, name);
    // A missing name gives -1, which is not greater than any earlier position, nor than the
    // initial -1, so absence fails just as a wrong order does.
    EXPECT_GT(at, previous) << name;
    previous = at;
  }
  // Every sampler filters linearly.
  for (DWORD sampler = 0; sampler < 16; ++sampler) {
    EXPECT_EQ(sampler_state(sampler, D3DSAMP_MINFILTER), D3DTEXF_LINEAR) << sampler;
    EXPECT_EQ(sampler_state(sampler, D3DSAMP_MAGFILTER), D3DTEXF_LINEAR) << sampler;
    EXPECT_EQ(sampler_state(sampler, D3DSAMP_MIPFILTER), D3DTEXF_LINEAR) << sampler;
  }
  // The built-in declarations with their strides, and the shaders by their
  // program ids.
  const uint32_t strides[] = {16, 20, 24, 44};
  // The loop runs to ngl_builtin_format_count while the strides are listed by hand in index order,
  // so a new built-in format needs its stride added to the array.
  for (int i = 0; i < ngl_builtin_format_count; ++i) {
    ASSERT_NE(ngl_builtin_format(i)->declaration, nullptr) << i;
    EXPECT_EQ(ngl_builtin_format(i)->stride, strides[i]);
  }
  // The device reports which program a shader object was made from. Comparing that with the
  // table's id catches shaders created in the wrong slot, which a null check would miss.
  for (int i = 0; i < ngl_builtin_vertex_shader_count; ++i)
    EXPECT_EQ(d3d9_control_shader_program(ngl_builtin_vertex_shader(i)->d3d_shader), ngl_builtin_vertex_program(i));
  for (int i = 0; i < ngl_builtin_pixel_shader_count; ++i)
    EXPECT_EQ(d3d9_control_shader_program(ngl_builtin_pixel_shader(i)->d3d_shader), ngl_builtin_pixel_program(i));
  // Pins the table sizes, so adding or removing a built-in shader means changing these numbers
  // too.
  EXPECT_EQ(ngl_builtin_vertex_shader_count, 7);
  EXPECT_EQ(ngl_builtin_pixel_shader_count, 13);  // the movie shader the 13th
}

TEST_F(NglDeviceTest, FrameBuffersAreNamedScreenTargetsAndTheBackBufferIsBoundAndCleared) {
  start();
  struct {
    nglTexture* texture;
    const char* name;
  } buffers[] = {{nglGetFrontBuffer(), "nglFrontBuffer"},
                 {nglGetBackBuffer(), "nglBackBuffer"},
                 {ngl_back_buffer_ldr2(), "nglBackBufferLDR2"},
                 {ngl_back_buffer_hdr2(), "nglBackBufferHDR2"}};
  for (const auto& b : buffers) {
    ASSERT_NE(b.texture, nullptr) << b.name;
    EXPECT_EQ(b.texture->name.hash, string_hash(b.name)) << b.name;
    EXPECT_TRUE(b.texture->flags & ngl_texture_screen_target) << b.name;
    EXPECT_EQ(b.texture->width, test_width);
    EXPECT_EQ(b.texture->height, test_height);
    EXPECT_EQ(b.texture->format, static_cast<uint32_t>(D3DFMT_A8R8G8B8));
    EXPECT_NE(b.texture->surface, nullptr) << b.name;
  }
  // The front buffer has no depth companion. The main depth buffer is the one attached to the back
  // buffer, and it is bound together with it.
  EXPECT_EQ(nglGetFrontBuffer()->depth_texture, nullptr);
  nglTexture* depth = nglGetMainDepthBuffer();
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth, nglGetBackBuffer()->depth_texture);
  EXPECT_EQ(bound_target(), nglGetBackBuffer()->surface);
  EXPECT_EQ(bound_depth(), depth->surface);
  std::vector<uint32_t> pixels = d3d9_control_read_pixels(nglGetBackBuffer()->surface);
  // The size is asserted first because all_of is true for an empty range, so a failed read would
  // otherwise pass as a cleared buffer.
  ASSERT_EQ(pixels.size(), test_width * test_height);
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0; }));
}

// The first readable depth format of INTZ, RAWZ, DF24, DF16 that the device
// takes; none gives no depth copy and a plain D24S8 depth surface.
TEST_F(NglDeviceTest, ReadableDepthProbeOrder) {
  // The offered lists are deliberately not in probe order. With DF16, RAWZ and INTZ offered in
  // that sequence the result is INTZ, so the renderer's own preference decides and not the order
  // of the list.
  struct {
    std::vector<D3DFORMAT> offered;
    uint32_t chosen;
  } cases[] = {
      {{}, 0},
      {{D3DFMT_DF16, D3DFMT_DF24}, static_cast<uint32_t>(D3DFMT_DF24)},
      {{D3DFMT_DF16, D3DFMT_RAWZ, D3DFMT_INTZ}, static_cast<uint32_t>(D3DFMT_INTZ)},
      {{D3DFMT_DF16, D3DFMT_RAWZ}, static_cast<uint32_t>(D3DFMT_RAWZ)},
      {{D3DFMT_DF16}, static_cast<uint32_t>(D3DFMT_DF16)},
  };
  for (const auto& c : cases) {
    // The format is probed during start-up, so each row sets its list first and then goes through
    // a full start and shut-down.
    d3d9_control_set_depth_formats(c.offered);
    start();
    EXPECT_EQ(ngl_readable_depth_format(), c.chosen);
    nglTexture* depth = nglGetMainDepthBuffer();
    ASSERT_NE(depth, nullptr);
    if (c.chosen == 0) {
      EXPECT_EQ(nglGetDepthCopyTexture(), nullptr);
      EXPECT_EQ(depth->format, static_cast<uint32_t>(D3DFMT_D24S8));
      EXPECT_EQ(depth->d3d_texture, nullptr);  // a surface only
      // The flag on the back buffer tells whether its depth can be sampled, and it has to agree
      // with whether a depth copy texture exists.
      EXPECT_FALSE(nglGetBackBuffer()->flags & ngl_texture_readable_depth);
    } else {
      ASSERT_NE(nglGetDepthCopyTexture(), nullptr);
      EXPECT_EQ(nglGetDepthCopyTexture()->format, static_cast<uint32_t>(D3DFMT_R32F));
      EXPECT_EQ(depth->format, c.chosen);
      EXPECT_NE(depth->d3d_texture, nullptr);  // a depth texture the copy can sample
      EXPECT_TRUE(nglGetBackBuffer()->flags & ngl_texture_readable_depth);
    }
    EXPECT_NE(depth->surface, nullptr);
    nglShutdown();
    // Checked for each row as well as in tear-down, so a leak shows up with the format that caused
    // it and does not carry over into the next start.
    EXPECT_EQ(d3d9_control_live_objects(), 0u);
  }
}

TEST_F(NglDeviceTest, HeapsAreMadeWithTheDeviceAndResized) {
  start();
  // Type 0 is the frame arena in bytes, type 1 the dynamic index buffers counted in indices, type
  // 2 the dynamic vertex buffers in bytes and type 3 the general block, which starts at size 0 and
  // so has no memory.
  EXPECT_EQ(nglGetHeapSize(0), 0x40000u);
  EXPECT_EQ(nglGetHeapSize(1), 0x100000u);
  EXPECT_EQ(nglGetHeapSize(2), 0x800000u);
  EXPECT_EQ(nglGetHeapSize(3), 0u);
  EXPECT_EQ(ngl_general_block(), nullptr);

  nglSetHeapSize(3, 16, true);
  EXPECT_EQ(nglGetHeapSize(3), 16u);
  // The block keeps its 128-byte alignment even though only 16 bytes were asked for.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(ngl_general_block()) % 128, 0u);
  nglSetHeapSize(0, 0x10000, true);
  EXPECT_EQ(ngl_frame_arena_size(), 0x10000u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(ngl_frame_arena_base()) % 8, 0u);
  // The frame's allocations come from that block.
  EXPECT_EQ(ngl_frame_arena_reserved(), 0x10000u);
  auto* block = static_cast<uint8_t*>(ngl_frame_arena_base());
  auto* taken = static_cast<uint8_t*>(render_list_alloc(64, 16));
  ASSERT_NE(taken, nullptr);
  EXPECT_GE(taken, block);
  // The end of the allocation is tested as well as its start: all 64 bytes must lie inside the
  // resized 0x10000-byte block.
  EXPECT_LE(taken + 64, block + 0x10000);

  nglSetHeapSize(2, 4096, true);
  // The second pass looks at the buffer that is current after a toggle, so a resize that replaced
  // just one of them would leave the old size visible.
  for (int frame = 0; frame < 2; ++frame) {
    IDirect3DVertexBuffer9* vertices = ngl_dynamic_vertex_buffer();
    ASSERT_NE(vertices, nullptr);
    D3DVERTEXBUFFER_DESC desc = {};
    vertices->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 4096u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    // An FVF of 0 means the buffer carries no fixed vertex layout; the layout comes from the
    // vertex declaration in use.
    EXPECT_EQ(desc.FVF, 0u);
    ngl_toggle_dynamic_buffers();
  }
  nglSetHeapSize(1, 100, true);
  D3DINDEXBUFFER_DESC index_desc = {};
  ngl_dynamic_index_buffer()->GetDesc(&index_desc);
  // The size asked for was 100 indices, and at 2 bytes each that makes 200 bytes.
  EXPECT_EQ(index_desc.Size, 200u);  // 16-bit indices
  EXPECT_EQ(index_desc.Format, D3DFMT_INDEX16);

  // Size 0 leaves nothing; a type above 3 changes nothing.
  nglSetHeapSize(1, 0, true);
  EXPECT_EQ(nglGetHeapSize(1), 0u);
  EXPECT_EQ(ngl_dynamic_index_buffer(), nullptr);
  // Toggling has to work with no buffers at all, and the buffer it switches to must be gone too.
  ngl_toggle_dynamic_buffers();
  EXPECT_EQ(ngl_dynamic_index_buffer(), nullptr);
  nglSetHeapSize(4, 1234, true);
  // The four sizes are 0x10000, 0, 4096 and 16 by now. Finding 1234 in one of them would mean that
  // type 4 had been mapped onto a valid heap.
  for (uint32_t type = 0; type < 4; ++type) EXPECT_NE(nglGetHeapSize(type), 1234u);
}

// Shared by the whole file because count_callback ignores its argument. It has to be set to zero
// before each measurement.
int callback_runs = 0;
void count_callback(void*) { ++callback_runs; }

// A frame being built when a heap is resized is sorted (and sent when asked)
// first; the resize then opens a fresh frame.
TEST_F(NglDeviceTest, ResizeDuringAFrameFinishesItFirst) {
  start();
  for (bool send : {true, false}) {
    callback_runs = 0;
    nglSetSceneCallback(0, count_callback, nullptr);
    const uint32_t presents = d3d9_control_presents();
    // The callback runs when the frame is sent, so it tells sending from mere sorting. With send
    // true it runs once and one present is added; with send false neither happens and the frame's
    // content is dropped.
    nglSetHeapSize(0, 0x20000, send);
    EXPECT_EQ(callback_runs, send ? 1 : 0) << send;
    EXPECT_EQ(d3d9_control_presents(), presents + (send ? 1 : 0)) << send;
    // The fresh frame has its own root with nothing set.
    ASSERT_NE(nglGetCurrentScene(), nullptr);
    EXPECT_EQ(nglGetCurrentScene(), nglGetRootScene());
    // The resize discards the callback along with the old frame, which is why each pass registers
    // it again. The second pass also asks for the size already in force, and the frame is still
    // finished.
    EXPECT_EQ(nglGetSceneCallback(0), nullptr);
    EXPECT_EQ(ngl_frame_arena_size(), 0x20000u);
  }
}

// The cache as at process start, then a device made: a request of 0 for a
// state whose default is not 0 (depth writes, culling, the z function's
// neighbours) reaches the device, as it must for the blends that switch
// depth writes off before any scene switched them on.
TEST_F(NglDeviceTest, AtCreationAFirstZeroForAStateWhoseDefaultIsNotZeroReachesTheDevice) {
  // Must come before start(), so that entries left by an earlier test cannot hide what device
  // creation does to the cache.
  nglStateCache = {};
  start();
  // Preconditions: if the device did not start with depth writes on and counter-clockwise culling,
  // the zeros requested below would prove nothing.
  ASSERT_EQ(render_state(D3DRS_ZWRITEENABLE), 1u);
  ASSERT_EQ(render_state(D3DRS_CULLMODE), DWORD{D3DCULL_CCW});
  // The cache drops a request equal to its entry. If an entry held 0 while the device held 1, this
  // call would be swallowed and depth writes would stay on.
  nglSetZWriteEnable(false);
  nglSetCullMode(D3DCULL_NONE);
  nglSetRenderStateCached(D3DRS_COLORWRITEENABLE, 0);
  nglSetRenderStateCached(D3DRS_BLENDFACTOR, 0);
  EXPECT_EQ(render_state(D3DRS_ZWRITEENABLE), 0u);
  EXPECT_EQ(render_state(D3DRS_CULLMODE), DWORD{D3DCULL_NONE});
  EXPECT_EQ(render_state(D3DRS_COLORWRITEENABLE), 0u);
  EXPECT_EQ(render_state(D3DRS_BLENDFACTOR), 0u);
  // States whose default is 0 still cost nothing for a first 0.
  d3d9_control_clear_log();
  nglSetDepthBias(0.0f, 0.0f);
  nglSetRenderStateCached(D3DRS_STENCILENABLE, 0);
  EXPECT_EQ(d3d9_control_count("SetRenderState"), 0u);
}

// A frame of mixed draws and setters: afterwards every entry that is known
// holds what the device holds.
TEST_F(NglDeviceTest, AfterAMixedFrameTheCacheEqualsTheDevice) {
  nglStateCache = {};
  start();
  // An entry equal to ngl_state_invalid is skipped because it claims nothing: the next request for
  // it goes to the device. An entry with any other value must match, or a later request could be
  // dropped wrongly.
  auto cache_matches_device = [](const char* when) {
    for (uint32_t state = 0; state < 256; ++state) {
      const uint32_t entry = nglStateCache.render_states[state];
      if (entry != ngl_state_invalid) {
        EXPECT_EQ(entry, render_state(static_cast<D3DRENDERSTATETYPE>(state))) << when << ": render state " << state;
      }
    }
    for (DWORD stage = 0; stage < 16; ++stage)
      for (uint32_t type = 1; type <= 13; ++type) {
        // Direct3D numbers its sampler state types from 1 to 13, so index 0 of each stage is not
        // looked at.
        const uint32_t entry = nglStateCache.sampler_states[stage][type];
        if (entry != ngl_state_invalid) {
          EXPECT_EQ(entry, sampler_state(stage, static_cast<D3DSAMPLERSTATETYPE>(type)))
              << when << ": stage " << stage << " type " << type;
        }
      }
  };
  cache_matches_device("after start-up");

  nglTexture* texture = nglCreateTexture(0, D3DFMT_A8R8G8B8, 4, 4, 1, 1);
  ASSERT_NE(texture, nullptr);
  for (int frame = 0; frame < 2; ++frame) {
    // Three quads with different blend settings share one texture, so sending the frame has to
    // switch blend states between draws.
    nglQuad translucent, additive, opaque;
    for (nglQuad* quad : {&translucent, &additive, &opaque}) {
      nglInitQuad(quad);
      nglSetQuadRect(quad, 10, 10, 100, 100);
      nglSetQuadTexture(quad, texture);
    }
    nglSetQuadBlend(&additive, 0x2c10000u, 2);
    nglSetQuadMapFlags(&opaque, 385);
    nglSetQuadBlend(&opaque, 0, 0);
    for (nglQuad* quad : {&translucent, &additive, &opaque}) ASSERT_NE(nglListAddQuad(quad), nullptr);
    nglSetSeparateBlend(5, 6, 0x80808080u, 2, 1, 1, 3);
    // Direct3D takes these two floats as bit patterns in DWORD states, so the comparison of cache
    // and device is an exact bitwise one.
    nglSetDepthBias(0.5f, -0.001f);
    nglSetZTestFunc(D3DCMP_GREATER);
    set_alpha_test_state(D3DCMP_GREATER, 0x80);
    // Culling alternates, NONE in the first frame and CCW in the second, so the second frame has
    // to replace a known entry with a different value.
    nglSetCullMode(frame ? D3DCULL_CCW : D3DCULL_NONE);
    nglSetFillMode(D3DFILL_WIREFRAME);
    nglSetSamplerFilter(3, 3, 3, 3, 8);
    nglSetSamplerAddress(3, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR);
    nglPresent();
    cache_matches_device(frame ? "second frame" : "first frame");
    // Returning to the defaults between frames means the second frame's setters change the values
    // again, where repeated ones would be dropped.
    nglSetDepthBias(0.0f, 0.0f);
    nglSetFillMode(D3DFILL_SOLID);
    nglDisableAlphaBlend();
  }
  // Has to happen inside the test, before tear-down expects no live objects.
  nglDestroyTexture(texture);
}

// Starts at a value other than 0, so if the release hook does not run the later check for 0 fails.
// These are globals because the hooks capture nothing.
size_t default_pool_at_release = 1000;
int restores = 0;

// A loss injected at frame k: the presents of the lost frames wait 100 ms of
// game time each, the reset finds nothing of the default pool alive, and
// afterwards the frame buffers are back and cached states reach the device.
TEST_F(NglDeviceTest, ALostDeviceRecovers) {
  // With the clock driven, game time moves only when something advances it, which is what allows
  // exact comparisons of elapsed time below. It is set before start-up so that the renderer sees
  // it from the beginning.
  platform::game_clock_set_driven(true, 0);
  platform::game_clock_set_main_thread();
  start();
  // Direct3D 9 refuses to reset a device while default pool resources are alive. The first hook
  // counts them just before the reset and so also shows that the renderer has already released its
  // own; the second runs after the reset.
  nglSetLostDeviceHooks([] { default_pool_at_release = d3d9_control_live_in_pool(D3DPOOL_DEFAULT); },
                        [] { ++restores; });
  default_pool_at_release = 1000;
  restores = 0;
  // A value other than the default is set before the loss, so that both the device's return to its
  // default and the cache forgetting the old value can be seen afterwards.
  nglSetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
  ASSERT_EQ(render_state(D3DRS_CULLMODE), D3DCULL_NONE);
  nglTexture* old_back = nglGetBackBuffer();

  constexpr int loss_frame = 3;
  constexpr int lost_answers = 2;
  int64_t start_time = platform::game_clock_now();
  for (int frame = 0; frame < loss_frame; ++frame) ngl_device_present();
  // Presents on a healthy device add no waiting time.
  EXPECT_EQ(platform::game_clock_now(), start_time);
  d3d9_control_lose_device(lost_answers);
  // Lost, lost, then not reset: the third present resets.
  for (int frame = 0; frame <= lost_answers; ++frame) {
    // Checked before each present, so a reset on the first or second one would be caught. Frames 0
    // and 1 find the device lost, and frame 2 finds it ready to be reset.
    EXPECT_EQ(restores, 0) << frame;
    ngl_device_present();
  }
  // All three presents wait, including the one that resets: (2 + 1) * 100 ms = 300 ms, converted
  // to clock ticks. Multiplying by the frequency before dividing by 1000 keeps the integer
  // division from losing precision.
  EXPECT_EQ(platform::game_clock_now() - start_time, (lost_answers + 1) * 100 * platform::game_clock_frequency / 1000);
  EXPECT_EQ(default_pool_at_release, 0u);
  EXPECT_EQ(restores, 1);
  EXPECT_EQ(nglDevice->TestCooperativeLevel(), D3D_OK);

  // The frame buffers are made again and bound.
  ASSERT_NE(nglGetBackBuffer(), nullptr);
  EXPECT_NE(nglGetBackBuffer()->surface, nullptr);
  EXPECT_EQ(bound_target(), nglGetBackBuffer()->surface);
  (void)old_back;
  // The device is at its defaults again; the same cached set now reaches it.
  EXPECT_EQ(render_state(D3DRS_CULLMODE), D3DCULL_CCW);
  // This is the same value that was cached before the loss. Had the cache kept it, the call would
  // be dropped as redundant and the device would stay at CCW.
  nglSetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
  EXPECT_EQ(render_state(D3DRS_CULLMODE), D3DCULL_NONE);
  nglSetSamplerStateCached(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  EXPECT_EQ(sampler_state(0, D3DSAMP_MINFILTER), D3DTEXF_LINEAR);
  // Later frames present normally.
  const uint32_t presents = d3d9_control_presents();
  ngl_device_present();
  ngl_device_present();
  // Each call gives exactly one present, so nothing of the lost state lingers.
  EXPECT_EQ(d3d9_control_presents(), presents + 2);
}

TEST_F(NglDeviceTest, ADeviceThatCannotBeMadeIsReported) {
  {
    // Each failure gets a capture of its own, limited to its block, so a message from one cannot
    // satisfy the check for the other.
    debug_capture capture;
    d3d9_control_fail_create_device(true);
    EXPECT_FALSE(nglSetWindowAndInit(window));
    EXPECT_EQ(nglDevice, nullptr);
    EXPECT_TRUE(capture.contains("Unable to create the Direct3D device")) << capture.text();
  }
  // Creating the device fails after the Direct3D object has been made, so the shut-down still has
  // something to release although nglDevice is null.
  nglShutdown();
  EXPECT_EQ(d3d9_control_live_objects(), 0u);
  d3d9_control_fail_create_device(false);
  {
    debug_capture capture;
    d3d9_control_fail_create(true);
    EXPECT_FALSE(nglSetWindowAndInit(window));
    // Switched off right after the attempt, because tear-down does not reset this setting.
    d3d9_control_fail_create(false);
    EXPECT_TRUE(capture.contains("Direct3D 9 is not available")) << capture.text();
  }
}

// Made by the renderer's start-up.
TEST_F(NglDeviceTest, BuiltInTexturesHoldTheirPixel) {
  start();
  const char* names[] = {"nglwhite", "nglblack", "nglinvisible"};
  // In the same order as the names. Invisible differs from black in its alpha: both have zero
  // colour, but black is opaque.
  const uint32_t pixels[] = {0xFFFFFFFFu, 0xFF000000u, 0x00000000u};
  for (int i = 0; i < 3; ++i) {
    nglTexture* texture = ngl_builtin_texture(i);
    ASSERT_NE(texture, nullptr) << names[i];
    EXPECT_EQ(texture->name.hash, string_hash(names[i]));
    EXPECT_EQ(texture->width, 1u);
    std::vector<uint32_t> read =
        d3d9_control_read_texture(static_cast<IDirect3DTexture9*>(texture->d3d_texture), 0);
    // Comparing with a one-element vector also checks the size: one pixel in total, so the height
    // is 1 as well as the width.
    EXPECT_EQ(read, std::vector<uint32_t>{pixels[i]}) << names[i];
  }
}

TEST_F(NglDeviceTest, BlitDrawsOneFullTargetStripWithTheBlitShaders) {
  start();
  // Depth writes are switched on explicitly so that their return after the blit can be observed.
  // Clearing the log afterwards leaves the blit's draw as the only one recorded.
  nglSetRenderStateCached(D3DRS_ZWRITEENABLE, TRUE);
  d3d9_control_clear_log();
  nglCopyTextureToSurface(nglGetFrontBuffer()->surface, nglGetBackBuffer());
  const auto& draws = d3d9_control_current_frame().draws;
  ASSERT_EQ(draws.size(), 1u);
  const d3d9_draw_snapshot& draw = draws[0];
  EXPECT_EQ(draw.primitive, D3DPT_TRIANGLESTRIP);
  EXPECT_EQ(draw.primitives, 2u);
  // The four vertices of the strip are handed over with the draw call, so the blit does not touch
  // the dynamic vertex buffer.
  EXPECT_TRUE(draw.user_pointer);
  EXPECT_EQ(draw.vertex_shader_id, ngl_builtin_vertex_program(ngl_vs_blit));
  EXPECT_EQ(draw.pixel_shader_id, ngl_builtin_pixel_program(ngl_ps_blit));
  EXPECT_EQ(draw.declaration, ngl_builtin_format(ngl_format_position_uv)->declaration);
  EXPECT_EQ(draw.textures[0], nglGetBackBuffer()->d3d_texture);
  EXPECT_EQ(draw.targets[0], nglGetFrontBuffer()->surface);
  // Depth writes come back; the depth test is on after the copy.
  EXPECT_EQ(render_state(D3DRS_ZWRITEENABLE), static_cast<DWORD>(TRUE));
  EXPECT_EQ(render_state(D3DRS_ZENABLE), static_cast<DWORD>(D3DZB_TRUE));
  // The blit leaves the shader entries marked unknown, so the next cached shader request reaches
  // the device even if it names the shader that was in use before.
  EXPECT_EQ(nglStateCache.vertex_shader, ngl_state_invalid);
  EXPECT_EQ(nglStateCache.pixel_shader, ngl_state_invalid);
}

// The blit's pixel shader is the device's own copy: what the back buffer
// holds arrives in the target.
TEST_F(NglDeviceTest, BlitCopiesThePixels) {
  start();
  // Clear acts on the bound target, which after start-up is the back buffer, the source of the
  // copy. The four bytes of the colour all differ, so a swapped channel would show.
  nglDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0);
  nglCopyTextureToSurface(nglGetFrontBuffer()->surface, nglGetBackBuffer());
  std::vector<uint32_t> pixels = d3d9_control_read_pixels(nglGetFrontBuffer()->surface);
  ASSERT_EQ(pixels.size(), test_width * test_height);
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0xFF336699u; }));
}

TEST_F(NglDeviceTest, DepthCopyTakesTheShaderOfTheFormatAndRestoresTheTargets) {
  for (D3DFORMAT format : {D3DFMT_INTZ, D3DFMT_RAWZ}) {
    d3d9_control_set_depth_formats({format});
    start();
    nglTexture* copy = nglGetDepthCopyTexture();
    ASSERT_NE(copy, nullptr);
    // The bindings are noted before the copy, which has to replace both of them: its target is the
    // copy texture and the depth surface is unbound.
    IDirect3DSurface9* target = bound_target();
    IDirect3DSurface9* depth = bound_depth();
    d3d9_control_clear_log();
    nglCopyDepthToTexture(copy->surface, nglGetMainDepthBuffer());
    const auto& draws = d3d9_control_current_frame().draws;
    ASSERT_EQ(draws.size(), 1u);
    // RAWZ has a shader of its own, while INTZ goes through the plain depth copy.
    EXPECT_EQ(draws[0].pixel_shader_id, ngl_builtin_pixel_program(format == D3DFMT_RAWZ ? ngl_ps_depth_copy_rawz
                                                                                        : ngl_ps_depth_copy));
    EXPECT_EQ(draws[0].depth, nullptr);  // not bound while it is read
    EXPECT_EQ(draws[0].targets[0], copy->surface);
    EXPECT_EQ(draws[0].textures[0], nglGetMainDepthBuffer()->d3d_texture);
    EXPECT_EQ(bound_target(), target);
    EXPECT_EQ(bound_depth(), depth);
    // Texture and sampler entries for stage 0 are left unknown after the copy, so later cached
    // requests for that stage are sent again.
    EXPECT_EQ(nglStateCache.sampler_states[0][D3DSAMP_MINFILTER], ngl_state_invalid);
    EXPECT_EQ(nglStateCache.textures[0], ngl_state_invalid);
    nglShutdown();
  }
  // The format probed at start-up outlives the shut-down: probe once more on
  // the device's own formats, so a later set-up is not left with RAWZ.
  d3d9_control_set_depth_formats({});
  start();
  nglShutdown();
}

// What each set of texture flags makes on the device, and that destroying
// it leaves nothing behind.
TEST_F(NglDeviceTest, CreatedTexturesByFlags) {
  start();
  // A surface-only request normally makes no texture. The last row adds the depth-stencil flag and
  // does get one along with its surface, so the depth can be sampled. The usage column is compared
  // only where a texture exists.
  struct {
    uint32_t flags;
    uint32_t format;
    uint32_t kind;     // 0: no texture, a surface only
    D3DPOOL pool;
    uint32_t usage;
    bool surface;
    bool companion;
  } cases[] = {
      {0, D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DPOOL_MANAGED, 0, false, false},
      {ngl_texture_system_memory, D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DPOOL_SYSTEMMEM, 0x10, false, false},
      {ngl_texture_default_pool, D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DPOOL_DEFAULT, 0x8, false, false},
      {ngl_texture_render_target, D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DPOOL_DEFAULT, 0x1, true, false},
      {ngl_texture_render_target | ngl_texture_with_depth, D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DPOOL_DEFAULT, 0x1,
       true, true},
      {ngl_texture_cube, D3DFMT_A8R8G8B8, D3DRTYPE_CUBETEXTURE, D3DPOOL_MANAGED, 0, false, false},
      {ngl_texture_volume, D3DFMT_A8R8G8B8, D3DRTYPE_VOLUMETEXTURE, D3DPOOL_MANAGED, 0, false, false},
      {ngl_texture_surface_only, D3DFMT_A8R8G8B8, 0, D3DPOOL_DEFAULT, 0x1, true, false},
      {ngl_texture_surface_only, D3DFMT_D24S8, 0, D3DPOOL_DEFAULT, 0x1, true, false},
      {ngl_texture_surface_only | ngl_texture_depth_stencil, D3DFMT_D24S8, D3DRTYPE_TEXTURE, D3DPOOL_DEFAULT, 0x2,
       true, false},
  };
  // Start-up has already created objects, so each row is measured against this count and not
  // against zero.
  const size_t before = d3d9_control_live_objects();
  for (const auto& c : cases) {
    nglTexture* texture = nglCreateTexture(c.flags, c.format, 8, 4, 2, 1);
    ASSERT_NE(texture, nullptr) << c.flags;
    EXPECT_TRUE(texture->flags & ngl_texture_created) << c.flags;
    EXPECT_EQ(texture->last_frame, -1);
    EXPECT_EQ(texture->name.hash, string_hash("created"));
    if (c.kind == 0) {
      EXPECT_EQ(texture->d3d_texture, nullptr) << c.flags;
    } else {
      ASSERT_NE(texture->d3d_texture, nullptr) << c.flags;
      EXPECT_EQ(texture->kind, c.kind) << c.flags;
      EXPECT_EQ(texture->usage, c.usage) << c.flags;
      EXPECT_EQ(texture->d3d_texture->GetType(), static_cast<D3DRESOURCETYPE>(c.kind)) << c.flags;
    }
    if (c.kind == D3DRTYPE_CUBETEXTURE) {
      // The creation call passes a depth of 2 for every row. A cube ignores it and reports its 6
      // faces, while a volume keeps the 2.
      EXPECT_EQ(texture->depth, 6u);
    }
    if (c.kind == D3DRTYPE_VOLUMETEXTURE) {
      EXPECT_EQ(texture->depth, 2u);
    }
    EXPECT_EQ(texture->surface != nullptr, c.surface) << c.flags;
    // The pool is read from the surface when there is one, and otherwise from level 0 of a plain
    // texture.
    if (texture->surface != nullptr) {
      D3DSURFACE_DESC desc = {};
      texture->surface->GetDesc(&desc);
      EXPECT_EQ(desc.Pool, c.pool) << c.flags;
      EXPECT_EQ(static_cast<uint32_t>(desc.Format), c.format) << c.flags;
    } else if (c.kind == D3DRTYPE_TEXTURE) {
      D3DSURFACE_DESC desc = {};
      static_cast<IDirect3DTexture9*>(texture->d3d_texture)->GetLevelDesc(0, &desc);
      EXPECT_EQ(desc.Pool, c.pool) << c.flags;
    }
    EXPECT_EQ(texture->depth_texture != nullptr, c.companion) << c.flags;
    if (c.companion) {
      EXPECT_EQ(texture->depth_texture->format, static_cast<uint32_t>(D3DFMT_D24S8));
    }
    nglDestroyTexture(texture);
    // For the row with a depth companion this also shows that destroying the colour texture
    // releases the depth texture with it.
    EXPECT_EQ(d3d9_control_live_objects(), before) << c.flags;
  }
  nglDestroyTexture(nullptr);
}

// A texture bound in this or the last frame may still be drawn from: the
// device lets go of its bindings before it is destroyed.
TEST_F(NglDeviceTest, DestroyingARecentlyBoundTextureUnbindsFirst) {
  start();
  nglTexture* texture = nglCreateTexture(0, D3DFMT_A8R8G8B8, 4, 4, 1, 1);
  // Pretends that the texture was bound in the current frame, without drawing anything.
  texture->last_frame = static_cast<int32_t>(ngl_present_counter());
  EXPECT_FALSE(nglTextureUnusedSincePreviousFrame(texture));
  const uint32_t counter = ngl_present_counter();
  nglDestroyTexture(texture);
  // The counter moves on by two during the destruction. With N as the counter and last_frame, it
  // ends at N + 2, which puts the binding outside both the current and the previous frame.
  EXPECT_EQ(ngl_present_counter(), counter + 2);
  nglTexture* old = nglCreateTexture(0, D3DFMT_A8R8G8B8, 4, 4, 1, 1);
  ngl_count_present();
  ngl_count_present();
  // last_frame is still -1 here, so the texture counts as unused and the destruction below leaves
  // the counter alone.
  EXPECT_TRUE(nglTextureUnusedSincePreviousFrame(old));  // never bound
  const uint32_t later = ngl_present_counter();
  nglDestroyTexture(old);
  EXPECT_EQ(ngl_present_counter(), later);
}

TEST_F(NglDeviceTest, MipChainIsDrawnLevelByLevel) {
  start();
  nglTexture* texture = nglCreateTexture(ngl_texture_render_target, D3DFMT_A8R8G8B8, 16, 16, 1, 3);
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(texture->d3d_texture, nullptr);
  d3d9_control_clear_log();
  ngl_rebuild_mip_chain(texture);
  const auto& draws = d3d9_control_current_frame().draws;
  // Three levels of 16, 8 and 4 pixels need two draws, since level 0 is the existing image and is
  // not drawn to.
  ASSERT_EQ(draws.size(), 2u);
  auto* d3d = static_cast<IDirect3DTexture9*>(texture->d3d_texture);
  for (UINT level = 1; level <= 2; ++level) {
    IDirect3DSurface9* surface = nullptr;
    d3d->GetSurfaceLevel(level, &surface);
    // Draw 0 must go to level 1 and draw 1 to level 2, so each level is filled after the larger
    // one.
    EXPECT_EQ(draws[level - 1].targets[0], surface) << level;
    EXPECT_EQ(draws[level - 1].textures[0], texture->d3d_texture);
    // GetSurfaceLevel added a reference; keeping it would leave the surface alive after the
    // texture is destroyed.
    surface->Release();
  }
  nglDestroyTexture(texture);
}

}  // namespace
