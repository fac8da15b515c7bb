// Test control of the DirectInput stand-in. Inert unless used.
#pragma once

#include <cstddef>

#include "win32/win_types.h"

// DirectInput objects (interfaces and devices) alive now.
size_t dinput8_control_live_objects();
// Makes the next DirectInput8Create calls fail with `result` (S_OK = no fault).
void dinput8_control_fail_create(HRESULT result);
