// Inside the Direct3D 9 stand-in: the device and the process-wide record the
// test control reads (call log, draw snapshots, presented frames, faults).
#pragma once

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_objects.h"

namespace d3d9_impl {

// Every call the frame log names, in one table so counts stay cheap.
enum class call : uint8_t {
  GetDirect3D, GetDeviceCaps, TestCooperativeLevel, Reset, Present, GetBackBuffer, BeginScene, EndScene, Clear,
  CreateTexture, CreateVolumeTexture, CreateCubeTexture, CreateVertexBuffer, CreateIndexBuffer,
  CreateRenderTarget, CreateDepthStencilSurface, UpdateTexture, CreateVertexDeclaration, CreateVertexShader,
  CreatePixelShader, SetRenderTarget, GetRenderTarget, SetDepthStencilSurface, GetDepthStencilSurface,
  SetViewport, GetViewport, SetScissorRect, GetScissorRect, SetRenderState, GetRenderState, SetSamplerState,
  GetSamplerState, SetTexture, GetTexture, SetVertexDeclaration, GetVertexDeclaration, SetStreamSource,
  GetStreamSource, SetIndices, GetIndices, SetVertexShader, GetVertexShader, SetPixelShader, GetPixelShader,
  SetVertexShaderConstantF, SetPixelShaderConstantF, DrawPrimitive, DrawIndexedPrimitive, DrawPrimitiveUP,
  LockRect, UnlockRect, AddDirtyRect, GetSurfaceLevel, GetCubeMapSurface, LockBox, UnlockBox, Lock, Unlock,
  D3DPERF_BeginEvent, D3DPERF_EndEvent,
  count_
};
constexpr size_t call_kinds = static_cast<size_t>(call::count_);
const char* call_name(call c);
using call_counts = std::array<uint32_t, call_kinds>;

// The process-wide record behind d3d9_control.h.
struct control_state {
  std::mutex lock;
  device_impl* device = nullptr;       // the last made of those alive
  std::vector<device_impl*> devices;  // alive, oldest first
  d3d9_frame_log current{};
  d3d9_frame_log last{};
  // Counted on every device call without the lock (the device's thread is
  // the only writer but for violations); read and reset under it.
  std::array<std::atomic<uint32_t>, call_kinds> current_counts{};
  call_counts last_counts{};
  std::atomic<bool> logging{true};
  std::atomic<uint64_t> total_calls{0};
  uint32_t presents = 0;
  std::vector<d3d9_presented_frame> presented;
  std::vector<D3DFORMAT> depth_formats;
  bool lose_pending = false;
  int lose_answers = 0;
  std::atomic<bool> fail_create{false};
  std::atomic<bool> fail_create_device{false};
};
control_state& control();
// The frame's counts back to zero (under the lock).
void clear_current_counts(control_state& s);

// "0x1234abcd" or "null", for the log's arguments.
const char* pointer_text(const void* p, char (&buffer)[16]);

// The A8R8G8B8 pixels of a surface (X8R8G8B8 shown opaque); empty for
// other formats.
std::vector<uint32_t> read_pixels(surface_impl* surface);
void read_pixels_into(surface_impl* surface, std::vector<uint32_t>& pixels);
// The hash of a presented frame's pixels.
uint64_t pixels_hash(const std::vector<uint32_t>& pixels);

// printf-like formatting of a logged call's arguments, for the conversions
// the log uses (%s, %u, %d, %x, %0Nx, %g, and %p for an object as
// "0x%08x" or "null"): from the words the log kept, or at once from
// arguments as printf takes them.
void format_call_words(char* out, size_t size, const d3d9_call_words& call);
void format_call_args(char* out, size_t size, const char* format, va_list list);
// The text of a logged call's arguments.
std::string call_words_text(const d3d9_call_words& call);
// Writes out the calls of a frame not yet written as text (under the lock).
void write_out_calls(d3d9_frame_log& frame);

// One logged argument as a word: integers by their bits, floating point as
// a double, objects and literals by address, and a std::string (a text that
// does not live on) copied beside the words.
inline d3d9_call_words::word call_word(const char* literal, d3d9_call_words&, size_t) {
  d3d9_call_words::word w{};
  w.p = literal;
  return w;
}
inline d3d9_call_words::word call_word(const std::string& text, d3d9_call_words& call, size_t at) {
  call.text = text;
  call.text_at = static_cast<uint8_t>(at);
  return d3d9_call_words::word{};
}
inline d3d9_call_words::word call_word(double value, d3d9_call_words&, size_t) {
  d3d9_call_words::word w{};
  w.g = value;
  return w;
}
template <class T>
d3d9_call_words::word call_word(const T* object, d3d9_call_words&, size_t) {
  d3d9_call_words::word w{};
  w.p = object;
  return w;
}
template <class T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
d3d9_call_words::word call_word(T value, d3d9_call_words&, size_t) {
  d3d9_call_words::word w{};
  w.u = static_cast<uint32_t>(value);
  return w;
}

// Open performance events of the calling thread.
int open_events_of_this_thread();

class device_impl final : public IDirect3DDevice9 {
 public:
  device_impl(IDirect3D9* parent, HWND window, DWORD behavior, const D3DPRESENT_PARAMETERS& parameters);
  device_impl(const device_impl&) = delete;
  device_impl& operator=(const device_impl&) = delete;

  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetDirect3D(IDirect3D9** out) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT TestCooperativeLevel() override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND override_window, const void* dirty) override;
  HRESULT GetBackBuffer(UINT swap_chain, UINT index, DWORD type, IDirect3DSurface9** out) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** out, HANDLE* shared) override;
  HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DVolumeTexture9** out, HANDLE* shared) override;
  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture9** out, HANDLE* shared) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                             HANDLE* shared) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** out, HANDLE* shared) override;
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                             DWORD quality, BOOL lockable, IDirect3DSurface9** out, HANDLE* shared) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                    DWORD quality, BOOL discard, IDirect3DSurface9** out,
                                    HANDLE* shared) override;
  HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) override;
  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) override;
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) override;
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** out) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** out) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetScissorRect(const RECT* rect) override;
  HRESULT GetScissorRect(RECT* rect) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** out) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** out) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** out, UINT* offset, UINT* stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
  HRESULT GetIndices(IDirect3DIndexBuffer9** out) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT GetVertexShader(IDirect3DVertexShader9** out) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT GetPixelShader(IDirect3DPixelShader9** out) override;
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitives) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base_vertex, UINT min_index, UINT vertices,
                               UINT start_index, UINT primitives) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride) override;

  // Counts the call, records a call from another thread as a violation, and
  // answers whether its arguments are to be logged (then call log()).
  bool note(call c);
  // Keeps the call's format (a literal) and its arguments as words; they
  // become text only if the frame's calls are read.
  template <class... Args>
  void log(call c, const char* format, const Args&... args) {
    static_assert(sizeof...(Args) <= d3d9_call_words::most_words, "more arguments than the log keeps");
    control_state& s = control();
    std::lock_guard<std::mutex> guard(s.lock);
    d3d9_call_words* w = start_log(s, c, format);
    if (!w) return;
    size_t i = 0;
    ((w->words[i] = call_word(args, *w, i), ++i), ...);
  }

  // Calls from the thread that made the device (or any, when it was made
  // multithreaded) are no violations.
  bool on_device_thread() const;
  // What the program's objects hold on the device: counted, not logged.
  void hold() { ++refs_; }
  void drop();

  // The registry of the objects the device made (those counted live).
  void enrol(object_core* object);
  void withdraw(object_core* object);

  surface_impl* back_buffer() const { return back_buffer_; }
  // The back buffer's size, format and count as the device chose them.
  void write_back(D3DPRESENT_PARAMETERS* parameters) const;
  float constant(bool pixel, UINT index) const { return pixel ? ps_constants_[index] : vs_constants_[index]; }
  const vertex_shader_impl* bound_vertex_shader() const { return vertex_shader_; }
  const pixel_shader_impl* bound_pixel_shader() const { return pixel_shader_; }

 private:
  ~device_impl();
  void make_implicit_surfaces();
  void free_implicit_surfaces();
  void set_defaults();
  void release_bindings();
  template <class T>
  void rebind(T*& slot, T* value);
  void snapshot(D3DPRIMITIVETYPE type, bool indexed, bool user_pointer, UINT primitives, UINT start,
                UINT vertices, const uint8_t* user_vertices = nullptr, size_t user_bytes = 0);
  HRESULT check_streams(UINT first_vertex, UINT vertices);
  void run_native();
  // The next record of the frame's log (under the lock), or null once the
  // frame's log is full.
  static d3d9_call_words* start_log(control_state& s, call c, const char* format);

  std::atomic<ULONG> refs_{1};
  IDirect3D9* parent_;
  HWND window_;
  DWORD behavior_;
  uint32_t thread_;
  D3DPRESENT_PARAMETERS parameters_;
  std::mutex registry_lock_;
  std::unordered_set<object_core*> registry_;
  surface_impl* back_buffer_ = nullptr;
  surface_impl* auto_depth_ = nullptr;
  bool in_scene_ = false;
  bool lost_ = false;
  int lost_answers_ = 0;  // device-lost answers left before "not reset"

  // The device's state.
  DWORD render_states_[256];
  DWORD sampler_states_[16][14];
  texture_core* textures_[16];
  vertex_buffer_impl* streams_[16];
  UINT stream_offsets_[16];
  UINT stream_strides_[16];
  index_buffer_impl* indices_;
  declaration_impl* declaration_;
  vertex_shader_impl* vertex_shader_;
  pixel_shader_impl* pixel_shader_;
  float vs_constants_[256 * 4];
  float ps_constants_[224 * 4];
  // The constants as the last draw's snapshot copied them; null once they
  // changed.
  std::shared_ptr<const d3d9_constant_image> vs_image_;
  std::shared_ptr<const d3d9_constant_image> ps_image_;
  D3DVIEWPORT9 viewport_;
  RECT scissor_;
  surface_impl* targets_[4];
  surface_impl* depth_;

  // Render states as the previous draw saw them, and those set since.
  DWORD states_at_draw_[256];
  std::vector<uint8_t> states_set_;
  bool state_set_flag_[256];

  friend void frame_start_states(device_impl* device);
};

// The device's render states become the base of the next frame's changes.
void frame_start_states(device_impl* device);

}  // namespace d3d9_impl
