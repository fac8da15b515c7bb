/*
 * Drives the renderer's own window through creation, fitting, messages and closing, and compares
 * the outcome with what the controllable user layer reports. The fixture installs hooks backed by
 * three file-level variables, so a test chooses full screen or windowed by setting windowed_flag
 * before it makes the window or sends a message. Messages are either sent straight to the window
 * procedure or queued and drained by ngl_window_pump. The module keeps its handle, class
 * registration and marks in one static state, so each test has to end by destroying them.
 */
#include "render/ngl/device/ngl_window.h"

#include <gtest/gtest.h>

#include "common/call_log.h"
#include "win32/user/user_control.h"
#include "win32/win_user.h"

namespace {

// The window procedure asks for this through the hook while it handles a message, so changing it
// in mid-test switches the mode without touching the window.
bool windowed_flag = true;
int make_windowed_calls = 0;
int paint_calls = 0;

bool test_windowed() { return windowed_flag; }
// Setting the flag as well as counting means that messages after the switch are handled as
// windowed.
void test_make_windowed() {
  ++make_windowed_calls;
  windowed_flag = true;
}
void test_paint() { ++paint_calls; }

struct ngl_window_test : ::testing::Test {
  void SetUp() override {
    user_control_reset();
    windowed_flag = true;
    make_windowed_calls = 0;
    paint_calls = 0;
    ngl_window_set_mode_hooks(test_windowed, test_make_windowed);
    ngl_window_set_paint_hook(test_paint);
  }
  // The window goes first, while the hooks are still installed and the user layer still knows the
  // handle. A handle left in the static state would be returned by the next test's
  // ngl_window_ensure.
  void TearDown() override {
    ngl_window_destroy();
    ngl_window_set_mode_hooks(nullptr, nullptr);
    ngl_window_set_paint_hook(nullptr);
    user_control_reset();
  }
  // The window made in full screen, with what its creation did forgotten.
  HWND full_screen_window() {
    windowed_flag = false;
    HWND window = ngl_window_ensure(nullptr, 1280, 720);
    make_windowed_calls = 0;
    windowed_flag = false;
    return window;
  }
  static RECT rect_of(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
  }
};

bool same_rect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(ngl_window_test, a_host_window_is_used_as_given) {
  // An invented handle will do: ngl_window_ensure returns a non-null host before it looks at its
  // own state, so no class is registered and no window made.
  HWND host = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(ngl_window_ensure(host, 640, 480), host);
  EXPECT_EQ(ngl_window_owned(), nullptr);
  EXPECT_TRUE(user_control_windows().empty());
}

TEST_F(ngl_window_test, windowed_the_window_is_made_at_zero_size_then_centred_around_the_video_mode) {
  platform::call_log_clear();
  HWND window = ngl_window_ensure(nullptr, 640, 480);
  ASSERT_NE(window, nullptr);
  // The second call returns the stored handle before reaching the fit, so the log checked below
  // still holds a single SetWindowPos.
  EXPECT_EQ(ngl_window_ensure(nullptr, 640, 480), window) << "made once";
  EXPECT_EQ(ngl_window_owned(), window);

  user_class_info wc;
  ASSERT_TRUE(user_control_class("NGL", &wc));
  EXPECT_EQ(wc.style, CS_BYTEALIGNWINDOW);
  // 32512 is the number of both IDC_ARROW and IDI_APPLICATION.
  EXPECT_EQ(user_control_resource_id(wc.cursor), 32512);
  EXPECT_EQ(user_control_resource_id(wc.icon), 32512);
  EXPECT_EQ(wc.proc, ngl_window_procedure);

  // The outer size is 640 + 2 * 3 = 646 by 480 + 2 * 3 + 23 = 509. Centring gives x = (1920 - 646)
  // / 2 = 637 and y = (1080 - 509) / 2 = 285, the half pixel dropped by integer division.
  user_window_info info;
  ASSERT_TRUE(user_control_window(window, &info));
  EXPECT_EQ(info.title, "NGL");
  EXPECT_TRUE(info.visible);
  // 640 × 480 of client area: 3-pixel borders and a 23-pixel caption, centred
  // on the 1920 × 1080 desktop.
  EXPECT_TRUE(same_rect(info.rect, RECT{637, 285, 637 + 646, 285 + 509}));

  std::vector<std::string> calls;
  for (const auto& record : platform::call_log_snapshot()) {
    if (record.call == "CreateWindowExA") {
      EXPECT_NE(record.args.find("0,0 0x0"), std::string::npos) << record.args;
    }
    // Other logged calls are left out, so only the order of these three is fixed: the class before
    // the window, the window before its sizing.
    if (record.call == "RegisterClassA" || record.call == "CreateWindowExA" || record.call == "SetWindowPos")
      calls.push_back(record.call);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"RegisterClassA", "CreateWindowExA", "SetWindowPos"}));
}

TEST_F(ngl_window_test, full_screen_the_window_keeps_its_zero_size_and_its_first_activation_switches_nothing) {
  windowed_flag = false;
  HWND window = ngl_window_ensure(nullptr, 1280, 720);
  EXPECT_TRUE(same_rect(rect_of(window), RECT{0, 0, 0, 0}));
  EXPECT_EQ(make_windowed_calls, 0);
  // Being in the foreground shows that the window was activated, so the zero count above comes
  // from the creating flag and not from a missing activation.
  EXPECT_EQ(GetForegroundWindow(), window);
}

