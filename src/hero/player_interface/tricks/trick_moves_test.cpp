/*
 * Checks the press buffer of a single trick move, then the choice among four of them, then the
 * creation of the hero's roster. Button flags are written by hand in place of the control layer,
 * and each update call stands for one frame. Selection tests use moves owned by the fixture, while
 * the creation test lets the roster allocate its own.
 */
#include "hero/player_interface/tricks/trick_moves.h"

#include <gtest/gtest.h>

#include "hero/player_interface/controls/game_control.h"
#include "interfaces/player/player_interface.h"

namespace {

// A button as the control layer leaves it after a frame's sample.
struct button {
  game_control c;
  button() {
    c.reset();
    c.flags = 0;
  }
  // These setters replace all flags, so a disable bit has to be added after the call, not before.
  void press() { c.flags = game_control::flag_down | game_control::flag_pressed; }
  void hold() { c.flags = game_control::flag_down; }
  void release() { c.flags = game_control::flag_released; }
  void tap() { c.flags = game_control::flag_let_go_early; }  // up again inside the press delay
};

TEST(TrickMove, APressBuffersThreeQuartersOfASecond) {
  struct row {
    const char* what;
    std::vector<char> frames;  // p press, h held, r released, u up
    float dt;
    float remaining;
  } rows[] = {
      {"the press frame takes no time off", {'p'}, 0.1f, 0.75f},
      {"the next frame without a press", {'p', 'r'}, 0.1f, 0.65f},
      {"held, the time still runs down", {'p', 'h', 'h'}, 0.1f, 0.55f},
      {"0.8 s after the press nothing is left", {'p', 'r', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u'}, 0.1f, 0.0f},
      {"a tap buffers as a press", {'t', 'u'}, 0.25f, 0.5f},
  };
  for (const row& r : rows) {
    button b;
    plr_trick_move trick;
    trick.set_control(&b.c);
    for (char f : r.frames) {
      if (f == 'p') b.press();
      if (f == 'h') b.hold();
      if (f == 'r') b.release();
      if (f == 'u') b.c.flags = 0;
      if (f == 't') b.tap();
      // Starts at zero each frame, as the roster update does, so the move competes with nothing
      // but an empty buffer.
      float best = 0.0f;
      trick.update(r.dt, &best);
    }
    // Repeated subtraction of 0.1 is not exact in binary, hence the tolerance.
    EXPECT_NEAR(trick.remaining.remaining, r.remaining, 1e-6f) << r.what;
  }
}

TEST(TrickMove, ADisabledButtonOrNoButtonNeverBuffers) {
  // Each bit is tried alone, because either one must be enough to block the press.
  for (uint16_t off : {game_control::flag_disabled, game_control::flag_disabled_2}) {
    button b;
    plr_trick_move trick;
    trick.set_control(&b.c);
    b.press();
    b.c.flags |= off;
    float best = 0.0f;
    EXPECT_FALSE(trick.update(0.1f, &best));
    EXPECT_EQ(trick.remaining.remaining, 0.0f);
    EXPECT_FALSE(trick.is_requested());
  }
  plr_trick_move loose;
  // The time is planted directly, as a move without a button cannot buffer. The update must clear
  // it, not count it down to 0.4.
  loose.remaining.remaining = 0.5f;
  float best = 0.0f;
  EXPECT_FALSE(loose.update(0.1f, &best));
  EXPECT_EQ(loose.remaining.remaining, 0.0f);
}

TEST(TrickMove, ARequestNeedsTheButtonHeldOrPressed) {
  button b;
  plr_trick_move trick;
  trick.set_control(&b.c);
  b.press();
  float best = 0.0f;
  trick.update(0.1f, &best);
  EXPECT_TRUE(trick.is_requested());
  b.hold();
  trick.update(0.1f, &best);
  EXPECT_TRUE(trick.is_requested());  // held since the press
  b.release();
  trick.update(0.1f, &best);
  EXPECT_FALSE(trick.is_requested());  // time left, but let go
  // Two frames after the press 0.55 s are left, so it is the release that ends the request and not
  // the timer.
  EXPECT_GT(trick.remaining.remaining, 0.0f);
}

class TrickRoster : public ::testing::Test {
 protected:
  void SetUp() override {
    pi.init_runtime(false);
    for (int i = 0; i < 4; ++i) {
      tricks[i].set_control(&buttons[i].c);
      pi.tricks[i] = &tricks[i];
    }
  }
  void TearDown() override {
    // The entries point at fixture members, not heap objects, and pi is declared first and so
    // destroyed last. Nulling them keeps the roster from holding dead moves or deleting them.
    for (auto& t : pi.tricks) t = nullptr;
  }
  player_interface pi;
  button buttons[4];
  plr_trick_move tricks[4];
};

TEST_F(TrickRoster, TheMostRecentPressWinsAndTiesGoToTheLowerEntry) {
  buttons[2].press();
  player_interface_update_tricks(pi, 0.1f);
  EXPECT_EQ(pi.get_current_trick_id(), 1003);
  // Without this the pressed flag would refill the buffer to 0.75 each frame, and entry 2 would
  // tie with entry 3 and win as the lower one.
  buttons[2].c.flags = 0;
  buttons[3].press();
  player_interface_update_tricks(pi, 0.1f);
  EXPECT_EQ(pi.get_current_trick_id(), 1004);  // 0.75 against 0.65
  EXPECT_EQ(pi.get_current_trick(), &tricks[3]);

  buttons[3].c.flags = 0;
  buttons[1].press();
  buttons[0].press();
  player_interface_update_tricks(pi, 0.1f);
  // Entries 0 and 1 both hold 0.75 and entry 3 is down to 0.65; entry 1 cannot beat an equal time,
  // so entry 0 keeps the choice.
  EXPECT_EQ(pi.get_current_trick_id(), 1001);
}

TEST_F(TrickRoster, OnlyAResetForgetsTheCurrentTrick) {
  buttons[1].press();
  player_interface_update_tricks(pi, 0.1f);
  buttons[1].c.flags = 0;
  // Two seconds of frames empty the buffer well past its 0.75 s. No update wins after that, so the
  // id is left alone.
  for (int i = 0; i < 20; ++i) player_interface_update_tricks(pi, 0.1f);
  EXPECT_EQ(tricks[1].remaining.remaining, 0.0f);
  EXPECT_EQ(pi.get_current_trick_id(), 1002);
  pi.tricks[2] = nullptr;  // a missing entry is skipped
  player_interface_reset_tricks(pi);
  EXPECT_EQ(pi.get_current_trick_id(), player_no_trick_id);
  EXPECT_EQ(pi.get_current_trick(), nullptr);
}

// The hero's roster binds the four trick commands.
TEST(TrickRosterCreation, TheHeroTricksSitOnTheTrickCommands) {
  player_interface pi;
  pi.init_runtime(false);
  game_control logical[player_logical_controls];
  for (auto& c : logical) c.reset();
  // Must be set before the creation, which looks the four controls up through it.
  pi.logical_controls = logical;
  player_interface_create_hero_tricks(pi);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(pi.tricks[i], nullptr);
    EXPECT_EQ(pi.tricks[i]->control, &logical[66 + i]);
  }
  // Any valid id will do here; it gives the reset inside the creation something to change.
  pi.current_trick_id = 1003;
  player_interface_create_tricks(pi);  // frees them again
  for (auto* t : pi.tricks) EXPECT_EQ(t, nullptr);
  EXPECT_EQ(pi.current_trick_id, player_no_trick_id);
  // The array is declared after pi and is destroyed before it, so pi must let go of it first.
  pi.logical_controls = nullptr;
}

}  // namespace
