/*
 * Checks injected keys from injection to translated character, against a test window made fresh
 * for each test. Keys go in through the user_control functions, pump takes the messages out and
 * normally translates them, and the tests compare messages, characters, key state and hook calls.
 * The held-key and toggle state lasts for the whole of a test, so the table test undoes its
 * modifiers after each row. Hook calls arrive during injection and need no pumping; GetKeyState
 * changes only once the messages are pumped.
 */
#include <gtest/gtest.h>

#include <vector>

#include "win32/user/user_control.h"
#include "win32/user/user_test_window.h"
#include "win32/win_user.h"

namespace {

struct key_seen {
  UINT vk, dik;
  bool down;
};
// Global because the hook is a plain function pointer; SetUp empties it so that no test sees the
// keys of another.
std::vector<key_seen> g_hooked;

void hook(void* context, UINT vk, UINT dik, bool down) { g_hooked.push_back({vk, dik, down}); }

class UserKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    user_control_reset();
    // Must precede the creation of the window to have an effect on it. Without a focus window,
    // keys go to the first top-level window instead.
    user_control_set_activate_on_show(false);
    window = platform::create_test_render_window(100, "t");
    g_hooked.clear();
    user_control_set_key_hook(hook, nullptr);
  }
  void TearDown() override {
    // Removed by hand because user_control_reset leaves the hook installed.
    user_control_set_key_hook(nullptr, nullptr);
    user_control_reset();
  }

  // Retrieves and translates every message; returns them all, characters included.
  std::vector<MSG> pump(bool translate = true) {
    std::vector<MSG> out;
    MSG m;
    // Translation posts its characters while the loop still runs, so each one is picked up here
    // too, right after its key.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      out.push_back(m);
      if (translate) TranslateMessage(&m);
    }
    return out;
  }

  HWND window = nullptr;
};

TEST_F(UserKeyboard, TranslateMakesUsLayoutCharacters) {
  struct row {
    // Modifiers pressed before the key under test; Caps Lock is tapped, the others stay held.
    std::vector<UINT> held;
    UINT vk;
    UINT expect_message;  // WM_CHAR, WM_SYSCHAR or 0 for none
    WCHAR expect_char;
  };
  const row rows[] = {
      {{}, 'A', WM_CHAR, u'a'},
      {{VK_SHIFT}, 'A', WM_CHAR, u'A'},
      {{VK_RSHIFT}, 'Q', WM_CHAR, u'Q'},
      {{VK_CAPITAL}, 'A', WM_CHAR, u'A'},
      {{VK_CAPITAL, VK_SHIFT}, 'A', WM_CHAR, u'a'},
      {{VK_SHIFT}, '1', WM_CHAR, u'!'},
      {{}, '0', WM_CHAR, u'0'},
      {{VK_SHIFT}, VK_OEM_2, WM_CHAR, u'?'},
      {{}, VK_OEM_7, WM_CHAR, u'\''},
      {{VK_CONTROL}, 'C', WM_CHAR, 3},
      {{}, VK_RETURN, WM_CHAR, u'\r'},
      {{}, VK_SPACE, WM_CHAR, u' '},
      {{}, VK_ESCAPE, WM_CHAR, 0x1B},
      {{}, VK_NUMPAD7, WM_CHAR, u'7'},
      {{VK_MENU}, 'X', WM_SYSCHAR, u'x'},
      {{}, VK_F1, 0, 0},
      {{}, VK_F10, 0, 0},
      {{}, VK_LEFT, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "vk 0x" << std::hex << r.vk);
    for (UINT k : r.held) {
      user_control_key_down(k);
      // Only the toggle of Caps Lock counts, so it need not stay down.
      if (k == VK_CAPITAL) user_control_key_up(k);
    }
    // Brings the retrieved key state up to date and empties the queue, so that got holds only what
    // the tested key causes.
    pump();
    user_control_key_down(r.vk);
    std::vector<MSG> got = pump();
    ASSERT_FALSE(got.empty());
    UINT chars = 0;
    for (const MSG& m : got) {
      if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
        ++chars;
        EXPECT_EQ(m.message, r.expect_message);
        EXPECT_EQ(m.wParam, static_cast<WPARAM>(r.expect_char));
      }
    }
    // Catches a missing or doubled character, which the comparisons in the loop would let pass.
    EXPECT_EQ(chars, r.expect_message ? 1u : 0u);
    user_control_key_up(r.vk);
    for (UINT k : r.held) {
      if (k == VK_CAPITAL) {
        // The toggle outlives the row, and only another press flips it back.
        user_control_key_down(k);  // toggle caps lock back off
        user_control_key_up(k);
      } else {
        user_control_key_up(k);
      }
    }
    // The releases must be retrieved as well, or the next row would translate with these modifiers
    // still down.
    pump();
  }
}

