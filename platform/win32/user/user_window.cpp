// Window classes, windows and activation of the headless user stand-in.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/call_log.h"
#include "common/utf16.h"
#include "win32/user/user_state.h"
#include "win32/win_kernel.h"

namespace platform::user {
namespace {

// The desktop has no record in the window map, so calls that accept it compare with this value
// before they look a handle up. Created windows are numbered from a higher value.
const HWND desktop_handle = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x00010010));

// Resource handles live in ranges of their own so tests can read the id back.
constexpr uintptr_t icon_base = 0x00020000;
constexpr uintptr_t cursor_base = 0x00030000;
constexpr uintptr_t stock_base = 0x00040000;

// Frame thickness per side. AdjustWindowRect adds it outward, client_rect_of takes it off inward.
struct insets {
  LONG left, top, right, bottom;
};

// The fixed frame every bordered window gets; no themes, no DPI.
insets frame_insets(DWORD style, bool menu) {
  insets i{0, 0, 0, 0};
  if (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) i = {3, 3, 3, 3};
  // WS_CAPTION is made of two bits, so the whole mask is compared; WS_BORDER alone gets no title
  // bar. A captioned window with a menu has a top of 3 + 23 + 20 = 46.
  if ((style & WS_CAPTION) == WS_CAPTION) i.top += 23;
  if (menu) i.top += 20;
  return i;
}

// The result is in screen coordinates. A captioned 100x100 window at 0,0 has its client area from
// 3,26 to 97,97. The window record keeps no menu, so none is counted here.
RECT client_rect_of(const window& w) {
  insets i = frame_insets(w.style, false);
  RECT r{w.rect.left + i.left, w.rect.top + i.top, w.rect.right - i.right, w.rect.bottom - i.bottom};
  // A window smaller than its frame gets an empty client area, not a negative one: captioned 10x10
  // at 0,0 gives top 26 and bottom 7, and bottom is raised to 26.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

std::string handle_text(HWND handle) {
  char buffer[24];
  snprintf(buffer, sizeof buffer, "0x%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)));
  return buffer;
}

// Handles are returned instead of pointers so that callers can keep the list after releasing the
// lock, when a record may disappear. The creation number goes first in each pair, so sorting puts
// the oldest window first.
std::vector<HWND> top_level_windows_locked(state_t& s) {
  std::vector<std::pair<uint64_t, HWND>> found;
  for (auto& [handle, w] : s.windows) {
    if (!(w.style & WS_CHILD) && !w.destroying) found.emplace_back(w.order, handle);
  }
  std::sort(found.begin(), found.end());
  std::vector<HWND> result;
  for (auto& f : found) result.push_back(f.second);
  return result;
}

// Call without the lock: sending runs window procedures that may take it, and posting takes it
// here. When posting, a window that has gone meanwhile is skipped.
void deliver(HWND handle, UINT message, WPARAM wparam, LPARAM lparam, delivery how) {
  if (how == delivery::send) {
    SendMessageA(handle, message, wparam, lparam);
    return;
  }
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (window* w = find_window(s, handle)) post_locked(s, w->thread, handle, message, wparam, lparam);
}

void send_size_and_move(HWND handle) {
  state_t& s = state();
  RECT client{};
  {
    std::lock_guard<std::mutex> guard(s.lock);
    window* w = find_window(s, handle);
    if (!w) return;
    // Copied so that the lock is free while the procedure runs. WM_SIZE carries the client size
    // and WM_MOVE the client origin on the screen: 94x71 and 3,26 for a captioned 100x100 window
    // at 0,0.
    client = client_rect_of(*w);
  }
  SendMessageA(handle, WM_SIZE, SIZE_RESTORED,
               MAKELPARAM(client.right - client.left, client.bottom - client.top));
  SendMessageA(handle, WM_MOVE, 0, MAKELPARAM(static_cast<SHORT>(client.left), static_cast<SHORT>(client.top)));
}

// SW_HIDE falls into the default too, which does no harm because ShowWindow asks for activation
// only when it shows a window.
bool command_activates(int command) {
  switch (command) {
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
    case SW_SHOWMINNOACTIVE:
    case SW_MINIMIZE:
      return false;
    default:
      return true;
  }
}

}  // namespace

state_t& state() {
  // C++ runs this initialisation once, even if several threads arrive together.
  static state_t* s = new state_t;
  return *s;
}

DWORD current_thread() { return GetCurrentThreadId(); }

// Relies on Linux numbering, where the first thread of a process has the process id as its thread
// id.
bool is_process_main_thread() { return GetCurrentThreadId() == static_cast<DWORD>(getpid()); }

DWORD message_time() { return GetTickCount(); }

// The pointer leads into the map. Adding or removing other windows leaves it valid, but erasing
// this one does not, so drop it when the lock is released and look the handle up again. A window
// in the middle of destruction is still found.
window* find_window(state_t& s, HWND handle) {
  auto it = s.windows.find(handle);
  return it == s.windows.end() ? nullptr : &it->second;
}

window* first_top_level(state_t& s) {
  window* best = nullptr;
  for (auto& [handle, w] : s.windows) {
    // Children and windows already being torn down do not count as top-level.
    if ((w.style & WS_CHILD) || w.destroying) continue;
    if (!best || w.order < best->order) best = &w;
  }
  return best;
}

// The procedure pointer is copied and the lock released before the call, because a procedure
// commonly calls back into functions that take the same mutex. A window that is gone, or has no
// procedure, yields 0.
LRESULT call_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC proc = nullptr;
  {
    state_t& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (window* w = find_window(s, handle)) proc = w->proc;
  }
  return proc ? proc(handle, message, wparam, lparam) : 0;
}

