/*
 * Checks the portrait by drawing it at several alignment values, and the warning icon by setting
 * its public fields and stepping Update by hand. The portrait needs the HUD fixture for its
 * meters, while the warning tests run without it. Sounds are counted from the shared call log,
 * which has to be cleared before the counted frames.
 */
#include "ui/hud/meters/hero_portrait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "ui/hud/hud_test_support.h"

namespace {

constexpr float pi = 3.14159265f;

class HeroPortrait : public hud_test::hud_fixture {};

TEST_F(HeroPortrait, TheAlignmentMeterChoosesTheBlackOrTheRedPortrait) {
  IGO3DHeroPortraitWidget w;
  w.Init();
  auto meshes = give_meshes(w, "ui_hud_hero_portrait_model");
  // Extends the meter's range below zero, so that -0.1 is a value it can hold.
  alignment.min_value = -1.0f;
  // Zero itself counts as black, and the red row between two black ones exercises the switch in
  // both directions.
  for (auto [value, black] : {std::pair{0.0f, true}, std::pair{-0.1f, false}, std::pair{0.5f, true}}) {
    alignment.value = value;
    w.Update(0.016f);
    EXPECT_EQ(w.black != 0, black) << value;
    const auto drawn = draw(w);
    EXPECT_EQ(find(drawn, "ui_HUD_hero_black") != nullptr, black) << value;
    EXPECT_EQ(find(drawn, "ui_HUD_hero_red") != nullptr, !black) << value;
    EXPECT_NE(find(drawn, "ui_HUD_hero_frame"), nullptr);
  }
  // Without the meter manager the colouring stays.
  g_meter_manager = nullptr;
  // The last row left the portrait black; this value would turn it red if it were still read.
  alignment.value = -0.5f;
  w.Update(0.016f);
  EXPECT_TRUE(w.black);
  g_meter_manager = &meters;
}

// The locator sounds the global sound object was asked for.
int locator_sounds() {
  int n = 0;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "engine" && r.call == "sound_post_event" && r.args == "ui_rescue_locator") ++n;
  return n;
}

TEST(PedWarning, TheIconKeepsItsWidthOnAWideScreen) {
  IGO3DPedWarningWidget w;
  w.Init(4.0f / 3.0f);
  // The half width is 25 / (4/3) = 18.75, so the edges lie at 530 - 18.75 and 530 + 18.75.
  EXPECT_FLOAT_EQ(w.quad.verts[0].x, 511.25f);
  EXPECT_FLOAT_EQ(w.quad.verts[3].x, 548.75f);
  EXPECT_FLOAT_EQ(w.quad.verts[0].y, 50.0f);
  EXPECT_FLOAT_EQ(w.quad.verts[3].y, 100.0f);
  EXPECT_EQ(w.state, -1);
  EXPECT_FALSE(w.shown);
  w.Init(1.0f);
  EXPECT_FLOAT_EQ(w.quad.verts[3].x - w.quad.verts[0].x, 50.0f);
}

TEST(PedWarning, AStateOtherThanRedOrBlackHidesTheIcon) {
  IGO3DPedWarningWidget w;
  w.Init(1.0f);
  w.shown = 1;
  w.SetState(1);
  EXPECT_EQ(w.state, 1);
  EXPECT_TRUE(w.shown);
  w.SetState(7);
  EXPECT_EQ(w.state, -1);
  EXPECT_EQ(w.previous_state, 1);
  EXPECT_FALSE(w.shown);
}

TEST(PedWarning, ATimedWarningBlinksFasterOverItsLastQuarter) {
  IGO3DPedWarningWidget w;
  w.timed = 1;
  w.duration = 4.0f;
  struct row {
    float elapsed, rate;
  };
  // Halfway through the last quarter: pi / (1 - 0.75 x 0.5).
  for (const row& r : {row{1.0f, pi}, row{3.0f, pi}, row{3.5f, 1.6f * pi},
                       row{4.0f, 4.0f * pi}, row{9.0f, 4.0f * pi}}) {
    // With a duration of 4 the last quarter begins after 3.0, where the rate is still pi; from 4.0
    // on it stays at 4 pi.
    w.elapsed = r.elapsed;
    EXPECT_NEAR(w.BlinkRate(), r.rate, 1e-4f) << r.elapsed;
  }
  w.timed = 0;
  w.elapsed = 9.0f;
  EXPECT_FLOAT_EQ(w.BlinkRate(), pi);
  EXPECT_NEAR(IGO3DPedWarningWidget::BlinkValue(0.5f, 0.0f, 1.0f), std::fabs(std::sin(0.5f)), 1e-6f);
}

TEST(PedWarning, TheLocatorSoundsOncePerBlinkOnTheWayUp) {
  platform::call_log_clear();
  IGO3DPedWarningWidget w;
  w.Init(1.0f);
  // A hidden icon resets its blink.
  w.elapsed = 2.0f;
  w.Update(0.1f);
  EXPECT_EQ(w.elapsed, 0.0f);
  // Init left the state at -1, which is also what QueryWarningState returns, so Update never calls
  // SetState and this flag survives.
  w.shown = 1;
  // Three blinks of one second each, at sixty frames a second.
  for (int frame = 0; frame < 180; ++frame) w.Update(1.0f / 60.0f);
  // Alpha starts at 1, so the first frame counts as falling and the second arms the sound. Each
  // later trough arms it again.
  EXPECT_EQ(locator_sounds(), 3);
  w.Draw();
  EXPECT_EQ(w.quad.verts[0].colour.a, static_cast<uint8_t>(std::clamp(w.alpha, 0.0f, 1.0f) * 255.0f));
}

}  // namespace
