// DirectInput 8 stand-in: interface and device objects with real reference
// counts; the devices check their set-up order as DirectInput does.
#include "dinput8/dinput8.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/call_log.h"
#include "dinput8/dinput8_control.h"
#include "win32/user_com.h"
#include "win32/user/user_control.h"
#include "win32/win_user.h"

// Callers' identifiers are compared with these by value. A changed byte here would make
// DirectInput8Create answer DIERR_NOINTERFACE, or CreateDevice DIERR_DEVICENOTREG.
const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Our formats carry only their size: the devices fill whole records.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 0, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 2, sizeof(DIMOUSESTATE2), 0,
                                   nullptr};

namespace {

// Counts interface objects and devices together, since both take their reference counting from the
// same base.
std::atomic<long> g_live{0};
// Stays in force for every create call until it is set back to S_OK.
std::atomic<HRESULT> g_create_fault{S_OK};

// What the system's keyboard and mouse are doing, shared by every device.
struct input_state {
  // Guards all the fields below. It is not recursive, so code holding it must not call `note` or
  // the control functions, which take it themselves.
  std::mutex lock;
  // 0x80 while a key is down and 0 while it is up; the mouse buttons use the same values.
  BYTE keys[256] = {};
  // Movement adds up here until a mouse read takes it.
  LONG mouse_x = 0, mouse_y = 0, mouse_z = 0;
  BYTE buttons[8] = {};
  // Each flag makes one read fail and is cleared by that read.
  bool keyboard_lost = false, mouse_lost = false;
  dinput8_device_info info[2] = {};  // [0] mouse, [1] keyboard
  // Only compared with `this`, never followed, so it holds no reference.
  const void* last[2] = {};          // the device the info describes
};

// Never deleted, so a device released while the program is shutting down still finds a valid lock.
input_state& input() {
  static input_state* s = new input_state;
  return *s;
}

// Injected key changes of the window stand-in reach the key state here.
void mirror_key(void*, UINT, UINT dik, bool down) {
  // Code 0 stands for no key here and is dropped.
  if (dik != 0) dinput8_control_set_key(dik, down);
}

std::string hex(HRESULT result) {
  char buffer[16];
  snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(result));
  return buffer;
}

// Returns the result it records, so a method can log and leave in one statement. A data size of
// 256 accepted is logged as "256 -> 0x00000000".
HRESULT logged(const char* call, HRESULT result, const std::string& args = std::string()) {
  platform::call_log_record("dinput8", call, (args.empty() ? "" : args + " ") + "-> " + hex(result));
  return result;
}

using counted = platform::com_counted<g_live>;

// A data format has to be set before Acquire, and GetDeviceState works only between Acquire and
// the loss or release of the input. After a loss the caller must acquire again. The members of the
// device itself are not locked; only the shared input state is.
class device final : public IDirectInputDevice8A, counted {
 public:
  // The newest device of a kind takes over the control record, and from then on changes to an
  // older one no longer show there.
  explicit device(bool keyboard) : keyboard_(keyboard) {
    input_state& s = input();
    std::lock_guard<std::mutex> guard(s.lock);
    s.info[keyboard_] = dinput8_device_info{true, 0, 0, nullptr, false, 0, 0};
    s.last[keyboard_] = this;
  }
  ~device() override {
    input_state& s = input();
    std::lock_guard<std::mutex> guard(s.lock);
    // Releasing an older device must not mark its successor as gone.
    if (s.last[keyboard_] == this) s.info[keyboard_].exists = false;
  }

  ULONG AddRef() override { return add_ref(); }
  ULONG Release() override {
    // Picked before the release, because dropping the last reference may destroy the object and
    // `keyboard_` with it.
    const char* name = keyboard_ ? "keyboard Release" : "mouse Release";
    ULONG left = release();
    platform::call_log_record("dinput8", name, std::to_string(left));
    return left;
  }

  HRESULT GetCapabilities(LPDIDEVCAPS caps) override {
    if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
    // The caller fills in the size before the call, so it is kept across the clearing.
    DWORD size = caps->dwSize;
    memset(caps, 0, sizeof *caps);
    caps->dwSize = size;
    caps->dwFlags = 1;  // attached
    // The device type is in the low byte and its subtype in the byte above.
    caps->dwDevType = keyboard_ ? (DI8DEVTYPE_KEYBOARD | (4u << 8)) : (DI8DEVTYPE_MOUSE | (2u << 8));
    caps->dwAxes = keyboard_ ? 0 : 3;
    caps->dwButtons = keyboard_ ? 128 : 8;
    return DI_OK;
  }