// The new state is stored before any message goes out, so a procedure that asks for the active
// window or the focus during these messages already sees the new one.
void activate_window(HWND handle, delivery how) {
  state_t& s = state();
  HWND previous = nullptr;
  bool app_was_active = false;
  std::vector<HWND> top_levels;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!find_window(s, handle)) return;
    // Nothing to announce if the window is active already. This also ends the recursion when a
    // handler activates the same window again.
    if (s.active == handle && s.app_active) return;
    previous = s.active;
    app_was_active = s.app_active;
    top_levels = top_level_windows_locked(s);
    s.active = handle;
    s.focus = handle;
    s.app_active = true;
  }
  // The old window loses activation and focus first, then the application is announced if it was
  // inactive, and the new window gains both last. Between two windows of an active application no
  // WM_ACTIVATEAPP is sent.
  if (previous && previous != handle) {
    deliver(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(handle), how);
    deliver(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0, how);
  }
  if (!app_was_active) {
    for (HWND top : top_levels) deliver(top, WM_ACTIVATEAPP, TRUE, 0, how);
  }
  deliver(handle, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous), how);
  deliver(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0, how);
}

void deactivate_app(delivery how) {
  state_t& s = state();
  HWND was_active = nullptr;
  std::vector<HWND> top_levels;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // A repeated call sends nothing.
    if (!s.active && !s.app_active) return;
    was_active = s.active;
    top_levels = top_level_windows_locked(s);
    s.active = nullptr;
    s.focus = nullptr;
    s.app_active = false;
  }
  // Here WM_KILLFOCUS comes last, after the application message, whereas a switch between windows
  // sends it straight after WM_ACTIVATE.
  if (was_active) deliver(was_active, WM_ACTIVATE, WA_INACTIVE, 0, how);
  for (HWND top : top_levels) deliver(top, WM_ACTIVATEAPP, FALSE, 0, how);
  if (was_active) deliver(was_active, WM_KILLFOCUS, 0, 0, how);
}

void reset_windows_locked(state_t& s) {
  s.classes.clear();
  s.windows.clear();
  // Each waiting sender must be marked done before the queues are cleared, since afterwards no
  // owner could find its message to finish it. The wake-up at the end lets the senders notice.
  for (auto& [thread, q] : s.queues) {
    for (sent_message* m : q.sent) m->done = true;  // release any waiting sender
  }
  s.queues.clear();
  s.active = nullptr;
  s.focus = nullptr;
  s.app_active = false;
  s.wake.notify_all();
}

std::string lower(const char* text) {
  std::string r = text ? text : "";
  // tolower is undefined for negative values, which a plain char above 0x7F can be, hence the
  // unsigned cast.
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string utf16_to_utf8(const char16_t* text) {
  return text ? platform::utf16_to_utf8(std::u16string_view(text)) : std::string();
}

}  // namespace platform::user

using namespace platform::user;

