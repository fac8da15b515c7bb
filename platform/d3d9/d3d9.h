// Direct3D 9 stand-in. For now the objects start-up and shut-down touch:
// the Direct3D object, the device it creates, and the performance markers.
// Objects are reference counted (Release returns the new count) and listed
// in a live registry (d3d9_control.h); a device holds a reference on the
// Direct3D object that created it, as Direct3D does.
//
// TODO(render): the device grows with the renderer: render and sampler
// state, resources in pools, shaders, draw recording, lost-device handling
// and a CPU frame buffer. Its interface stays abstract so the renderer's
// calls land in our implementation.
#pragma once

#include "win32/user_com.h"
#include "win32/win_types.h"

#define D3D_SDK_VERSION 32u

typedef DWORD D3DCOLOR;
#define D3DCOLOR_ARGB(a, r, g, b) \
  ((D3DCOLOR)((((a) & 0xff) << 24) | (((r) & 0xff) << 16) | (((g) & 0xff) << 8) | ((b) & 0xff)))
#define D3DCOLOR_XRGB(r, g, b) D3DCOLOR_ARGB(0xff, r, g, b)

#define D3D_OK S_OK
#define D3DERR_DEVICELOST ((HRESULT)0x88760868)
#define D3DERR_DEVICENOTRESET ((HRESULT)0x88760869)
#define D3DERR_NOTAVAILABLE ((HRESULT)0x8876086A)
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086C)

#define D3DADAPTER_DEFAULT 0u
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040u

typedef enum _D3DDEVTYPE { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 } D3DDEVTYPE;

typedef enum _D3DFORMAT {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_A8 = 28,
  D3DFMT_D24S8 = 75,
  D3DFMT_R32F = 114,
  D3DFMT_FORCE_DWORD = 0x7fffffff
} D3DFORMAT;

typedef enum _D3DMULTISAMPLE_TYPE { D3DMULTISAMPLE_NONE = 0, D3DMULTISAMPLE_FORCE_DWORD = 0x7fffffff } D3DMULTISAMPLE_TYPE;

typedef enum _D3DSWAPEFFECT {
  D3DSWAPEFFECT_DISCARD = 1,
  D3DSWAPEFFECT_FLIP = 2,
  D3DSWAPEFFECT_COPY = 3,
  D3DSWAPEFFECT_FORCE_DWORD = 0x7fffffff
} D3DSWAPEFFECT;

#define D3DPRESENT_INTERVAL_DEFAULT 0x00000000u
#define D3DPRESENT_INTERVAL_ONE 0x00000001u
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000u

typedef struct _D3DPRESENT_PARAMETERS_ {
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
} D3DPRESENT_PARAMETERS;
static_assert(sizeof(D3DPRESENT_PARAMETERS) == 56, "D3DPRESENT_PARAMETERS is 56 bytes on the 32-bit target");

struct IDirect3D9;

struct IDirect3DDevice9 : IUnknown {
  // Adds a reference to the Direct3D object the device came from.
  virtual HRESULT GetDirect3D(IDirect3D9** out) = 0;

 protected:
  ~IDirect3DDevice9() = default;
};
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;

struct IDirect3D9 : IUnknown {
  virtual UINT GetAdapterCount() = 0;
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) = 0;

 protected:
  ~IDirect3D9() = default;
};
typedef IDirect3D9* LPDIRECT3D9;

// Null for any other SDK version.
IDirect3D9* Direct3DCreate9(UINT sdk_version);

// Performance markers. BeginEvent answers the number of events open before
// it, EndEvent the number still open after it (-1 when none was open).
int D3DPERF_BeginEvent(D3DCOLOR colour, LPCWSTR name);
int D3DPERF_EndEvent();
