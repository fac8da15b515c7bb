// Test control of the DirectInput stand-in. Inert unless used.
#pragma once

#include <cstddef>

#include "win32/win_types.h"

// DirectInput objects (interfaces and devices) alive now.
size_t dinput8_control_live_objects();
// Makes the next DirectInput8Create calls fail with `result` (S_OK = no fault).
void dinput8_control_fail_create(HRESULT result);

// Every key up, no mouse movement or button, no pending faults. The create
// fault is left as set.
void dinput8_control_reset_input();

// One key of the system key state (DirectInput key code 0-255). Key changes
// injected through the window stand-in (user_control_key_down/up) land here
// too once an interface has been created.
void dinput8_control_set_key(unsigned key, bool down);
bool dinput8_control_key_down(unsigned key);

// Mouse movement adds up until the next read of a mouse device, which takes
// it and starts again from 0. Buttons 0-7.
void dinput8_control_mouse_move(LONG dx, LONG dy, LONG dz = 0);
void dinput8_control_mouse_button(unsigned button, bool down);

// The next read of a keyboard (or mouse) device fails with DIERR_INPUTLOST
// and leaves the device unacquired, as when another program took it.
void dinput8_control_lose_input(bool keyboard);

// What the last created keyboard (or mouse) device has been told.
struct dinput8_device_info {
  bool exists;          // created and not yet released
  DWORD data_size;      // of its data format; 0 before SetDataFormat
  DWORD cooperative;    // flags of the last accepted SetCooperativeLevel
  HWND window;          // its window
  bool acquired;
  size_t acquire_calls;  // Acquire calls, failed ones included
  size_t reads;          // GetDeviceState calls
};
dinput8_device_info dinput8_control_device(bool keyboard);