ATOM RegisterClassA(const WNDCLASSA* wc) {
  // A class given by atom is a number in place of a string and cannot be read as a name.
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  state_t& s = state();
  ATOM atom = 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    std::string key = lower(wc->lpszClassName);
    // Names are compared in lower case, so "Render Window" and "RENDER WINDOW" are the same class.
    // The first registration stays as it was, and the caller gets atom 0.
    if (s.classes.count(key)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    } else {
      window_class c;
      c.name = wc->lpszClassName;
      c.style = wc->style;
      c.proc = wc->lpfnWndProc;
      c.instance = wc->hInstance;
      c.icon = wc->hIcon;
      c.cursor = wc->hCursor;
      c.background = wc->hbrBackground;
      c.atom = atom = s.next_atom++;
      s.classes[key] = c;
    }
  }
  char args[160];
  snprintf(args, sizeof args, "\"%s\" style=0x%x -> %u", wc->lpszClassName, wc->style, atom);
  platform::call_log_record("win32", "RegisterClassA", args);
  return atom;
}

BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE instance) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string key = lower(class_name);
  auto it = s.classes.find(key);
  if (it == s.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // A class cannot go while a window still uses it. Windows hold the name as it was registered, so
  // it is lowered to compare with the key.
  for (auto& [handle, w] : s.windows) {
    if (lower(w.class_name.c_str()) == key) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  }
  s.classes.erase(it);
  return TRUE;
}

namespace {

// Named resources have no table here; every name stands for the
// application's (id 32512).
uintptr_t load_resource(const char* function, LPCSTR name, uintptr_t base) {
  // The id fits in 16 bits and the bases leave those bits clear, so the two can be joined and
  // taken apart again. Cursor 32512 (0x7F00) becomes 0x00037F00.
  uintptr_t id = IS_INTRESOURCE(name) ? reinterpret_cast<uintptr_t>(name) : 32512;
  char args[64];
  snprintf(args, sizeof args, "%u", static_cast<unsigned>(id));
  platform::call_log_record("win32", function, args);
  return base | id;
}

}  // namespace

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  return reinterpret_cast<HICON>(load_resource("LoadIconA", name, icon_base));
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  return reinterpret_cast<HCURSOR>(load_resource("LoadCursorA", name, cursor_base));
}

HGDIOBJ GetStockObject(int object) {
  // Object 0 still gives a non-null handle, 0x00040000, so null clearly means out of range.
  if (object < 0 || object > 0xFF) return nullptr;
  return reinterpret_cast<HGDIOBJ>(stock_base | static_cast<uintptr_t>(object));
}

int user_control_resource_id(HANDLE handle) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  // The upper half tells the kind and the lower half the id. A window handle such as 0x00010020
  // has the base 0x00010000, which is no resource range, and gives -1.
  uintptr_t base = value & 0xFFFF0000u;
  if (base == icon_base || base == cursor_base || base == stock_base) return static_cast<int>(value & 0xFFFF);
  return -1;
}

HWND GetDesktopWindow() { return desktop_handle; }

int GetSystemMetrics(int index) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (index == SM_CXSCREEN) return s.desktop_width;
  if (index == SM_CYSCREEN) return s.desktop_height;
  return 0;
}

namespace {

// The rectangle of a window in screen terms, or of its client area in its
// own; the desktop's is the screen either way.
BOOL rect_of(HWND handle, LPRECT rect, bool client) {
  if (!rect) return FALSE;
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (handle == desktop_handle) {
    *rect = RECT{0, 0, s.desktop_width, s.desktop_height};
    return TRUE;
  }
  window* w = find_window(s, handle);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (client) {
    RECT c = client_rect_of(*w);
    *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  } else {
    *rect = w->rect;
  }
  return TRUE;
}

}  // namespace

BOOL GetWindowRect(HWND handle, LPRECT rect) { return rect_of(handle, rect, false); }

BOOL GetClientRect(HWND handle, LPRECT rect) { return rect_of(handle, rect, true); }

// Turns a wanted client rectangle into the window rectangle around it. For 0,0,640,480 with a
// caption and no menu the result is -3,-26,643,483, a window of 646x509.
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
  if (!rect) return FALSE;
  insets i = frame_insets(style, menu != FALSE);
  rect->left -= i.left;
  rect->top -= i.top;
  rect->right += i.right;
  rect->bottom += i.bottom;
  return TRUE;
}

