// A material's state set per draw through the render-state cache against the
// same calls made on the device directly. Draws come in runs of one material
// (the argument: the run's length; the lists are sorted by shader, so runs
// are the common case), so most of each set is unchanged. Counters: device
// calls per draw.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_d3d9_device.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_shader_blob.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "win32/user/user_control.h"

namespace {

// One material's full set of state as plain values and borrowed pointers. It releases nothing:
// bench_device owns the textures and shaders and must outlive it. A null texture is a valid entry
// and leaves that stage without one.
struct material {
  IDirect3DBaseTexture9* textures[4];
  uint32_t address[4];
  uint32_t src_blend, dest_blend;
  uint32_t alpha_ref;
  uint32_t cull;
  IDirect3DVertexShader9* vs;
  IDirect3DPixelShader9* ps;
  const nglVertexFormat* format;
};

// Owns every device object the two benchmarks use and publishes the device through nglDevice for
// its own lifetime. It must not be copied or moved: the destructor releases raw pointers, and each
// material points at the format member inside this very object.
struct bench_device {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DTexture9* textures[8] = {};
  IDirect3DVertexBuffer9* d3d_buffer = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  IDirect3DVertexShader9* vs[2] = {};
  IDirect3DPixelShader9* ps[2] = {};
  nglVertexBuffer buffer{};
  nglVertexFormat format{};
  std::vector<material> materials;
  bool ok = false;

