/*
 * Takes screenshots from a running renderer and reads the PNG files back. The fixture brings up a
 * small windowed device for each test, then shuts it down and restores the global video settings
 * it changed.
 */
#include "render/ngl/textures/ngl_screenshot.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "common/test_working_folder.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3dx/d3dx_control.h"
#include "render/ngl/ngl.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/textures/ngl_texture.h"
#include "win32/user/user_control.h"
#include "win32/user/user_test_window.h"

namespace {

struct ngl_screenshot_test : ::testing::Test {
  void SetUp() override {
    ASSERT_FALSE(working.path().empty());
    user_control_reset();
    d3dx_control_clear();
    window = platform::create_test_render_window(64, "shots");
    nglSetWindowed(true);
    // The mode is set before initialising, so the back buffer is created at 64 by 32, the size
    // checked in the images.
    nglSetVideoMode(64, 32, false);
    ASSERT_TRUE(nglSetWindowAndInit(window));
  }
  void TearDown() override {
    nglShutdown();
    nglVideoMode = saved_mode;
    nglSetWindowed(saved_windowed);
    // Counted after the shutdown, so a device object still held fails the test.
    EXPECT_EQ(d3d9_control_live_objects(), 0u);
    d3dx_control_clear();
    user_control_reset();
  }
  platform::test_working_folder working{"ruvade_screenshot"};
  HWND window = nullptr;
  // The display's mode outlives the shut-down, and later set-ups shape
  // their view from it: it goes back as it was.
  ngl_video_mode saved_mode = nglVideoMode;
  bool saved_windowed = ngl_is_windowed();
};

// Builds the expected file name with its suffix: 7 gives "screenshot0007.png".
std::string numbered(uint32_t n) {
  char name[32];
  snprintf(name, sizeof name, "screenshot%4.4u.png", n);
  return name;
}

TEST_F(ngl_screenshot_test, unnamed_screenshots_count_up_and_show_the_back_buffer) {
  nglTexture* back = nglGetBackBuffer();
  ASSERT_NE(back, nullptr);
  // Binding the back buffer's surface makes the clear below paint the image that will be saved.
  nglDevice->SetRenderTarget(0, back->surface);
  nglDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF3080C0, 1.0f, 0);
  // The counter belongs to the process, so the test measures from its current value instead of
  // assuming 0.
  const uint32_t first = ngl_screenshot_counter();
  EXPECT_EQ(nglScreenshot(nullptr), D3D_OK);
  EXPECT_EQ(nglScreenshot(nullptr), D3D_OK);
  EXPECT_EQ(ngl_screenshot_counter(), first + 2);
  for (uint32_t n : {first, first + 1}) {
    d3dx_png_image image;
    std::string error;
    ASSERT_TRUE(d3dx_control_read_png(numbered(n), &image, &error)) << numbered(n) << ": " << error;
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 32u);
    EXPECT_EQ(image.pixels, std::vector<uint32_t>(64 * 32, 0xFF3080C0));
  }
  EXPECT_EQ(nglScreenshot("named"), D3D_OK);
  EXPECT_EQ(ngl_screenshot_counter(), first + 2) << "a named shot takes no number";
}

}  // namespace
