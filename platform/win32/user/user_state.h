// State shared by the user-service sources (windows, queues, cursor, message
// boxes). Internal to platform/win32: callers use win_user.h and
// user_control.h.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "win32/user/user_control.h"
#include "win32/win_user.h"

namespace platform::user {

struct window_class {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  ATOM atom = 0;
};

struct window {
  HWND handle = nullptr;
  std::string class_name;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  std::string title;
  RECT rect{};
  HWND parent = nullptr;
  DWORD thread = 0;
  uint64_t order = 0;  // creation order, for "the first top-level window"
  bool visible = false;
  bool shown_once = false;
  bool needs_paint = false;
  bool destroy_started = false;  // DestroyWindow has begun (re-entry guard)
  bool destroying = false;       // no longer listed as a top-level window
};

// A message sent from another thread, waiting for the owner to run it.
struct sent_message {
  MSG message{};
  LRESULT result = 0;
  bool done = false;
};

struct thread_queue {
  std::deque<MSG> posted;
  std::deque<MSG> input;
  std::deque<sent_message*> sent;
  bool quit = false;
  int quit_code = 0;
};

struct message_box_script {
  int answer;
  double delay_ms;
};

struct state_t {
  std::mutex lock;
  std::condition_variable wake;  // a queue changed or a sent message finished

  std::map<std::string, window_class> classes;  // key: lower-case name
  ATOM next_atom = 0xC000;
  std::map<HWND, window> windows;
  uintptr_t next_window = 0x00010020;
  uint64_t next_order = 1;
  std::map<DWORD, thread_queue> queues;

  LONG desktop_width = 1920;
  LONG desktop_height = 1080;

  HWND active = nullptr;   // active = foreground here: one desktop, one app
  HWND focus = nullptr;
  bool app_active = false;
  bool activate_on_show = true;

  BYTE key_state[256] = {};        // as of the last retrieved key message
  BYTE async_key_state[256] = {};  // as injected
  user_key_hook key_hook = nullptr;
  void* key_hook_context = nullptr;

  int cursor_count = 0;
  bool clipped = false;
  RECT clip{};
  POINT cursor{960, 540};

  std::deque<message_box_script> message_box_scripts;
  std::vector<user_message_box> message_boxes;

  uint32_t frame_limit = 0;
  uint32_t drain_passes = 0;
  bool frame_limit_posted = false;
};

// Never destroyed: threads may call in while statics are torn down.
state_t& state();

DWORD current_thread();
bool is_process_main_thread();
DWORD message_time();

// Lookups under the lock; null for an unknown or destroyed handle.
window* find_window(state_t& s, HWND handle);
// The oldest live top-level window, or null.
window* first_top_level(state_t& s);

// Queue a posted message on the owner thread of `handle` (the calling
// thread for a thread message). Lock held.
void post_locked(state_t& s, DWORD thread, HWND handle, UINT message, WPARAM wparam, LPARAM lparam);
void post_input_locked(state_t& s, DWORD thread, HWND handle, UINT message, WPARAM wparam, LPARAM lparam);

// Runs a window's procedure without the lock held.
LRESULT call_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);

// Activation changes, sent (synchronously, lock not held) or posted.
enum class delivery { send, post };
void activate_window(HWND handle, delivery how);
void deactivate_app(delivery how);

// Clears every record without sending messages.
void reset_windows_locked(state_t& s);

// Null reads as empty text.
std::string utf16_to_utf8(const char16_t* text);
std::string lower(const char* text);

}  // namespace platform::user
