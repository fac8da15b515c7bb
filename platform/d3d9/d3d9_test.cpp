/*
 * Runs the Direct3D 9 entry points against the control hooks, which set up failures and formats
 * and report what is alive. Each test starts from a reset window system and no open events, makes
 * its own Direct3D object and releases it before it ends. Where a device is made it goes first,
 * because it keeps a reference to the object that made it. Some tests also compare the shared call
 * log, so they clear it just before the calls they want to see.
 */
#include "d3d9/d3d9.h"

#include <gtest/gtest.h>

#include "common/call_log.h"
#include "d3d9/d3d9_control.h"
#include "win32/user/user_control.h"
#include "win32/user/user_test_window.h"
#include "win32/win_user.h"

namespace {

// The count in TearDown covers objects of the whole process, so a single missed Release in a test
// body fails that test. SetUp also switches off the creation failure, so a test that stopped
// halfway cannot make the next one fail.
class D3D9 : public ::testing::Test {
 protected:
  void SetUp() override {
    user_control_reset();
    d3d9_control_reset_events();
    d3d9_control_fail_create(false);
  }
  void TearDown() override {
    EXPECT_EQ(d3d9_control_live_objects(), 0u);
    user_control_reset();
  }
};

// Follows the reference counts through creation and shut-down: two live objects after
// CreateDevice, and a count on the parent that includes the device's own reference.
TEST_F(D3D9, ReleaseReturnsTheRemainingCountAndTheDeviceHoldsItsParent) {
  HWND window = platform::create_test_render_window(10, "");

  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = 800;
  parameters.BackBufferHeight = 600;
  parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
  parameters.hDeviceWindow = window;
  parameters.Windowed = TRUE;
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                              &parameters, &device),
            D3D_OK);
  EXPECT_EQ(d3d9_control_live_objects(), 2u);
  EXPECT_EQ(d3d->AddRef(), 3u);  // ours, the device's, this one
  EXPECT_EQ(d3d->Release(), 2u);

  // The shut-down order: device first, then the Direct3D object.
  platform::call_log_clear();
  // The device's last Release also gives back its reference to the parent. That is why the log
  // below has three entries for two calls: the parent's release from inside the device comes
  // first, then the device's own, then the test's.
  EXPECT_EQ(device->Release(), 0u);
  EXPECT_EQ(d3d->Release(), 0u);
  EXPECT_EQ(platform::call_log_calls("d3d9"),
            (std::vector<std::string>{"IDirect3D9::Release", "IDirect3DDevice9::Release", "IDirect3D9::Release"}));
}

TEST_F(D3D9, CreateFailsForAnotherVersionOrOnRequest) {
  EXPECT_EQ(Direct3DCreate9(31), nullptr);
  d3d9_control_fail_create(true);
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
  d3d9_control_fail_create(false);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS parameters{};
  // A non-null start value, never dereferenced. It shows that a refused CreateDevice writes null
  // to the output; starting from nullptr, the check below would pass even if nothing were written.
  IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &parameters, &device), D3DERR_INVALIDCALL);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(d3d->Release(), 0u);
}

// The readable depth formats are answered from the configured set, in any
// order the renderer asks; other known formats are offered.
TEST_F(D3D9, CheckDeviceFormatAnswersTheConfiguredDepthFormats) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  // Fixes the adapter, device type, display format and resource type, so the calls below differ
  // only in the format and, where given, the usage.
  auto check = [&](D3DFORMAT format, DWORD usage = D3DUSAGE_DEPTHSTENCIL) {
    return d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, D3DRTYPE_TEXTURE,
                                  format);
  };
  d3d9_control_set_depth_formats({});
  for (D3DFORMAT f : {D3DFMT_INTZ, D3DFMT_RAWZ, D3DFMT_DF24, D3DFMT_DF16}) EXPECT_EQ(check(f), D3DERR_NOTAVAILABLE);
  // Listed as DF24, RAWZ but asked for as INTZ, RAWZ, DF24, DF16: membership decides the answer,
  // not position.
  d3d9_control_set_depth_formats({D3DFMT_DF24, D3DFMT_RAWZ});
  EXPECT_EQ(check(D3DFMT_INTZ), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(check(D3DFMT_RAWZ), D3D_OK);
  EXPECT_EQ(check(D3DFMT_DF24), D3D_OK);
  EXPECT_EQ(check(D3DFMT_DF16), D3DERR_NOTAVAILABLE);
  // D24S8 is accepted although it is not in the configured set, so the set limits only the
  // readable formats.
  EXPECT_EQ(check(D3DFMT_D24S8), D3D_OK);
  EXPECT_EQ(check(D3DFMT_A8R8G8B8), D3DERR_NOTAVAILABLE);  // not a depth format
  EXPECT_EQ(check(D3DFMT_R32F, D3DUSAGE_RENDERTARGET), D3D_OK);
  EXPECT_EQ(check(static_cast<D3DFORMAT>(MAKEFOURCC('N', 'U', 'L', 'L')), 0), D3DERR_NOTAVAILABLE);
  // Adapter 1 answers D3DERR_INVALIDCALL rather than D3DERR_NOTAVAILABLE, which keeps a wrong
  // argument apart from a format that is not offered.
  EXPECT_EQ(d3d->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
            D3DERR_INVALIDCALL);
  // The set outlives the test and this fixture's SetUp does not reset it, so it is emptied here.
  d3d9_control_set_depth_formats({});
  EXPECT_EQ(d3d->Release(), 0u);
}

