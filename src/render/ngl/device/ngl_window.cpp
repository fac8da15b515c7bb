#include "render/ngl/device/ngl_window.h"

#include "win32/win_kernel.h"
#include "win32/win_user.h"

namespace {

constexpr const char* class_name = "NGL";
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
constexpr LONG min_track_size = 100;

struct window_state {
  HWND handle = nullptr;
  bool class_registered = false;
  bool inactive = false;
  bool placement_remembered = false;
  bool creating = false;
  WINDOWPLACEMENT placement{};
  ngl_window_windowed_hook windowed = nullptr;
  ngl_window_make_windowed_hook make_windowed = nullptr;
  ngl_window_paint_hook paint = nullptr;
};

window_state& state() {
  static window_state s;
  return s;
}

bool windowed() {
  window_state& s = state();
  return s.windowed ? s.windowed() : true;
}

// The system commands that would size, move or maximise the window, open
// its menu or let the monitor sleep: a full-screen device keeps the screen.
bool full_screen_swallows(WPARAM command) {
  switch (command & 0xFFF0) {
    case SC_SIZE:
    case SC_MOVE:
    case SC_MAXIMIZE:
    case SC_KEYMENU:
    case SC_MONITORPOWER:
      return true;
    default:
      return false;
  }
}

bool register_class() {
  window_state& s = state();
  if (s.class_registered) return true;
  WNDCLASSA wc{};
  wc.style = CS_BYTEALIGNWINDOW;
  wc.lpfnWndProc = ngl_window_procedure;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hIcon = LoadIconA(wc.hInstance, IDI_APPLICATION);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = class_name;
  s.class_registered = RegisterClassA(&wc) != 0;
  return s.class_registered;
}

}  // namespace

void ngl_window_set_mode_hooks(ngl_window_windowed_hook windowed, ngl_window_make_windowed_hook make_windowed) {
  state().windowed = windowed;
  state().make_windowed = make_windowed;
}

void ngl_window_set_paint_hook(ngl_window_paint_hook paint) { state().paint = paint; }

HWND ngl_window_ensure(HWND host, uint32_t width, uint32_t height) {
  if (host) return host;
  window_state& s = state();
  if (s.handle) return s.handle;
  if (!register_class()) return nullptr;
  // Showing the new window activates the application; that is no return
  // from another application, so it must not switch a full-screen start to
  // windowed (there are no parameters to switch yet).
  s.creating = true;
  s.handle = CreateWindowExA(0, class_name, "NGL", window_style, 0, 0, 0, 0, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
  s.creating = false;
  // The first show reports a move to (0, 0) at zero size: that is no
  // placement of the user's.
  s.placement_remembered = false;
  if (s.handle) ngl_window_fit(width, height);
  return s.handle;
}

void ngl_window_fit(uint32_t width, uint32_t height) {
  window_state& s = state();
  if (!s.handle || !windowed()) return;
  if (s.placement_remembered) {
    SetWindowPlacement(s.handle, &s.placement);
    return;
  }
  RECT rect{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  AdjustWindowRect(&rect, window_style, FALSE);
  const LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
  const LONG x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
  const LONG y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  SetWindowPos(s.handle, nullptr, x, y, w, h, SWP_NOZORDER);
}

HWND ngl_window_owned() { return state().handle; }

bool ngl_window_inactive() { return state().inactive; }

// Only the window's own messages: the quit message its close posts stays
// in the queue for whoever runs the thread's loop.
void ngl_window_pump() {
  window_state& s = state();
  MSG message;
  while (s.handle && PeekMessageA(&message, s.handle, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void ngl_window_destroy() {
  window_state& s = state();
  if (s.handle) {
    HWND handle = s.handle;
    s.handle = nullptr;
    DestroyWindow(handle);
  }
  if (s.class_registered) {
    UnregisterClassA(class_name, GetModuleHandleA(nullptr));
    s.class_registered = false;
  }
  s.inactive = false;
  s.placement_remembered = false;
}

LRESULT CALLBACK ngl_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  window_state& s = state();
  switch (message) {
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize = POINT{min_track_size, min_track_size};
      return 0;
    }
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE) {
        PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_SYSCOMMAND:
      if (full_screen_swallows(wparam) && !windowed()) return 1;
      break;
    case WM_NCHITTEST:
      if (!windowed()) return 1;
      break;
    case WM_CANCELMODE:
      if (!windowed()) {
        ShowCursor(TRUE);
        s.inactive = true;
        return 0;
      }
      break;
    case WM_MOVE:
      if (windowed()) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (GetWindowPlacement(window, &placement)) {
          s.placement = placement;
          s.placement_remembered = true;
        }
      }
      return 0;
    case WM_PAINT:
      if (windowed() && s.inactive && s.paint) s.paint();
      break;  // the default procedure validates the window
    case WM_CLOSE:
      DestroyWindow(window);
      if (s.handle == window) s.handle = nullptr;
      PostQuitMessage(0);
      return 0;
    case WM_ACTIVATEAPP:
      if (wparam) {
        s.inactive = false;
        if (!windowed() && s.make_windowed && !s.creating) s.make_windowed();
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}
