/*
 * Drives the rotation detectors with strings of stick sectors or with pad frames and checks the
 * progress trace, where + is a step, - a decay and . neither. The dual detector takes one string
 * for each stick, read in parallel. Tests that need another direction, or independent judging, set
 * it after start, which would otherwise put its defaults back. The prompt tests compare the log of
 * fake_face_buttons, which is emptied by each read.
 */
#include "hero/challenges/detectors/swirling_stick_pattern_detector.h"

#include <gtest/gtest.h>

#include "hero/challenges/detectors/detector_test_support.h"

namespace {

TEST(dual_swirling_stick_pattern_detector, marking_progress_marks_both_embedded_detectors) {
  dual_swirling_stick_pattern_detector dual;
  // Called through the base type, so the children are marked only if virtual dispatch reaches the
  // dual's override.
  controller_button_pattern_detector& as_base = dual;
  EXPECT_TRUE(as_base.set_progressed(true));
  EXPECT_EQ(dual.progressed, 1);
  EXPECT_EQ(dual.left_child.progressed, 1);
  EXPECT_EQ(dual.right_child.progressed, 1);

  EXPECT_FALSE(as_base.set_progressed(false));
  EXPECT_EQ(dual.progressed, 0);
  EXPECT_EQ(dual.left_child.progressed, 0);
  EXPECT_EQ(dual.right_child.progressed, 0);
}

TEST(dual_swirling_stick_pattern_detector, a_child_marked_alone_leaves_its_parent_and_sibling) {
  dual_swirling_stick_pattern_detector dual;
  // Marking passes down from the dual detector to its children, not up or across.
  dual.left_child.set_progressed(true);
  EXPECT_EQ(dual.progressed, 0);
  EXPECT_EQ(dual.right_child.progressed, 0);
}

TEST(swirling_stick_pattern_detector, rotation_tables_name_the_sector_before_each) {
  int32_t t[4];
  swirling_stick_pattern_detector::fill_rotation(t, false);
  // Sectors are numbered up 0, down 1, left 2, right 3, so t[0] = 2 says that up follows left in a
  // clockwise turn.
  EXPECT_EQ((std::vector<int32_t>{t[0], t[1], t[2], t[3]}), (std::vector<int32_t>{2, 3, 1, 0}));
  swirling_stick_pattern_detector::fill_rotation(t, true);
  EXPECT_EQ((std::vector<int32_t>{t[0], t[1], t[2], t[3]}), (std::vector<int32_t>{3, 2, 0, 1}));
}

// Streams of stick sectors (c centre, u d l r) at 0.125 s a frame against
// the progress trace of a clockwise detector started from rest.
TEST(swirling_stick_pattern_detector, stick_streams_give_their_progress_traces) {
  // In "clllll" the opening c is already a hold, and leaving the centre does not restart the
  // count: frames 1, 3, 4 and 5 bring it to 0.125, 0.25, 0.375 and 0.5 s, so the decay begins in
  // the fifth. Six centred frames hold from the first and reach 0.5 s in the fourth.
  struct row {
    const char* what;
    bool counter_clockwise;
    const char* sectors;
    const char* trace;
  } rows[] = {
      {"clockwise: one step per quarter turn after the first, none from the centre", false, "clurdlur",
       "..++++++"},
      {"back to the centre and out again costs nothing", false, "clucu", "..+.."},
      {"counter-clockwise on a clockwise detector decays at every change", false, "cldru", "..---"},
      {"the same stream steps on a counter-clockwise detector", true, "cldrul", "..++++"},
      {"resting in one sector decays once the hold passes 0.4 s", false, "clllll", "....--"},
      {"a stick resting in the centre is a hold too", false, "cccccc", "...---"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    detector_rig rig;
    swirling_stick_pattern_detector d;
    d.start(nullptr);
    d.set_rotation(r.counter_clockwise);
    // A last_sector of zero would mean up, and the first c would then be a move into the centre
    // instead of a rest there.
    d.last_sector = sector_centre;
    EXPECT_EQ(rig.run_sticks(d, r.sectors, 0.125f), r.trace);
  }
}

TEST(swirling_stick_pattern_detector, corners_classify_horizontally) {
  detector_rig rig;
  swirling_stick_pattern_detector d;
  d.start(nullptr);
  struct row {
    float x, y;
    int32_t sector;
  } rows[] = {{1, -1, sector_right}, {1, 1, sector_right}, {-1, -1, sector_left}, {-1, 1, sector_left},
              {0.2f, -1, sector_up},  {0.2f, 1, sector_down}, {0.5f, 0.5f, sector_centre}};
  // Negative y is up. update stores the sector in last_sector whichever branch it takes, so the
  // classification can be read there even when a frame steps or misses.
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
    rig.apply({r.x, r.y});
    d.update(0.016f);
    EXPECT_EQ(d.last_sector, r.sector);
  }
}

TEST(swirling_stick_pattern_detector, progress_never_falls_below_minus_the_maximum) {
  detector_rig rig;
  swirling_stick_pattern_detector d;
  d.start(nullptr);
  d.set_max_progress(2.0f);
  d.set_progress(-1.9f, false);
  // At 0.125 s a frame the base part of one decay is 1.25, far more than the 0.1 left above the
  // floor, so an unclamped result would land well below -2.
  d.set_decay_base(10.0f);
  rig.run_sticks(d, "clllll", 0.125f);
  EXPECT_FLOAT_EQ(d.get_progress(), -2.0f);
  // The last step's hold time is the swirling decay's to keep.
  EXPECT_EQ(d.get_last_step_hold_time(), -1.0f);
}

TEST(swirling_stick_pattern_detector, quit_press_is_heard_only_when_allowed_and_makes_the_next_idle_tick_decay) {
  for (bool allowed : {false, true}) {
    SCOPED_TRACE(allowed);
    detector_rig rig;
    swirling_stick_pattern_detector d;
    d.start(nullptr);
    d.set_button(5, 4);
    d.set_quit_allowed(&allowed);
    d.last_sector = sector_centre;
    // The quit frame itself costs nothing. The frame after it is centred while last_sector is
    // still the quit, so it takes the idle branch with a timer already past its limit. Two frames
    // of 0.016 s are too short to decay otherwise, as the row without permission shows.
    const std::string trace = rig.run(d, {{0, 0, {4}}, {}}, 0.016f);
    EXPECT_EQ(d.wants_to_quit(), allowed);
    // After a quit the idle timer is past its limit: the centred frame decays.
    EXPECT_EQ(trace, allowed ? ".-" : "..");
  }
}

TEST(swirling_stick_pattern_detector, stop_unbinds_and_disables_the_quit_control) {
  swirling_stick_pattern_detector d;
  d.start(nullptr);
  d.set_button(5, 4);
  EXPECT_EQ(d.quit_control.flags & game_control::flag_disabled, 0);
  EXPECT_EQ(d.axis, d.get_axis(0));
  d.stop();
  EXPECT_EQ(d.quit_control.source, 0u);
  EXPECT_NE(d.quit_control.flags & game_control::flag_disabled, 0);
  EXPECT_EQ(d.axis, nullptr);
  EXPECT_FALSE(d.is_started());
}

// Left stick counter-clockwise, right stick clockwise (the default mirror),
// judged together; frames of 0.125 s.
TEST(dual_swirling_stick_pattern_detector, combined_streams_give_their_traces) {
  // The second frame of each row decays because both sticks leave the centre at once, which
  // matches no table entry. In "cldd" against "crrr" the left stick then advances to down while
  // the right stays, a hold; in the last frame both stay, a hold again.
  struct row {
    const char* what;
    bool left_ccw, right_ccw;
    const char* left;
    const char* right;
    const char* trace;
  } rows[] = {
      {"mirrored turns step together", true, false, "cldrul", "crdlur", ".-++++"},
      {"the right stick leading steps too", true, false, "cud", "crd", ".-+"},
      {"a wrong right stick decays", true, false, "cld", "cru", ".--"},
      {"one stick staying is a hold", true, false, "cldd", "crrr", ".-.."},
      {"one stick back to the centre decays", true, false, "cldc", "crdd", ".-+-"},
      {"the same rotation steps when both show one sector", false, false, "clur", "clur", ".-++"},
      {"the same rotation, different sectors, decays", false, false, "clu", "clr", ".--"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    detector_rig rig;
    dual_swirling_stick_pattern_detector d;
    d.start(nullptr);
    d.set_left_rotation(r.left_ccw);
    d.set_right_rotation(r.right_ccw);
    EXPECT_EQ(rig.run_pairs(d, r.left, r.right, 0.125f), r.trace);
  }
}

TEST(dual_swirling_stick_pattern_detector, independent_rotations_read_as_the_slower_of_the_two) {
  detector_rig rig;
  dual_swirling_stick_pattern_detector d;
  d.start(nullptr);
  // Cleared after start, which turns it on.
  d.combined = 0;
  d.set_progress_step(0.1f);
  EXPECT_FLOAT_EQ(d.left_child.get_progress_step(), 0.1f);
  // Only the left stick turns (counter-clockwise): the right one idles.
  rig.run_pairs(d, "cldru", "ccccc", 0.016f);
  // Left, down, right, up gives three steps of 0.1, as coming out of the centre earns none. The
  // right child has not progressed, so the joined reading stays at its value.
  EXPECT_FLOAT_EQ(d.left_child.get_progress(), 0.3f);
  EXPECT_FALSE(d.has_progressed());
  EXPECT_FLOAT_EQ(d.get_progress(), d.right_child.get_progress());
  // Now both turn, the right one clockwise.
  rig.run_pairs(d, "ldr", "lur", 0.016f);
  // The left stick carries on from up and steps three times. The right one first has to leave the
  // centre, so it steps only twice and remains the smaller of the two.
  EXPECT_TRUE(d.has_progressed());
  EXPECT_FLOAT_EQ(d.get_progress(), d.right_child.get_progress());
  EXPECT_GT(d.get_progress(), 0.0f);
}

TEST(dual_swirling_stick_pattern_detector, stop_releases_both_embedded_detectors) {
  dual_swirling_stick_pattern_detector d;
  d.start(nullptr);
  EXPECT_EQ(d.left_child.axis, d.left_child.axes[0]);
  // Each child reads its own axes, so the right child holds the second entry of its own array, not
  // the dual's pointer.
  EXPECT_EQ(d.right_child.axis, d.right_child.axes[1]);
  d.stop();
  EXPECT_EQ(d.left_axis, nullptr);
  EXPECT_EQ(d.left_child.axis, nullptr);
  EXPECT_EQ(d.right_child.axis, nullptr);
  EXPECT_NE(d.quit_control.flags & game_control::flag_disabled, 0);
}

// The stick kinds' glyphs: the stick of the axis in use, the animation of
// the rotation asked for.
TEST(swirling_stick_pattern_detector, prompts_show_the_stick_and_its_rotation) {
  struct row {
    const char* what;
    int axis;
    bool counter_clockwise;
    const char* calls;
  } rows[] = {
      {"left stick clockwise", 0, false, "remove all; show 9; play 1 5 loop"},
      {"left stick counter-clockwise", 0, true, "remove all; show 9; play 1 6 loop"},
      {"right stick clockwise", 1, false, "remove all; show 10; play 1 5 loop"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fake_face_buttons buttons;
    swirling_stick_pattern_detector d;
    d.start(nullptr);
    // start picks axes[0], so the right stick has to be chosen by hand.
    d.axis = d.get_axis(r.axis);
    d.set_rotation(r.counter_clockwise);
    d.create_prompts();
    EXPECT_EQ(fake_face_buttons::take_calls(), r.calls);
    EXPECT_EQ(d.prompt_ids[0], 1);
    const auto& g = fake_face_buttons::glyphs[1];
    EXPECT_EQ(g.x, 320.0f);
    EXPECT_EQ(g.y, 368.0f);
    EXPECT_EQ(g.speed, 6.0f);
    EXPECT_EQ(g.scale, 1.0f);
    // Stopping hides the glyph and forgets the prompt.
    d.stop();
    EXPECT_EQ(fake_face_buttons::take_calls(), "remove 1");
    EXPECT_EQ(d.prompt_ids[0], -1);
    EXPECT_EQ(d.prompt_anims[0], -1);
  }
}

TEST(swirling_stick_pattern_detector, without_the_face_button_system_the_prompts_keep_their_state) {
  swirling_stick_pattern_detector d;
  d.start(nullptr);
  d.create_prompts();
  EXPECT_EQ(d.prompt_ids[0], -1);
  d.prompt_ids[0] = 3;  // a glyph of an earlier run of the system
  d.prompt_anims[0] = 5;
  // With no face button system there is nothing to play or remove, so both calls must leave the
  // stored id and animation as they are rather than reset them to -1.
  d.update_prompts(0.1f);
  d.hide_prompts();
  EXPECT_EQ(d.prompt_ids[0], 3);
  EXPECT_EQ(d.prompt_anims[0], 5);
}

TEST(dual_swirling_stick_pattern_detector, prompts_show_both_sticks_with_their_rotations) {
  fake_face_buttons buttons;
  dual_swirling_stick_pattern_detector d;
  d.start(nullptr);  // left counter-clockwise, right clockwise
  d.create_prompts();
  EXPECT_EQ(fake_face_buttons::take_calls(), "remove all; show 9; play 1 6 loop; show 10; play 2 5 loop");
  fake_face_buttons::glyphs[2].playing = false;
  // Only the ended glyph plays again, with its own rotation's animation; the left one is still
  // running and gets no call.
  d.update_prompts(0.1f);
  EXPECT_EQ(fake_face_buttons::take_calls(), "play 2 5 loop");
  d.stop();
  EXPECT_EQ(fake_face_buttons::take_calls(), "remove 1; remove 2");
}

}  // namespace
