#include "hero/challenges/detectors/push_away_pattern_detector.h"

#include <gtest/gtest.h>

#include "hero/challenges/detectors/detector_test_support.h"

namespace {

// The window is closed for the first 0.5 s after start, then open for
// 0.5 s, and so on; frames of 0.125 s, so four frames a window. c the stick
// centred, d held fully down, h pushed nine tenths down.
std::vector<pad_frame> push_frames(const char* sticks) {
  std::vector<pad_frame> frames;
  for (const char* c = sticks; *c != '\0'; ++c) frames.push_back(*c == 'h' ? pad_frame{0.0f, 0.9f} : stick_at(*c));
  return frames;
}

TEST(push_away_pattern_detector, stick_streams_give_their_progress_traces) {
  struct row {
    const char* what;
    uint8_t stick_mode;
    const char* sticks;
    const char* trace;
  } rows[] = {
      {"a full push counts only while the window is open", 1, "ccccdcccd", "....+...+"},
      {"a push while the window is closed decays", 1, "dccc", "-..."},
      {"centred while the window is open decays", 1, "ccccc", "....-"},
      {"holding the push into the next open window decays: not armed", 1, "ccccdddddd", "....+-----"},
      {"a push short of full down neither counts nor decays", 1, "cccchhhh", "........"},
      {"stick mode 0 detects nothing", 0, "ccccdcccd", "........."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    detector_rig rig;
    push_away_pattern_detector d;
    d.start(nullptr);
    d.set_stick_mode(r.stick_mode);
    d.set_progress(0.5f, false);
    EXPECT_EQ(rig.run(d, push_frames(r.sticks), 0.125f), r.trace);
  }
}

TEST(push_away_pattern_detector, the_window_toggles_every_half_second) {
  detector_rig rig;
  push_away_pattern_detector d;
  d.start(nullptr);
  d.set_stick_mode(1);
  std::string open;
  for (int frame = 0; frame < 12; ++frame) {
    rig.run(d, {{}}, 0.125f);
    open += d.window_open ? 'o' : '-';
  }
  // The toggle comes at the end of the fourth frame of each window.
  EXPECT_EQ(open, "---oooo----o");
}

TEST(push_away_pattern_detector, quit_and_prompt) {
  detector_rig rig;
  fake_face_buttons buttons;
  push_away_pattern_detector d;
  d.start(nullptr);
  d.create_prompts();  // stick mode 0 shows nothing
  EXPECT_EQ(fake_face_buttons::take_calls(), "");
  d.set_stick_mode(1);
  d.set_button(5, 4);
  const bool yes = true;
  d.set_quit_allowed(&yes);
  rig.run(d, {{0, 0, {4}}}, 0.125f);
  EXPECT_TRUE(d.wants_to_quit());
  d.create_prompts();
  EXPECT_EQ(fake_face_buttons::take_calls(), "remove all; show 9; play 1 4 loop");
  // Held at the middle of its one-second animation.
  EXPECT_FLOAT_EQ(fake_face_buttons::glyphs[1].fraction, 0.5f);
  EXPECT_TRUE(d.is_push_away());
}

}  // namespace
