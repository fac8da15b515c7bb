// Direct3D 9 stand-in: the Direct3D object, a device shell and the
// performance markers.
#include "d3d9/d3d9.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "common/call_log.h"
#include "d3d9/d3d9_control.h"
#include "win32/win_user.h"

namespace {

std::atomic<long> g_live{0};
std::atomic<bool> g_fail_create{false};

struct events_t {
  std::mutex lock;
  std::vector<std::string> open;
};
events_t& events() {
  static events_t* e = new events_t;
  return *e;
}

std::string narrow(LPCWSTR text) {
  std::string out;
  for (size_t i = 0; text && text[i] && i < 259; ++i) out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return out;
}

using counted = platform::com_counted<g_live>;

class direct3d;

class device final : public IDirect3DDevice9, counted {
 public:
  device(IDirect3D9* parent, HWND window, const D3DPRESENT_PARAMETERS& parameters)
      : parent_(parent), window_(window), parameters_(parameters) {
    parent_->AddRef();
  }
  ~device() override { parent_->Release(); }

  ULONG AddRef() override { return add_ref(); }
  ULONG Release() override {
    ULONG left = release();
    platform::call_log_record("d3d9", "IDirect3DDevice9::Release", std::to_string(left));
    return left;
  }
  HRESULT GetDirect3D(IDirect3D9** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    parent_->AddRef();
    *out = parent_;
    return D3D_OK;
  }
  // TODO(render): the state-keeping device replaces these refusals.
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override { return D3DERR_INVALIDCALL; }
  HRESULT TestCooperativeLevel() override { return D3DERR_INVALIDCALL; }
  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override { return D3DERR_INVALIDCALL; }
  HRESULT Present(const RECT* source, const RECT* dest, HWND override_window, const void* dirty) override { return D3DERR_INVALIDCALL; }
  HRESULT GetBackBuffer(UINT swap_chain, UINT index, DWORD type, IDirect3DSurface9** out) override { return D3DERR_INVALIDCALL; }
  HRESULT BeginScene() override { return D3DERR_INVALIDCALL; }
  HRESULT EndScene() override { return D3DERR_INVALIDCALL; }
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override { return D3DERR_INVALIDCALL; }
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out, HANDLE* shared) override { return D3DERR_INVALIDCALL; }
  HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** out, HANDLE* shared) override { return D3DERR_INVALIDCALL; }
  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** out, HANDLE* shared) override { return D3DERR_INVALIDCALL; }
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out, HANDLE* shared) override { return D3DERR_INVALIDCALL; }
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** out, HANDLE* shared) override { return D3DERR_INVALIDCALL; }
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample, DWORD quality, BOOL lockable, IDirect3DSurface9** out, HANDLE* shared) override { return D3DERR_INVALIDCALL; }
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample, DWORD quality, BOOL discard, IDirect3DSurface9** out, HANDLE* shared) override { return D3DERR_INVALIDCALL; }
  HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) override { return D3DERR_INVALIDCALL; }
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) override { return D3DERR_INVALIDCALL; }
  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) override { return D3DERR_INVALIDCALL; }
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) override { return D3DERR_INVALIDCALL; }
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override { return D3DERR_INVALIDCALL; }
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** out) override { return D3DERR_INVALIDCALL; }
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override { return D3DERR_INVALIDCALL; }
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** out) override { return D3DERR_INVALIDCALL; }
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override { return D3DERR_INVALIDCALL; }
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override { return D3DERR_INVALIDCALL; }
  HRESULT SetScissorRect(const RECT* rect) override { return D3DERR_INVALIDCALL; }
  HRESULT GetScissorRect(RECT* rect) override { return D3DERR_INVALIDCALL; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override { return D3DERR_INVALIDCALL; }
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override { return D3DERR_INVALIDCALL; }
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override { return D3DERR_INVALIDCALL; }
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override { return D3DERR_INVALIDCALL; }
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override { return D3DERR_INVALIDCALL; }
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** out) override { return D3DERR_INVALIDCALL; }
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override { return D3DERR_INVALIDCALL; }
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** out) override { return D3DERR_INVALIDCALL; }
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override { return D3DERR_INVALIDCALL; }
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** out, UINT* offset, UINT* stride) override { return D3DERR_INVALIDCALL; }
  HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override { return D3DERR_INVALIDCALL; }
  HRESULT GetIndices(IDirect3DIndexBuffer9** out) override { return D3DERR_INVALIDCALL; }
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override { return D3DERR_INVALIDCALL; }
  HRESULT GetVertexShader(IDirect3DVertexShader9** out) override { return D3DERR_INVALIDCALL; }
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override { return D3DERR_INVALIDCALL; }
  HRESULT GetPixelShader(IDirect3DPixelShader9** out) override { return D3DERR_INVALIDCALL; }
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override { return D3DERR_INVALIDCALL; }
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override { return D3DERR_INVALIDCALL; }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitives) override { return D3DERR_INVALIDCALL; }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base_vertex, UINT min_index, UINT vertices, UINT start_index, UINT primitives) override { return D3DERR_INVALIDCALL; }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride) override { return D3DERR_INVALIDCALL; }

 private:
  IDirect3D9* parent_;
  HWND window_;
  D3DPRESENT_PARAMETERS parameters_;
};

