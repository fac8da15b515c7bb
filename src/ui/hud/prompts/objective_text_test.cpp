/*
 * Drives the mission and hint widgets frame by frame with chosen time steps and reads back the
 * clock, alpha, body text and drawn members. A queued text needs one Update to become current and
 * a second to start, so tests that count exact time first run two frames of 0 s. The fixture's
 * input supplies the keyboard or another device, with fixed bindings, for the token tests.
 */
#include "ui/hud/prompts/objective_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strings/mstring.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_mgr.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/hud_input_test_support.h"
#include "ui/hud/hud_test_support.h"
#include "ui/text/message_text.h"
#include "ui/text/text.h"

namespace {

// "~confirm" and "~jump" bound; every key named "K<n>", but the jump's key
// is named "~loop".
std::string key_name(int code) { return code == 7 ? "~loop" : "K" + std::to_string(code); }

class ObjectiveText : public hud_test::hud_fixture {
 protected:
  // The bindings go first, while the base fixture is still set up.
  void TearDown() override {
    input.clear();
    hud_fixture::TearDown();
  }
  // Key code 3 is named "K3" and code 7 "~loop", through key_name.
  void use_device(bool keyboard) { input.use(keyboard, {{"~confirm", 3}, {"~jump", 7}}, key_name); }
  static std::string replaced(const char* text) {
    mString t(text);
    replace_button_tokens_with_key_names(t);
    return t.c_str();
  }
  // Runs frames of dt; the body's text and whether it drew, per frame.
  static void frames(IGO3DObjectiveTextWidget& w, int n, float dt) {
    for (int i = 0; i < n; ++i) w.Update(dt);
  }
  hud_test::input_in_use input;
};

TEST_F(ObjectiveText, TheDurationGivesTheMessagesTiming) {
  struct row {
    float d, fade_in, hold, duration;
  };
  // The rows reach each branch; 1.0 is the lowest non-negative duration with the fixed 0.5 s
  // fade-in, and 0.0 gives zero throughout.
  for (const row& r : {row{-2.0f, 0.5f, 4.5f, 5.0f}, row{-1.0f, 0.5f, -1.0f, -1.0f}, row{3.0f, 0.5f, 2.5f, 3.0f},
                       row{1.0f, 0.5f, 0.5f, 1.0f}, row{0.5f, 0.25f, 0.25f, 0.5f}, row{0.0f, 0.0f, 0.0f, 0.0f}}) {
    MessageText m;
    objective_message_timing(m, r.d);
    EXPECT_FLOAT_EQ(m.fade_in_time, r.fade_in) << r.d;
    EXPECT_FLOAT_EQ(m.hold_time, r.hold) << r.d;
    EXPECT_FLOAT_EQ(m.duration, r.duration) << r.d;
  }
}

TEST_F(ObjectiveText, AQueueOfThreeWithDurationsTwoZeroAndTwoShowsEachInTurn) {
  IGO3DObjectiveTextWidget w;
  w.Init();
  w.SetVisible(true);
  w.QueueMessage(mString("first"), 2.0f);
  w.QueueMessage(mString("blink"), 0.0f);
  w.QueueMessage(mString("last"), 2.0f);
  w.Update(0.0f);  // the first becomes current
  ASSERT_NE(w.current, nullptr);
  EXPECT_STREQ(w.body->GetText().c_str(), "first");
  w.Update(0.0f);  // started
  // Twice 0.1 is 0.2, which is under the 0.3 the alpha needs to show at all.
  w.Update(0.1f);
  w.Draw();
  EXPECT_FLOAT_EQ(w.alpha, 0.0f) << "nothing below 0.3";
  w.Update(0.1f);
  w.Draw();
  EXPECT_FLOAT_EQ(w.alpha, 0.4f) << "twice the clock";
  w.Update(0.4f);  // 0.6: held
  w.Draw();
  EXPECT_FLOAT_EQ(w.alpha, 1.0f);
  // 0.6 + 1.45 is past the duration of 2.
  w.Update(1.45f);  // 2.05: over
  EXPECT_FALSE(w.current->active);

  // The message of no duration shows for one frame and does not hold the
  // queue back.
  w.Update(0.016f);
  EXPECT_STREQ(w.body->GetText().c_str(), "blink");
  w.Update(0.016f);
  w.Draw();
  EXPECT_FLOAT_EQ(w.alpha, 1.0f);
  // Four frames: one ends "blink", one takes "last", one starts it and one runs it.
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    w.Update(0.016f);
    seen.push_back(w.body->GetText().c_str());
  }
  EXPECT_EQ(seen.back(), "last");
  EXPECT_TRUE(w.queue.empty());
}

