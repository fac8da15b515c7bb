/*
 * Drives window classes, windows, messages, activation and the cursor through the Win32-style
 * calls, and checks both the returned state and the exact order of messages. Window procedures
 * append what they receive to the shared g_seen list, which the tests read back through
 * messages(). Sent messages are in the list as soon as the call returns, while posted ones appear
 * only after pump() has dispatched them. The user_control_* calls stand for outside influence such
 * as desktop size, keys and activation, and expose state for checking. Tests clear g_seen between
 * steps so that each expected sequence covers one action.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "win32/user/user_control.h"
#include "win32/win_kernel.h"
#include "win32/win_user.h"

namespace {

struct seen {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
std::vector<seen> g_seen;
bool g_quit_on_destroy = false;

LRESULT CALLBACK recording_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Recorded before default processing, so messages that DefWindowProcA sends in turn land after
  // the one that caused them.
  g_seen.push_back({window, message, wparam, lparam});
  if (message == WM_DESTROY && g_quit_on_destroy) PostQuitMessage(0);
  return DefWindowProcA(window, message, wparam, lparam);
}

// The game window keeps WM_CLOSE for itself.
LRESULT CALLBACK keeps_close_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  g_seen.push_back({window, message, wparam, lparam});
  // Skipping DefWindowProcA here is what keeps the window alive, since default handling of
  // WM_CLOSE destroys it.
  if (message == WM_CLOSE) return 0;
  return DefWindowProcA(window, message, wparam, lparam);
}

std::vector<UINT> messages() {
  std::vector<UINT> r;
  for (const seen& s : g_seen) r.push_back(s.message);
  return r;
}

// Runs until the queue is empty rather than until WM_QUIT, which is removed like any other message
// and does not end the loop.
void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

class UserWindow : public ::testing::Test {
 protected:
  // The reset must also forget registered classes and the desktop size: nearly all tests register
  // "Render Window" anew, and the centring figures rely on a 1920 x 1080 desktop.
  void SetUp() override {
    user_control_reset();
    g_seen.clear();
    g_quit_on_destroy = false;
  }
  void TearDown() override { user_control_reset(); }

  // Registers the class on every call, so a second call within one test would fail the
  // registration check. The window starts hidden because WS_VISIBLE is not in its style.
  HWND make_render_window(WNDPROC proc = recording_proc) {
    WNDCLASSA wc{};
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(101));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "Render Window";
    EXPECT_NE(RegisterClassA(&wc), 0);
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    RECT r{0, 0, 640, 480};
    // Grows the wanted client area to the outer size that CreateWindowExA takes: 640 x 480 becomes
    // 646 x 509.
    AdjustWindowRect(&r, WS_CAPTION, FALSE);
    int w = r.right - r.left, h = r.bottom - r.top;
    HWND window = CreateWindowExA(0, "Render Window", "Ruvade", WS_CAPTION, (desktop.right - w) / 2,
                                  (desktop.bottom - h) / 2, w, h, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    return window;
  }
};

TEST_F(UserWindow, RenderWindowIsCentredWithFixedFrameAndClassRecorded) {
  RECT r{0, 0, 640, 480};
  ASSERT_TRUE(AdjustWindowRect(&r, WS_CAPTION, FALSE));
  // The frame is 3 pixels on each side and the caption adds 23 at the top, hence -26.
  EXPECT_EQ(r.left, -3);
  EXPECT_EQ(r.top, -26);
  EXPECT_EQ(r.right, 643);
  EXPECT_EQ(r.bottom, 483);

  HWND window = make_render_window();
  user_window_info info;
  ASSERT_TRUE(user_control_window(window, &info));
  EXPECT_EQ(info.class_name, "Render Window");
  EXPECT_EQ(info.title, "Ruvade");
  EXPECT_EQ(info.style, WS_CAPTION);
  // 646 x 509 on 1920 x 1080, signed division.
  EXPECT_EQ(info.rect.left, 637);
  // (1080 - 509) / 2 is 285.5, truncated to 285.
  EXPECT_EQ(info.rect.top, 285);
  EXPECT_EQ(info.rect.right, 637 + 646);
  EXPECT_EQ(info.rect.bottom, 285 + 509);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);

  user_class_info cls;
  // Looked up in lower case on purpose: class names match without regard to case.
  ASSERT_TRUE(user_control_class("render window", &cls));
  EXPECT_EQ(cls.style, CS_OWNDC | CS_HREDRAW | CS_VREDRAW);
  EXPECT_EQ(user_control_resource_id(cls.icon), 101);
  EXPECT_EQ(user_control_resource_id(cls.background), BLACK_BRUSH);
  EXPECT_EQ(cls.cursor, nullptr);
}

TEST_F(UserWindow, DesktopSizeIsSettable) {
  user_control_set_desktop_size(1280, 720);
  RECT d;
  GetWindowRect(GetDesktopWindow(), &d);
  EXPECT_EQ(d.right, 1280);
  EXPECT_EQ(d.bottom, 720);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
}

TEST_F(UserWindow, CreateShowAndUpdateSendTheWindowsSequence) {
  HWND window = make_render_window();
  EXPECT_EQ(messages(), (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE}));
  g_seen.clear();
  // The result is the previous visibility, so FALSE for a window that was hidden.
  EXPECT_FALSE(ShowWindow(window, SW_SHOWNORMAL));
  EXPECT_EQ(messages(),
            (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS, WM_SIZE, WM_MOVE}));
  EXPECT_EQ(g_seen[1].wparam, static_cast<WPARAM>(TRUE));
  EXPECT_EQ(LOWORD(g_seen[2].wparam), WA_ACTIVE);
  // WM_SIZE carries the client size, not the outer 646 x 509.
  EXPECT_EQ(g_seen[4].lparam, MAKELPARAM(640, 480));
  EXPECT_EQ(GetForegroundWindow(), window);
  g_seen.clear();
  // Sends WM_PAINT straight to the procedure, bypassing the queue. Default processing then
  // validates the window; without that, WM_PAINT would keep coming and pump() would not finish.
  UpdateWindow(window);
  EXPECT_EQ(messages(), std::vector<UINT>{WM_PAINT});
  // Painted once: nothing left for the pump.
  g_seen.clear();
  pump();
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(UserWindow, ShowWithoutActivationWhenTurnedOff) {
  user_control_set_activate_on_show(false);
  HWND window = make_render_window();
  g_seen.clear();
  ShowWindow(window, SW_SHOWNORMAL);
  EXPECT_EQ(messages(), (std::vector<UINT>{WM_SHOWWINDOW, WM_SIZE, WM_MOVE}));
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  // The unpainted window gets its WM_PAINT from the queue, once.
  g_seen.clear();
  pump();
  // The second pump shows that the paint request is not raised again.
  pump();
  EXPECT_EQ(messages(), std::vector<UINT>{WM_PAINT});
}

TEST_F(UserWindow, DestroyWindowSendsDestroyBeforeReturning) {
  g_quit_on_destroy = true;
  HWND window = make_render_window();
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  PostMessageA(window, WM_USER + 1, 0, 0);
  g_seen.clear();
  ASSERT_TRUE(DestroyWindow(window));
  // The window is active after ShowWindow, so it is deactivated and loses the focus before
  // WM_DESTROY arrives.
  EXPECT_EQ(messages(),
            (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(g_seen[1].wparam, static_cast<WPARAM>(FALSE));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // The window's posted message went with it; the quit posted from WM_DESTROY remains.
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(UserWindow, DestroyFromAnotherThreadIsRefused) {
  HWND window = make_render_window();
  // Starts as the opposite of the expected result, so the check cannot pass unless the thread has
  // written it.
  BOOL result = TRUE;
  DWORD error = 0;
  std::thread other([&] {
    result = DestroyWindow(window);
    // The last error is kept per thread, so it has to be read here and not after the join.
    error = GetLastError();
  });
  other.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(UserWindow, CloseDestroysThroughDefaultProcessingOnly) {
  HWND kept = make_render_window(keeps_close_proc);
  PostMessageA(kept, WM_CLOSE, 0, 0);
  pump();
  EXPECT_TRUE(IsWindow(kept));

  WNDCLASSA wc{};
  wc.lpfnWndProc = recording_proc;
  wc.lpszClassName = "NGL";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND plain = CreateWindowExA(0, "NGL", "NGL", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 0, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  user_window_info info;
  ASSERT_TRUE(user_control_window(plain, &info));
  EXPECT_TRUE(info.visible);
  PostMessageA(plain, WM_CLOSE, 0, 0);
  pump();
  EXPECT_FALSE(IsWindow(plain));
}

TEST_F(UserWindow, AltF4AsksTheWindowToClose) {
  HWND window = make_render_window(keeps_close_proc);
  ShowWindow(window, SW_SHOWNORMAL);
  // Drains what showing the window left queued, so that the list below holds only what the keys
  // cause.
  pump();
  g_seen.clear();
  // Alt has to be held before F4 goes down for the pair to count as a close request.
  user_control_key_down(VK_MENU);
  user_control_key_down(VK_F4);
  pump();
  bool closed = false;
  for (const seen& s : g_seen) closed |= s.message == WM_CLOSE;
  EXPECT_TRUE(closed);
}

TEST_F(UserWindow, ClassRegisteredTwiceFails) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = recording_proc;
  wc.lpszClassName = "Render Window";
  ASSERT_NE(RegisterClassA(&wc), 0);
  // Differs only in case, so it counts as the same class.
  wc.lpszClassName = "RENDER WINDOW";
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  EXPECT_EQ(CreateWindowExA(0, "No Such Class", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(UserWindow, ActivationControlPostsActivateApp) {
  HWND window = make_render_window();
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  g_seen.clear();
  ASSERT_TRUE(user_control_activate(false));
  EXPECT_TRUE(g_seen.empty());  // posted, not sent
  // The foreground window changes at once, although the messages about it are still queued.
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  pump();
  EXPECT_EQ(messages(), (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS}));
  EXPECT_EQ(g_seen[1].wparam, static_cast<WPARAM>(FALSE));
  g_seen.clear();
  ASSERT_TRUE(user_control_activate(true));
  pump();
  // Activation tells the application first and then the window, the reverse of the deactivation
  // order above.
  EXPECT_EQ(messages(), (std::vector<UINT>{WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
  EXPECT_EQ(g_seen[0].wparam, static_cast<WPARAM>(TRUE));
  EXPECT_EQ(GetForegroundWindow(), window);
}

TEST_F(UserWindow, SetWindowPosMovesAndResizes) {
  HWND window = make_render_window();
  g_seen.clear();
  // Takes the outer size: 806 x 629 less the 6 x 29 of frame and caption leaves the 800 x 600
  // client area reported by WM_SIZE.
  ASSERT_TRUE(SetWindowPos(window, nullptr, 10, 20, 806, 629, SWP_NOZORDER));
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 816);
  EXPECT_EQ(r.bottom, 649);
  EXPECT_EQ(messages(), (std::vector<UINT>{WM_MOVE, WM_SIZE}));
  EXPECT_EQ(g_seen[1].lparam, MAKELPARAM(800, 600));
}

TEST_F(UserWindow, CursorCounterAndClip) {
  // ShowCursor returns the new count, which starts at 0 and may go below -1, so each hide needs
  // its own show.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(FALSE), -2);
  EXPECT_EQ(ShowCursor(TRUE), -1);
  EXPECT_EQ(user_control_cursor_count(), -1);

  RECT clip{100, 100, 200, 200};
  ClipCursor(&clip);
  RECT read;
  ASSERT_TRUE(user_control_clip(&read));
  EXPECT_EQ(read.left, 100);
  EXPECT_EQ(read.bottom, 200);
  POINT p;
  GetCursorPos(&p);  // pulled inside the clip
  EXPECT_GE(p.x, 100);
  // The right edge of the clip is exclusive, so 199 is the largest x allowed.
  EXPECT_LT(p.x, 200);
  ClipCursor(nullptr);
  EXPECT_FALSE(user_control_clip(&read));
  GetClipCursor(&read);
  // With no clip set, the rectangle read back is the whole desktop.
  EXPECT_EQ(read.right, 1920);
}

}  // namespace