  HRESULT SetDataFormat(LPCDIDATAFORMAT format) override {
    if (!format || format->dwDataSize == 0) return logged("SetDataFormat", DIERR_INVALIDPARAM);
    // The size must stay fixed while acquired, because GetDeviceState checks each read against it.
    if (acquired_) return logged("SetDataFormat", DIERR_ACQUIRED);
    data_size_ = format->dwDataSize;
    note([&](dinput8_device_info& i) { i.data_size = data_size_; });
    return logged("SetDataFormat", DI_OK, std::to_string(data_size_));
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
    bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
    char args[48];
    snprintf(args, sizeof args, "flags=%u", flags);
    // Each comparison is true when both flags of a pair are set or neither is, so exactly one of
    // each pair is required.
    if (exclusive == shared || foreground == background) return logged("SetCooperativeLevel", DIERR_INVALIDPARAM, args);
    // Foreground devices follow a window's activation, so they need a live one.
    if (foreground && !IsWindow(window)) return logged("SetCooperativeLevel", DIERR_INVALIDPARAM, args);
    if (keyboard_ && exclusive && background) return logged("SetCooperativeLevel", DIERR_UNSUPPORTED, args);
    // Stored only after every check has passed, so a refused call leaves the earlier window and
    // flags in place.
    window_ = window;
    flags_ = flags;
    note([&](dinput8_device_info& i) {
      i.cooperative = flags;
      i.window = window;
    });
    return logged("SetCooperativeLevel", DI_OK, args);
  }

  HRESULT Acquire() override {
    // Counted before the checks, so refused and repeated attempts are included.
    note([](dinput8_device_info& i) { ++i.acquire_calls; });
    if (!data_size_) return logged("Acquire", DIERR_INVALIDPARAM);
    if (acquired_) return logged("Acquire", S_FALSE);
    // A foreground device belongs to its window while that window is active.
    if (!in_foreground()) return logged("Acquire", DIERR_OTHERAPPHASPRIO);
    set_acquired(true);
    return logged("Acquire", DI_OK);
  }

  HRESULT Unacquire() override {
    if (!acquired_) return logged("Unacquire", S_FALSE);
    set_acquired(false);
    return logged("Unacquire", DI_OK);
  }

  HRESULT GetDeviceState(DWORD size, LPVOID data) override {
    // Also counts the reads that are refused below.
    note([](dinput8_device_info& i) { ++i.reads; });
    if (!data) return DIERR_INVALIDPARAM;
    if (!acquired_) return DIERR_NOTACQUIRED;
    if (size != data_size_) return DIERR_INVALIDPARAM;
    // Asked before the lock is taken, so no window call runs while the input state is locked.
    bool lost = !in_foreground();
    input_state& s = input();
    {
      std::lock_guard<std::mutex> guard(s.lock);
      bool& injected = keyboard_ ? s.keyboard_lost : s.mouse_lost;
      lost = lost || injected;
      // Cleared even when the window had already lost the foreground, so both causes together cost
      // a single failed read.
      injected = false;
      // A lost read leaves the caller's buffer untouched and the mouse movement waiting for the
      // next good read.
      if (!lost) read_locked(s, size, static_cast<BYTE*>(data));
    }
    if (lost) {
      // Must stay outside the block above: it goes through `note`, which takes the same lock and
      // would deadlock.
      set_acquired(false);
      return logged("GetDeviceState", DIERR_INPUTLOST, keyboard_ ? "keyboard" : "mouse");
    }
    return DI_OK;
  }

 private:
  // Updates the control record when this is the device it describes.
  template <typename F>
  void note(F change) {
    // `change` runs with the lock held, so it must not call anything that takes the lock again.
    input_state& s = input();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.last[keyboard_] == this) change(s.info[keyboard_]);
  }

  void set_acquired(bool acquired) {
    acquired_ = acquired;
    note([&](dinput8_device_info& i) { i.acquired = acquired; });
  }

  bool in_foreground() const {
    // A device whose cooperative level was never set has no flags and passes here as well.
    if (!(flags_ & DISCL_FOREGROUND)) return true;
    // The null check matters when no window is active, as two null handles would otherwise compare
    // equal.
    return window_ != nullptr && GetForegroundWindow() == window_;
  }

  // The whole record: the keyboard's key bytes, or the mouse's movement
  // since the last read (taken) and its buttons. A data format of another
  // size gets the leading bytes of the record and zeros after it.
  void read_locked(input_state& s, DWORD size, BYTE* out) {
    memset(out, 0, size);
    if (keyboard_) {
      memcpy(out, s.keys, size < sizeof s.keys ? size : sizeof s.keys);
      return;
    }
    DIMOUSESTATE2 m{};
    m.lX = s.mouse_x;
    m.lY = s.mouse_y;
    m.lZ = s.mouse_z;
    memcpy(m.rgbButtons, s.buttons, sizeof m.rgbButtons);
    // Moves of 3 and 4 before a read are reported as 7, and a read straight after gives 0. Keys
    // and buttons are levels, not changes, so they are left as they are.
    s.mouse_x = s.mouse_y = s.mouse_z = 0;
    memcpy(out, &m, size < sizeof m ? size : sizeof m);
  }

  // Also the index into `info` and `last`: false is 0, the mouse, and true is 1, the keyboard.
  bool keyboard_;
  DWORD data_size_ = 0;
  HWND window_ = nullptr;
  DWORD flags_ = 0;
  bool acquired_ = false;
};

