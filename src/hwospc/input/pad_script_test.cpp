/*
 * Checks the pad script parser against the test writer and against handwritten text. Good scripts
 * go through one helper that also demands an empty error, and their frames are compared by field.
 * Bad scripts come from a table that pairs each text with its exact error message.
 */
#include "hwospc/input/pad_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/scripts/pad_script_writer.h"
#include "xinput/xinput.h"

namespace {

std::vector<pad_script_frame> parse_ok(const std::string& text) {
  std::vector<pad_script_frame> frames;
  std::string error;
  // A failed parse is reported but does not stop the test; the caller then sees an empty list,
  // which is why callers assert the frame count before they index.
  EXPECT_TRUE(pad_script_parse(text.data(), text.size(), frames, error)) << error;
  EXPECT_EQ(error, "");
  return frames;
}

// What the writer writes is what the runner plays, frame by frame; the
// game's button names land on the pad buttons the default bindings read.
TEST(PadScript, ReadsBackWhatTheWriterWrites) {
  pad_script_state stick;
  stick.left_x = -32768;
  stick.left_y = 32767;
  stick.right_trigger = 255;
  pad_script_writer w;
  // The runs fill frames 0-2 (rest), 3-4 (L1+X), 5 (the stick state), 6 (SQUARE+R2) and 7-8
  // (rest), nine in all. The checks at the end pick the first frame of three of these runs.
  w.rest(3).press(2, "L1+X").hold(1, stick).press(1, "SQUARE+R2").rest(2);
  const std::vector<pad_script_frame> frames = parse_ok(w.text());
  const std::vector<pad_script_state> expected = w.frames();
  ASSERT_EQ(frames.size(), 9u);
  ASSERT_EQ(expected.size(), 9u);
  for (size_t i = 0; i < frames.size(); ++i) {
    const pad_script_frame& f = frames[i];
    const pad_script_state& e = expected[i];
    EXPECT_EQ(f.buttons, e.buttons) << i;
    EXPECT_EQ(f.left_x, e.left_x) << i;
    EXPECT_EQ(f.left_y, e.left_y) << i;
    EXPECT_EQ(f.right_x, e.right_x) << i;
    EXPECT_EQ(f.right_y, e.right_y) << i;
    EXPECT_EQ(f.left_trigger, e.left_trigger) << i;
    EXPECT_EQ(f.right_trigger, e.right_trigger) << i;
  }
  EXPECT_EQ(frames[0].buttons, 0);
  EXPECT_EQ(frames[3].buttons, XINPUT_GAMEPAD_LEFT_SHOULDER | XINPUT_GAMEPAD_A);
  EXPECT_EQ(frames[6].buttons, XINPUT_GAMEPAD_X);
  // R2 has no button bit in the script; it arrives as a fully pulled right trigger.
  EXPECT_EQ(frames[6].right_trigger, 255);
}

TEST(PadScript, SkipsCommentsAndBlankLinesAndTakesCarriageReturns) {
  // The first data line gives frames 0 and 1 and the last gives frame 2. That last line has no
  // line end, so the text also covers a script that stops right after its final word.
  const std::vector<pad_script_frame> frames =
      parse_ok("ruvade pad script 1\r\n# a note\r\n\r\n2 A+START 0 0 0 0 0 0\r\n  # indented note\n1 - 5 -5 0 0 9 0");
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].buttons, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_START);
  EXPECT_EQ(frames[2].buttons, 0);
  EXPECT_EQ(frames[2].left_x, 5);
  EXPECT_EQ(frames[2].left_y, -5);
  EXPECT_EQ(frames[2].left_trigger, 9);
}

// Each kind of bad text is refused with the line it is on, and nothing of
// it is kept.
TEST(PadScript, RefusesBadTextNamingTheLine) {
  // A character array keeps its full size, so sizeof counts past the zero in the middle and the
  // string built from it below drops just the terminator. Built from the pointer alone, the string
  // would end at that zero. The space after \0 also ends the escape before the next digit.
  static constexpr char with_zero[] = "ruvade pad script 1\n1 -\0 0 0 0 0 0 0\n";
  struct row {
    std::string text;
    std::string error;
  } rows[] = {
      {"", "pad script line 1: empty text"},
      {"pad script\n1 A 0 0 0 0 0 0\n", "pad script line 1: does not begin with \"ruvade pad script 1\""},
      {"ruvade pad script 2\n", "pad script line 1: does not begin with \"ruvade pad script 1\""},
      {"ruvade pad script 1\n1 A 0 0 0 0 0\n", "pad script line 2: needs 8 words, has 7"},
      {"ruvade pad script 1\n0 A 0 0 0 0 0 0\n", "pad script line 2: bad frame count"},
      {"ruvade pad script 1\n1x A 0 0 0 0 0 0\n", "pad script line 2: bad frame count"},
      {"ruvade pad script 1\n2 A+Q 0 0 0 0 0 0\n", "pad script line 2: unknown button in \"A+Q\""},
      {"ruvade pad script 1\n2 A+ 0 0 0 0 0 0\n", "pad script line 2: unknown button in \"A+\""},
      {"ruvade pad script 1\n1 - 32768 0 0 0 0 0\n", "pad script line 2: bad stick value"},
      {"ruvade pad script 1\n1 - 0 0 0 0 256 0\n", "pad script line 2: bad trigger value"},
      {"ruvade pad script 1\n1 - 0 0 0 0 0 -1\n", "pad script line 2: bad trigger value"},
      {"ruvade pad script 1\n1048576 - 0 0 0 0 0 0\n1 - 0 0 0 0 0 0\n",
       "pad script line 3: the script is longer than 1048576 frames"},
      {std::string(with_zero, sizeof(with_zero) - 1), "pad script line 2: holds a zero byte"},
  };
  for (const row& r : rows) {
    std::vector<pad_script_frame> frames(4);
    std::string error;
    EXPECT_FALSE(pad_script_parse(r.text.data(), r.text.size(), frames, error)) << r.text;
    EXPECT_EQ(error, r.error) << r.text;
    EXPECT_TRUE(frames.empty()) << r.text;
  }
}

}  // namespace