  // Any failed creation returns early with ok still false. The object still counts as constructed,
  // so the destructor runs and releases whatever had been made. Callers must test ok before using
  // materials, which may be empty.
  bench_device() {
    device = bench_d3d9_device(d3d);
    if (!device) return;
    // Static because format keeps a pointer to this array after the constructor has returned.
    static const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                                 {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                                 D3DDECL_END()};
    for (auto& texture : textures)
      if (device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK) return;
    if (device->CreateVertexBuffer(4096, 0, 0, D3DPOOL_MANAGED, &d3d_buffer, nullptr) != D3D_OK) return;
    if (device->CreateVertexDeclaration(elements, &declaration) != D3D_OK) return;
    for (int i = 0; i < 2; ++i) {
      std::vector<uint32_t> v = d3d9_blob::make(d3d9_blob::vertex_version, 10 + i);
      std::vector<uint32_t> p = d3d9_blob::make(d3d9_blob::pixel_version, 20 + i);
      if (device->CreateVertexShader(v.data(), &vs[i]) != D3D_OK) return;
      if (device->CreatePixelShader(p.data(), &ps[i]) != D3D_OK) return;
    }
    buffer.d3d_buffer = d3d_buffer;
    // The stride of 20 is the 12 bytes of the FLOAT3 position plus the 8 bytes of the FLOAT2
    // texture coordinate at offset 12.
    format = {20, elements, declaration};
    // Four materials (the loops step through them with & 3) of two shaders; the second pair shares the first's
    // normal and detail maps.
    for (int m = 0; m < 4; ++m) {
      material mat{};
      // Stage by stage, material 0 takes textures 0, 4, 6, 7; material 1 takes 1, 5, 6, 7;
      // material 2 takes 2, 4, 6 and none; material 3 takes 3, 5, 6 and none. Stage 0 therefore
      // changes at every material switch, stage 2 at none.
      mat.textures[0] = textures[m];
      mat.textures[1] = textures[4 + (m & 1)];
      mat.textures[2] = textures[6];
      mat.textures[3] = m < 2 ? textures[7] : nullptr;
      for (int s = 0; s < 4; ++s) mat.address[s] = s == 2 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
      // Only material 3 blends; ONE and ZERO make the others overwrite the target.
      mat.src_blend = m == 3 ? D3DBLEND_SRCALPHA : D3DBLEND_ONE;
      mat.dest_blend = m == 3 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ZERO;
      mat.alpha_ref = m == 1 ? 84 : 128;
      mat.cull = D3DCULL_CCW;
      // Materials 0 and 1 use the first shader pair, 2 and 3 the second, so in the cycle the
      // shaders change at every other switch.
      mat.vs = vs[m >> 1];
      mat.ps = ps[m >> 1];
      mat.format = &format;
      materials.push_back(mat);
    }
    nglDevice = device;
    d3d9_control_set_logging(false);
    ok = true;
  }
  // Also runs after a partial construction, hence the null checks; every pointer starts out null.
  // The global device pointer is cleared first so that it never refers to a released device.
  ~bench_device() {
    nglDevice = nullptr;
    d3d9_control_set_logging(true);
    for (auto* texture : textures)
      if (texture) texture->Release();
    if (d3d_buffer) d3d_buffer->Release();
    if (declaration) declaration->Release();
    for (int i = 0; i < 2; ++i) {
      if (vs[i]) vs[i]->Release();
      if (ps[i]) ps[i]->Release();
    }
    if (device) device->Release();
    if (d3d) d3d->Release();
    user_control_reset();
  }
};

// What a material kind's draw sets: shaders, the stream, four stages with
// their filters and addresses, blending, depth and alpha test, culling.
void apply_cached(const material& m, const nglVertexBuffer& buffer) {
  nglSetD3DVertexShader(m.vs);
  nglSetD3DPixelShader(m.ps);
  nglSetVertexStream(&buffer, m.format, 0, 0);
  for (uint32_t s = 0; s < 4; ++s) {
    nglSetD3DTexture(s, m.textures[s]);
    nglSetSamplerAddress(s, m.address[s], m.address[s]);
    nglSetSamplerFilter(s, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 4);
  }
  nglSetBlend(m.src_blend, m.dest_blend, 0, D3DBLENDOP_ADD);
  nglSetZTestFunc(D3DCMP_LESSEQUAL);
  // Depth writes follow the source blend, so material 3 tests depth without writing it.
  nglSetZWriteEnable(m.src_blend == D3DBLEND_ONE);
  set_alpha_test_state(D3DCMP_GREATER, m.alpha_ref);
  nglSetCullMode(m.cull);
}

// Sends the whole set on every call, changed or not: 4 calls for shaders and stream, 7 for each of
// 4 stages and 12 render states, 44 in all. It has to stay in step with apply_cached, or the two
// benchmarks no longer compare the same work.
void apply_direct(IDirect3DDevice9* d, const material& m, const nglVertexBuffer& buffer) {
  d->SetVertexShader(m.vs);
  d->SetPixelShader(m.ps);
  d->SetVertexDeclaration(m.format->declaration);
  d->SetStreamSource(0, buffer.d3d_buffer, 0, m.format->stride);
  for (DWORD s = 0; s < 4; ++s) {
    d->SetTexture(s, m.textures[s]);
    d->SetSamplerState(s, D3DSAMP_ADDRESSU, m.address[s]);
    d->SetSamplerState(s, D3DSAMP_ADDRESSV, m.address[s]);
    d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
    d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(s, D3DSAMP_MAXANISOTROPY, 4);
  }
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d->SetRenderState(D3DRS_SRCBLEND, m.src_blend);
  d->SetRenderState(D3DRS_DESTBLEND, m.dest_blend);
  d->SetRenderState(D3DRS_BLENDFACTOR, 0);
  d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  d->SetRenderState(D3DRS_ZENABLE, 1);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ZWRITEENABLE, m.src_blend == D3DBLEND_ONE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  d->SetRenderState(D3DRS_ALPHAREF, m.alpha_ref);
  d->SetRenderState(D3DRS_CULLMODE, m.cull);
}

// The caller reads calls_before after the device is built, so creation calls stay out of the
// ratio. A draw here means one material set; no primitive is drawn.
void report(benchmark::State& state, uint64_t calls_before, uint64_t draws) {
  state.counters["device_calls_per_draw"] =
      static_cast<double>(d3d9_control_total_calls() - calls_before) / static_cast<double>(draws);
  state.SetItemsProcessed(static_cast<int64_t>(draws));
}

void BM_material_set_cached(benchmark::State& state) {
  bench_device b;
  if (!b.ok) {
    state.SkipWithError("no device");
    return;
  }
  // The cache is global and outlasts each bench_device. Entries left from an earlier run could
  // match new objects created at the same addresses and hide a needed call, so the cache is reset
  // before counting starts.
  nglStateCache = {};
  nglInvalidateStateCache();
  const uint32_t run_length = static_cast<uint32_t>(state.range(0));
  uint64_t before = d3d9_control_total_calls();
  uint64_t draws = 0;
  uint32_t in_run = 0, m = 0;
  for (auto _ : state) {
    apply_cached(b.materials[m], b.buffer);
    // With a run length of 8, draws 1 to 8 use material 0, 9 to 16 material 1, and draw 33 is back
    // at material 0. The mask relies on there being exactly four materials.
    if (++in_run == run_length) {
      in_run = 0;
      m = (m + 1) & 3;
    }
    ++draws;
  }
  report(state, before, draws);
  // Done while b is still alive, so no entry outlives the objects b releases on return.
  nglStateCache = {};
}
BENCHMARK(BM_material_set_cached)->Arg(1)->Arg(8)->Arg(64);

// Steps through materials exactly as the cached benchmark does, so the loop's own cost is the same
// in both. It bypasses nglStateCache and so needs no reset.
void BM_material_set_direct(benchmark::State& state) {
  bench_device b;
  if (!b.ok) {
    state.SkipWithError("no device");
    return;
  }
  const uint32_t run_length = static_cast<uint32_t>(state.range(0));
  uint64_t before = d3d9_control_total_calls();
  uint64_t draws = 0;
  uint32_t in_run = 0, m = 0;
  for (auto _ : state) {
    apply_direct(b.device, b.materials[m], b.buffer);
    if (++in_run == run_length) {
      in_run = 0;
      m = (m + 1) & 3;
    }
    ++draws;
  }
  report(state, before, draws);
}
BENCHMARK(BM_material_set_direct)->Arg(1)->Arg(8)->Arg(64);

}  // namespace
