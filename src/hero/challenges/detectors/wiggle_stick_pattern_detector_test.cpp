/*
 * Feeds the detector scripted stick and button frames and checks the progress trace, the quit
 * request, the prompt calls and the stick that start picks. Each case makes its own detector and
 * starts it before any input.
 */
#include "hero/challenges/detectors/wiggle_stick_pattern_detector.h"

#include <gtest/gtest.h>

#include "hero/challenges/detectors/detector_test_support.h"

namespace {

TEST(wiggle_stick_pattern_detector, stick_streams_give_their_progress_traces) {
  struct row {
    const char* what;
    // One letter a frame: c centre, l left, r right, u up, d down. The trace has one mark for each
    // of the same frames, so "clrlr" gives a dot for the centre and four pluses for the
    // alternating sides.
    const char* sectors;
    const char* trace;
  } rows[] = {
      {"either side first, then the sides by turns", "clrlr", ".++++"},
      {"right first works as well", "crlrl", ".++++"},
      {"the same side again lingers and decays past the hold limit", "clllll", ".+...-"},
      {"up and down linger", "cuduuu", "....--"},
      {"the centre idles", "cccccc", "...---"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    detector_rig rig;
    wiggle_stick_pattern_detector d;
    d.start(nullptr);
    d.set_progress(0.5f, false);
    EXPECT_EQ(rig.run_sticks(d, r.sectors, 0.125f), r.trace);
  }
}

TEST(wiggle_stick_pattern_detector, quit_and_prompt) {
  detector_rig rig;
  fake_face_buttons buttons;
  wiggle_stick_pattern_detector d;
  d.start(nullptr);
  d.set_progress(0.5f, false);
  controller_button_pattern_detector::bind_control(d.quit_control, 4, 0.0f);  // no quit role of its own
  const bool yes = true;
  d.set_quit_allowed(&yes);
  EXPECT_EQ(rig.run(d, {{0, 0, {4}}, {}}, 0.125f), ".-");
  EXPECT_TRUE(d.wants_to_quit());
  d.create_prompts();
  // Glyph 9 is glyph_left_stick and animation 5 is glyph_anim_clockwise.
  EXPECT_EQ(fake_face_buttons::take_calls(), "remove all; show 9; play 1 5 loop");
  EXPECT_TRUE(d.is_wiggle_stick());
}

struct keyboard_device : scripted_input_device {
  using scripted_input_device::scripted_input_device;
  bool is_keyboard() override { return true; }
};

TEST(wiggle_stick_pattern_detector, on_keyboard_and_mouse_it_reads_the_right_stick) {
  {
    wiggle_stick_pattern_detector d;
    d.start(nullptr);  // no input manager
    EXPECT_EQ(d.axis, d.axes[0]);
  }
  scripted_input input;
  input.manager().add_device(new keyboard_device(input_mgr::keyboard_device));  // replaces the scripted one
  struct row {
    int32_t current;
    int axis;
  } rows[] = {{input_mgr::keyboard_device, 1}, {input_mgr::pad_device, 0}, {input_mgr::every_device, 1}};
  // start alone picks the stick, so a new detector is started after each change of device. With
  // every_device no single device is current, and the first one, the keyboard, decides.
  for (const row& r : rows) {
    SCOPED_TRACE(r.current);
    input.manager().set_current_device(r.current);
    wiggle_stick_pattern_detector d;
    d.start(nullptr);
    EXPECT_EQ(d.axis, d.axes[r.axis]);
  }
}

}  // namespace
