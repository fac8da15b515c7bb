// For the stand-in's tests: a device on a test window, released at the end
// of the test, and a check that nothing it made is left.
#pragma once

#include <gtest/gtest.h>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "win32/user/user_control.h"
#include "win32/user/user_test_window.h"

namespace d3d9_test {

// If an ASSERT in SetUp fails, GoogleTest skips the test body but still runs TearDown, so the
// members start as null and are tested before they are released.
class device_test : public ::testing::Test {
 protected:
  void SetUp() override {
    user_control_reset();
    d3d9_control_reset_events();
    d3d9_control_set_depth_formats({});
    d3d9_control_set_logging(true);
    window_ = platform::create_test_render_window(10, "");
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    ASSERT_EQ(create(64, 32, &device_), D3D_OK);
  }
  void TearDown() override {
    if (device_) {
      // Expects zero, so a test that took its own reference to the device must give it back first.
      // The device goes before d3d_, whose count would otherwise still include the device's
      // reference.
      EXPECT_EQ(device_->Release(), 0u);
    }
    if (d3d_) {
      EXPECT_EQ(d3d_->Release(), 0u);
    }
    EXPECT_EQ(d3d9_control_live_objects(), 0u);
    d3d9_control_reset_events();
    // Logging is a global switch; this turns it on again for tests that use another fixture.
    d3d9_control_set_logging(true);
    user_control_reset();
  }
  // Returned by value, so a test can change single fields before it creates or resets a device.
  D3DPRESENT_PARAMETERS parameters(UINT width, UINT height) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window_;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
  }
  // The block is a local copy, so values the run time writes back are not seen by the caller.
  HRESULT create(UINT width, UINT height, IDirect3DDevice9** out) {
    D3DPRESENT_PARAMETERS p = parameters(width, height);
    return d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                              out);
  }
  // The caller owns the returned reference and must release it before TearDown counts live
  // objects. A failed creation is reported but does not stop the test, so the result may be null.
  IDirect3DTexture9* texture(UINT width, UINT height, DWORD usage, D3DPOOL pool,
                             D3DFORMAT format = D3DFMT_A8R8G8B8, UINT levels = 1) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(width, height, levels, usage, format, pool, &t, nullptr), D3D_OK);
    return t;
  }

  HWND window_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
};

}  // namespace d3d9_test
