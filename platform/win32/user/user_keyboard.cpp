// Keyboard of the headless user stand-in: injected key changes, the key
// state, and TranslateMessage's US-layout characters.
#include <cstdio>

#include "common/call_log.h"
#include "win32/user/user_state.h"
#include "win32/win_kernel.h"

namespace platform::user {
namespace {

// A scan of 0 means the key has no code; callers test for it.
struct scan_entry {
  BYTE scan;
  bool extended;
};

// Set-1 scan codes of the US keyboard by virtual key.
scan_entry scan_of(UINT vk) {
  static const BYTE letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                   0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  static const BYTE numpad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  if (vk >= 'A' && vk <= 'Z') return {letters[vk - 'A'], false};
  // '1' to '9' run upward from 0x02, so '9' gives 0x0A. '0' comes after '9' on the keyboard, not
  // before '1', and needs its own line.
  if (vk >= '1' && vk <= '9') return {static_cast<BYTE>(0x02 + (vk - '1')), false};
  if (vk == '0') return {0x0B, false};
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return {numpad[vk - VK_NUMPAD0], false};
  if (vk >= VK_F1 && vk <= VK_F10) return {static_cast<BYTE>(0x3B + (vk - VK_F1)), false};
  switch (vk) {
    case VK_ESCAPE: return {0x01, false};
    case VK_OEM_MINUS: return {0x0C, false};
    case VK_OEM_PLUS: return {0x0D, false};
    case VK_BACK: return {0x0E, false};
    case VK_TAB: return {0x0F, false};
    case VK_OEM_4: return {0x1A, false};
    case VK_OEM_6: return {0x1B, false};
    case VK_RETURN: return {0x1C, false};
    // The two Control keys share one scan code and differ only in the extended flag, as do the two
    // Alt keys. The Shift keys have different codes and no flag. key_state_on_retrieve relies on
    // this to tell the sides apart again.
    case VK_CONTROL:
    case VK_LCONTROL: return {0x1D, false};
    case VK_RCONTROL: return {0x1D, true};
    case VK_OEM_1: return {0x27, false};
    case VK_OEM_7: return {0x28, false};
    case VK_OEM_3: return {0x29, false};
    case VK_SHIFT:
    case VK_LSHIFT: return {0x2A, false};
    case VK_OEM_5: return {0x2B, false};
    case VK_OEM_COMMA: return {0x33, false};
    case VK_OEM_PERIOD: return {0x34, false};
    case VK_OEM_2: return {0x35, false};
    case VK_RSHIFT: return {0x36, false};
    case VK_MULTIPLY: return {0x37, false};
    case VK_MENU:
    case VK_LMENU: return {0x38, false};
    case VK_RMENU: return {0x38, true};
    case VK_SPACE: return {0x39, false};
    case VK_CAPITAL: return {0x3A, false};
    case VK_NUMLOCK: return {0x45, false};
    case VK_SCROLL: return {0x46, false};
    case VK_SUBTRACT: return {0x4A, false};
    case VK_ADD: return {0x4E, false};
    case VK_DECIMAL: return {0x53, false};
    case VK_OEM_102: return {0x56, false};
    case VK_F11: return {0x57, false};
    case VK_F12: return {0x58, false};
    case VK_DIVIDE: return {0x35, true};
    case VK_SNAPSHOT: return {0x37, true};
    case VK_PAUSE: return {0x45, true};
    case VK_HOME: return {0x47, true};
    case VK_UP: return {0x48, true};
    case VK_PRIOR: return {0x49, true};
    case VK_LEFT: return {0x4B, true};
    case VK_RIGHT: return {0x4D, true};
    case VK_END: return {0x4F, true};
    case VK_DOWN: return {0x50, true};
    case VK_NEXT: return {0x51, true};
    case VK_INSERT: return {0x52, true};
    case VK_DELETE: return {0x53, true};
    case VK_LWIN: return {0x5B, true};
    case VK_RWIN: return {0x5C, true};
    case VK_APPS: return {0x5D, true};
    default: return {0, false};
  }
}

// Folds a left or right modifier into the key that messages carry in wParam.
UINT generic_key(UINT vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

// A modifier given without a side counts as the left one, so set_key gets a side to record and can
// derive the generic entry from it.
UINT specific_key(UINT vk) {
  switch (vk) {
    case VK_SHIFT: return VK_LSHIFT;
    case VK_CONTROL: return VK_LCONTROL;
    case VK_MENU: return VK_LMENU;
    default: return vk;
  }
}

// Updates one key in a state table; the generic modifier follows its sides.
void set_key(BYTE* table, UINT specific, bool down) {
  // In each entry 0x80 means held and 0x01 is the toggle. Auto-repeat finds 0x80 already set and
  // so does not flip the toggle again; this keeps Caps Lock stable while it is held.
  if (down) {
    if (!(table[specific] & 0x80)) table[specific] ^= 0x01;  // toggles on each press
    table[specific] |= 0x80;
  } else {
    table[specific] &= static_cast<BYTE>(~0x80);
  }
  UINT generic = generic_key(specific);
  if (generic != specific) {
    // The generic key stays down while either side is held: releasing right Shift with left Shift
    // still down leaves VK_SHIFT down.
    bool any = false;
    switch (generic) {
      case VK_SHIFT: any = ((table[VK_LSHIFT] | table[VK_RSHIFT]) & 0x80) != 0; break;
      case VK_CONTROL: any = ((table[VK_LCONTROL] | table[VK_RCONTROL]) & 0x80) != 0; break;
      case VK_MENU: any = ((table[VK_LMENU] | table[VK_RMENU]) & 0x80) != 0; break;
    }
    // Reads the generic entry before it is rewritten below, so it toggles only on going from up to
    // down. Pressing the second Shift while the first is held does not flip it.
    if (down && !(table[generic] & 0x80)) table[generic] ^= 0x01;
    table[generic] = static_cast<BYTE>((table[generic] & 0x01) | (any ? 0x80 : 0));
  }
}

// Records the change in the async table, queues one message and tells the hook. GetKeyState does
// not see the change until the message is removed from the input queue.
bool key_change(UINT virtual_key, bool down) {
  UINT vk = virtual_key & 0xFF;
  UINT generic = generic_key(vk);
  UINT specific = specific_key(vk);
  scan_entry scan = scan_of(specific);
  // An extended key gets 0x80 added: VK_UP has scan 0x48 and becomes 0xC8.
  UINT dik = scan.scan ? (scan.scan | (scan.extended ? 0x80u : 0u)) : 0u;
  state_t& s = state();
  user_key_hook hook = nullptr;
  void* context = nullptr;
  bool delivered = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Both old states must be read before set_key overwrites them.
    bool was_down = (s.async_key_state[specific] & 0x80) != 0;
    bool alt_before = (s.async_key_state[VK_MENU] & 0x80) != 0;
    set_key(s.async_key_state, specific, down);
    bool alt_now = (s.async_key_state[VK_MENU] & 0x80) != 0;
    bool ctrl = (s.async_key_state[VK_CONTROL] & 0x80) != 0;
    // Releasing Alt has already cleared its state here, so a release looks at the state from
    // before. That makes the Alt release itself a WM_SYSKEYUP, just as its press is a
    // WM_SYSKEYDOWN.
    bool alt = down ? alt_now : alt_before;
    // Alt together with Control gives ordinary key messages. F10 is a system key even without Alt,
    // but then bit 29 below stays clear.
    bool system = vk == VK_F10 || (alt && !ctrl);
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Repeat count 1 in the low word, scan code from bit 16: a first press of Escape, scan 0x01,
    // gives 0x00010001.
    LPARAM lparam = 1 | (static_cast<LPARAM>(scan.scan) << 16);
    if (scan.extended) lparam |= 1 << 24;
    if (alt && !ctrl) lparam |= 1 << 29;
    // Bit 30 is the previous state, which a release always reports as down; bit 31 marks the
    // release. Escape repeated gives 0x40010001, and released 0xC0010001.
    if (down ? was_down : true) lparam |= 1 << 30;
    if (!down) lparam |= static_cast<LPARAM>(1u << 31);
    platform::user::window* target = find_window(s, s.focus);
    if (!target) target = first_top_level(s);
    if (target) {
      post_input_locked(s, target->thread, target->handle, message, generic, lparam);
      delivered = true;
    }
    hook = s.key_hook;
    context = s.key_hook_context;
  }
  char args[48];
  snprintf(args, sizeof args, "vk=0x%02x dik=0x%02x %s", vk, dik, down ? "down" : "up");
  platform::call_log_record("win32", "key", args);
  // Called with the lock released, because s.lock is not recursive and a hook that calls back into
  // these functions would deadlock. Hook and context were copied together under the lock, so they
  // belong to each other.
  if (hook) hook(context, vk, dik, down);
  return delivered;
}

// The character a key makes on a US layout, 0 for none.
WCHAR character_of(UINT vk, const BYTE* keys) {
  bool shift = (keys[VK_SHIFT] & 0x80) != 0;
  bool ctrl = (keys[VK_CONTROL] & 0x80) != 0;
  bool alt = (keys[VK_MENU] & 0x80) != 0;
  bool caps = (keys[VK_CAPITAL] & 0x01) != 0;
  if (ctrl && alt) return 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Control with a letter gives its place in the alphabet: Control+C is 'C' - 'A' + 1 = 3.
    if (ctrl) return static_cast<WCHAR>(vk - 'A' + 1);
    // Shift and Caps Lock cancel each other, so exactly one of them gives a capital. Letter key
    // codes are already the capital characters.
    return static_cast<WCHAR>((shift != caps) ? vk : vk - 'A' + 'a');
  }
  if (vk >= '0' && vk <= '9') {
    if (ctrl) return 0;
    // Indexed by the digit: Shift with '1' takes shifted[1], which is '!'.
    static const char shifted[] = ")!@#$%^&*(";
    return static_cast<WCHAR>(shift ? shifted[vk - '0'] : vk);
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return ctrl ? 0 : static_cast<WCHAR>('0' + (vk - VK_NUMPAD0));
  struct pair {
    UINT vk;
    char plain, shifted;
  };
  static const pair oem[] = {{VK_OEM_1, ';', ':'},  {VK_OEM_PLUS, '=', '+'},  {VK_OEM_COMMA, ',', '<'},
                             {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
                             {VK_OEM_3, '`', '~'},  {VK_OEM_4, '[', '{'},     {VK_OEM_5, '\\', '|'},
                             {VK_OEM_6, ']', '}'},  {VK_OEM_7, '\'', '"'}};
  for (const pair& p : oem) {
    if (p.vk != vk) continue;
    // With Control only the bracket and backslash keys make a character, a control code; the other
    // keys of this table make none.
    if (ctrl) {
      if (vk == VK_OEM_4) return 0x1B;
      if (vk == VK_OEM_5) return 0x1C;
      if (vk == VK_OEM_6) return 0x1D;
      return 0;
    }
    return static_cast<WCHAR>(shift ? p.shifted : p.plain);
  }
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return ctrl ? '\n' : '\r';
    case VK_BACK: return ctrl ? 0x7F : 0x08;
    case VK_TAB: return ctrl ? 0 : '\t';
    case VK_ESCAPE: return 0x1B;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    default: return 0;
  }
}

}  // namespace

// Keeps GetKeyState in step with the key messages the program has taken.
void key_state_on_retrieve(state_t& s, const MSG& message) {
  bool down;
  switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: down = true; break;
    case WM_KEYUP:
    case WM_SYSKEYUP: down = false; break;
    default: return;
  }
  // wParam holds only the generic modifier, so the side comes from the lParam that key_change
  // built: scan 0x36 is right Shift, and the extended bit marks right Control or right Alt.
  UINT vk = message.wParam & 0xFF;
  BYTE scan = static_cast<BYTE>((message.lParam >> 16) & 0xFF);
  bool extended = (message.lParam >> 24) & 1;
  UINT specific = vk;
  if (vk == VK_SHIFT) specific = scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
  if (vk == VK_CONTROL) specific = extended ? VK_RCONTROL : VK_LCONTROL;
  if (vk == VK_MENU) specific = extended ? VK_RMENU : VK_LMENU;
  // Writes key_state, not async_key_state. Both tables go through the same rules, one at injection
  // and one at retrieval.
  set_key(s.key_state, specific, down);
}

}  // namespace platform::user

