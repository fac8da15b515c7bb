#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "win32/user/user_control.h"
#include "win32/user/user_test_window.h"
#include "win32/win_kernel.h"
#include "win32/win_user.h"

namespace {

// Needs no lock: the procedure runs on the thread that owns the window, which is also the test
// thread that reads the log.
std::vector<UINT> g_dispatched;

LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  g_dispatched.push_back(message);
  // A result built from wparam shows that the argument went in and the answer came back: 5 gives
  // 1239.
  if (message == WM_USER + 7) return 1234 + static_cast<LRESULT>(wparam);
  if (message == WM_CLOSE) return 0;  // the game window does not destroy itself on close
  return DefWindowProcA(window, message, wparam, lparam);
}

class UserMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    user_control_reset();
    // Has to follow the reset, which turns activation on show back on.
    user_control_set_activate_on_show(false);
    g_dispatched.clear();
    window = platform::create_test_render_window(100, "t", proc);
    ASSERT_NE(window, nullptr);
    // Creating the window already sent it WM_GETMINMAXINFO, WM_NCCREATE and WM_CREATE, so the log
    // is emptied again.
    g_dispatched.clear();
  }
  void TearDown() override { user_control_reset(); }

  // Everything the queue hands out, in order, removing it.
  std::vector<UINT> drain() {
    std::vector<UINT> r;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) r.push_back(m.message);
    return r;
  }

  HWND window = nullptr;
};

TEST_F(UserMessages, PostedBeforeQuitBeforeInput) {
  // The key goes in first yet is expected out last: the kind of message decides before the time of
  // arrival.
  user_control_key_down('A');
  PostMessageA(window, WM_USER + 1, 0, 0);
  PostQuitMessage(3);
  PostMessageA(window, WM_USER + 2, 0, 0);
  PostMessageA(nullptr, WM_USER + 3, 0, 0);  // thread message
  MSG m;
  // Peeking without removal leaves the head in place.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1);
  // Posted messages keep their own order, the thread message among them; the quit requested
  // between them waits until they are gone.
  EXPECT_EQ(drain(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_QUIT, WM_KEYDOWN}));
}

TEST_F(UserMessages, QuitStaysUntilRemovedAndCarriesTheCode) {
  PostQuitMessage(7);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.hwnd, nullptr);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  // Removing the quit uses it up, so the next peek finds nothing.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  PostQuitMessage(0);
  // GetMessageA answers 0 for WM_QUIT, which is what ends an ordinary message loop.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
}

TEST_F(UserMessages, QuitIsNotSeenWhilePostedMessagesWait) {
  PostQuitMessage(0);
  PostMessageA(window, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  // A message posted while handling the first one still comes before the quit.
  PostMessageA(window, WM_USER + 1, 0, 0);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
}

TEST_F(UserMessages, FiltersByWindowAndRange) {
  PostMessageA(nullptr, WM_USER + 1, 0, 0);
  PostMessageA(window, WM_USER + 2, 0, 0);
  PostMessageA(window, WM_APP, 0, 0);
  MSG m;
  // The window filter passes over the thread message at the head of the queue.
  ASSERT_TRUE(PeekMessageA(&m, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 2);
  // Both ends of the range count, so equal bounds pick out a single message number.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(m.message, WM_APP);
  EXPECT_FALSE(PeekMessageA(&m, window, 0, 0, PM_REMOVE));
  // A handle of -1 asks for messages that belong to no window, here the thread message left from
  // the start.
  ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1);
  // An unknown window is an error, not just an empty result.
  EXPECT_FALSE(PeekMessageA(&m, reinterpret_cast<HWND>(0x1234), 0, 0, PM_REMOVE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(UserMessages, DispatchCallsTheWindowProcedure) {
  PostMessageA(window, WM_USER + 7, 5, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessageA(&m), 1239);
  // A single entry means that the peek did not run the procedure as well.
  EXPECT_EQ(g_dispatched, std::vector<UINT>{WM_USER + 7});
  EXPECT_EQ(SendMessageA(window, WM_USER + 7, 1, 0), 1235);
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0));
}

TEST_F(UserMessages, SendFromAnotherThreadRunsOnTheOwnerAtItsNextRetrieval) {
  std::atomic<LRESULT> result{0};
  std::atomic<bool> finished{false};
  // The window belongs to the test thread, so this send waits until that thread next retrieves
  // messages.
  std::thread sender([&] {
    result = SendMessageA(window, WM_USER + 7, 10, 0);
    finished = true;
  });
  // The owner runs it inside PeekMessageA; no message comes out for it.
  MSG m;
  for (int i = 0; i < 2000 && !finished; ++i) {
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sender.join();
  EXPECT_EQ(result.load(), 1244);
  EXPECT_EQ(g_dispatched, std::vector<UINT>{WM_USER + 7});
}

TEST_F(UserMessages, GetMessageWaitsForAPost) {
  std::thread poster([&] {
    // The pause gives the owner time to be waiting already, though the test also passes if the
    // post comes first.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    PostMessageA(window, WM_USER + 9, 0, 0);
  });
  MSG m;
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, WM_USER + 9);
  poster.join();
}

TEST_F(UserMessages, FrameLimitPostsCloseOnceAfterNPasses) {
  user_control_set_frame_limit(3);
  std::vector<UINT> seen;
  int passes_with_close = -1;
  // A pass is one drain of the queue, ended by the peek that returns false.
  for (int pass = 1; pass <= 6; ++pass) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_PAINT) continue;
      seen.push_back(m.message);
      EXPECT_EQ(m.hwnd, window);
      // Keeps the last pass that produced a message; it stays -1 if none did.
      passes_with_close = pass;
    }
  }
  EXPECT_EQ(seen, std::vector<UINT>{WM_CLOSE});
  EXPECT_EQ(passes_with_close, 4);  // posted as pass 3 ended, seen in pass 4
  // Passes go on being counted after the limit has been reached.
  EXPECT_EQ(user_control_drain_passes(), 6u);
}

TEST_F(UserMessages, CloseControlPostsToTheFirstTopLevelWindow) {
  ASSERT_TRUE(user_control_close());
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_CLOSE);
  EXPECT_EQ(m.hwnd, window);
}

}  // namespace
