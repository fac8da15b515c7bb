#include "shell/render_window.h"

#include <array>

#include "app/game/game.h"
#include "hwospc/input/keyboard_hooks.h"
#include "shell/shell.h"
#include "twl/twl.h"

namespace {

constexpr const char* window_class_name = "Render Window";
constexpr int client_width = 640;
constexpr int client_height = 480;
constexpr int icon_resource = 101;

constexpr std::array<int8_t, 256> build_virtual_key_codes() {
  std::array<int8_t, 256> codes{};
  codes[0x08] = 47;  // backspace
  codes[0x09] = 48;  // tab
  codes[0x0D] = 45;  // return
  codes[0x10] = 37;  // shift
  codes[0x11] = 39;  // control
  codes[0x12] = 41;  // menu (alt)
  codes[0x13] = 76;  // pause
  codes[0x14] = 61;  // caps lock
  codes[0x1B] = 46;  // escape
  codes[0x20] = 49;  // space
  codes[0x21] = 79;  // page up
  codes[0x22] = 80;  // page down
  codes[0x23] = 78;  // end
  codes[0x24] = 77;  // home
  codes[0x25] = 84;  // left
  codes[0x26] = 86;  // up
  codes[0x27] = 83;  // right
  codes[0x28] = 85;  // down
  codes[0x2A] = 74;  // print
  codes[0x2D] = 81;  // insert
  codes[0x2E] = 82;  // delete
  codes[0x30] = 36;  // "0"
  for (int k = 0; k < 9; ++k) codes[0x31 + k] = static_cast<int8_t>(27 + k);   // "1"-"9"
  for (int k = 0; k < 26; ++k) codes[0x41 + k] = static_cast<int8_t>(1 + k);   // "A"-"Z"
  codes[0x5B] = 43;   // left Windows
  codes[0x5C] = 44;   // right Windows
  codes[0x5D] = 104;  // applications
  codes[0x60] = 102;  // numeric pad 0
  for (int k = 0; k < 9; ++k) codes[0x61 + k] = static_cast<int8_t>(93 + k);   // numeric pad 1-9
  codes[0x6A] = 89;   // multiply
  codes[0x6B] = 91;   // add
  codes[0x6D] = 90;   // subtract
  codes[0x6E] = 103;  // decimal
  codes[0x6F] = 88;   // divide
  for (int k = 0; k < 12; ++k) codes[0x70 + k] = static_cast<int8_t>(62 + k);  // F1-F12
  codes[0x90] = 87;  // num lock
  codes[0x91] = 75;  // scroll lock
  codes[0xA0] = 37;  // left shift
  codes[0xA1] = 38;  // right shift
  codes[0xA2] = 39;  // left control
  codes[0xA3] = 40;  // right control
  codes[0xA4] = 41;  // left menu
  codes[0xA5] = 42;  // right menu
  codes[0xBA] = 55;
  codes[0xBC] = 58;
  codes[0xBE] = 59;
  codes[0xBF] = 60;
  codes[0xC0] = 57;
  codes[0xDB] = 52;
  codes[0xDC] = 54;
  codes[0xDD] = 53;
  codes[0xDE] = 56;
  return codes;
}

int32_t key_code_of(WPARAM wparam) { return virtual_key_codes[wparam & 0xFF]; }

void request_quit() {
  if (g_game != nullptr) g_game->quit_requested = true;
}

}  // namespace

const std::array<int8_t, 256> virtual_key_codes = build_virtual_key_codes();

HWND create_render_window(HINSTANCE instance) {
  WNDCLASSA window_class = {};
  window_class.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_proc;
  window_class.cbClsExtra = 0;
  window_class.cbWndExtra = 0;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(icon_resource));
  window_class.hCursor = nullptr;
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszMenuName = nullptr;
  window_class.lpszClassName = window_class_name;
  RegisterClassA(&window_class);

  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  RECT frame = {0, 0, client_width, client_height};
  AdjustWindowRect(&frame, WS_CAPTION, FALSE);
  const LONG width = frame.right - frame.left;
  const LONG height = frame.bottom - frame.top;

  char title[100];
  Tolvo::Win::GetTitle(title, sizeof(title));
  HWND window = CreateWindowExA(0, window_class_name, title, WS_CAPTION, (desktop.right - width) / 2,
                                (desktop.bottom - height) / 2, width, height, nullptr, nullptr, instance, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return window;
}

LRESULT window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      ClipCursor(nullptr);
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      // The game window is not destroyed here: the main loop sees the quit
      // request and shuts down in order.
      ClipCursor(nullptr);
      request_quit();
      return 0;
    case WM_ACTIVATEAPP:
      window_active = wparam != 0;
      break;
    case WM_KEYDOWN:
      key_hook_notify(true, key_code_of(wparam));
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      key_hook_notify(false, key_code_of(wparam));
      break;
    case WM_SYSKEYDOWN:
      // F10 as a system key would open the window menu: swallowed whole.
      if (wparam == VK_F10) return 0;
      key_hook_notify(true, key_code_of(wparam));
      break;
    case WM_CHAR:
      char_hook_notify(static_cast<uint32_t>(wparam));
      break;
    case WM_SYSCHAR:
      if (wparam == VK_F10) return 0;
      break;
    default:
      break;
  }
  return Tolvo::Win::DefWindowProcA(window, message, wparam, lparam);
}
