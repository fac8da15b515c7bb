// Per-thread message queues of the headless user stand-in.
#include <algorithm>
#include <cstdio>

#include "common/call_log.h"
#include "win32/user/user_state.h"
#include "win32/win_kernel.h"

namespace platform::user {

void key_state_on_retrieve(state_t& s, const MSG& message);  // user_keyboard.cpp

namespace {

// A filter of -1 asks for messages that belong to no window.
const HWND thread_messages_only = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
const HWND broadcast = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xFFFF));

// Time and cursor position are those of the moment of queuing, not of retrieval, except for
// WM_QUIT and WM_PAINT, which take_message builds on demand. Needs s.lock held, as it reads
// s.cursor.
MSG make_message(const state_t& s, HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  MSG m{};
  m.hwnd = handle;
  m.message = message;
  m.wParam = wparam;
  m.lParam = lparam;
  m.time = message_time();
  m.pt = s.cursor;
  return m;
}

bool matches(const MSG& m, HWND filter, UINT first, UINT last) {
  if (filter == thread_messages_only) {
    if (m.hwnd) return false;
  } else if (filter && m.hwnd != filter) {
    return false;
  }
  // 0, 0 means no range at all; otherwise both ends are included.
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

// Runs the messages other threads sent to this thread's windows.
void run_sent_messages(DWORD me) {
  state_t& s = state();
  // Takes one message at a time and runs it without the lock, because the window procedure may
  // call functions that take s.lock themselves.
  for (;;) {
    sent_message* m = nullptr;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      auto it = s.queues.find(me);
      if (it == s.queues.end() || it->second.sent.empty()) return;
      // The entry points into the stack frame of the waiting SendMessageA, which stays alive until
      // done is set.
      m = it->second.sent.front();
      it->second.sent.pop_front();
    }
    LRESULT result = call_procedure(m->message.hwnd, m->message.message, m->message.wParam, m->message.lParam);
    std::lock_guard<std::mutex> guard(s.lock);
    // Result and done are set under the lock, so the sender cannot see one without the other. Once
    // the lock is released the sender may return and its frame vanish, so m must not be touched
    // after that.
    m->result = result;
    m->done = true;
    s.wake.notify_all();
  }
}

// One look at the queue in Windows' order. Lock held. Sent messages are run
// by the caller before.
bool take_message(state_t& s, DWORD me, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  thread_queue& q = s.queues[me];
  // Posted messages come before input. This is what puts the WM_CHAR from TranslateMessage ahead
  // of the next key press.
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!matches(*it, filter, first, last)) continue;
    *out = *it;
    if (remove) q.posted.erase(it);
    return true;
  }
  // WM_QUIT only once no posted message is waiting.
  if (q.quit && (filter == nullptr || filter == thread_messages_only) &&
      ((first == 0 && last == 0) || (WM_QUIT >= first && WM_QUIT <= last))) {
    *out = make_message(s, nullptr, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0);
    // Taking WM_QUIT clears it, so one PostQuitMessage ends one loop; a mere peek leaves it
    // pending.
    if (remove) q.quit = false;
    return true;
  }
  for (auto it = q.input.begin(); it != q.input.end(); ++it) {
    if (!matches(*it, filter, first, last)) continue;
    *out = *it;
    if (remove) {
      q.input.erase(it);
      // Only on removal: peeking at a key must not change what GetKeyState reports.
      key_state_on_retrieve(s, *out);
    }
    return true;
  }
  if (filter != thread_messages_only && ((first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last))) {
    window* best = nullptr;
    // WM_PAINT is never queued but made from the needs_paint flag, so several invalidations before
    // a retrieval give one message. Among the windows waiting, the lowest order goes first.
    for (auto& [handle, w] : s.windows) {
      if (w.thread != me || !w.visible || !w.needs_paint || w.destroy_started) continue;
      if (filter && handle != filter) continue;
      if (!best || w.order < best->order) best = &w;
    }
    if (best) {
      *out = make_message(s, best->handle, WM_PAINT, 0, 0);
      // Windows keeps WM_PAINT until the window is validated; here taking it
      // validates, so a procedure that never paints cannot stall the pump.
      if (remove) best->needs_paint = false;
      return true;
    }
  }
  return false;
}

