/*
 * Checks that message boxes take their answers from the script in order, fall back to IDOK, are
 * recorded, and spend their delay on the driven game clock.
 */
#include <gtest/gtest.h>

#include "common/game_clock.h"
#include "win32/user/user_control.h"
#include "win32/win_user.h"

namespace {

class UserMessageBox : public ::testing::Test {
 protected:
  void SetUp() override { user_control_reset(); }
  void TearDown() override {
    // The clock is shared by the whole process, so driven mode must not leak into later tests.
    platform::game_clock_set_driven(false);
    user_control_reset();
  }
};

TEST_F(UserMessageBox, AnswersFromTheScriptInOrderThenOk) {
  user_control_script_message_box(IDCANCEL);
  user_control_script_message_box(IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"Keep this mode?", u"Ruvade", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"second", u"Ruvade", MB_OKCANCEL), IDOK);
  // Both entries are used up, so this box gets the default answer.
  EXPECT_EQ(MessageBoxW(nullptr, u"unscripted", u"Ruvade", MB_OKCANCEL), IDOK);
  auto boxes = user_control_message_boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, u"Keep this mode?");
  EXPECT_EQ(boxes[0].caption, u"Ruvade");
  EXPECT_EQ(boxes[0].type, MB_OKCANCEL);
  EXPECT_EQ(boxes[0].answer, IDCANCEL);
  EXPECT_EQ(boxes[2].answer, IDOK);
}

TEST_F(UserMessageBox, DelayRunsOnTheDrivenGameClock) {
  platform::game_clock_set_driven(true, 0);
  user_control_script_message_box(IDOK, 16000.0);
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OKCANCEL), IDOK);
  // The clock started at 0, so it now shows the delay alone: 16000 ms times the ticks per
  // millisecond.
  EXPECT_EQ(platform::game_clock_now(), 16000 * (platform::game_clock_frequency / 1000));
}

}  // namespace
