// For the post-process tests: a device of the stand-in as the renderer's
// device, a fresh state cache, the shader library on it holding the
// post-process programs of the fixture writer, and helpers to read back
// what passes drew.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_device.h"
#include "d3d9/d3d9_shader_blob.h"
#include "d3d9/d3d9_test_device.h"
#include "fixtures/render_data/postprocess_shader_writer.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/shaders/ngl_shader_library.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "resources/handlers/shader_manager.h"

struct postprocess_device_test : d3d9_test::device_test {
  void SetUp() override {
    d3d9_test::device_test::SetUp();
    ASSERT_NE(device_, nullptr);
    nglDevice = device_;
    nglStateCache = {};
    ngliInstallShaderLibrary();
    d3d9_control_clear_log();
  }
  void TearDown() override {
    ngliReleaseShaderLibrary();
    for (IUnknown* object : made)
      if (object != nullptr) object->Release();
    made.clear();
    nglDevice = nullptr;
    nglStateCache = {};
    d3d9_test::device_test::TearDown();
  }

  // Every post-process program into the shader library.
  static void load_programs() {
    for (const postprocess_shader_writer::program& p : postprocess_shader_writer::programs()) {
      std::vector<uint8_t> bytes = postprocess_shader_writer::program_bytes(p);
      const uint32_t hash = compute_string_hash(p.name.c_str());
      if (p.pixel) g_shader_manager.create_pixel_shader(hash, bytes.data(), static_cast<uint32_t>(bytes.size()));
      else g_shader_manager.create_vertex_shader(hash, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
  }
  static IDirect3DPixelShader9* pixel_shader(const char* name) {
    return static_cast<IDirect3DPixelShader9*>(g_shader_manager.find_pixel_shader(compute_string_hash(name)));
  }

  // A render-target surface released at the end of the test.
  IDirect3DSurface9* render_target(UINT width, UINT height) {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(device_->CreateRenderTarget(width, height, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr),
              D3D_OK);
    made.push_back(s);
    return s;
  }
  // A managed A8R8G8B8 texture filled with the pixels, released at the end.
  IDirect3DTexture9* filled_texture(UINT width, UINT height, const std::vector<uint32_t>& pixels) {
    IDirect3DTexture9* t = texture(width, height, 0, D3DPOOL_MANAGED);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < height; ++y)
      for (UINT x = 0; x < width; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
            pixels[y * width + x];
    t->UnlockRect(0);
    made.push_back(t);
    return t;
  }

  // The calls of the current log with the given name, as "Name(args)".
  static std::vector<std::string> calls_named(const std::string& name) {
    std::vector<std::string> out;
    for (const d3d9_call& call : d3d9_control_current_frame().calls)
      if (call.name == name) out.push_back(call.name + "(" + call.args + ")");
    return out;
  }
  static const std::vector<d3d9_draw_snapshot>& draws() { return d3d9_control_current_frame().draws; }

  // Constant registers as the device holds them now: four floats each.
  std::vector<float> constants(bool pixel, UINT first, UINT registers) const {
    std::vector<float> out;
    for (UINT i = first * 4; i < (first + registers) * 4; ++i)
      out.push_back(static_cast<d3d9_impl::device_impl*>(device_)->constant(pixel, i));
    return out;
  }

  std::vector<IUnknown*> made;
};