// The record is stored under the lock first, and the creation messages are sent after its release,
// so the procedure can already use the handle. A handler can still call the creation off, and the
// caller then gets null.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
  state_t& s = state();
  HWND handle = nullptr;
  CREATESTRUCTA create{};
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.classes.find(lower(class_name));
    if (it == s.classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      platform::call_log_record("win32", "CreateWindowExA", std::string("\"") + (class_name ? class_name : "") +
                                                               "\" -> no such class");
      return nullptr;
    }
    if (parent && !find_window(s, parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // A default x sets y to 0 as well, whatever was passed for it.
    if (x == CW_USEDEFAULT) x = y = 0;
    // The default size is three quarters of the desktop, 1440x810 on 1920x1080; the height passed
    // in is then ignored.
    if (width == CW_USEDEFAULT) {
      width = s.desktop_width * 3 / 4;
      height = s.desktop_height * 3 / 4;
    }
    LONG origin_x = 0, origin_y = 0;
    // Children are placed relative to the parent's client area, but the stored rectangle is in
    // screen terms, so the parent's client origin is added. A window with a parent but without
    // WS_CHILD keeps its screen position.
    if (parent && (style & WS_CHILD)) {
      RECT pc = client_rect_of(*find_window(s, parent));
      origin_x = pc.left;
      origin_y = pc.top;
    }
    window w;
    w.handle = handle = reinterpret_cast<HWND>(s.next_window);
    s.next_window += 4;
    w.class_name = it->second.name;
    w.proc = it->second.proc;
    // The visible bit is held back until ShowWindow sets it together with the visible flag, so the
    // two agree.
    w.style = style & ~WS_VISIBLE;
    w.ex_style = ex_style;
    w.title = window_name ? window_name : "";
    w.rect = RECT{origin_x + x, origin_y + y, origin_x + x + width, origin_y + y + height};
    w.parent = parent;
    // The creating thread owns the window: its posted messages go to that thread's queue, and
    // DestroyWindow refuses others.
    w.thread = current_thread();
    w.order = s.next_order++;
    s.windows[handle] = w;
    // The structure lists height before width and y before x. It carries the position and size
    // after defaults are resolved, and the style still with WS_VISIBLE.
    create = CREATESTRUCTA{parameter, instance, menu, parent, height, width, y, x,
                           static_cast<LONG>(style), window_name, class_name, ex_style};
  }
  {
    char args[256];
    snprintf(args, sizeof args, "\"%s\" \"%s\" style=0x%x %d,%d %dx%d -> %s", class_name,
             window_name ? window_name : "", style, x, y, width, height, handle_text(handle).c_str());
    platform::call_log_record("win32", "CreateWindowExA", args);
  }

  MINMAXINFO minmax{};
  {
    std::lock_guard<std::mutex> guard(s.lock);
    insets i = frame_insets(style, menu != nullptr);
    // Large enough for the client area to cover the whole desktop, with the frame hanging over the
    // edges. With a caption and no menu, 1920x1080 gives 1926x1109 at -3,-26.
    minmax.ptMaxSize = POINT{s.desktop_width + i.left + i.right, s.desktop_height + i.top + i.bottom};
    minmax.ptMaxPosition = POINT{-i.left, -i.top};
    minmax.ptMinTrackSize = POINT{112, 27};
    minmax.ptMaxTrackSize = minmax.ptMaxSize;
  }
  SendMessageA(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&minmax));
  // A zero answer cancels the window. WM_CREATE has not been sent yet, so WM_NCDESTROY alone is
  // sent before the record is erased.
  if (!SendMessageA(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    SendMessageA(handle, WM_NCDESTROY, 0, 0);
    std::lock_guard<std::mutex> guard(s.lock);
    s.windows.erase(handle);
    return nullptr;
  }
  // At this stage a refusal takes the full DestroyWindow path, so the procedure gets WM_DESTROY as
  // well.
  if (SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  // Showing comes after WM_CREATE has succeeded, so the procedure has set itself up before the
  // show, activation and size messages arrive.
  if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  return handle;
}

BOOL DestroyWindow(HWND handle) {
  state_t& s = state();
  std::vector<HWND> doomed;  // the window, then its descendants
  bool held_activation = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    window* w = find_window(s, handle);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      platform::call_log_record("win32", "DestroyWindow", handle_text(handle) + " -> invalid");
      return FALSE;
    }
    if (w->thread != current_thread()) {
      SetLastError(ERROR_ACCESS_DENIED);
      platform::call_log_record("win32", "DestroyWindow", handle_text(handle) + " -> refused: other thread");
      return FALSE;
    }
    // Reached when a handler destroys the window again during its own teardown; answering TRUE
    // keeps the messages from being sent twice.
    if (w->destroy_started) return TRUE;
    doomed.push_back(handle);
    // The list grows while it is walked, so it uses an index, as iterators would not survive
    // push_back. Children of children are found this way, each parent standing before its
    // descendants.
    for (size_t i = 0; i < doomed.size(); ++i) {
      for (auto& [h, other] : s.windows) {
        if (other.parent == doomed[i] && !other.destroy_started) doomed.push_back(h);
      }
    }
    for (HWND h : doomed) {
      // All of them are marked before the lock is released, so a handler that destroys one of the
      // children gets an immediate TRUE.
      find_window(s, h)->destroy_started = true;
      if (s.active == h || s.focus == h) held_activation = true;
    }
  }
  platform::call_log_record("win32", "DestroyWindow", handle_text(handle));
  // The window is still listed while it is told that it lost the activation.
  if (held_activation) deactivate_app(delivery::send);
  {
    // From here on the windows are missing from the top-level lists and IsWindow denies them, but
    // their records stay so that call_procedure can still reach the procedures.
    std::lock_guard<std::mutex> guard(s.lock);
    for (HWND h : doomed)
      if (window* d = find_window(s, h)) d->destroying = true;
  }
  // WM_DESTROY runs from parent to children, WM_NCDESTROY in reverse, so a parent gets its last
  // message after its descendants.
  for (HWND h : doomed) call_procedure(h, WM_DESTROY, 0, 0);
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) call_procedure(*it, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> guard(s.lock);
    for (HWND h : doomed) {
      s.windows.erase(h);
      // Checked once more, since a handler may have activated one of these windows after the
      // deactivation above.
      if (s.active == h) s.active = nullptr;
      if (s.focus == h) s.focus = nullptr;
    }
    // Posted and input messages for a destroyed window are dropped.
    for (auto& [thread, q] : s.queues) {
      auto gone = [&](const MSG& m) { return std::find(doomed.begin(), doomed.end(), m.hwnd) != doomed.end(); };
      // Thread messages carry a null window, which is never in the list, so they stay queued.
      q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), gone), q.posted.end());
      q.input.erase(std::remove_if(q.input.begin(), q.input.end(), gone), q.input.end());
    }
  }
  return TRUE;
}

