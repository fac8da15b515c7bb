// Test control of the headless window stand-in: feed the message queue
// (activation, close, keys, characters), script message boxes, read windows,
// the cursor and the boxes shown, and bound headless runs by a frame limit.
// Linked always, inert unless used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32/win_user.h"

// Clears every class, window, queue, script and record (no messages are
// sent); the desktop returns to 1920 x 1080, the cursor counter to 0, the
// frame limit off. The key hook stays installed.
void user_control_reset();

void user_control_set_desktop_size(LONG width, LONG height);

// Whether showing a window activates it (default true). A test that wants
// the application to start inactive turns it off.
void user_control_set_activate_on_show(bool activate);

// Posts the activation change to the window (default: the foreground window,
// else the first top-level window): WM_ACTIVATEAPP(TRUE), WM_ACTIVATE,
// WM_SETFOCUS; or WM_ACTIVATE(WA_INACTIVE), WM_ACTIVATEAPP(FALSE),
// WM_KILLFOCUS. False when there is no window.
bool user_control_activate(bool active, HWND window = nullptr);
// Posts WM_CLOSE (default window as above).
bool user_control_close(HWND window = nullptr);

// One key change, as the keyboard would make it: the key state changes at
// once, WM_KEYDOWN/UP (WM_SYSKEYDOWN/UP with Alt or for F10) joins the input
// queue of the focus window (else the first top-level window) with a
// Windows-shaped lparam, and the key hook sees it. Left/right variants of
// Shift, Control and Alt arrive as the generic key in wparam. Returns false
// when no window takes keyboard input (the hook still runs).
bool user_control_key_down(UINT virtual_key);
bool user_control_key_up(UINT virtual_key);
// Posts WM_CHAR directly.
bool user_control_char(WCHAR character);

// Set-1 scan code of a virtual key (0 when it has none) and whether it is an
// extended key; DirectInput's key code is scan | 0x80 for extended keys.
UINT user_control_scan_code(UINT virtual_key, bool* extended = nullptr);

// Called on every injected key change, so the DirectInput stand-in can mirror
// it into its key state. `dik` = DirectInput key code (0 if none).
typedef void (*user_key_hook)(void* context, UINT virtual_key, UINT dik, bool down);
void user_control_set_key_hook(user_key_hook hook, void* context);

struct user_window_info {
  HWND handle;
  std::string class_name;
  std::string title;
  DWORD style;
  DWORD ex_style;
  RECT rect;
  HWND parent;
  bool visible;
  DWORD thread;
};
// Live windows in creation order.
std::vector<user_window_info> user_control_windows();
bool user_control_window(HWND window, user_window_info* info);

struct user_class_info {
  std::string name;
  UINT style;
  WNDPROC proc;
  HINSTANCE instance;
  HICON icon;
  HCURSOR cursor;
  HBRUSH background;
};
bool user_control_class(const char* name, user_class_info* info);

// The resource id behind a handle of LoadIconA / LoadCursorA, the index
// behind a stock object; -1 for anything else.
int user_control_resource_id(HANDLE handle);

int user_control_cursor_count();
// False when the cursor is free (ClipCursor(NULL) or never clipped).
bool user_control_clip(RECT* rect);

// Message boxes answer from this script, first in first out; a delay makes
// the box stay up that long on the game clock (a driven clock is advanced,
// a real one slept). Without a script entry a box answers IDOK at once.
void user_control_script_message_box(int answer, double delay_ms = 0.0);
struct user_message_box {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  UINT type;
  int answer;
};
std::vector<user_message_box> user_control_message_boxes();

// Headless runs: after `passes` message-drain passes on the main thread (a
// pass ends each time PeekMessageA answers 0 there) WM_CLOSE is posted once
// to the first top-level window. 0 = off.
void user_control_set_frame_limit(uint32_t passes);
uint32_t user_control_drain_passes();

// Messages waiting in the calling thread's queue (posted + input).
size_t user_control_pending_messages();