bool bad_filter(state_t& s, HWND filter) {
  // The -1 filter is not a window handle and would fail the lookup, so it is let through first.
  return filter && filter != thread_messages_only && !find_window(s, filter);
}

}  // namespace

// Needs s.lock held by the caller.
void post_locked(state_t& s, DWORD thread, HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  s.queues[thread].posted.push_back(make_message(s, handle, message, wparam, lparam));
  // All threads wait on the same condition variable, so waking just one could wake the wrong one.
  s.wake.notify_all();
}

// Same as post_locked but for the input queue, whose messages wait behind the posted ones and
// update the key state when removed.
void post_input_locked(state_t& s, DWORD thread, HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  s.queues[thread].input.push_back(make_message(s, handle, message, wparam, lparam));
  s.wake.notify_all();
}

}  // namespace platform::user

using namespace platform::user;

BOOL PeekMessageA(LPMSG message, HWND window, UINT first, UINT last, UINT remove) {
  if (!message) return FALSE;
  DWORD me = current_thread();
  // Runs before the lock is taken, since it locks s.lock itself. Messages from other threads are
  // thus served even when the peek finds nothing.
  run_sent_messages(me);
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (bad_filter(s, window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (take_message(s, me, message, window, first, last, (remove & PM_REMOVE) != 0)) return TRUE;
  // Only an empty answer counts as a pass, however many messages came before it.
  if (is_process_main_thread()) {
    ++s.drain_passes;
    // With a limit of 3, the third empty answer posts WM_CLOSE but still returns FALSE; a later
    // call retrieves the message. If there is no top-level window yet, frame_limit_posted stays
    // false and the next pass tries again.
    if (s.frame_limit && !s.frame_limit_posted && s.drain_passes >= s.frame_limit) {
      if (platform::user::window* w = first_top_level(s)) {
        s.frame_limit_posted = true;
        post_locked(s, w->thread, w->handle, WM_CLOSE, 0, 0);
        char args[48];
        snprintf(args, sizeof args, "passes=%u", s.drain_passes);
        platform::call_log_record("win32", "frame limit: WM_CLOSE", args);
      }
    }
  }
  return FALSE;
}

BOOL GetMessageA(LPMSG message, HWND window, UINT first, UINT last) {
  // An error is -1, which differs from the 0 that stands for WM_QUIT but is not zero either, so a
  // loop testing only for nonzero would go on.
  if (!message) return -1;
  DWORD me = current_thread();
  state_t& s = state();
  for (;;) {
    run_sent_messages(me);
    std::unique_lock<std::mutex> guard(s.lock);
    if (bad_filter(s, window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    if (take_message(s, me, message, window, first, last, true)) return message->message == WM_QUIT ? 0 : 1;
    // Releases the lock while asleep. A wakeup may concern another thread's queue, so the loop
    // looks again from the start.
    s.wake.wait(guard);
  }
}

LRESULT DispatchMessageA(const MSG* message) {
  // Messages without a window have no procedure to run, so the loop that retrieved them must
  // handle them itself.
  if (!message || !message->hwnd) return 0;
  state_t& s = state();
  {
    // The lock covers only the lookup and is gone before the procedure runs, as that may call back
    // into these functions.
    std::lock_guard<std::mutex> guard(s.lock);
    if (!find_window(s, message->hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  return call_procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!window) {
    // A null window means a message to the calling thread itself.
    post_locked(s, current_thread(), nullptr, message, wparam, lparam);
    return TRUE;
  }
  if (window == broadcast) {
    for (auto& [handle, w] : s.windows) {
      // Each top-level window gets its own copy in the queue of its own thread; child windows and
      // those being destroyed are skipped.
      if (!(w.style & WS_CHILD) && !w.destroying) post_locked(s, w.thread, handle, message, wparam, lparam);
    }
    return TRUE;
  }
  platform::user::window* w = find_window(s, window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  post_locked(s, w->thread, window, message, wparam, lparam);
  return TRUE;
}

BOOL PostThreadMessageA(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // Indexing the map creates the queue if that thread has none yet, so the message waits for its
  // first retrieval.
  post_locked(s, thread_id, nullptr, message, wparam, lparam);
  return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  state_t& s = state();
  DWORD me = current_thread();
  DWORD owner = 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    platform::user::window* w = find_window(s, window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    owner = w->thread;
  }
  // For an own window the procedure runs directly, past all queues. Queuing it would leave the
  // thread waiting for itself.
  if (owner == me) return call_procedure(window, message, wparam, lparam);

  // Another thread's window: the owner runs it at its next retrieval; this
  // thread keeps serving messages sent to it meanwhile, as Windows does.
  sent_message pending;
  pending.message = MSG{window, message, wparam, lparam, message_time(), POINT{0, 0}};
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Hands out the address of a local. This holds only because the function does not return
    // before done is set.
    s.queues[owner].sent.push_back(&pending);
    s.wake.notify_all();
  }
  for (;;) {
    run_sent_messages(me);
    std::unique_lock<std::mutex> guard(s.lock);
    if (pending.done) return pending.result;
    auto mine = s.queues.find(me);
    // A message may have been sent here after run_sent_messages found nothing and before the lock
    // was taken. Its notification is already over, so waiting now could sleep through it, and two
    // threads sending to each other could hang.
    if (mine != s.queues.end() && !mine->second.sent.empty()) continue;
    s.wake.wait(guard);
    // Still under the lock, so an answer is returned before any further sent messages are run.
    if (pending.done) return pending.result;
  }
}

void PostQuitMessage(int exit_code) {
  state_t& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    thread_queue& q = s.queues[current_thread()];
    // A flag, not a queued message: a second call before retrieval only replaces the exit code,
    // and still one WM_QUIT comes out.
    q.quit = true;
    q.quit_code = exit_code;
    s.wake.notify_all();
  }
  char args[24];
  snprintf(args, sizeof args, "%d", exit_code);
  platform::call_log_record("win32", "PostQuitMessage", args);
}

void user_control_set_frame_limit(uint32_t passes) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.frame_limit = passes;
  // The limit counts from this call on, and clearing the flag lets it fire again in the same
  // process.
  s.drain_passes = 0;
  s.frame_limit_posted = false;
}

uint32_t user_control_drain_passes() {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.drain_passes;
}

size_t user_control_pending_messages() {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.queues.find(current_thread());
  if (it == s.queues.end()) return 0;
  // Sent messages, a pending WM_QUIT and windows that need painting are not counted.
  return it->second.posted.size() + it->second.input.size();
}

bool user_control_close(HWND window) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // A given handle that is not a live window makes the call fail; the fallback to the first
  // top-level window applies only when no handle was passed.
  platform::user::window* w = window ? find_window(s, window) : find_window(s, s.active);
  if (!w && !window) w = first_top_level(s);
  if (!w) return false;
  post_locked(s, w->thread, w->handle, WM_CLOSE, 0, 0);
  return true;
}

bool user_control_activate(bool active, HWND window) {
  HWND target = window;
  {
    state_t& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!target) target = s.active;
    if (!target) {
      platform::user::window* w = first_top_level(s);
      target = w ? w->handle : nullptr;
    }
    // Covers both the case of no window at all and a handle that names none. The lock is released
    // before the activation functions are called.
    if (!target || !find_window(s, target)) return false;
  }
  if (active)
    activate_window(target, delivery::post);
  else
    deactivate_app(delivery::post);
  return true;
}
