#include "render/ngl/device/ngl_device.h"

#include <string>

#include "common/call_log.h"
#include "core/debug/debug.h"
#include "core/math/scalar/saturating_trunc.h"
#include "d3d9/d3d9.h"
#include "render/ngl/ngl.h"
#include "render/ngl/shaders/ngl_builtin_shaders.h"
#include "render/ngl/shaders/ngl_shader_library.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/ngl/frame/ngl_timer.h"
#include "render/ngl/device/ngl_window.h"
#include "twl/twl.h"
#include "win32/windows.h"

IDirect3DDevice9* nglDevice = nullptr;
IDirect3D9* ngl_d3d = nullptr;
HWND ngl_window = nullptr;
ngl_video_mode nglVideoMode = {0, 0, 0, 0, 0};

namespace {

struct video_mode_entry {
  uint32_t width;
  uint32_t height;
  uint8_t fifty_hertz;
  uint8_t widescreen;
};
// Entries 1-5; entry 6 is what nglSetVideoMode gave.
constexpr video_mode_entry video_mode_table[] = {
    {640, 480, 0, 0}, {800, 600, 0, 0}, {1024, 768, 0, 0}, {1280, 720, 0, 0}, {1920, 1080, 0, 0},
};
constexpr uint32_t video_mode_default_entry = 4;
constexpr uint32_t video_mode_set_entry = 6;

// The windowed flag starts on; the host sets it from its own setting.
bool windowed = true;
D3DPRESENT_PARAMETERS present_parameters = {};
D3DCAPS9 device_caps = {};
uint32_t present_counter = 0;
ngl_lost_device_hook lost_device_release = nullptr;
ngl_lost_device_hook lost_device_restore = nullptr;

constexpr DWORD lost_device_wait_ms = 100;
constexpr int sampler_count = 16;

}  // namespace

void nglSetWindowed(bool flag) { windowed = flag; }
bool ngl_is_windowed() { return windowed; }

HWND nglGetWindow() { return ngl_window; }

void nglSetVideoMode(uint32_t width, uint32_t height, bool widescreen) {
  platform::call_log_record("engine", "nglSetVideoMode",
                            std::to_string(width) + "x" + std::to_string(height) + " " + (widescreen ? "1" : "0"));
  nglVideoMode.width = width;
  nglVideoMode.height = height;
  nglVideoMode.widescreen = widescreen ? 1 : 0;
  nglVideoMode.fifty_hertz = 0;
  nglVideoMode.mode_id = video_mode_set_entry;
}

void nglSelectVideoModeEntry(uint32_t entry_id) {
  // Entry 6 has no row of its own: what nglSetVideoMode stored stays.
  if (entry_id < 1 || entry_id > sizeof(video_mode_table) / sizeof(video_mode_table[0])) return;
  const video_mode_entry& entry = video_mode_table[entry_id - 1];
  nglVideoMode.width = entry.width;
  nglVideoMode.height = entry.height;
  nglVideoMode.fifty_hertz = entry.fifty_hertz;
  nglVideoMode.widescreen = entry.widescreen;
  nglVideoMode.mode_id = entry_id;
}

bool nglIsWidescreen() { return nglVideoMode.widescreen != 0; }

D3DPRESENT_PARAMETERS* ngl_present_parameters() { return &present_parameters; }

void ngliFillPresentParameters() {
  D3DPRESENT_PARAMETERS& p = present_parameters;
  p = {};
  p.BackBufferWidth = nglVideoMode.width;
  p.BackBufferHeight = nglVideoMode.height;
  p.BackBufferFormat = D3DFMT_A8R8G8B8;
  p.BackBufferCount = 1;
  p.MultiSampleType = D3DMULTISAMPLE_NONE;
  p.MultiSampleQuality = 0;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = ngl_window;
  p.Windowed = windowed ? TRUE : FALSE;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  p.Flags = 0;
  if (windowed) {
    p.FullScreen_RefreshRateInHz = 0;
  } else {
    // A negative rate in the settings file means nothing: the adapter's own.
    const int32_t hertz = saturating_trunc(Tolvo::Win::GetConfigNumber("VideoHz", 60.0f));
    p.FullScreen_RefreshRateInHz = hertz > 0 ? static_cast<UINT>(hertz) : 0;
  }
  p.PresentationInterval = Tolvo::Win::GetConfigNumber("VideoVSync", 0.0f) == 0.0f ? D3DPRESENT_INTERVAL_IMMEDIATE
                                                                                    : D3DPRESENT_INTERVAL_DEFAULT;
}

