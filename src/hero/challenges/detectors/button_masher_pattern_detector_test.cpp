/*
 * Checks the masher on scripted pad frames, on stepped prompt updates and on an owner whose
 * commands it follows, and checks the random picker by itself. The press tests compare a progress
 * trace of one character a frame; the prompt tests compare the text of the calls a fake button
 * display received. Tests that draw buttons seed rand() first, so their draws repeat from run to
 * run.
 */
#include "hero/challenges/detectors/button_masher_pattern_detector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "hero/challenges/detectors/detector_test_support.h"
#include "hero/challenges/pad_control_ids.h"
#include "interfaces/player/player_interface.h"

namespace {

// set_cycling writes quit_allowed only when given true, so the two settings are tied at that
// moment and independent after it.
TEST(button_masher_pattern_detector, turning_cycling_on_stops_quit_presses) {
  button_masher_pattern_detector masher;
  const bool yes = true, no = false;
  masher.set_quit_allowed(&yes);

  masher.set_cycling(&no);  // off: quit stays allowed
  EXPECT_FALSE(masher.is_cycling());
  EXPECT_TRUE(masher.is_quit_allowed());

  masher.set_cycling(&yes);
  EXPECT_TRUE(masher.is_cycling());
  EXPECT_FALSE(masher.is_quit_allowed());

  // Quit may be allowed again while cycling; only turning it on clears it.
  masher.set_quit_allowed(&yes);
  masher.set_cycling(&no);
  EXPECT_FALSE(masher.is_cycling());
  EXPECT_TRUE(masher.is_quit_allowed());
}

// Action button on slot 1 (X), quit on slot 4 (triangle); frames of 0.125 s.
TEST(button_masher_pattern_detector, press_streams_give_their_traces) {
  const std::vector<uint32_t> none, action{1}, quit{4}, both{1, 4};
  // The traces follow from the 0.4 s idle limit. With no press, the idle time reaches 0.125, 0.25,
  // 0.375 and then 0.5, so the fourth frame is the first to fall. A winning quit sets it to 1.4,
  // so the very next idle frame falls.
  struct row {
    const char* what;
    bool quit_allowed;
    std::vector<std::vector<uint32_t>> presses;
    const char* trace;
    bool wants_to_quit;
  } rows[] = {
      {"every fresh press steps", false, {action, none, action, none, action}, "+.+.+", false},
      {"a held button steps once", false, {action, action, action}, "+..", false},
      {"no press decays past the idle limit", false, {none, none, none, none, none}, "...--", false},
      {"quit wins over a press in the same frame", true, {both, none}, ".-", true},
      {"quit not allowed: the same frame is a step", false, {both, none}, "+.", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    detector_rig rig;
    button_masher_pattern_detector d;
    // Comes before set_button, because start rewrites both bindings and would lose the slots
    // chosen here.
    d.start(nullptr);
    d.set_button(4, 1);
    d.set_button(5, 4);
    d.set_quit_allowed(&r.quit_allowed);
    std::vector<pad_frame> frames;
    for (const auto& p : r.presses) frames.push_back({0, 0, p});
    // A held button stays down: the rig lets go only of slots not pressed again.
    EXPECT_EQ(rig.run(d, frames, 0.125f), r.trace);
    EXPECT_EQ(d.wants_to_quit(), r.wants_to_quit);
  }
}

TEST(button_masher_pattern_detector, cycling_moves_the_action_button_to_another_face_button_each_interval) {
  srand(7);
  button_masher_pattern_detector d;
  d.start(nullptr);
  d.set_button(4, 1);
  const bool yes = true;
  d.set_cycling(&yes);
  const float interval = 0.5f;
  d.set_cycle_interval(&interval);
  std::vector<uint32_t> seen;
  // Four frames of 0.125 s add up to exactly 0.5 in floating point, so the button changes on
  // frames 3, 7 and 11 and seen ends with three ids.
  for (int frame = 0; frame < 12; ++frame) {
    const uint32_t before = d.action_control.source;
    d.update_prompts(0.125f);
    if (frame % 4 == 3) {
      EXPECT_NE(d.action_control.source, before) << frame;
      seen.push_back(d.action_control.source);
    } else {
      EXPECT_EQ(d.action_control.source, before) << frame;
    }
  }
  for (uint32_t id : seen) EXPECT_TRUE(id >= 1 && id <= 4) << id;
  // The picker draws with the run time's seeded generator: the same seed
  // gives the same buttons.
  srand(7);
  // Replays the draws: each pick is passed on as the next current, because a draw equal to current
  // is rejected and uses up one more number. This holds only while nothing else calls rand()
  // during the frames above.
  uint32_t current = 1;
  for (uint32_t id : seen) {
    current = pick_random_button(current, true, false, false, false, false);
    EXPECT_EQ(current, id);
  }
}

TEST(pick_random_button, candidates_follow_the_enabled_groups) {
  struct row {
    bool faces, shoulders, left, right, pad;
    std::set<uint32_t> allowed;
  } rows[] = {
      {true, false, false, false, false, {1, 2, 3, 4}},
      {false, true, false, false, false, {5, 6, 8, 9}},
      {false, false, true, false, false, {13, 14, 15, 16}},
      {false, false, false, true, false, {17, 18, 19, 20}},
      {false, false, false, false, true, {21, 22, 23, 24}},
  };
  srand(1);
  for (const row& r : rows) {
    std::set<uint32_t> got;
    // 0 is in no group, so the first draw is always taken; 200 draws make it all but certain that
    // each of the four candidates turns up.
    for (int i = 0; i < 200; ++i) {
      const uint32_t b = pick_random_button(0, r.faces, r.shoulders, r.left, r.right, r.pad);
      EXPECT_TRUE(r.allowed.count(b)) << b;
      got.insert(b);
    }
    EXPECT_EQ(got, r.allowed);
  }
}

TEST(pick_random_button, no_group_or_a_single_candidate_equal_to_current_gives_current) {
  EXPECT_EQ(pick_random_button(3, false, false, false, false, false), 3u);
  // With four candidates a draw other than the current one always comes
  // within the 50 draws.
  srand(3);
  for (int i = 0; i < 100; ++i) EXPECT_NE(pick_random_button(2, true, false, false, false, false), 2u);
}

}  // namespace

namespace {

// The owner's hero command controls the masher follows: main (84) on slot 1
// with a press delay, quit (85) on slot 4.
struct owner_rig {
  player_interface pi;
  game_control commands[player_logical_controls];
  game_control inputs[2];

