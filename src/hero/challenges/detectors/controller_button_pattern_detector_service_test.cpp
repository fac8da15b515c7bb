/*
 * Checks the shared detector set through its public functions: which detector each index gives,
 * what remains after destruction, and what an input reset clears or keeps. The set is
 * process-wide, so each test holds it in a scope object and leaves none behind for the next. The
 * reset test drives the button masher with simulated input first, then compares its state before
 * and after.
 */
#include "hero/challenges/detectors/controller_button_pattern_detector_service.h"

#include <gtest/gtest.h>

#include "hero/cameras/game_axis.h"
#include "hero/challenges/detectors/button_masher_pattern_detector.h"
#include "hero/challenges/detectors/detector_test_support.h"
#include "hero/challenges/detectors/pull_back_pattern_detector.h"
#include "hero/challenges/detectors/wiggle_stick_pattern_detector.h"

namespace {

// The destructor also runs when a failed ASSERT returns from the test early, so a failure does not
// leak the set into later tests.
struct detector_set_scope {
  detector_set_scope() { challenge_detectors_create(); }
  ~detector_set_scope() { challenge_detectors_destroy(); }
};

TEST(challenge_detectors, one_detector_of_each_kind_by_the_strength_challenges_index) {
  EXPECT_EQ(challenge_detector(0), nullptr);  // not made yet
  detector_set_scope scope;
  struct row {
    uint32_t kind;
    bool (controller_button_pattern_detector::*test)() const;
  } rows[] = {
      {0, &controller_button_pattern_detector::is_square_circle_alternator},
      {1, &controller_button_pattern_detector::is_swirling_stick},
      {2, &controller_button_pattern_detector::is_dual_swirling_stick},
      {3, &controller_button_pattern_detector::is_push_away},
      {4, &controller_button_pattern_detector::is_button_masher},
      {5, &controller_button_pattern_detector::is_pull_back},
      {7, &controller_button_pattern_detector::is_button_masher},  // any kind above 6
      {1000, &controller_button_pattern_detector::is_button_masher},
  };
  // The bi-directional test is in this list but in no row, so every detector in the rows must
  // answer false to it.
  const auto tests = {&controller_button_pattern_detector::is_square_circle_alternator,
                      &controller_button_pattern_detector::is_swirling_stick,
                      &controller_button_pattern_detector::is_bi_directional_swirling_stick,
                      &controller_button_pattern_detector::is_dual_swirling_stick,
                      &controller_button_pattern_detector::is_push_away,
                      &controller_button_pattern_detector::is_button_masher,
                      &controller_button_pattern_detector::is_pull_back};
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    controller_button_pattern_detector* d = challenge_detector(r.kind);
    ASSERT_NE(d, nullptr);
    // Exactly its own type test answers.
    for (auto test : tests) EXPECT_EQ((d->*test)(), test == r.test);
  }
  // The wiggle stick answers none of the base's tests, only its own.
  controller_button_pattern_detector* wiggle = challenge_detector(6);
  for (auto test : tests) EXPECT_FALSE((wiggle->*test)());
  EXPECT_TRUE(static_cast<wiggle_stick_pattern_detector*>(wiggle)->is_wiggle_stick());
  // Made once: a second create keeps the set.
  challenge_detectors_create();
  // The first set is still alive here, so a second one would have to lie at another address.
  EXPECT_EQ(challenge_detector(6), wiggle);
}

TEST(challenge_detectors, are_gone_after_exit) {
  { detector_set_scope scope; }
  EXPECT_EQ(challenge_detector(4), nullptr);
  challenge_detectors_reset_input();  // nothing to reset
}

TEST(challenge_detectors, the_reset_clears_what_they_sampled_and_keeps_their_settings) {
  detector_set_scope scope;
  detector_rig rig;
  auto* masher = static_cast<button_masher_pattern_detector*>(challenge_detector(4));
  masher->start(nullptr);
  // Role 4 is the action button; it is bound by hand to source 1, which the simulated input
  // presses below.
  masher->set_button(4, 1);
  masher->set_progress(0.5f, false);
  rig.input.set(1, 1.0f);
  // Source 26 is the x half of the first axis in the default layout, so this pushes axes[0] off
  // rest.
  rig.input.set(26, 1.0f);
  masher->update(0.125f);
  masher->update(0.125f);  // held: the held time grows from the second frame
  // These three checks make sure there is something to clear; otherwise the zero checks after the
  // reset would pass without proving anything.
  ASSERT_NE(masher->action_control.flags & game_control::flag_down, 0);
  ASSERT_GT(masher->action_control.held_time, 0.0f);
  ASSERT_GT(masher->axes[0]->magnitude, 0.0f);
  // Read after the updates, since they may have moved progress away from the 0.5 set above.
  const float progress = masher->get_progress();
  // What the idle frame of the player interface runs.
  challenge_detectors_idle_reset();
  EXPECT_EQ(masher->action_control.held_time, 0.0f);
  EXPECT_EQ(masher->action_control.value, 0.0f);
  EXPECT_EQ(masher->axes[0]->magnitude, 0.0f);
  EXPECT_EQ(masher->axes[0]->stick[0], 0.0f);
  // The binding must survive, or the button would stop reacting after the first idle frame.
  EXPECT_EQ(masher->action_control.source, 1u);
  EXPECT_FLOAT_EQ(masher->get_progress(), progress);
  auto* pull = static_cast<pull_back_pattern_detector*>(challenge_detector(5));
  // Writing the sampled value directly is enough here, as only the clearing is under test and no
  // update runs.
  pull->pull_control.value = 0.7f;
  challenge_detectors_idle_reset();
  EXPECT_EQ(pull->pull_level(), 0.0f);
}

}  // namespace