bool ngl_device_create() {
  // One device per start-up: a second call keeps the one there is.
  if (nglDevice != nullptr) return true;
  if (ngl_d3d == nullptr) ngl_d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (ngl_d3d == nullptr) {
    debug_printf("NGL: Direct3D 9 is not available; the renderer cannot start.\n");
    return false;
  }
  if (nglVideoMode.mode_id == 0) nglSelectVideoModeEntry(video_mode_default_entry);
  // The fallback window sizes itself only when windowed, and an activation
  // in full screen turns the stored parameters (and the flag the next fill
  // reads) to windowed.
  ngl_window_set_mode_hooks([] { return windowed; },
                            [] {
                              windowed = true;
                              present_parameters.Windowed = TRUE;
                            });
  ngl_window = ngl_window_ensure(ngl_window, nglVideoMode.width, nglVideoMode.height);
  ngliFillPresentParameters();
  IDirect3DDevice9* device = nullptr;
  HRESULT result = ngl_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, present_parameters.hDeviceWindow,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &present_parameters, &device);
  if (result != D3D_OK || device == nullptr) {
    debug_printf("NGL: Unable to create the Direct3D device (%ux%u, %s), error 0x%08X; the renderer cannot start.\n",
                 static_cast<unsigned>(nglVideoMode.width), static_cast<unsigned>(nglVideoMode.height),
                 windowed ? "windowed" : "full screen", static_cast<unsigned>(result));
    if (device != nullptr) device->Release();
    return false;
  }
  nglDevice = device;
  ngl_state_cache_start_device_states();
  nglCreateDefaultHeaps();
  device_caps = {};
  nglDevice->GetDeviceCaps(&device_caps);
  for (int sampler = 0; sampler < sampler_count; ++sampler) {
    nglSetSamplerStateCached(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    nglSetSamplerStateCached(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    nglSetSamplerStateCached(sampler, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  }
  ngliCreateBuiltinShaders();
  nglInvalidateStateCache();
  ngliUnbindAll();
  ngl_timer_start();
  ngliCreateFrameBuffers();
  return true;
}

const D3DCAPS9& ngl_device_caps() { return device_caps; }

void nglUnbindDeviceState() {
  ngliUnbindAll();
  // Textures stamped in this frame count as no longer in use.
  present_counter += 2;
}

uint32_t ngl_present_counter() { return present_counter; }
void ngl_count_present() { ++present_counter; }
void ngl_reset_present_counter() { present_counter = 0; }

void nglSetLostDeviceHooks(ngl_lost_device_hook release, ngl_lost_device_hook restore) {
  lost_device_release = release;
  lost_device_restore = restore;
}

void ngl_device_present() {
  if (nglDevice == nullptr) return;
  HRESULT result = nglDevice->Present(nullptr, nullptr, nullptr, nullptr);
  if (result != D3DERR_DEVICELOST) return;
  // The game clock's sleep: a lost device costs each present 100 ms until
  // the device can be reset.
  Sleep(lost_device_wait_ms);
  if (nglDevice->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) ngl_device_reset();
}

bool ngl_device_reset() {
  if (nglDevice == nullptr) return false;
  // The mode the game asked for is kept in the parameters, but a reset
  // always takes the default interval.
  ngliReleaseFrameBuffers();
  if (lost_device_release != nullptr) lost_device_release();
  present_parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
  HRESULT result = nglDevice->Reset(&present_parameters);
  if (result != D3D_OK) {
    // Something of the default pool is still alive; the next present finds
    // the device not reset and tries again.
    debug_printf("NGL: Direct3D device reset failed, error 0x%08X.\n", static_cast<unsigned>(result));
    return false;
  }
  // The device is back at its default states: the cache's entries for
  // states no longer say what the device holds.
  ngl_state_cache_forget_device_states();
  ngliCreateFrameBuffers();
  if (lost_device_restore != nullptr) lost_device_restore();
  return true;
}

void ngl_device_release() {
  ngl_timer_stop();
  ngl_window_set_mode_hooks(nullptr, nullptr);
  nglReleaseHeaps();
  ngliReleaseShaderLibrary();
  ngliReleaseBuiltinShaders();
  if (nglDevice != nullptr) {
    nglDevice->Release();
    nglDevice = nullptr;
  }
  // A device made later starts at its defaults, whatever this one held.
  ngl_state_cache_forget_device_states();
  if (ngl_d3d != nullptr) {
    ngl_d3d->Release();
    ngl_d3d = nullptr;
  }
  // The renderer's own window goes with it; the host's stays the host's.
  if (ngl_window != nullptr && ngl_window == ngl_window_owned()) ngl_window = nullptr;
  ngl_window_destroy();
}
