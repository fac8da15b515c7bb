// For the stand-ins' tests: a plain "Render Window" class and a square
// window of it, as the game's start-up makes them.
#pragma once

#include "win32/win_user.h"

namespace platform {

// A class still registered since the last user_control_reset() is kept, with
// its own procedure (the second registration fails, as on Windows).
inline HWND create_test_render_window(int size, const char* title, WNDPROC proc = DefWindowProcA) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "Render Window";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "Render Window", title, WS_CAPTION, 0, 0, size, size, nullptr, nullptr, nullptr,
                         nullptr);
}

}  // namespace platform