BOOL IsWindow(HWND handle) {
  if (handle == desktop_handle) return TRUE;
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  window* w = find_window(s, handle);
  // Answers false as soon as destruction reaches WM_DESTROY, although the record still exists.
  return w && !w->destroying;
}

BOOL ShowWindow(HWND handle, int command) {
  state_t& s = state();
  bool was_visible = false, show = command != SW_HIDE, first_show = false, top_level = false;
  bool activate = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    window* w = find_window(s, handle);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    was_visible = w->visible;
    top_level = !(w->style & WS_CHILD);
    first_show = show && !w->shown_once;
    // Activation needs a top-level window, a command that permits it and the test switch left on.
    activate = show && top_level && command_activates(command) && s.activate_on_show;
    if (show) {
      w->visible = true;
      w->shown_once = true;
      w->style |= WS_VISIBLE;
      // A paint becomes due on the change from hidden to visible, not when a visible window is
      // shown again. The notification wakes threads waiting on the state so they can see it.
      if (!was_visible) w->needs_paint = true;
      s.wake.notify_all();
    }
  }
  char args[64];
  snprintf(args, sizeof args, "%s %d", handle_text(handle).c_str(), command);
  platform::call_log_record("win32", "ShowWindow", args);
  if (show) {
    if (!was_visible) SendMessageA(handle, WM_SHOWWINDOW, TRUE, 0);
    if (activate) activate_window(handle, delivery::send);
    // Size and position are announced once in a window's life, after activation; hiding and
    // showing again does not repeat them.
    if (first_show) send_size_and_move(handle);
  } else if (was_visible) {
    // The message goes out while the window still counts as visible; when showing, the flag is set
    // before the message.
    SendMessageA(handle, WM_SHOWWINDOW, FALSE, 0);
    bool held = false;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      // Looked up again because the handler may have destroyed the window.
      if (window* w = find_window(s, handle)) {
        w->visible = false;
        w->style &= ~WS_VISIBLE;
        w->needs_paint = false;
      }
      held = s.active == handle;
    }
    // Hiding the active window deactivates the whole application; no other window is picked to
    // take its place.
    if (held) deactivate_app(delivery::send);
  }
  // Reports the earlier visibility, not success: showing a hidden window returns FALSE.
  return was_visible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND handle) {
  state_t& s = state();
  bool paint = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    window* w = find_window(s, handle);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    paint = w->visible && w->needs_paint;
    // Cleared before the procedure runs, so a second call sends no further paint. The paint goes
    // straight to the procedure, on the calling thread and past the queue.
    w->needs_paint = false;
  }
  platform::call_log_record("win32", "UpdateWindow", handle_text(handle));
  if (paint) call_procedure(handle, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL SetWindowPos(HWND handle, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  state_t& s = state();
  bool moved = false, sized = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    window* w = find_window(s, handle);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    RECT r = w->rect;
    // The move keeps the old size, and the resize then works from the new corner. Each part notes
    // whether it really changed something, as that decides which messages follow.
    if (!(flags & SWP_NOMOVE)) {
      moved = r.left != x || r.top != y;
      LONG cw = r.right - r.left, ch = r.bottom - r.top;
      r = RECT{x, y, x + cw, y + ch};
    }
    if (!(flags & SWP_NOSIZE)) {
      sized = (r.right - r.left) != width || (r.bottom - r.top) != height;
      r.right = r.left + width;
      r.bottom = r.top + height;
    }
    w->rect = r;
  }
  char args[96];
  snprintf(args, sizeof args, "%s %d,%d %dx%d flags=0x%x", handle_text(handle).c_str(), x, y, width, height, flags);
  platform::call_log_record("win32", "SetWindowPos", args);
  // The new rectangle is stored already, so the size and position sent by a first show are the new
  // ones.
  if (flags & SWP_SHOWWINDOW) ShowWindow(handle, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(handle, SW_HIDE);
  if (moved || sized || (flags & SWP_FRAMECHANGED)) {
    RECT client{};
    {
      std::lock_guard<std::mutex> guard(s.lock);
      window* w = find_window(s, handle);
      // A handler may have destroyed the window while it was shown or hidden; the position had
      // been set by then, so this still counts as success.
      if (!w) return TRUE;
      client = client_rect_of(*w);
    }
    // Moving a window to where it already is sends nothing.
    if (moved)
      SendMessageA(handle, WM_MOVE, 0, MAKELPARAM(static_cast<SHORT>(client.left), static_cast<SHORT>(client.top)));
    if (sized)
      SendMessageA(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
  }
  return TRUE;
}

BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(handle, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int GetWindowTextA(HWND handle, LPSTR text, int capacity) {
  if (!text || capacity <= 0) return 0;
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  window* w = find_window(s, handle);
  if (!w) {
    text[0] = 0;
    return 0;
  }
  // The capacity includes the closing zero: "placed" with room for 4 gives "pla" and returns 3.
  size_t n = std::min(w->title.size(), static_cast<size_t>(capacity - 1));
  memcpy(text, w->title.data(), n);
  text[n] = 0;
  return static_cast<int>(n);
}

DWORD GetWindowThreadProcessId(HWND handle, LPDWORD process_id) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  window* w = find_window(s, handle);
  // For an unknown window the caller's process id is left untouched.
  if (!w) return 0;
  if (process_id) *process_id = static_cast<DWORD>(getpid());
  return w->thread;
}

HWND GetForegroundWindow() {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.active;
}

HWND GetActiveWindow() { return GetForegroundWindow(); }

HWND GetFocus() {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.focus;
}

BOOL SetForegroundWindow(HWND handle) {
  // IsWindow accepts the desktop, which cannot be activated, so it is ruled out separately.
  if (!IsWindow(handle) || handle == desktop_handle) return FALSE;
  platform::call_log_record("win32", "SetForegroundWindow", handle_text(handle));
  activate_window(handle, delivery::send);
  return TRUE;
}

LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE:
      // CreateWindowExA gives the window up on a zero answer, so procedures that pass this message
      // on depend on it.
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(handle);
      return 0;
    case WM_PAINT: {
      state_t& s = state();
      std::lock_guard<std::mutex> guard(s.lock);
      // Marks the paint as done, so that it is no longer due.
      if (window* w = find_window(s, handle)) w->needs_paint = false;
      return 0;
    }
    case WM_NCHITTEST: {
      state_t& s = state();
      std::lock_guard<std::mutex> guard(s.lock);
      window* w = find_window(s, handle);
      if (!w) return HTNOWHERE;
      // The casts restore the sign for points left of or above the screen: 0xFFFF reads as -1.
      LONG px = static_cast<SHORT>(LOWORD(lparam)), py = static_cast<SHORT>(HIWORD(lparam));
      RECT c = client_rect_of(*w);
      // Right and bottom edges lie outside. Everything above the client area counts as caption,
      // including the upper frame, while the side and bottom frames give HTNOWHERE.
      if (px >= c.left && px < c.right && py >= c.top && py < c.bottom) return HTCLIENT;
      if (px >= w->rect.left && px < w->rect.right && py >= w->rect.top && py < c.top) return HTCAPTION;
      return HTNOWHERE;
    }
    // Bit 29 says that Alt is held. The key turns into WM_SYSCOMMAND, then WM_CLOSE, then
    // DestroyWindow, and both messages pass through the window's own procedure, which can stop the
    // chain at either step.
    case WM_SYSKEYDOWN:
      // Alt+F4 asks the window to close, through the system menu's command.
      if (wparam == VK_F4 && (lparam & (1 << 29))) SendMessageA(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off: 0xF062
      // still counts as SC_CLOSE, 0xF060.
      if ((wparam & 0xFFF0) == SC_CLOSE) SendMessageA(handle, WM_CLOSE, 0, 0);
      return 0;
    default:
      return 0;
  }
}

void user_control_reset() {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  reset_windows_locked(s);
  // Creation order starts over, but the counters for window handles and atoms run on, so a handle
  // kept from before the reset does not match a window made after it.
  s.next_order = 1;
  s.desktop_width = 1920;
  s.desktop_height = 1080;
  s.activate_on_show = true;
  memset(s.key_state, 0, sizeof s.key_state);
  memset(s.async_key_state, 0, sizeof s.async_key_state);
  s.cursor_count = 0;
  s.clipped = false;
  s.clip = RECT{};
  s.cursor = POINT{960, 540};
  s.message_box_scripts.clear();
  s.message_boxes.clear();
  s.frame_limit = 0;
  s.drain_passes = 0;
  s.frame_limit_posted = false;
}

void user_control_set_desktop_size(LONG width, LONG height) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.desktop_width = width;
  s.desktop_height = height;
  // The cursor moves to the new centre, 400,300 for 800x600. Existing windows keep their
  // rectangles.
  s.cursor = POINT{width / 2, height / 2};
}