TEST_F(UserKeyboard, KeyMessagesCarryWindowsLparamAndSystemKinds) {
  user_control_key_down(VK_ESCAPE);
  user_control_key_down(VK_ESCAPE);  // auto-repeat
  user_control_key_up(VK_ESCAPE);
  user_control_key_down(VK_F10);
  user_control_key_down(VK_RSHIFT);
  // Without translation, since Escape would add WM_CHAR messages and shift the indexes below.
  std::vector<MSG> got = pump(false);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].message, WM_KEYDOWN);
  EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(VK_ESCAPE));
  // Repeat count 1 and scan code 0x01 in bits 16 to 23.
  EXPECT_EQ(got[0].lParam, 0x00010001);
  EXPECT_EQ(got[1].lParam, 0x40010001);  // previous state down
  EXPECT_EQ(got[2].message, WM_KEYUP);
  EXPECT_EQ(static_cast<DWORD>(got[2].lParam), 0xC0010001u);
  EXPECT_EQ(got[3].message, WM_SYSKEYDOWN);
  EXPECT_EQ(got[3].wParam, static_cast<WPARAM>(VK_F10));
  EXPECT_EQ(got[4].wParam, static_cast<WPARAM>(VK_SHIFT));  // sides arrive as the generic key
  // Only right Shift was pressed: its own entry and the generic one are down, the left one is not.
  EXPECT_NE(GetKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_NE(GetKeyState(VK_RSHIFT) & 0x8000, 0);
  EXPECT_EQ(GetKeyState(VK_LSHIFT) & 0x8000, 0);
}

TEST_F(UserKeyboard, KeyStateFollowsRetrievalNotInjection) {
  user_control_key_down('W');
  EXPECT_NE(GetAsyncKeyState('W') & 0x8000, 0);
  // The message still waits in the queue, so only the async state has changed.
  EXPECT_EQ(GetKeyState('W') & 0x8000, 0);
  pump();
  EXPECT_NE(GetKeyState('W') & 0x8000, 0);
}

TEST_F(UserKeyboard, AltKeysAreSystemKeys) {
  user_control_key_down(VK_MENU);
  user_control_key_down(VK_F4);
  user_control_key_up(VK_F4);
  user_control_key_up(VK_MENU);
  std::vector<MSG> got = pump(false);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].message, WM_SYSKEYDOWN);
  EXPECT_EQ(got[1].message, WM_SYSKEYDOWN);
  // Bit 29 says that Alt was held during the key change.
  EXPECT_NE(got[1].lParam & (1 << 29), 0);
  EXPECT_EQ(got[2].message, WM_SYSKEYUP);
  // Alt is already up when this message is built, yet its release still counts as a system key.
  EXPECT_EQ(got[3].message, WM_SYSKEYUP);
}

TEST_F(UserKeyboard, HookSeesDirectInputCodes) {
  const struct {
    // Extended keys carry 0x80 on top of the scan code: right Control is 0x1D | 0x80 = 0x9D.
    UINT vk, dik;
  } rows[] = {{VK_ESCAPE, 0x01}, {VK_RETURN, 0x1C}, {VK_SPACE, 0x39}, {'A', 0x1E},      {'W', 0x11},
              {VK_UP, 0xC8},     {VK_LEFT, 0xCB},   {VK_RIGHT, 0xCD}, {VK_DOWN, 0xD0},  {VK_RCONTROL, 0x9D},
              {VK_F12, 0x58},    {VK_LSHIFT, 0x2A}, {VK_RSHIFT, 0x36}, {VK_BACK, 0x0E}, {'B', 0x30}};
  for (const auto& r : rows) {
    g_hooked.clear();
    user_control_key_down(r.vk);
    user_control_key_up(r.vk);
    ASSERT_EQ(g_hooked.size(), 2u);
    EXPECT_EQ(g_hooked[0].dik, r.dik) << "vk " << r.vk;
    EXPECT_TRUE(g_hooked[0].down);
    EXPECT_FALSE(g_hooked[1].down);
  }
}

TEST_F(UserKeyboard, CharControlPostsWmChar) {
  ASSERT_TRUE(user_control_char(u'z'));
  // WM_CHAR is not a key message, so the translation in pump adds nothing and one message remains.
  std::vector<MSG> got = pump();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_CHAR);
  EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(u'z'));
}

}  // namespace