TEST_F(ObjectiveText, ANegativeDurationHoldsAndTheTextsAfterItWait) {
  IGO3DObjectiveTextWidget w;
  w.Init();
  w.QueueMessage(mString("stays"), -1.0f);
  w.QueueMessage(mString("waits"), 1.0f);
  // The first two frames take and start the message, so about 59.8 s pass on its clock while
  // "waits" stays queued.
  frames(w, 600, 0.1f);
  EXPECT_STREQ(w.body->GetText().c_str(), "stays");
  EXPECT_FLOAT_EQ(w.current->alpha, 1.0f);
  EXPECT_EQ(w.queue.size(), 1u);
}

TEST_F(ObjectiveText, SuspendingStopsTheMessageAndRestartsItsClock) {
  IGO3DObjectiveTextWidget w;
  w.Init();
  w.SetVisible(true);
  w.QueueMessage(mString("one"), 3.0f);
  frames(w, 2, 0.0f);
  frames(w, 10, 0.1f);
  // Ten steps of 0.1 add up with rounding, so the clock is compared within a tolerance.
  EXPECT_NEAR(w.current->clock, 1.0f, 1e-5f);
  w.SetSuspended(true);
  EXPECT_FLOAT_EQ(w.current->clock, 0.0f);
  frames(w, 10, 0.1f);
  EXPECT_FLOAT_EQ(w.current->clock, 0.0f);
  w.alpha = 0.25f;
  w.Draw();
  EXPECT_FLOAT_EQ(w.alpha, 0.25f) << "a suspended widget does not draw";
  // Set by hand, to show that resuming resets the clock as suspending did.
  w.current->clock = 0.7f;
  w.SetSuspended(false);
  EXPECT_FLOAT_EQ(w.current->clock, 0.0f);
}

TEST_F(ObjectiveText, TheOverlaysDrawOnlyAtFullAlpha) {
  IGO3DObjectiveTextWidget w;
  w.Init();
  w.SetVisible(true);
  auto meshes = give_meshes(w, "ui_hud_obj_model");
  w.QueueMessage(mString("x"), 3.0f);
  frames(w, 2, 0.0f);
  // The clock reads 0.2 while fading in, 0.7 in the hold and 2.9 past the hold's end at 2.5.
  for (auto [dt, full] : {std::pair{0.2f, false}, std::pair{0.5f, true}, std::pair{2.2f, false}}) {
    w.Update(dt);
    const auto drawn = draw(w);
    EXPECT_NE(find(drawn, "ui_hud_obj_body"), nullptr) << dt;
    for (const char* overlay : {"ui_hud_obj_body_overlay_2", "ui_hud_obj_body_overlay_3", "ui_hud_obj_body_overlay_4"})
      EXPECT_EQ(find(drawn, overlay) != nullptr, full) << dt << overlay;
  }
}

TEST_F(ObjectiveText, WithTheKeyboardTokensBecomeTheBoundKeysName) {
  use_device(false);
  EXPECT_EQ(replaced("Press ~confirm."), "Press ~confirm.");
  use_device(true);
  EXPECT_EQ(replaced("Press ~confirm."), "Press [K3].");
  // The second token differs in case and finds no binding, so key_name is asked for code -1.
  EXPECT_EQ(replaced("~confirm, then ~CONFIRM"), "[K3], then [K-1]");
  EXPECT_EQ(replaced("(hold ~confirm)"), "(hold [K3])");
  // A key name holding a "~" is not read again: the scan goes on after it.
  EXPECT_EQ(replaced("~jump ~confirm"), "[~loop] [K3]");
  IGO3DObjectiveTextWidget w;
  // Without Init there is no body; queueing touches only the list, and the token is already
  // replaced there.
  w.QueueMessage(mString("Go ~confirm"), 1.0f);
  EXPECT_STREQ(w.queue.front().first.c_str(), "Go [K3]");
}

TEST_F(ObjectiveText, TheHintWidgetTakesNoQueueAndItsHintsAreNotLeftBehind) {
  IGO3DHintTextWidget h;
  h.Init();
  EXPECT_TRUE(h.IsHint());
  h.QueueMessage(mString("queued"), 1.0f);
  // Update acts only on a current message, so the queued text never becomes one.
  frames(h, 5, 0.1f);
  EXPECT_EQ(h.current, nullptr);
  // Handed to the sink that takes none: deleted there (the leak check of the
  // sanitizer build sees it otherwise).
  h.QueueHint(mString("hint"), 2.0f);
  EXPECT_EQ(h.current, nullptr);
}

}  // namespace
