// For the state cache's tests: a device of the stand-in installed as the
// renderer's device, a few real objects to bind, and a fresh cache (all
// entries zero, as at process start) for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_shader_blob.h"
#include "d3d9/d3d9_test_device.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"

struct ngl_state_cache_device_test : d3d9_test::device_test {
  // The base fixture's device under a shorter name. It isn't released here, unlike the objects
  // below, of which this struct holds one reference each.
  IDirect3DDevice9* device = nullptr;
  IDirect3DTexture9* textures[2] = {};
  IDirect3DVertexBuffer9* d3d_buffers[2] = {};
  IDirect3DIndexBuffer9* indices[2] = {};
  IDirect3DVertexDeclaration9* declarations[2] = {};
  IDirect3DVertexShader9* vertex_shaders[2] = {};
  IDirect3DPixelShader9* pixel_shaders[2] = {};
  // Each one points at the d3d_buffers object of the same index and owns nothing, so TearDown
  // releases only the D3D buffers.
  nglVertexBuffer buffers[2] = {};
  nglVertexFormat formats[2] = {};  // two declarations

  // A failed ASSERT returns from here at once and leaves the later pointers null, which TearDown
  // allows for.
  void SetUp() override {
    d3d9_test::device_test::SetUp();
    device = device_;
    ASSERT_NE(device, nullptr);
    // Static because formats is given these arrays and is used in the test body, after SetUp has
    // returned.
    static const D3DVERTEXELEMENT9 position[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                                 D3DDECL_END()};
    static const D3DVERTEXELEMENT9 position_uv[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                                    {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                                    D3DDECL_END()};
    for (int i = 0; i < 2; ++i) {
      // Managed objects may stay alive across IDirect3DDevice9::Reset, which the reset test relies
      // on. Objects in the default pool would make the reset fail.
      textures[i] = texture(4, 4, 0, D3DPOOL_MANAGED);
      ASSERT_EQ(device->CreateVertexBuffer(256, 0, 0, D3DPOOL_MANAGED, &d3d_buffers[i], nullptr), D3D_OK);
      ASSERT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices[i], nullptr), D3D_OK);
      ASSERT_EQ(device->CreateVertexDeclaration(i ? position_uv : position, &declarations[i]), D3D_OK);
      std::vector<uint32_t> vs = d3d9_blob::make(d3d9_blob::vertex_version, 100 + i);
      std::vector<uint32_t> ps = d3d9_blob::make(d3d9_blob::pixel_version, 200 + i);
      ASSERT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(vs.data()), &vertex_shaders[i]), D3D_OK);
      ASSERT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(ps.data()), &pixel_shaders[i]), D3D_OK);
      buffers[i].d3d_buffer = d3d_buffers[i];
    }
    // The strides follow from the elements: three floats take 12 bytes, and two more for the
    // texture coordinate make 20.
    formats[0] = {12, position, declarations[0]};
    formats[1] = {20, position_uv, declarations[1]};
    nglDevice = device;
    nglStateCache = {};
    // Last, so that the creation calls above don't show up in a test's counts.
    d3d9_control_clear_log();
  }

  // GoogleTest runs this even when SetUp stopped halfway, hence the null checks. The globals are
  // reset first so that nothing points at released objects, and the base goes last because the
  // device is its own.
  void TearDown() override {
    nglDevice = nullptr;
    nglStateCache = {};
    for (int i = 0; i < 2; ++i) {
      if (textures[i]) textures[i]->Release();
      if (d3d_buffers[i]) d3d_buffers[i]->Release();
      if (indices[i]) indices[i]->Release();
      if (declarations[i]) declarations[i]->Release();
      if (vertex_shaders[i]) vertex_shaders[i]->Release();
      if (pixel_shaders[i]) pixel_shaders[i]->Release();
    }
    d3d9_test::device_test::TearDown();
  }

  // The calls of the current log with the given name, as "Name(args)".
  static std::vector<std::string> calls_named(const std::string& name) {
    // Keeps the order of the log, so a test may index the result to pick out the nth call.
    std::vector<std::string> out;
    for (const d3d9_call& call : d3d9_control_current_frame().calls)
      if (call.name == name) out.push_back(call.name + "(" + call.args + ")");
    return out;
  }
  // The render-state and sampler-state calls, in their order.
  static std::vector<std::string> state_calls() {
    std::vector<std::string> out;
    for (const d3d9_call& call : d3d9_control_current_frame().calls)
      if (call.name == "SetRenderState" || call.name == "SetSamplerState")
        out.push_back(call.name + "(" + call.args + ")");
    return out;
  }
  DWORD device_render_state(uint32_t state) {
    // Starts with all bits set so that a getter that writes nothing isn't mistaken for a state of
    // 0.
    DWORD value = 0xFFFFFFFFu;
    device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &value);
    return value;
  }
  DWORD device_sampler_state(uint32_t stage, uint32_t type) {
    // As above, a value left unwritten must not read as 0. This asks the device and not the cache,
    // so it shows what really arrived.
    DWORD value = 0xFFFFFFFFu;
    device->GetSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(type), &value);
    return value;
  }
};
