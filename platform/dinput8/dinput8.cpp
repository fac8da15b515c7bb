// DirectInput 8 stand-in: interface and device objects with real reference
// counts; the devices check their set-up order as DirectInput does.
#include "dinput8/dinput8.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/call_log.h"
#include "dinput8/dinput8_control.h"
#include "win32/win_user.h"

const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Our formats carry only their size: the devices fill whole records.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 0, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 2, sizeof(DIMOUSESTATE2), 0,
                                   nullptr};

namespace {

std::atomic<long> g_live{0};
std::atomic<HRESULT> g_create_fault{S_OK};

std::string hex(HRESULT result) {
  char buffer[16];
  snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(result));
  return buffer;
}

HRESULT logged(const char* call, HRESULT result, const std::string& args = std::string()) {
  platform::call_log_record("dinput8", call, (args.empty() ? "" : args + " ") + "-> " + hex(result));
  return result;
}

class counted {
 protected:
  counted() { ++g_live; }
  virtual ~counted() { --g_live; }
  ULONG add_ref() { return ++refs_; }
  ULONG release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

class device final : public IDirectInputDevice8A, counted {
 public:
  explicit device(bool keyboard) : keyboard_(keyboard) {}

  ULONG AddRef() override { return add_ref(); }
  ULONG Release() override {
    const char* name = keyboard_ ? "keyboard Release" : "mouse Release";
    ULONG left = release();
    platform::call_log_record("dinput8", name, std::to_string(left));
    return left;
  }

  HRESULT GetCapabilities(LPDIDEVCAPS caps) override {
    if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
    DWORD size = caps->dwSize;
    memset(caps, 0, sizeof *caps);
    caps->dwSize = size;
    caps->dwFlags = 1;  // attached
    caps->dwDevType = keyboard_ ? (DI8DEVTYPE_KEYBOARD | (4u << 8)) : (DI8DEVTYPE_MOUSE | (2u << 8));
    caps->dwAxes = keyboard_ ? 0 : 3;
    caps->dwButtons = keyboard_ ? 128 : 8;
    return DI_OK;
  }

  HRESULT SetDataFormat(LPCDIDATAFORMAT format) override {
    if (!format || format->dwDataSize == 0) return logged("SetDataFormat", DIERR_INVALIDPARAM);
    if (acquired_) return logged("SetDataFormat", DIERR_ACQUIRED);
    data_size_ = format->dwDataSize;
    return logged("SetDataFormat", DI_OK, std::to_string(data_size_));
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
    bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
    char args[48];
    snprintf(args, sizeof args, "flags=%u", flags);
    if (exclusive == shared || foreground == background) return logged("SetCooperativeLevel", DIERR_INVALIDPARAM, args);
    // Foreground devices follow a window's activation, so they need a live one.
    if (foreground && !IsWindow(window)) return logged("SetCooperativeLevel", DIERR_INVALIDPARAM, args);
    if (keyboard_ && exclusive && background) return logged("SetCooperativeLevel", DIERR_UNSUPPORTED, args);
    window_ = window;
    flags_ = flags;
    return logged("SetCooperativeLevel", DI_OK, args);
  }

  HRESULT Acquire() override {
    if (!data_size_) return logged("Acquire", DIERR_INVALIDPARAM);
    if (acquired_) return logged("Acquire", S_FALSE);
    acquired_ = true;
    return logged("Acquire", DI_OK);
  }

  HRESULT Unacquire() override {
    if (!acquired_) return logged("Unacquire", S_FALSE);
    acquired_ = false;
    return logged("Unacquire", DI_OK);
  }

  HRESULT GetDeviceState(DWORD size, LPVOID data) override {
    if (!data) return DIERR_INVALIDPARAM;
    if (!acquired_) return DIERR_NOTACQUIRED;
    if (size != data_size_) return DIERR_INVALIDPARAM;
    memset(data, 0, size);  // TODO(input): injected key bytes and mouse movement
    return DI_OK;
  }

 private:
  bool keyboard_;
  DWORD data_size_ = 0;
  HWND window_ = nullptr;
  DWORD flags_ = 0;
  bool acquired_ = false;
};

class direct_input final : public IDirectInput8A, counted {
 public:
  ULONG AddRef() override { return add_ref(); }
  ULONG Release() override {
    ULONG left = release();
    platform::call_log_record("dinput8", "Release", std::to_string(left));
    return left;
  }

  HRESULT CreateDevice(REFGUID which, LPDIRECTINPUTDEVICE8A* out, LPUNKNOWN outer) override {
    if (!out) return logged("CreateDevice", DIERR_INVALIDPARAM);
    *out = nullptr;
    if (outer) return logged("CreateDevice", DIERR_NOAGGREGATION);
    if (IsEqualGUID(which, GUID_SysKeyboard)) {
      *out = new device(true);
      return logged("CreateDevice", DI_OK, "keyboard");
    }
    if (IsEqualGUID(which, GUID_SysMouse)) {
      *out = new device(false);
      return logged("CreateDevice", DI_OK, "mouse");
    }
    return logged("CreateDevice", DIERR_DEVICENOTREG);
  }
};

}  // namespace

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID interface_id, LPVOID* out, LPUNKNOWN outer) {
  char args[32];
  snprintf(args, sizeof args, "version=0x%04x", version);
  if (!out) return logged("DirectInput8Create", DIERR_INVALIDPARAM, args);
  *out = nullptr;
  if (HRESULT fault = g_create_fault.load(); fault != S_OK) return logged("DirectInput8Create", fault, args);
  if (version < DIRECTINPUT_VERSION) return logged("DirectInput8Create", DIERR_OLDDIRECTINPUTVERSION, args);
  if (version > DIRECTINPUT_VERSION) return logged("DirectInput8Create", DIERR_BETADIRECTINPUTVERSION, args);
  if (!IsEqualGUID(interface_id, IID_IDirectInput8A)) return logged("DirectInput8Create", DIERR_NOINTERFACE, args);
  if (outer) return logged("DirectInput8Create", DIERR_NOAGGREGATION, args);
  *out = static_cast<IDirectInput8A*>(new direct_input);
  return logged("DirectInput8Create", DI_OK, args);
}

size_t dinput8_control_live_objects() { return static_cast<size_t>(g_live.load()); }

void dinput8_control_fail_create(HRESULT result) { g_create_fault = result; }
