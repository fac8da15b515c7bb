// DirectInput 8 stand-in: the interface, the system keyboard and mouse
// devices with their data formats, and the records the input layer reads.
// Objects are reference counted (Release returns the new count) and listed
// in a live registry (dinput8_control.h).
//
// The keyboard reads one system key state that injected key changes of the
// window stand-in mirror (and that tests may set directly); the mouse reads
// movement accumulated since its last read and its button bytes. Devices with
// a foreground cooperative level follow the window's activation: they cannot
// be acquired while their window is not the foreground window, and a read
// after the window lost it reports the input as lost.
#pragma once

#include "win32/user_com.h"
#include "win32/win_types.h"

#define DIRECTINPUT_VERSION 0x0800

// ---- results ------------------------------------------------------------------
#define DI_OK S_OK
#define DI_NOTATTACHED S_FALSE
#define DI_POLLEDDEVICE ((HRESULT)0x00000002)
#define DIERR_OLDDIRECTINPUTVERSION ((HRESULT)0x8007047E)
#define DIERR_BETADIRECTINPUTVERSION ((HRESULT)0x80070481)
#define DIERR_BADDRIVERVER ((HRESULT)0x80070077)
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154)
#define DIERR_NOTFOUND ((HRESULT)0x80070002)
#define DIERR_INVALIDPARAM ((HRESULT)0x80070057)
#define DIERR_NOINTERFACE ((HRESULT)0x80004002)
#define DIERR_GENERIC ((HRESULT)0x80004005)
#define DIERR_OUTOFMEMORY ((HRESULT)0x8007000E)
#define DIERR_UNSUPPORTED ((HRESULT)0x80004001)
#define DIERR_NOTINITIALIZED ((HRESULT)0x80070015)
#define DIERR_ALREADYINITIALIZED ((HRESULT)0x800704DF)
#define DIERR_NOAGGREGATION ((HRESULT)0x80040110)
#define DIERR_OTHERAPPHASPRIO ((HRESULT)0x80070005)
#define DIERR_INPUTLOST ((HRESULT)0x8007001E)
#define DIERR_ACQUIRED ((HRESULT)0x800700AA)
#define DIERR_NOTACQUIRED ((HRESULT)0x8007000C)

// ---- key codes (set-1 scan codes; extended keys | 0x80) -----------------------------
#define DIK_ESCAPE 0x01
#define DIK_BACK 0x0E
#define DIK_Q 0x10
#define DIK_W 0x11
#define DIK_E 0x12
#define DIK_T 0x14
#define DIK_RETURN 0x1C
#define DIK_A 0x1E
#define DIK_S 0x1F
#define DIK_D 0x20
#define DIK_Z 0x2C
#define DIK_C 0x2E
#define DIK_B 0x30
#define DIK_SPACE 0x39
#define DIK_UP 0xC8
#define DIK_LEFT 0xCB
#define DIK_RIGHT 0xCD
#define DIK_DOWN 0xD0

// ---- cooperative levels and device types --------------------------------------------
#define DISCL_EXCLUSIVE 0x00000001u
#define DISCL_NONEXCLUSIVE 0x00000002u
#define DISCL_FOREGROUND 0x00000004u
#define DISCL_BACKGROUND 0x00000008u
#define DISCL_NOWINKEY 0x00000010u

#define DI8DEVTYPE_MOUSE 0x12u
#define DI8DEVTYPE_KEYBOARD 0x13u
#define GET_DIDEVICE_TYPE(type) ((BYTE)(type))

// ---- identifiers ---------------------------------------------------------------------
extern const GUID IID_IDirectInput8A;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;

// ---- records ---------------------------------------------------------------------------
typedef struct _DIOBJECTDATAFORMAT {
  const GUID* pguid;
  DWORD dwOfs;
  DWORD dwType;
  DWORD dwFlags;
} DIOBJECTDATAFORMAT, *LPDIOBJECTDATAFORMAT;

typedef struct _DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwObjSize;
  DWORD dwFlags;
  DWORD dwDataSize;  // bytes GetDeviceState fills: 256 keyboard, 20 extended mouse
  DWORD dwNumObjs;
  LPDIOBJECTDATAFORMAT rgodf;
} DIDATAFORMAT, *LPDIDATAFORMAT;
typedef const DIDATAFORMAT* LPCDIDATAFORMAT;
static_assert(sizeof(DIDATAFORMAT) == 24, "DIDATAFORMAT is 24 bytes on the 32-bit target");

extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse2;

// Extended mouse state: movement since the last read and 8 buttons (bit 7 = down).
typedef struct _DIMOUSESTATE2 {
  LONG lX;
  LONG lY;
  LONG lZ;
  BYTE rgbButtons[8];
} DIMOUSESTATE2, *LPDIMOUSESTATE2;
static_assert(sizeof(DIMOUSESTATE2) == 20, "DIMOUSESTATE2 is 20 bytes");
static_assert(offsetof(DIMOUSESTATE2, rgbButtons) == 12, "mouse buttons start at offset 12");

typedef struct _DIDEVCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDevType;
  DWORD dwAxes;
  DWORD dwButtons;
  DWORD dwPOVs;
  DWORD dwFFSamplePeriod;
  DWORD dwFFMinTimeResolution;
  DWORD dwFirmwareRevision;
  DWORD dwHardwareRevision;
  DWORD dwFFDriverVersion;
} DIDEVCAPS, *LPDIDEVCAPS;
static_assert(sizeof(DIDEVCAPS) == 44, "DIDEVCAPS is 44 bytes");

// ---- interfaces -------------------------------------------------------------------------
struct IDirectInputDevice8A : IUnknown {
  virtual HRESULT GetCapabilities(LPDIDEVCAPS caps) = 0;
  virtual HRESULT SetDataFormat(LPCDIDATAFORMAT format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  // Fills `size` bytes, which must equal the data format's size.
  virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;

 protected:
  ~IDirectInputDevice8A() = default;
};
typedef IDirectInputDevice8A* LPDIRECTINPUTDEVICE8A;

struct IDirectInput8A : IUnknown {
  virtual HRESULT CreateDevice(REFGUID device, LPDIRECTINPUTDEVICE8A* out, LPUNKNOWN outer) = 0;

 protected:
  ~IDirectInput8A() = default;
};
typedef IDirectInput8A* LPDIRECTINPUT8A;

// Version 0x0800 and IID_IDirectInput8A only; no aggregation.
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID interface_id, LPVOID* out, LPUNKNOWN outer);
