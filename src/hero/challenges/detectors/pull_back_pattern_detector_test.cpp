/*
 * Feeds scripted right-stick pulls and hold presses to the detector and checks the progress after
 * each frame, then the started, quit and completion reads. Further tests cover the bindings that
 * start makes and stop undoes, and the prompt glyph, seen through a recording face-button system.
 */
#include "hero/challenges/detectors/pull_back_pattern_detector.h"

#include <gtest/gtest.h>

#include "hero/challenges/detectors/detector_test_support.h"

namespace {

// Frames of the right stick's downward pull and whether slot 7 (the owner's
// interact input) is pressed; maximum 2.
struct pull_frame {
  float pull;
  bool hold;
};

struct pull_rig {
  detector_rig rig;
  detector_owner owner;
  pull_back_pattern_detector d;

  // The zero is set without a mark, so has_progressed at the end tells of the scripted frames
  // alone.
  pull_rig() {
    d.start(&owner.pi);
    d.set_max_progress(2.0f);
    d.set_progress(0.0f, false);
  }
  std::vector<float> run(const std::vector<pull_frame>& frames) {
    std::vector<float> progress;
    for (const pull_frame& f : frames) {
      pad_frame p{};
      p.ry = f.pull;
      if (f.hold) p.pressed = {7};
      // Each frame is a run of its own, so that the progress can be read after it; the returned
      // trace is dropped.
      rig.run(d, {p}, 0.125f);
      progress.push_back(d.get_progress());
    }
    return progress;
  }
};

TEST(pull_back_pattern_detector, pull_streams_give_their_progress_and_reads) {
  struct row {
    const char* what;
    std::vector<pull_frame> frames;
    std::vector<float> progress;
    // Read once, after the row's last frame. In the first row that frame is still a pull but
    // lowers the progress from 2.0 to 0.6, so progressed is false.
    bool progressed, started, wants_to_quit, complete;
  } rows[] = {
      {"the progress follows the pull", {{0.5f, false}, {1.0f, false}, {0.3f, false}}, {1.0f, 2.0f, 0.6f},
       false, true, false, true},
      // The let-go frame's progress carries no mark: the pull's mark stays.
      {"letting the stick go after a pull is the wish to quit", {{0.6f, false}, {0.0f, false}}, {1.2f, 0.0f},
       true, true, true, false},
      {"held, the progress keeps a tenth of the maximum", {{0.0f, true}, {0.05f, true}}, {0.2f, 0.2f}, false,
       false, false, false},
      {"held and pulled, the pull counts but nothing has started", {{0.0f, true}, {0.7f, true}}, {0.2f, 1.4f},
       true, false, false, false},
      {"letting go of the hold starts the pull", {{0.0f, true}, {0.5f, false}}, {0.2f, 1.0f}, true, true, false,
       true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new rig for each row, as started and the progress would otherwise carry over.
    pull_rig pr;
    const std::vector<float> progress = pr.run(r.frames);
    // Ends the test on a length mismatch, since the loop below indexes both vectors.
    ASSERT_EQ(progress.size(), r.progress.size());
    for (size_t i = 0; i < progress.size(); ++i) EXPECT_NEAR(progress[i], r.progress[i], 1e-5f) << i;
    EXPECT_EQ(pr.d.has_progressed(), r.progressed);
    EXPECT_EQ(pr.d.started != 0, r.started);
    EXPECT_EQ(pr.d.wants_to_quit(), r.wants_to_quit);
    EXPECT_EQ(pr.d.is_complete(0.0f), r.complete);
  }
}

TEST(pull_back_pattern_detector, start_follows_interact_and_right_stick_down_and_stop_lets_go) {
  detector_owner owner;
  pull_back_pattern_detector d;
  d.start(&owner.pi);
  EXPECT_EQ(d.hold_control.source, 7u);
  EXPECT_NE(d.hold_control.flags & game_control::flag_inverted, 0);  // flipped
  EXPECT_EQ(d.pull_control.source, 27u);  // id 18: the right stick's vertical slot, its lower half
  EXPECT_EQ(d.pull_control.flags & game_control::flag_inverted, 0);
  d.stop();
  EXPECT_EQ(d.hold_control.flags & game_control::flag_inverted, 0);  // flipped back
  for (const game_control* c : {&d.pull_control, &d.hold_control}) {
    EXPECT_EQ(c->source, 0u);
    EXPECT_NE(c->flags & game_control::flag_disabled, 0);
  }
}

TEST(pull_back_pattern_detector, the_glyph_stands_aside_and_follows_the_pull) {
  // Must precede create_prompts: its constructor installs the fake services and restarts the ids
  // at 1, the id looked up below.
  fake_face_buttons buttons;
  pull_rig pr;
  pr.d.create_prompts();
  EXPECT_EQ(fake_face_buttons::take_calls(), "remove all; show 10; play 1 4 loop");
  const auto& g = fake_face_buttons::glyphs[1];
  EXPECT_EQ(g.x, 420.0f);
  EXPECT_EQ(g.y, 368.0f);
  EXPECT_FLOAT_EQ(g.fraction, 0.5f);
  pr.run({{0.6f, false}});
  pr.d.update_prompts(0.125f);
  // 0.5 + 0.5 × 0.6 = 0.8; a stick at rest would give 0.5 and a full pull 1.0.
  EXPECT_FLOAT_EQ(fake_face_buttons::glyphs[1].time, 0.8f);
  EXPECT_TRUE(pr.d.is_pull_back());
}

}  // namespace
