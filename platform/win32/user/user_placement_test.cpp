/*
 * Checks that a placement read from a window can be written back, rectangle and visibility alike,
 * and that bad records and unknown windows are refused with the matching error. The window state
 * is shared by the whole process, so the fixture resets it before and after each test.
 */
#include <gtest/gtest.h>

#include "win32/user/user_control.h"
#include "win32/user/user_test_window.h"
#include "win32/win_kernel.h"

namespace {

class WindowPlacement : public ::testing::Test {
 protected:
  void SetUp() override { user_control_reset(); }
  void TearDown() override { user_control_reset(); }
};

TEST_F(WindowPlacement, APlacementTakenIsPutBackAfterTheWindowMoved) {
  HWND window = platform::create_test_render_window(100, "placed");
  ShowWindow(window, SW_SHOWNORMAL);
  SetWindowPos(window, nullptr, 30, 40, 200, 150, SWP_NOZORDER);
  WINDOWPLACEMENT saved{};
  saved.length = sizeof saved;
  ASSERT_TRUE(GetWindowPlacement(window, &saved));
  EXPECT_EQ(saved.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  EXPECT_EQ(saved.rcNormalPosition.left, 30);
  // An edge, not a height: top 40 plus height 150.
  EXPECT_EQ(saved.rcNormalPosition.bottom, 190);

  SetWindowPos(window, nullptr, 500, 600, 10, 10, SWP_NOZORDER);
  ASSERT_TRUE(SetWindowPlacement(window, &saved));
  RECT r{};
  GetWindowRect(window, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right, 230);
  EXPECT_EQ(r.bottom, 190);

  // The rectangle already matches, so this call changes nothing but visibility.
  saved.showCmd = SW_HIDE;
  ASSERT_TRUE(SetWindowPlacement(window, &saved));
  user_window_info info;
  ASSERT_TRUE(user_control_window(window, &info));
  EXPECT_FALSE(info.visible);
}

TEST_F(WindowPlacement, RefusesARecordWithoutItsLengthAndUnknownWindows) {
  HWND window = platform::create_test_render_window(100, "placed");
  WINDOWPLACEMENT placement{};
  // The zeroed record has length 0 and is refused although the window exists.
  EXPECT_FALSE(GetWindowPlacement(window, &placement));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetWindowPlacement(window, &placement));
  placement.length = sizeof placement;
  // With a valid length the check gets as far as the handle and reports that instead.
  EXPECT_FALSE(GetWindowPlacement(reinterpret_cast<HWND>(0x7777), &placement));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(GetWindowPlacement(window, nullptr));
}

}  // namespace
