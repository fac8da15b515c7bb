// For the resource code's tests: the renderer started on a small headless
// window (the built-in package loaded), packages written by the fixture
// writers opened where they lie and closed at the end, and the check that
// the shut-down leaves no device object alive.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "fixtures/packs/byte_writer.h"
#include "render/ngl/ngl.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_package.h"
#include "twl/twl_control.h"
#include "win32/user/user_control.h"
#include "win32/user/user_test_window.h"

struct ngl_resource_test : ::testing::Test {
  void SetUp() override {
    twl_control_reset();
    user_control_reset();
    d3d9_control_fail_create(false);
    d3d9_control_fail_create_device(false);
    d3d9_control_set_depth_formats({});
    window = platform::create_test_render_window(64, "resource test");
    nglSetWindowed(true);
    nglSetVideoMode(64, 48, false);
    ASSERT_TRUE(nglSetWindowAndInit(window));
  }
  void TearDown() override {
    close_all();
    nglSetResourceHook(nullptr);
    nglShutdown();
    EXPECT_EQ(d3d9_control_live_objects(), 0u);
    user_control_reset();
    twl_control_reset();
  }

  // Opens a package (4096-aligned, as packs place them) until close_all;
  // null when the package code refuses it.
  apk_directory* open(const std::vector<uint8_t>& bytes) {
    buffers.push_back(std::make_unique<fixture_buffer>(bytes, 4096));
    apk_directory* dir = apk_open(buffers.back()->data(), buffers.back()->size());
    if (dir != nullptr) opened.push_back(dir);
    return dir;
  }
  void close(apk_directory* dir) {
    for (auto at = opened.begin(); at != opened.end(); ++at)
      if (*at == dir) {
        // A package inside memory the test holds never owns that memory.
        dir->flags &= ~apk_flag_owns_memory;
        apk_close(dir);
        opened.erase(at);
        return;
      }
  }
  void close_all() {
    while (!opened.empty()) close(opened.back());
  }

  // The device texture's bytes of one level (a 2-D texture, or a cube face),
  // as the level holds them: its pitch times its rows.
  static size_t held(const D3DLOCKED_RECT& locked, const D3DSURFACE_DESC& desc, uint32_t format) {
    const bool blocks = nglSurfaceByteSize(format, 4, 4) == nglSurfaceByteSize(format, 1, 1);
    return static_cast<size_t>(locked.Pitch) * (blocks ? (desc.Height + 3) / 4 : desc.Height);
  }
  static std::vector<uint8_t> level_bytes(const nglTexture* t, uint32_t level, uint32_t face = 0) {
    D3DLOCKED_RECT locked = {};
    D3DSURFACE_DESC desc = {};
    std::vector<uint8_t> bytes;
    if (t->kind == D3DRTYPE_CUBETEXTURE) {
      auto* cube = static_cast<IDirect3DCubeTexture9*>(t->d3d_texture);
      cube->GetLevelDesc(level, &desc);
      if (cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level, &locked, nullptr, 0) != D3D_OK) return bytes;
      bytes.assign(static_cast<uint8_t*>(locked.pBits), static_cast<uint8_t*>(locked.pBits) + held(locked, desc, t->format));
      cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), level);
    } else {
      auto* flat = static_cast<IDirect3DTexture9*>(t->d3d_texture);
      flat->GetLevelDesc(level, &desc);
      if (flat->LockRect(level, &locked, nullptr, 0) != D3D_OK) return bytes;
      bytes.assign(static_cast<uint8_t*>(locked.pBits), static_cast<uint8_t*>(locked.pBits) + held(locked, desc, t->format));
      flat->UnlockRect(level);
    }
    return bytes;
  }

  HWND window = nullptr;
  std::vector<std::unique_ptr<fixture_buffer>> buffers;
  std::vector<apk_directory*> opened;
};
