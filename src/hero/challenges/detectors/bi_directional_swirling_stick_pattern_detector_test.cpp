#include "hero/challenges/detectors/bi_directional_swirling_stick_pattern_detector.h"

#include <gtest/gtest.h>

#include "hero/challenges/detectors/detector_test_support.h"

namespace {

// Streams of left-stick sectors (c centre, u d l r) at 0.125 s a frame,
// from a start progress, against the progress trace, the direction taken
// and the progress at the end.
TEST(bi_directional_swirling_stick_pattern_detector, stick_streams_give_their_progress_traces) {
  using d_t = bi_directional_swirling_stick_pattern_detector;
  struct row {
    const char* what;
    float start;
    const char* sectors;
    const char* trace;
    int32_t direction;
    float end;
  } rows[] = {
      {"clockwise: the deciding step gains nothing, then a step per quarter turn", 0.0f, "clurdl", "...+++",
       d_t::forward, 0.15f},
      {"counter-clockwise counts down from zero", 0.0f, "cldrul", "...---", d_t::reverse, -0.15f},
      {"a first reverse step turns a positive progress negative", 0.5f, "cldrul", "..----", d_t::reverse, -0.65f},
      {"a first forward step turns a negative progress positive", -0.5f, "clurdl", "..++++", d_t::forward, 0.65f},
      {"a wrong turn decays towards zero and leaves the direction open", 0.5f, "clurl", "...+-", d_t::undecided,
       0.55f - (0.55f * 0.02f + 0.008f) * 0.125f},
      {"a wrong turn from the reverse side decays towards zero too", -0.5f, "cldrd", "...-+", d_t::undecided,
       -0.55f + (0.55f * 0.02f + 0.008f) * 0.125f},
      {"from the centre a sector decides nothing", 0.0f, "clcucr", "......", d_t::undecided, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    detector_rig rig;
    d_t d;
    d.start(nullptr);
    d.set_progress(r.start, false);
    EXPECT_EQ(rig.run_sticks(d, r.sectors, 0.125f), r.trace);
    EXPECT_EQ(d.direction, r.direction);
    EXPECT_NEAR(d.get_progress(), r.end, 1e-5f);
  }
}

TEST(bi_directional_swirling_stick_pattern_detector, reverse_turns_count_down_to_minus_max_and_stay) {
  detector_rig rig;
  bi_directional_swirling_stick_pattern_detector d;
  d.start(nullptr);
  d.set_max_progress(0.5f);
  d.set_progress(0.2f, false);
  std::string sectors = "cl";
  for (int i = 0; i < 10; ++i) sectors += "drul";
  rig.run_sticks(d, sectors, 0.125f);
  EXPECT_FLOAT_EQ(d.get_progress(), -0.5f);
  EXPECT_TRUE(d.has_progressed());
}

TEST(bi_directional_swirling_stick_pattern_detector, a_miss_decays_towards_zero_from_either_side_and_stops_there) {
  struct row {
    float start, dt, end;
  } rows[] = {
      {0.8f, 1.0f, 0.8f - (0.8f * 0.02f + 0.008f)},
      // The rate follows the size of the progress on the reverse side too
      // (the signed ratio would push -0.8 further from zero).
      {-0.8f, 1.0f, -0.8f + (0.8f * 0.02f + 0.008f)},
      {0.001f, 1.0f, 0.0f},
      {-0.001f, 1.0f, 0.0f},
      {0.0f, 1.0f, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.start);
    bi_directional_swirling_stick_pattern_detector d;
    d.set_progress(r.start, false);
    d.set_progressed(true);
    d.on_miss(r.dt);
    EXPECT_NEAR(d.get_progress(), r.end, 1e-6f);
    EXPECT_FALSE(d.has_progressed());
  }
}

TEST(bi_directional_swirling_stick_pattern_detector, quit_and_prompt) {
  detector_rig rig;
  fake_face_buttons buttons;
  bi_directional_swirling_stick_pattern_detector d;
  d.start(nullptr);
  d.set_button(5, 4);
  const bool yes = true;
  d.set_quit_allowed(&yes);
  d.set_progress(0.5f, false);
  // The quit frame marks; the next idle frame decays at once.
  EXPECT_EQ(rig.run(d, {{}, {0, 0, {4}}, {}}, 0.125f), "..-");
  EXPECT_TRUE(d.wants_to_quit());
  d.create_prompts();
  // The left stick's glyph with the clockwise animation whichever way the
  // player turns.
  EXPECT_EQ(fake_face_buttons::take_calls(), "remove all; show 9; play 1 5 loop");
  EXPECT_TRUE(d.is_bi_directional_swirling_stick());
  EXPECT_FALSE(d.is_swirling_stick());
}

}  // namespace