  owner_rig() {
    for (auto& c : commands) c.clear();
    inputs[0].clear();
    inputs[0].set_source(1);
    inputs[1].clear();
    inputs[1].set_source(4);
    // bind_to_command takes the slot from child_a but the delay from the command, so the two are
    // set on different objects.
    commands[84].share_child_a(&inputs[0]);
    commands[84].press_delay = 0.05f;
    commands[85].share_child_a(&inputs[1]);
    pi.logical_controls = commands;
  }
  // Members are destroyed in reverse order, inputs and commands before pi, so the links between
  // them are cut while all three still exist.
  ~owner_rig() {
    for (auto& c : commands) c.release_children();
    pi.logical_controls = nullptr;
  }
};

// start calls stop virtually, so the count takes in the stops made inside start as well as direct
// ones.
struct counting_masher : button_masher_pattern_detector {
  int stops = 0;
  void stop() override {
    ++stops;
    button_masher_pattern_detector::stop();
  }
};

TEST(button_masher_pattern_detector, start_binds_to_the_owners_strength_commands) {
  owner_rig owner;
  button_masher_pattern_detector d;
  d.start(&owner.pi);
  EXPECT_EQ(d.action_control.source, 1u);
  EXPECT_FLOAT_EQ(d.action_control.press_delay, 0.05f);
  EXPECT_EQ(d.quit_control.source, 4u);
  EXPECT_EQ(d.quit_control.flags & game_control::flag_disabled, 0);
  d.stop();
  for (const game_control* c : {&d.action_control, &d.quit_control}) {
    EXPECT_EQ(c->source, 0u);
    EXPECT_NE(c->flags & game_control::flag_disabled, 0);
  }
}

// The owner alone tells a started detector from an idle one. The first start finds none, the
// second finds one and stops, and after the direct stop the third finds none again, so the count
// ends at 2.
TEST(button_masher_pattern_detector, starting_a_started_detector_stops_it_first) {
  owner_rig owner;
  counting_masher d;
  d.start(&owner.pi);
  EXPECT_EQ(d.stops, 0);
  d.set_progressed(true);
  d.start(&owner.pi);
  EXPECT_EQ(d.stops, 1);
  EXPECT_FALSE(d.has_progressed());
  d.stop();
  d.start(&owner.pi);  // an idle detector starts without a stop
  EXPECT_EQ(d.stops, 2);
}

// In the call text, "play 1 0 loop" is animation 0 on prompt 1. Slot 7 leaves the text empty
// because create_prompts returns before it removes anything.
TEST(button_masher_pattern_detector, prompts_show_the_action_buttons_glyph) {
  struct row {
    uint32_t button;
    const char* calls;
  } rows[] = {
      {1, "remove all; show 0; play 1 0 loop"},   // X
      {4, "remove all; show 1; play 1 0 loop"},   // triangle
      {8, "remove all; show 4; play 1 0 loop"},   // L1
      {15, "remove all; show 9; play 1 1 loop"},  // left stick left: its slot's inverted half
      {16, "remove all; show 9; play 1 2 loop"},  // left stick right
      {7, ""},                                    // R3 has no glyph
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.button);
    fake_face_buttons buttons;
    button_masher_pattern_detector d;
    d.start(nullptr);
    d.set_button(4, r.button);
    d.create_prompts();
    EXPECT_EQ(fake_face_buttons::take_calls(), r.calls);
  }
}

TEST(button_masher_pattern_detector, cycling_shows_the_new_button) {
  srand(11);
  fake_face_buttons buttons;
  button_masher_pattern_detector d;
  d.start(nullptr);
  d.set_button(4, 1);
  d.create_prompts();
  // Drops the first prompt's calls, so the last check sees only those of the change.
  fake_face_buttons::take_calls();
  const bool yes = true;
  d.set_cycling(&yes);
  const float interval = 0.25f;
  d.set_cycle_interval(&interval);
  // One update as long as the interval is enough, since the timer needs only to reach it. The new
  // prompt gets id 2.
  d.update_prompts(0.25f);
  const int32_t glyph = face_button_glyph_for_control(d.action_control.source);
  EXPECT_NE(d.action_control.source, 1u);
  EXPECT_EQ(fake_face_buttons::take_calls(), "remove all; show " + std::to_string(glyph) + "; play 2 0 loop");
}

}  // namespace