// Works on one parameter block and spoils one thing at a time. The success at the end, with the
// same block repaired, shows that each refusal came from the value or switch changed just before
// it.
TEST_F(D3D9, CreateDeviceChecksItsParametersAndCanBeMadeToFail) {
  HWND window = platform::create_test_render_window(10, "");
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = 32;
  p.BackBufferHeight = 16;
  p.BackBufferFormat = D3DFMT_A8R8G8B8;
  p.hDeviceWindow = window;
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_A8R8G8B8;  // no depth format
  IDirect3DDevice9* device = nullptr;
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0x40, &p, &device), D3DERR_INVALIDCALL);
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  // The block is valid by now, so the failure that follows can only come from this switch.
  d3d9_control_fail_create_device(true);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0x40, &p, &device), D3DERR_INVALIDCALL);
  EXPECT_EQ(device, nullptr);
  d3d9_control_fail_create_device(false);
  p.BackBufferWidth = 9000;  // more than any display
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0x40, &p, &device), D3DERR_INVALIDCALL);
  p.BackBufferWidth = 32;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0x40, &p, &device), D3D_OK);
  // The block was zeroed, so the count went in as 0 and came back as 1.
  EXPECT_EQ(p.BackBufferCount, 1u);  // what the run time chose is written back
  EXPECT_EQ(d3d9_control_device(), device);
  D3DCAPS9 caps{};
  ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
  // The Direct3D encoding of pixel shader 3.0: 0xFFFF marks a pixel shader, then major version 03
  // and minor 00.
  EXPECT_EQ(caps.PixelShaderVersion, 0xFFFF0300u);
  EXPECT_EQ(caps.NumSimultaneousRTs, 4u);
  EXPECT_EQ(device->Release(), 0u);
  EXPECT_EQ(d3d9_control_device(), nullptr);
  EXPECT_EQ(d3d->Release(), 0u);
}

// BeginEvent answers the level before it opened its event, so 0 and then 1. EndEvent answers the
// level left after closing, so 1 and then 0, or -1 when nothing is open.
TEST_F(D3D9, PerformanceEventsReturnTheNestingLevel) {
  platform::call_log_clear();
  EXPECT_EQ(D3DPERF_EndEvent(), -1);
  EXPECT_EQ(D3DPERF_BeginEvent(0xFFFF0000, u"frame"), 0);
  EXPECT_EQ(D3DPERF_BeginEvent(0x00A0B0C, u"scene"), 1);
  EXPECT_EQ(d3d9_control_open_events(), (std::vector<std::string>{"frame", "scene"}));
  EXPECT_EQ(D3DPERF_EndEvent(), 1);
  EXPECT_EQ(D3DPERF_EndEvent(), 0);
  EXPECT_EQ(D3DPERF_EndEvent(), -1);
  // The shared log names the colour, the event and the nesting before it.
  std::vector<std::string> marks;
  // The rfind from position 0 is a prefix test. It keeps only the event calls, so other entries on
  // the channel would not disturb the exact comparison below.
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "d3d9" && r.call.rfind("D3DPERF_", 0) == 0) marks.push_back(r.call + " " + r.args);
  EXPECT_EQ(marks, (std::vector<std::string>{"D3DPERF_EndEvent -1", "D3DPERF_BeginEvent 0xffff0000 frame -> 0",
                                             "D3DPERF_BeginEvent 0x000a0b0c scene -> 1", "D3DPERF_EndEvent 1",
                                             "D3DPERF_EndEvent 0", "D3DPERF_EndEvent -1"}));
  platform::call_log_clear();
}

}  // namespace