TEST_F(ngl_window_test, a_remembered_placement_is_restored_instead_of_centring) {
  HWND window = ngl_window_ensure(nullptr, 640, 480);
  // The WM_MOVE handler stores the placement, and the next fit restores it and ignores 1280 x 720.
  // The right edge is 10 + 300 = 310 and the bottom 20 + 200 = 220.
  SetWindowPos(window, nullptr, 10, 20, 300, 200, SWP_NOZORDER);  // the user moves it: WM_MOVE
  ngl_window_fit(1280, 720);
  EXPECT_TRUE(same_rect(rect_of(window), RECT{10, 20, 310, 220}));
}

TEST_F(ngl_window_test, minimum_tracking_size_is_100_by_100) {
  HWND window = ngl_window_ensure(nullptr, 640, 480);
  MINMAXINFO info{};
  // One value above 100 and one below show that the handler overwrites both and does not merely
  // raise the smaller.
  info.ptMinTrackSize = POINT{112, 27};
  EXPECT_EQ(SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(info.ptMinTrackSize.x, 100);
  EXPECT_EQ(info.ptMinTrackSize.y, 100);
}

TEST_F(ngl_window_test, escape_posts_a_close_that_destroys_the_window_and_leaves_the_quit_for_the_loop) {
  HWND window = ngl_window_ensure(nullptr, 640, 480);
  ASSERT_TRUE(user_control_key_down(VK_ESCAPE));
  // One pump is enough: the key message posts WM_CLOSE to the same window and the loop picks that
  // up too. Closing clears the stored handle, which ends the loop before it can take the quit
  // message.
  ngl_window_pump();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(ngl_window_owned(), nullptr);
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_QUIT);
  ngl_window_pump();  // nothing left to pump, nothing to crash on
}

TEST_F(ngl_window_test, other_keys_go_to_the_default_procedure) {
  HWND window = ngl_window_ensure(nullptr, 640, 480);
  ASSERT_TRUE(user_control_key_down('A'));
  ngl_window_pump();
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(ngl_window_test, cancel_mode_in_full_screen_shows_the_cursor_and_marks_the_window_inactive) {
  HWND window = full_screen_window();
  // Read after the window is made, so the difference of one below belongs to the cancel-mode
  // message alone.
  const int cursor = user_control_cursor_count();
  SendMessageA(window, WM_CANCELMODE, 0, 0);
  EXPECT_TRUE(ngl_window_inactive());
  EXPECT_EQ(user_control_cursor_count(), cursor + 1);

  // A deactivation leaves the mark; an activation clears it and, in full
  // screen, switches the stored parameters to windowed.
  SendMessageA(window, WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_TRUE(ngl_window_inactive());
  EXPECT_EQ(make_windowed_calls, 0);
  SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_FALSE(ngl_window_inactive());
  EXPECT_EQ(make_windowed_calls, 1);
}

TEST_F(ngl_window_test, cancel_mode_while_windowed_changes_nothing) {
  HWND window = ngl_window_ensure(nullptr, 640, 480);
  const int cursor = user_control_cursor_count();
  SendMessageA(window, WM_CANCELMODE, 0, 0);
  EXPECT_FALSE(ngl_window_inactive());
  EXPECT_EQ(user_control_cursor_count(), cursor);
  SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_EQ(make_windowed_calls, 0);
}

TEST_F(ngl_window_test, full_screen_swallows_sizing_commands_and_hit_tests) {
  HWND window = full_screen_window();
  // The last command carries low bits, which full_screen_swallows masks off with 0xFFF0: 0xF002
  // becomes 0xF000, SC_SIZE.
  for (WPARAM command : {SC_SIZE, SC_MOVE, SC_MAXIMIZE, SC_KEYMENU, SC_MONITORPOWER, SC_SIZE | 0x2u}) {
    EXPECT_EQ(SendMessageA(window, WM_SYSCOMMAND, command, 0), 1) << std::hex << command;
  }
  EXPECT_EQ(SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0), 0);
  // The point lies far outside the window, so the 1 (HTCLIENT) can only be the full-screen answer;
  // the default procedure gives HTNOWHERE for it below.
  EXPECT_EQ(SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(5000, 5000)), 1);

  windowed_flag = true;
  EXPECT_EQ(SendMessageA(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0), 0);
  EXPECT_EQ(SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(5000, 5000)), HTNOWHERE);
}

// Walks through the four combinations: full screen active, full screen inactive, windowed
// inactive, windowed active. Only the third may call the paint hook.
TEST_F(ngl_window_test, paint_presents_the_last_frame_again_only_while_windowed_and_inactive) {
  HWND window = full_screen_window();
  SendMessageA(window, WM_PAINT, 0, 0);
  SendMessageA(window, WM_CANCELMODE, 0, 0);
  SendMessageA(window, WM_PAINT, 0, 0);
  EXPECT_EQ(paint_calls, 0) << "full screen";
  // Changing the mode leaves the inactive mark set; it takes the activation further down to clear
  // it.
  windowed_flag = true;
  SendMessageA(window, WM_PAINT, 0, 0);
  EXPECT_EQ(paint_calls, 1);
  SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
  SendMessageA(window, WM_PAINT, 0, 0);
  EXPECT_EQ(paint_calls, 1) << "active again";
}

}  // namespace
