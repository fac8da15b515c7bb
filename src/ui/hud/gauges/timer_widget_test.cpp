/*
 * Tests the clock text first as a plain function and then through the widget, whose public fields
 * the tests set directly before calling Update with a chosen frame time. The fixture installs a
 * comma as the global separator, while the plain text tests pass a point, so the expected strings
 * differ in that character. Expected times take the scale as 1 unless the test installs a world
 * clock of its own.
 */
#include "entity/model/services/game_state.h"
#include "ui/hud/gauges/timer_widget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/service_table.h"
#include "core/strings/mstring.h"
#include "interfaces/time_interface.h"
#include "render/city/world_clock.h"
#include "ui/hud/hud_test_support.h"
#include "ui/hud/hud_texts_test_support.h"
#include "ui/root/ui_game_links.h"
#include "ui/text/text.h"

namespace {

std::string time_text(float t, bool h = false, bool k = false) { return timer_time_text(t, h, k, ".").c_str(); }

TEST(TimerText, DigitsAreTruncatedStepByStepInSinglePrecision) {
  struct row {
    float t;
    bool h, k;
    const char* text;
  };
  // 12.34 reads 0:12.339 because the repeated subtraction leaves slightly less than 4 hundredths,
  // which truncates to 3 and then 9.
  for (const row& r : {row{75.25f, false, false, "1:15.2"}, row{75.25f, true, false, "1:15.25"},
                       row{75.25f, false, true, "1:15.250"}, row{9.0f, false, false, "0:09.0"},
                       row{600.0f, false, false, "10:00.0"}, row{12.34f, false, true, "0:12.339"},
                       row{0.0f, true, false, "0:00.00"}, row{9.99999f, false, true, "0:09.999"},
                       row{599.999f, false, true, "9:59.999"}})
    EXPECT_EQ(time_text(r.t, r.h, r.k), r.text) << r.t;
}

// 127025096 / 60 is about 2117084.93, which single precision rounds up to 2117085. Sixty times
// that lies above the time, so the remainder is negative and digit_of has to answer 0.
TEST(TimerText, EveryDigitStaysWithinZeroToNineForTimesFarBeyondTheHour) {
  // Single precision no longer holds the remainder of the minutes here:
  // untruncated, the tens of seconds would come out as -8.
  const std::string text = time_text(127025096.0f, true, true);
  EXPECT_EQ(text.find('-'), std::string::npos) << text;
  const std::string seconds = text.substr(text.find(':') + 1);
  // Two digits of seconds, the separator and three decimals; a digit printed as -8 or 10 would
  // change this length.
  ASSERT_EQ(seconds.size(), 2u + 1u + 3u) << text;
  for (char c : seconds) {
    if (c == '.') continue;
    EXPECT_TRUE(c >= '0' && c <= '9') << text;
  }
}

class Timer : public hud_test::hud_fixture {
 protected:
  void SetUp() override {
    hud_fixture::SetUp();
    texts = std::make_unique<hud_test::global_texts>(std::vector<std::pair<int32_t, std::string>>{
        {IGO3DTimerWidget::separator_text, ","}});
  }
  // The texts go before the base fixture is torn down, the reverse of the order in SetUp.
  void TearDown() override {
    texts.reset();
    hud_fixture::TearDown();
  }
  static std::string shown(const IGO3DTimerWidget& t) { return t.text->GetText().c_str(); }
  std::unique_ptr<hud_test::global_texts> texts;
};

TEST_F(Timer, TheSeparatorIsGlobalTextTwoHundredFiftyEight) {
  IGO3DTimerWidget t;
  // Stops the test here on a null text, which shown() would dereference.
  ASSERT_NE(t.text, nullptr);
  t.SetTime(75.25f, true, false);
  EXPECT_EQ(shown(t), "1:15,25");
  // The update writes the text only in display mode 0 and while shown.
  t.SetVisible(true);
  t.time = 9.0f;
  // Set after SetVisible, because that call stores mode 0.
  t.display_mode = 1;
  t.Update(0.0f);
  EXPECT_EQ(shown(t), "1:15,25");
  t.display_mode = 0;
  t.Update(0.0f);
  EXPECT_EQ(shown(t), "0:09,0");
}

TEST_F(Timer, ACountDownHoldsAtZeroAndRunsOnWithoutHalting) {
  IGO3DTimerWidget t;
  t.SetVisible(true);
  t.time = 0.5f;
  t.running = 1;
  t.Update(1.0f);
  EXPECT_FLOAT_EQ(t.time, 0.0f);
  EXPECT_FALSE(t.halted);
  EXPECT_TRUE(t.running);
  // `running` is not set again: the count up from 0 shows that reaching 0 left the clock running.
  // The step is 0.25 * 2 = 0.5.
  t.speed = 2.0f;
  t.counting_down = 0;
  t.Update(0.25f);
  EXPECT_FLOAT_EQ(t.time, 0.5f);
}

TEST_F(Timer, ACountUpHaltsAtItsLimit) {
  IGO3DTimerWidget t;
  t.SetVisible(true);
  t.counting_down = 0;
  t.running = 1;
  t.time = 599.9f;
  t.Update(0.2f);
  // 599.999 has no exact single-precision form; this is the nearest value, so an exact comparison
  // holds. 599.9 + 0.2 passes the limit of 600 first.
  EXPECT_EQ(t.time, 599.9990234375f);
  EXPECT_TRUE(t.halted);
}

TEST_F(Timer, HiddenFrozenOrPausedTheTimeStands) {
  IGO3DTimerWidget t;
  t.time = 30.0f;
  t.running = 1;
  EXPECT_FALSE(t.IsVisible());
  t.Update(1.0f);
  EXPECT_FLOAT_EQ(t.time, 30.0f);
  t.run_when_hidden = 1;
  t.Update(1.0f);
  // The timer counts down by default, so one hidden second takes 30 to 29.
  EXPECT_FLOAT_EQ(t.time, 29.0f);

  t.SetVisible(true);
  t.running = 0;
  t.Update(1.0f);
  EXPECT_FLOAT_EQ(t.time, 29.0f);
  t.running = 1;
  // A copy of the current record with only the pause changed, so the other game state stays as the
  // fixture left it.
  game_state_record paused = g_game_state;
  paused.paused = true;
  scoped_game_state pause(paused);
  t.Update(1.0f);
  EXPECT_FLOAT_EQ(t.time, 29.0f);
}

TEST_F(Timer, TheHeroOutOfTheWorldHoldsTheClock) {
  IGO3DTimerWidget t;
  t.SetVisible(true);
  t.time = 10.0f;
  t.running = 1;
  hud_test::test_actor hero;
  hud_test::g_hero = &hero;
  // In no region: the hero is not in the loaded world.
  t.Update(1.0f);
  EXPECT_FLOAT_EQ(t.time, 10.0f);
  // Cleared while the local hero still exists, so the global does not outlive what it points to.
  // With no hero nothing holds the clock, and it moves from 10 to 9.
  hud_test::g_hero = nullptr;
  t.Update(1.0f);
  EXPECT_FLOAT_EQ(t.time, 9.0f);
}

// Without a hero the clock runs at the product of the world's five time
// factors, not at its first factor alone; a product below 0.01 runs at 0.01.
TEST_F(Timer, WithoutAHeroTheClockRunsAtTheProductOfTheFiveFactors) {
  // Static, so the pointer placed in the game state stays valid beyond the end of this test.
  static world_clock clock;
  clock.factor_a = 0.5f;
  clock.dilation = 0.5f;
  clock.factor_c = 4.0f;
  clock.factor_d = 2.0f;
  clock.owner_scale = 0.5f;
  game_state_record world = g_game_state;
  world.clock = &clock;
  scoped_game_state installed(world);
  IGO3DTimerWidget t;
  t.SetVisible(true);
  t.time = 100.0f;
  t.running = 1;
  t.Update(1.0f);
  EXPECT_FLOAT_EQ(t.time, 99.0f) << "2 x 0.5 x 0.5 x 0.5 x 4 = 1, where the first factor alone is 0.5";
  // The product is now 0.0001 * 0.5 * 0.5 * 0.5 * 4 = 0.00005 and is raised to 0.01, so 100 s of
  // frame time take 1 s off the clock.
  clock.factor_d = 0.0001f;
  t.Update(100.0f);
  EXPECT_FLOAT_EQ(t.time, 98.0f) << "at least 0.01";
}

TEST_F(Timer, VisibilityKeepsTheCornerFormOfItsLastChange) {
  IGO3DTimerWidget t;
  t.SetTimerVisible(true, true, 3);
  EXPECT_TRUE(t.IsVisible());
  EXPECT_TRUE(t.corner);
  EXPECT_EQ(t.display_mode, 3);
  // No change of visibility: the corner form stays, the mode is stored.
  t.SetTimerVisible(true, false, 0);
  EXPECT_TRUE(t.corner);
  EXPECT_EQ(t.display_mode, 0);
  // A real change of visibility, and SetVisible passes false for the corner form, so the stored
  // form is cleared.
  t.SetVisible(false);
  EXPECT_FALSE(t.corner);
  EXPECT_FALSE(t.IsVisible());
}

TEST_F(Timer, ATimerWithoutItsTextIgnoresTheTime) {
  IGO3DTimerWidget t;
  delete t.text;
  // Puts the widget in the state a failed allocation in the constructor would leave. The calls
  // below have no result to compare; the test passes by getting through them.
  t.text = nullptr;
  t.SetTime(12.0f, true, true);
  t.SetTextColour(0xFF00FF00u);
  t.SetVisible(true);
  t.Update(0.1f);
  SUCCEED();
}

}  // namespace
