/*
 * Feeds the alternating-button detector frames of pressed slots and compares its trace, one
 * character a frame: + for a step, - for a decay, . for neither. The glyph tests install
 * fake_face_buttons and compare the text of the UI calls it logged. Reading that log also empties
 * it, so an expectation covers just the calls since the last read. start comes before set_button,
 * so the explicit slots are bound after start's own binding.
 */
#include "hero/challenges/detectors/square_circle_alternator_pattern_detector.h"

#include <gtest/gtest.h>

#include "hero/challenges/detectors/detector_test_support.h"
#include "hero/player_interface/player_interface_frame.h"

namespace {

// First button on slot 2 (square), second on 3 (circle), quit on 4; frames
// of 0.125 s, each naming the slots pressed in it.
TEST(square_circle_alternator_pattern_detector, press_streams_give_their_traces) {
  const std::vector<uint32_t> none, first{2}, second{3}, both{2, 3}, quit_first{2, 4};
  // The idle rows count in eighths of a second: three frames without a press, 0.375 s, lose
  // nothing, and the fourth, at 0.5 s, decays. Both buttons in the fourth frame cost that one
  // decay and restart the count, so three more empty frames are free.
  struct row {
    const char* what;
    bool quit_allowed;
    std::vector<std::vector<uint32_t>> presses;
    const char* trace;
    bool wants_to_quit;
  } rows[] = {
      {"alternate presses step, the first press too", false, {first, second, first, second}, "++++", false},
      {"the same button twice decays", false, {first, none, first}, "+.-", false},
      // Without the idle reset the fifth frame would be past the idle limit.
      {"both in one frame reset the idle time and decay one frame", false,
       {none, none, none, both, none, none, none}, "...-...", false},
      {"no press decays past the idle limit", false, {none, none, none, none, none}, "...--", false},
      {"quit wins over a press in the same frame", true, {quit_first, none}, ".-", true},
      {"quit not allowed: the press counts", false, {quit_first, none}, "+.", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    detector_rig rig;
    square_circle_alternator_pattern_detector d;
    d.start(nullptr);
    d.set_progress(0.5f, false);
    d.set_button(1, 2);
    d.set_button(2, 3);
    d.set_button(5, 4);
    d.set_quit_allowed(&r.quit_allowed);
    std::vector<pad_frame> frames;
    for (const auto& p : r.presses) frames.push_back({0, 0, p});
    EXPECT_EQ(rig.run(d, frames, 0.125f), r.trace);
    EXPECT_EQ(d.wants_to_quit(), r.wants_to_quit);
  }
}

TEST(square_circle_alternator_pattern_detector, start_binds_to_the_strength_commands_and_stop_releases_them) {
  detector_owner owner;
  square_circle_alternator_pattern_detector d;
  d.start(&owner.pi);
  EXPECT_EQ(d.first_control.source, 2u);
  EXPECT_EQ(d.second_control.source, 3u);
  EXPECT_EQ(d.quit_control.source, 4u);
  // Set by hand because no frame runs here; with the field already at none, the check after stop
  // could pass without stop clearing anything.
  d.last_pressed = square_circle_alternator_pattern_detector::pressed_first;
  d.stop();
  EXPECT_EQ(d.last_pressed, square_circle_alternator_pattern_detector::pressed_none);
  for (const game_control* c : {&d.first_control, &d.second_control, &d.quit_control}) {
    EXPECT_EQ(c->source, 0u);
    EXPECT_NE(c->flags & game_control::flag_disabled, 0);
  }
}

TEST(square_circle_alternator_pattern_detector, the_second_glyph_pulses_half_an_animation_later) {
  fake_face_buttons buttons;
  hero_world_services frame = hero_world();
  frame.clock_frame_time = [] { return 0.25f; };
  scoped_install<hero_world_services> clock{hero_world, frame};
  square_circle_alternator_pattern_detector d;
  d.start(nullptr);
  d.set_button(1, 2);
  d.set_button(2, 3);
  d.create_prompts();
  // Only the first glyph plays at creation. Ids 1 and 2 follow the order of the show calls.
  EXPECT_EQ(fake_face_buttons::take_calls(), "remove all; show 2; show 3; play 1 0 loop");
  for (int32_t id : {1, 2}) {
    const auto& g = fake_face_buttons::glyphs[id];
    EXPECT_EQ(g.x, 320.0f);
    EXPECT_EQ(g.y, 368.0f);
    EXPECT_EQ(g.speed, 6.0f);
    EXPECT_EQ(g.scale, 1.0f);
  }
  // Half of the one-second animation at a quarter second a frame: the
  // second glyph starts on the third frame.
  EXPECT_FLOAT_EQ(d.second_glyph_delay, 0.5f);
  std::vector<std::string> frames;
  for (int i = 0; i < 3; ++i) {
    // Two quarter-second frames use up the 0.5 s delay without a call, and the play call falls in
    // the third.
    d.update_prompts(0.25f);
    frames.push_back(fake_face_buttons::take_calls());
  }
  EXPECT_EQ(frames, (std::vector<std::string>{"", "", "play 2 0 loop"}));
  // An ended animation plays again.
  fake_face_buttons::glyphs[1].playing = false;
  // Only glyph 1 is marked as ended, so a play for glyph 2 here would mean a running animation was
  // restarted.
  d.update_prompts(0.25f);
  EXPECT_EQ(fake_face_buttons::take_calls(), "play 1 0 loop");
  d.hide_prompts();
  EXPECT_EQ(fake_face_buttons::take_calls(), "remove 1; remove 2");
  EXPECT_EQ(d.prompt_ids[0], -1);
  EXPECT_EQ(d.prompt_anims[1], -1);
}

TEST(square_circle_alternator_pattern_detector, a_button_without_a_glyph_shows_nothing) {
  fake_face_buttons buttons;
  square_circle_alternator_pattern_detector d;
  d.start(nullptr);
  d.set_button(1, 2);
  d.set_button(2, 7);  // R3 has no glyph
  d.create_prompts();
  // Not even "remove all" is logged: one button without a glyph stops the prompts before the UI is
  // touched, and the other button's valid glyph is not shown alone.
  EXPECT_EQ(fake_face_buttons::take_calls(), "");
  EXPECT_EQ(d.prompt_ids[0], -1);
}

}  // namespace