// Devices keep no link to the object that made them, so they go on working after it is released.
class direct_input final : public IDirectInput8A, counted {
 public:
  ULONG AddRef() override { return add_ref(); }
  ULONG Release() override {
    ULONG left = release();
    platform::call_log_record("dinput8", "Release", std::to_string(left));
    return left;
  }

  // The result pointer is cleared before the other checks, so every refusal that could write to it
  // leaves null.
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
  // Comes before the version and interface checks, so an injected fault hides any mistake in the
  // other arguments.
  if (HRESULT fault = g_create_fault.load(); fault != S_OK) return logged("DirectInput8Create", fault, args);
  if (version < DIRECTINPUT_VERSION) return logged("DirectInput8Create", DIERR_OLDDIRECTINPUTVERSION, args);
  if (version > DIRECTINPUT_VERSION) return logged("DirectInput8Create", DIERR_BETADIRECTINPUTVERSION, args);
  if (!IsEqualGUID(interface_id, IID_IDirectInput8A)) return logged("DirectInput8Create", DIERR_NOINTERFACE, args);
  if (outer) return logged("DirectInput8Create", DIERR_NOAGGREGATION, args);
  *out = static_cast<IDirectInput8A*>(new direct_input);
  // Installed only once a create succeeds. Later creates pass the same function again.
  user_control_set_key_hook(mirror_key, nullptr);
  return logged("DirectInput8Create", DI_OK, args);
}

size_t dinput8_control_live_objects() { return static_cast<size_t>(g_live.load()); }

void dinput8_control_fail_create(HRESULT result) { g_create_fault = result; }

// Resets keys, buttons, movement and pending losses only. The device records, acquired devices and
// an injected create fault stay as they are.
void dinput8_control_reset_input() {
  input_state& s = input();
  std::lock_guard<std::mutex> guard(s.lock);
  memset(s.keys, 0, sizeof s.keys);
  memset(s.buttons, 0, sizeof s.buttons);
  s.mouse_x = s.mouse_y = s.mouse_z = 0;
  s.keyboard_lost = s.mouse_lost = false;
}

// Codes above 0xFF would fall outside the key array and are ignored.
void dinput8_control_set_key(unsigned key, bool down) {
  if (key > 0xFF) return;
  input_state& s = input();
  std::lock_guard<std::mutex> guard(s.lock);
  s.keys[key] = down ? 0x80 : 0x00;
}

bool dinput8_control_key_down(unsigned key) {
  if (key > 0xFF) return false;
  input_state& s = input();
  std::lock_guard<std::mutex> guard(s.lock);
  return (s.keys[key] & 0x80) != 0;
}

// Adds to movement not yet read instead of replacing it.
void dinput8_control_mouse_move(LONG dx, LONG dy, LONG dz) {
  input_state& s = input();
  std::lock_guard<std::mutex> guard(s.lock);
  s.mouse_x += dx;
  s.mouse_y += dy;
  s.mouse_z += dz;
}

void dinput8_control_mouse_button(unsigned button, bool down) {
  if (button >= 8) return;
  input_state& s = input();
  std::lock_guard<std::mutex> guard(s.lock);
  s.buttons[button] = down ? 0x80 : 0x00;
}

// The loss waits for the next read by an acquired device of that kind. With two such devices,
// whichever reads first takes it.
void dinput8_control_lose_input(bool keyboard) {
  input_state& s = input();
  std::lock_guard<std::mutex> guard(s.lock);
  (keyboard ? s.keyboard_lost : s.mouse_lost) = true;
}

// Returns a copy made under the lock. After the device is destroyed `exists` is false, while the
// other fields keep their last values.
dinput8_device_info dinput8_control_device(bool keyboard) {
  input_state& s = input();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.info[keyboard];
}
