// Cursor of the headless user stand-in: the display counter, the clip
// rectangle and the position, all on the fixed desktop.
#include <algorithm>
#include <cstdio>

#include "common/call_log.h"
#include "win32/user/user_state.h"

using namespace platform::user;

namespace {

// Needs s.lock held by the caller. Right and bottom are exclusive in both cases.
RECT bounds_locked(const state_t& s) {
  return s.clipped ? s.clip : RECT{0, 0, s.desktop_width, s.desktop_height};
}

void keep_cursor_inside_locked(state_t& s) {
  RECT b = bounds_locked(s);
  // The last allowed x is right - 1, so 1919 on a desktop 1920 wide. The std::max matters for an
  // empty clip with left == right: std::clamp is undefined when its upper bound lies below its
  // lower one.
  s.cursor.x = std::clamp(s.cursor.x, b.left, std::max(b.left, b.right - 1));
  s.cursor.y = std::clamp(s.cursor.y, b.top, std::max(b.top, b.bottom - 1));
}

}  // namespace

BOOL ClipCursor(const RECT* rect) {
  state_t& s = state();
  char args[80];
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!rect) {
      // s.clip keeps its old value; bounds_locked ignores it while clipped is false.
      s.clipped = false;
      snprintf(args, sizeof args, "NULL");
    } else {
      // Windows keeps the clip inside the screen.
      RECT r{std::max<LONG>(rect->left, 0), std::max<LONG>(rect->top, 0),
             std::min<LONG>(rect->right, s.desktop_width), std::min<LONG>(rect->bottom, s.desktop_height)};
      // A rectangle wholly off the desktop comes out inverted: left 2000, right 2100 on a width of
      // 1920 gives left 2000, right 1920. It is stored as empty instead.
      if (r.right < r.left) r.right = r.left;
      if (r.bottom < r.top) r.bottom = r.top;
      s.clipped = true;
      s.clip = r;
      keep_cursor_inside_locked(s);
      snprintf(args, sizeof args, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    }
  }
  platform::call_log_record("win32", "ClipCursor", args);
  return TRUE;
}

BOOL GetClipCursor(LPRECT rect) {
  if (!rect) return FALSE;
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  *rect = bounds_locked(s);
  return TRUE;
}

int ShowCursor(BOOL show) {
  state_t& s = state();
  int count;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Returns the counter after the change, so the first hide after a reset gives -1.
    count = show ? ++s.cursor_count : --s.cursor_count;
  }
  char args[40];
  snprintf(args, sizeof args, "%s -> %d", show ? "TRUE" : "FALSE", count);
  platform::call_log_record("win32", "ShowCursor", args);
  return count;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  *point = s.cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // A position outside the bounds is accepted and then moved to the nearest point inside them.
  s.cursor = POINT{x, y};
  keep_cursor_inside_locked(s);
  return TRUE;
}

int user_control_cursor_count() {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.cursor_count;
}

bool user_control_clip(RECT* rect) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // Leaves *rect untouched when no clip is set.
  if (rect && s.clipped) *rect = s.clip;
  return s.clipped;
}