void user_control_set_activate_on_show(bool activate) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.activate_on_show = activate;
}

std::vector<user_window_info> user_control_windows() {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  std::vector<std::pair<uint64_t, user_window_info>> found;
  // Lists children and windows in the middle of destruction too, unlike the top-level list used
  // for activation.
  for (auto& [handle, w] : s.windows) {
    found.push_back({w.order, user_window_info{handle, w.class_name, w.title, w.style, w.ex_style, w.rect, w.parent,
                                               w.visible, w.thread}});
  }
  // Compares the creation number alone, which is unique per window between resets.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<user_window_info> result;
  for (auto& f : found) result.push_back(f.second);
  return result;
}

bool user_control_window(HWND handle, user_window_info* info) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  window* w = find_window(s, handle);
  if (!w) return false;
  // A null info turns the call into a plain test of whether the window exists.
  if (info) *info = user_window_info{handle, w->class_name, w->title, w->style, w->ex_style, w->rect, w->parent,
                                     w->visible, w->thread};
  return true;
}

bool user_control_class(const char* name, user_class_info* info) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // The lookup ignores case, as registration does.
  auto it = s.classes.find(lower(name));
  if (it == s.classes.end()) return false;
  const window_class& c = it->second;
  if (info) *info = user_class_info{c.name, c.style, c.proc, c.instance, c.icon, c.cursor, c.background};
  return true;
}
