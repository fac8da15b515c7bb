// For tests that build run-time meshes: a device of the stand-in installed
// as the renderer's device with the frame's two dynamic buffers, and a way
// to read a section's vertices and indices back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "win32/user/user_control.h"
#include "win32/user/user_test_window.h"

class ngl_dynamic_buffers {
 public:
  // Sizes as the heaps take them: indices, bytes.
  void make(uint32_t indices = 4096, uint32_t vertex_bytes = 65536) {
    window_ = platform::create_test_render_window(10, "");
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 32;
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window_;
    p.Windowed = TRUE;
    ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                 &device_),
              D3D_OK);
    nglDevice = device_;
    nglSetHeapSize(1, indices, false);
    nglSetHeapSize(2, vertex_bytes, false);
  }
  void release() {
    if (device_ == nullptr) return;
    nglSetHeapSize(1, 0, false);
    nglSetHeapSize(2, 0, false);
    nglDevice = nullptr;
    device_->Release();
    d3d_->Release();
    device_ = nullptr;
    d3d_ = nullptr;
  }
  IDirect3DDevice9* device() const { return device_; }

 private:
  HWND window_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
};

// A copy of a run-time section's vertices as T (locked and unlocked).
template <typename T>
std::vector<T> ngl_section_vertices(nglMeshSection* section) {
  std::vector<T> out(section->vertex_count);
  if (const void* v = nglMeshSectionLockVertices(section)) {
    std::memcpy(out.data(), v, out.size() * sizeof(T));
    nglMeshSectionUnlockVertices(section);
  }
  return out;
}

inline std::vector<uint16_t> ngl_section_indices(nglMeshSection* section) {
  std::vector<uint16_t> out(section->index_count);
  if (const void* i = nglMeshSectionLockIndices(section)) {
    std::memcpy(out.data(), i, out.size() * sizeof(uint16_t));
    nglMeshSectionUnlockIndices(section);
  }
  return out;
}
