#pragma once
// The game window: its class "Render Window", its creation centred on the
// desktop, and its window procedure.

#include <array>
#include <cstdint>

#include "win32/windows.h"

// Registers the class and creates, shows and updates a window with a 640 x
// 480 client area centred on the desktop, titled from the porting library.
HWND create_render_window(HINSTANCE instance);

LRESULT window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Key code of each virtual key (0 = no key), as the keyboard listener gets it.
extern const std::array<int8_t, 256> virtual_key_codes;
