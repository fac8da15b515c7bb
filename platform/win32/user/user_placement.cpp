// Window placement: the restored rectangle of a window, so a program can put
// a window back where the user left it.
#include <cstdio>

#include "common/call_log.h"
#include "win32/user/user_state.h"
#include "win32/win_kernel.h"

using namespace platform::user;

namespace {

// The window a placement call names, or null with the error set. Lock held.
window* placement_window_locked(state_t& s, HWND handle, const WINDOWPLACEMENT* placement) {
  // The record is checked before the handle, so a bad length is reported even if the window is
  // unknown too.
  if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  window* w = find_window(s, handle);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

}  // namespace

BOOL GetWindowPlacement(HWND handle, WINDOWPLACEMENT* placement) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  window* w = placement_window_locked(s, handle, placement);
  if (!w) return FALSE;
  placement->flags = 0;
  // Just visibility is read, so a visible window reports SW_SHOWNORMAL whatever command showed it.
  placement->showCmd = w->visible ? SW_SHOWNORMAL : SW_HIDE;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition = w->rect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND handle, const WINDOWPLACEMENT* placement) {
  // Copied out under the lock, because SetWindowPos and ShowWindow below take the same
  // non-recursive mutex and would deadlock if it were still held.
  bool visible = false;
  {
    state_t& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    window* w = placement_window_locked(s, handle, placement);
    if (!w) return FALSE;
    visible = w->visible;
  }
  const RECT& r = placement->rcNormalPosition;
  char args[96];
  snprintf(args, sizeof args, "%d,%d %dx%d show=%u", static_cast<int>(r.left), static_cast<int>(r.top),
           static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top), placement->showCmd);
  platform::call_log_record("win32", "SetWindowPlacement", args);
  // The record holds edges, the call wants a size: 30,40,230,190 becomes 200x150 at 30,40. Moving
  // first means a hidden window reappears in its restored place.
  SetWindowPos(handle, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  const bool hide = placement->showCmd == SW_HIDE;
  // Equal flags mean a change is due: hide with a visible window, or show with a hidden one.
  if (hide == visible) ShowWindow(handle, static_cast<int>(placement->showCmd));
  return TRUE;
}