class direct3d final : public IDirect3D9, counted {
 public:
  ULONG AddRef() override { return add_ref(); }
  ULONG Release() override {
    ULONG left = release();
    platform::call_log_record("d3d9", "IDirect3D9::Release", std::to_string(left));
    return left;
  }
  UINT GetAdapterCount() override { return 1; }
  HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override {
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) override {
    char args[96];
    snprintf(args, sizeof args, "adapter=%u type=%d flags=0x%x", adapter, static_cast<int>(type), behavior_flags);
    HRESULT result = D3D_OK;
    if (!out || !parameters || adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL) result = D3DERR_INVALIDCALL;
    HWND window = parameters && parameters->hDeviceWindow ? parameters->hDeviceWindow : focus_window;
    if (result == D3D_OK && !IsWindow(window)) result = D3DERR_INVALIDCALL;
    if (out) *out = nullptr;
    if (result == D3D_OK) *out = new device(this, window, *parameters);
    char tail[24];
    snprintf(tail, sizeof tail, " -> 0x%08x", static_cast<unsigned>(result));
    platform::call_log_record("d3d9", "IDirect3D9::CreateDevice", std::string(args) + tail);
    return result;
  }
};

}  // namespace

IDirect3D9* Direct3DCreate9(UINT sdk_version) {
  IDirect3D9* result = nullptr;
  if (sdk_version == D3D_SDK_VERSION && !g_fail_create.load()) result = new direct3d;
  char args[32];
  snprintf(args, sizeof args, "%u -> %s", sdk_version, result ? "object" : "null");
  platform::call_log_record("d3d9", "Direct3DCreate9", args);
  return result;
}

int D3DPERF_BeginEvent(D3DCOLOR colour, LPCWSTR name) {
  events_t& e = events();
  std::lock_guard<std::mutex> guard(e.lock);
  int before = static_cast<int>(e.open.size());
  e.open.push_back(narrow(name));
  char args[24];
  snprintf(args, sizeof args, "0x%08x ", colour);
  platform::call_log_record("d3d9", "D3DPERF_BeginEvent", args + e.open.back() + " -> " + std::to_string(before));
  return before;
}

int D3DPERF_EndEvent() {
  events_t& e = events();
  std::lock_guard<std::mutex> guard(e.lock);
  int left = -1;
  if (!e.open.empty()) {
    e.open.pop_back();
    left = static_cast<int>(e.open.size());
  }
  platform::call_log_record("d3d9", "D3DPERF_EndEvent", std::to_string(left));
  return left;
}

size_t d3d9_control_live_objects() { return static_cast<size_t>(g_live.load()); }

void d3d9_control_fail_create(bool fail) { g_fail_create = fail; }

std::vector<std::string> d3d9_control_open_events() {
  events_t& e = events();
  std::lock_guard<std::mutex> guard(e.lock);
  return e.open;
}

void d3d9_control_reset_events() {
  events_t& e = events();
  std::lock_guard<std::mutex> guard(e.lock);
  e.open.clear();
}