using namespace platform::user;

BOOL TranslateMessage(const MSG* message) {
  if (!message) return FALSE;
  switch (message->message) {
    // A release makes no character but still counts as a translated key message.
    case WM_KEYUP:
    case WM_SYSKEYUP: return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: break;
    default: return FALSE;
  }
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // Uses the state as of the messages retrieved so far. If Shift was released by now but that
  // message still waits, the character is still the shifted one.
  WCHAR c = character_of(message->wParam & 0xFF, s.key_state);
  if (c) {
    UINT kind = message->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // Goes to the posted queue, which take_message searches before the input queue, so the
    // character is retrieved before the next key. It inherits the lParam of its key message.
    post_locked(s, current_thread(), message->hwnd, kind, c, message->lParam);
  }
  // TRUE even when the key made no character, as for F1.
  return TRUE;
}

SHORT GetKeyState(int virtual_key) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  BYTE b = s.key_state[virtual_key & 0xFF];
  // Bit 15 makes the result negative while the key is held; bit 0 carries the toggle.
  return static_cast<SHORT>(((b & 0x80) ? 0x8000 : 0) | (b & 0x01));
}

SHORT GetAsyncKeyState(int virtual_key) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // Reports only whether the key is held; the toggle bit is not passed on.
  return (s.async_key_state[virtual_key & 0xFF] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

bool user_control_key_down(UINT virtual_key) { return key_change(virtual_key, true); }

bool user_control_key_up(UINT virtual_key) { return key_change(virtual_key, false); }

bool user_control_char(WCHAR character) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  platform::user::window* target = find_window(s, s.focus);
  if (!target) target = first_top_level(s);
  if (!target) return false;
  // Joins the posted messages, not the input, and leaves both key state tables alone. The lParam
  // is a repeat count of 1 without a scan code.
  post_locked(s, target->thread, target->handle, WM_CHAR, character, 1);
  return true;
}

UINT user_control_scan_code(UINT virtual_key, bool* extended) {
  // A generic modifier is looked up as its left key. An unknown key returns 0 and sets *extended
  // to false.
  scan_entry e = scan_of(specific_key(virtual_key & 0xFF));
  if (extended) *extended = e.extended;
  return e.scan;
}

void user_control_set_key_hook(user_key_hook hook, void* context) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.key_hook = hook;
  s.key_hook_context = context;
}
