// The strength test record over the process-wide detectors: configuration
// with its fallbacks, the ratio and its clamp, the wobble, success and
// failure with and without a finisher window, and the finisher's glyph.

#include "hero/challenges/strength_test_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "hero/challenges/detectors/button_masher_pattern_detector.h"
#include "hero/challenges/detectors/controller_button_pattern_detector_service.h"
#include "hero/challenges/detectors/detector_test_support.h"
#include "hero/challenges/pad_control_ids.h"
#include "hero/challenges/detectors/square_circle_alternator_pattern_detector.h"
#include "hero/challenges/detectors/swirling_stick_pattern_detector.h"

namespace {

// Creates the detectors for each test and destroys them after it. gtest builds a fresh fixture per
// test, so progress and settings do not carry over from one test to the next.
class StrengthTestRecord : public entity_test::world_fixture {
 protected:
  StrengthTestRecord() { challenge_detectors_create(); }
  ~StrengthTestRecord() override {
    // The record must let go first: release calls into the detector, which would be gone after the
    // line below.
    record.release();
    challenge_detectors_destroy();
  }
  // A masher test with the given settings; the rest at neutral values.
  void configure(int32_t kind, float timeout = 1.0f, float modifier = 0.5f, float increase = 0.1f,
                 float decrease = 0.05f, int32_t first = 1, int32_t second = 4, bool success = true,
                 bool failure = true) {
    // The maximum is 1, so progress and ratio are the same number wherever this helper is used.
    record.configure(&owner.pi, kind, 1.0f, timeout, modifier, increase, decrease, 1, 1, 1, 0, first, second,
                     success, failure);
  }
  // Declared before the record and so destroyed after it. A started detector keeps the address of
  // this interface, which therefore has to outlive the test.
  detector_owner owner;
  strength_test_record record;
};

// The upper-case row shows that the name hash ignores case; head_butt and null both end at the
// unknown kind, 7.
TEST_F(StrengthTestRecord, KindNamesAndUnknownNamesSelectDetectors) {
  const struct {
    const char* name;
    uint32_t kind;
  } rows[] = {{"two_button_alternator", 0}, {"swirling_stick", 1}, {"dual_swirling_stick", 2},
              {"push_away", 3},             {"button_masher", 4},  {"pull_back", 5},
              {"wiggle_stick", 6},          {"SWIRLING_STICK", 1}, {"head_butt", 7},
              {nullptr, 7}};
  for (const auto& r : rows) EXPECT_EQ(strength_test_kind_from_name(r.name), r.kind) << (r.name ? r.name : "null");
  // Kinds past the table, and negative ones, run the masher.
  for (int32_t kind : {7, 9, -1}) {
    // 7 is the unknown kind itself, 9 lies beyond it, and -1 is turned into 7 before the lookup.
    configure(kind);
    ASSERT_NE(record.detector, nullptr);
    EXPECT_TRUE(record.detector->is_button_masher()) << kind;
    record.release();
  }
}

// Each row holds the four settings given, then the four values the detector should end up with.
TEST_F(StrengthTestRecord, SettingsOutOfRangeFallBackToTheirDefaults) {
  const struct {
    float timeout, modifier, increase, decrease;
    float idle_limit, decay_scale, step, decay_base;
  } rows[] = {
      {1.5f, 0.5f, 0.1f, 0.05f, 1.5f, 0.5f, 0.1f, 0.05f},      // taken as given
      {0.0f, -0.1f, 0.0f, 0.0f, 0.3f, 0.02f, 0.02f, 0.005f},   // zero and negative
      {-2.0f, 0.0f, -1.0f, -1.0f, 0.3f, 0.0f, 0.02f, 0.005f},  // a modifier of exactly 0 is kept
  };
  for (const auto& r : rows) {
    configure(challenge_detector_button_masher, r.timeout, r.modifier, r.increase, r.decrease);
    const controller_button_pattern_detector& d = *record.detector;
    EXPECT_FLOAT_EQ(d.get_idle_limit(), r.idle_limit);
    EXPECT_FLOAT_EQ(d.get_decay_scale(), r.decay_scale);
    EXPECT_FLOAT_EQ(d.get_progress_step(), r.step);
    EXPECT_FLOAT_EQ(d.get_decay_base(), r.decay_base);
    // The starting progress does not depend on the settings, and it must not be marked as a step.
    EXPECT_FLOAT_EQ(d.get_progress(), 0.1f);
    EXPECT_FALSE(d.has_progressed());
    record.release();
  }
}

TEST_F(StrengthTestRecord, ButtonsOutsideThePadsIdsFallBackToSquareAndCircle) {
  const uint32_t unknown = gamepad_button_from_name("GAMEPAD_NOSE");
  // An unknown button name gives 25, one past the last pad id, so a misspelt setting reaches
  // configure as an id that has to be refused.
  ASSERT_EQ(unknown, 25u);
  // 25 and 0 are the nearest ids on either side of the accepted range of 1 to 24.
  configure(challenge_detector_alternator, 1.0f, 0.5f, 0.1f, 0.05f, static_cast<int32_t>(unknown), 0);
  auto* alternator = static_cast<square_circle_alternator_pattern_detector*>(record.detector);
  EXPECT_EQ(alternator->first_control.source, 2u);
  EXPECT_EQ(alternator->second_control.source, 3u);
  record.release();
  // The pointer taken above is still good here, because release stops the detector without
  // destroying it and the same kind selects the same object again.
  configure(challenge_detector_alternator, 1.0f, 0.5f, 0.1f, 0.05f, 5, 12);
  EXPECT_EQ(alternator->first_control.source, 5u);
  EXPECT_EQ(alternator->second_control.source, 12u);
  record.release();
  // A negative id has to be caught while it is still signed; the masher then falls back to control
  // 2.
  configure(challenge_detector_button_masher, 1.0f, 0.5f, 0.1f, 0.05f, -3);
  EXPECT_EQ(static_cast<button_masher_pattern_detector*>(record.detector)->action_control.source, 2u);
}

TEST_F(StrengthTestRecord, ConfiguringARunningDetectorRestartsItAndFailureOffSwitchesQuitOff) {
  detector_owner other;
  controller_button_pattern_detector* masher = challenge_detector(challenge_detector_button_masher);
  // The detector is already running for another interface with 0.9 progress, so the checks below
  // can tell a restart from a detector that was merely left running.
  masher->start(&other.pi);
  masher->set_progress(0.9f, true);
  // The last argument forbids failure, which is the case in which configure also switches quitting
  // off in the detector.
  configure(challenge_detector_button_masher, 1.0f, 0.5f, 0.1f, 0.05f, 1, 4, true, false);
  EXPECT_EQ(masher->owner, &owner.pi);
  EXPECT_FLOAT_EQ(masher->get_progress(), 0.1f);
  EXPECT_FALSE(masher->is_quit_allowed());
  EXPECT_FALSE(record.is_failure()) << "failure may not end this test";
}

TEST_F(StrengthTestRecord, TheRatioQueryClampsTheDetectorsProgress) {
  configure(challenge_detector_button_masher);
  record.set_progress(-0.5f, false);
  EXPECT_FLOAT_EQ(record.get_progress_ratio(), 0.0f);
  // Asked after the ratio on purpose: it shows that the ratio query stored the clamped value in
  // the detector and did not just return it.
  EXPECT_FLOAT_EQ(record.get_progress(), 0.0f);
  record.set_progress(1.7f, false);
  EXPECT_FLOAT_EQ(record.get_progress_ratio(), 1.0f);
  EXPECT_FLOAT_EQ(record.get_progress(), 1.0f);
}

// A test with no room to progress is complete rather than a division by 0.
TEST_F(StrengthTestRecord, AZeroMaximumGivesAFullRatio) {
  // Calls the record directly because the fixture's helper fixes the maximum at 1. The starting
  // progress of 0.1 is above this maximum of 0, so the query first pulls it down to 0 and then
  // returns 1.
  record.configure(&owner.pi, challenge_detector_button_masher, 0.0f, 1.0f, 0.5f, 0.1f, 0.05f, 1, 1, 1, 0, 1, 4,
                   true, true);
  EXPECT_EQ(record.get_progress_ratio(), 1.0f);
  EXPECT_EQ(record.get_wobbled_ratio(), 1.0f);
  // The ratio feeds the wobble's step, so an infinite or undefined ratio would show up in the
  // offset. With a ratio of 1 the offset moves by 0.225 * 2 / 30 = 0.015.
  record.update(1.0f / 30.0f);
  EXPECT_TRUE(std::isfinite(record.wobble_offset));
}

TEST_F(StrengthTestRecord, TheWobbleStaysInItsRangeAndTheWobbledRatioInZeroToOne) {
  configure(challenge_detector_button_masher);
  // Both start outside the wobble's range and on the wrong side, so the first frame replaces them.
  float low = 1.0f, high = -1.0f;
  for (int i = 0; i < 10000; ++i) {
    // Walk the progress over its whole range so both ends of the ratio
    // meet the wobble.
    record.set_progress(static_cast<float>(i % 200) / 199.0f, false);
    // Runs after the progress is set, so the step uses the chosen ratio. The offset moves between
    // 0.0075 and 0.015 a frame, and a sweep of 0.15 takes 10 to 20 frames; the loop covers
    // hundreds of them.
    record.update(1.0f / 30.0f);
    low = std::min(low, record.wobble_offset);
    high = std::max(high, record.wobble_offset);
    const float w = record.get_wobbled_ratio();
    ASSERT_GE(w, 0.0f) << i;
    ASSERT_LE(w, 1.0f) << i;
  }
  // No tolerance is needed: on an overshoot the offset is set to the bound itself, not to
  // something near it.
  EXPECT_GE(low, -0.075f);
  EXPECT_LE(high, 0.075f);
  EXPECT_LT(low, -0.07f) << "it travels to both ends";
  EXPECT_GT(high, 0.07f);
}

TEST_F(StrengthTestRecord, WithAFinisherWindowOnlyTheFinisherPressInsideItWins) {
  configure(challenge_detector_button_masher);
  // The finisher button is an index into the owner's controls, so id 4 reads this entry.
  game_control& finisher = owner.raw[4];  // triangle
  const struct {
    float progress;
    bool pressed;
    uint16_t extra_flags;
    int32_t button;
    bool success;
  } rows[] = {
      {0.8f, true, 0, 4, true},
      {0.6f, true, 0, 4, true},    // both bounds are inside
      {0.9f, true, 0, 4, true},
      {0.95f, true, 0, 4, false},  // past the window
      {0.8f, false, 0, 4, false},  // complete or not, no press no win
      {0.8f, true, game_control::flag_disabled, 4, false},
      {0.8f, true, game_control::flag_disabled_2, 4, false},
      {0.8f, true, 0, 30, false},  // no such button: no control is read
  };
  for (const auto& r : rows) {
    // The maximum comes before the minimum, so the window runs from 0.6 to 0.9.
    record.set_finisher_window(0.9f, 0.6f, r.button);
    ASSERT_TRUE(record.has_finisher_window());
    // Dividing by a maximum of 1 leaves the value unchanged, so the rows at 0.6 and 0.9 meet the
    // bounds exactly.
    record.set_progress(r.progress, false);
    // The flags are written straight into the control and no update runs, so the press stays as
    // set until the query. Either disabled flag cancels it.
    finisher.flags = static_cast<uint16_t>((r.pressed ? game_control::flag_pressed : 0) | r.extra_flags);
    EXPECT_EQ(record.is_success(), r.success) << r.progress << " " << r.pressed << " " << r.button;
  }
  // A finished detector does not win by itself while the window exists...
  finisher.flags = 0;
  // Full progress also lies past the window's upper bound of 0.9, so neither of the two conditions
  // for a finisher win holds.
  record.set_progress(1.0f, true);
  EXPECT_FALSE(record.is_success());
  // ...but does without one.
  record.set_finisher_window(-1.0f, -1.0f, 4);
  EXPECT_TRUE(record.is_success());
  // The switch is tested before anything else, so it overrules a complete detector.
  record.success_allowed = 0;
  EXPECT_FALSE(record.is_success());
}

TEST_F(StrengthTestRecord, FailureIsProgressAtTheBottomWithoutAStepThisFrame) {
  configure(challenge_detector_button_masher);
  record.set_progress(0.005f, false);
  EXPECT_TRUE(record.is_failure());
  // Going down to 0 first makes the marked 0.005 a real rise. The value is the same as in the
  // failing case above, so the mark alone makes the difference.
  record.set_progress(0.0f, false);
  record.set_progress(0.005f, true);  // a step up this frame
  EXPECT_FALSE(record.is_failure());
  // The mark has to be cleared, or it would keep is_failure false by itself and the check at 0.2
  // would prove nothing about the progress.
  record.detector->set_progressed(false);
  record.set_progress(0.2f, false);
  EXPECT_FALSE(record.is_failure());
}

TEST_F(StrengthTestRecord, TheFinisherGlyphFollowsTheWindowAndKeepsItsAnimationsPlace) {
  fake_face_buttons glyphs;
  entity hero(string_hash("finisher_hero"), 0);
  // The glyph is placed at the head of the interface's owner, so one is needed for the placing
  // code to run in full.
  owner.pi.set_owner(&hero);
  configure(challenge_detector_button_masher);
  // Empties the log of calls made during configuration, so the next string holds the finisher's
  // calls alone.
  glyphs.take_calls();
  record.set_finisher_window(0.9f, 0.6f, 4);

  record.set_progress(0.7f, false);
  record.update_finisher_prompt();
  EXPECT_EQ(glyphs.take_calls(), "show " + std::to_string(face_button_glyph_for_control(4)) + "; play 1 " +
                                     std::to_string(face_button_anim_for_control(4, true)) + " loop");
  ASSERT_EQ(record.finisher_prompt_id, 1);
  // The first entry starts from the phase the record was constructed with, 0.
  EXPECT_FLOAT_EQ(fake_face_buttons::glyphs[1].fraction, 0.0f);
  fake_face_buttons::glyphs[1].fraction = 0.4f;  // the animation plays on
  // The second call takes the branch for staying inside: the animation is still playing, so it is
  // not restarted, and its fraction is copied into the record.
  record.update_finisher_prompt();
  EXPECT_FLOAT_EQ(record.finisher_prompt_phase, 0.4f);
  EXPECT_EQ(glyphs.take_calls(), "") << "inside the window the glyph stays";

  record.set_progress(0.3f, false);  // leaves the window
  record.update_finisher_prompt();
  // The fraction of 0.4 was read before the removal; afterwards there would be no glyph to ask.
  EXPECT_EQ(glyphs.take_calls(), "remove 1");
  EXPECT_EQ(record.finisher_prompt_id, -1);
  EXPECT_EQ(record.finisher_prompt_shown, 0);

  record.set_progress(0.8f, false);  // and comes back: the animation resumes
  record.update_finisher_prompt();
  // A new glyph with a new id, yet it continues at 0.4 because the record kept the phase while
  // none was shown.
  ASSERT_EQ(record.finisher_prompt_id, 2);
  EXPECT_FLOAT_EQ(fake_face_buttons::glyphs[2].fraction, 0.4f);
  glyphs.take_calls();

  // A button without a glyph shows nothing but still counts as shown.
  record.release();
  configure(challenge_detector_button_masher);
  record.set_finisher_window(0.9f, 0.6f, 30);
  record.set_progress(0.8f, false);
  record.update_finisher_prompt();
  EXPECT_EQ(record.finisher_prompt_id, -1);
  EXPECT_EQ(record.finisher_prompt_shown, 1);
  // The hero is a local and dies at the end of this body, while the interface lives on into the
  // fixture's destructor, which releases the record; it must not still point at him there.
  owner.pi.set_owner(nullptr);
}

TEST_F(StrengthTestRecord, ReleaseTakesTheGlyphDownAndStopsTheDetector) {
  fake_face_buttons glyphs;
  configure(challenge_detector_button_masher);
  // Kept because release clears the record's pointer; the detector itself lives until the fixture
  // destroys the set, so it can still be asked whether it stopped.
  controller_button_pattern_detector* d = record.detector;
  record.set_finisher_window(0.9f, 0.6f, 4);
  record.set_progress(0.7f, false);
  // No hero is set here, so placing the glyph is skipped, but it is still shown and has to be
  // taken down.
  record.update_finisher_prompt();
  ASSERT_GE(record.finisher_prompt_id, 0);
  record.release();
  EXPECT_EQ(record.detector, nullptr);
  EXPECT_FALSE(d->is_started());
  EXPECT_EQ(record.finisher_prompt_id, -1);
  EXPECT_TRUE(fake_face_buttons::glyphs.empty());
  // With the detector gone the hold time is answered by the record itself, as -1.
  EXPECT_FLOAT_EQ(record.get_last_increase(), -1.0f);
}

}  // namespace
