/*
 * Drives loading screens directly, without a UI root: a test makes one on the stack, raises it
 * with BlackscreenOn, steps time through Update and checks its fields. What the screen does to the
 * outside is read from two recorders, the fake hero behind the game service table and the platform
 * call log for sound events. The fixture resets both before each test, since both outlive a test.
 * The hint draw and the picture choice are checked as plain functions.
 */
#include "ui/loading_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "core/base/service_table.h"
#include "ui/root/ui_game_links.h"
#include "ui/text/text_test_support.h"
#include "world/missions/mission_manager.h"

namespace {

// The service entries are lambdas without captures, so what they record has to live in one static
// object; assigning a fresh fake_hero to now() resets it.
struct fake_hero {
  int frozen = 0;  // freezes minus releases
  int freezes = 0, releases = 0;
  std::vector<float> blends;
  bool exists = true;
  int effect_clears = 0;
  static fake_hero& now() {
    static fake_hero h;
    return h;
  }
};

// Starts from a copy of the current table, so entries not replaced here keep their answers.
ui_game_services fake_services() {
  ui_game_services s = ui_game_links();
  s.set_hero_frozen = [](bool f) {
    fake_hero::now().frozen += f ? 1 : -1;
    // Counted apart from the balance, because a balance of 0 cannot tell no calls from a freeze
    // and its release.
    ++(f ? fake_hero::now().freezes : fake_hero::now().releases);
  };
  s.hero_has_player_interface = [] { return true; };
  s.hero_control_blend = [](float t) { fake_hero::now().blends.push_back(t); };
  s.hero_exists = [] { return fake_hero::now().exists; };
  s.clear_hero_effects = [] { ++fake_hero::now().effect_clears; };
  return s;
}

class LoadingScreen : public ui_text_test::text_fixture {
 protected:
  void SetUp() override {
    text_fixture::SetUp();
    fake_hero::now() = fake_hero();
    // Cleared last, so nothing logged during set-up is counted by sounds().
    platform::call_log_clear();
  }
  void TearDown() override {
    delete g_mission_manager;
    // Back to null, as the settle test's first half relies on there being no mission manager.
    g_mission_manager = nullptr;
    text_fixture::TearDown();
  }
  static int sounds(const char* name) {
    int n = 0;
    for (const platform::call_record& c : platform::call_log_snapshot())
      n += c.call == "sound_post_event" && c.args == name;
    return n;
  }
  // Black at once, held up by nothing.
  void black(IGO3DLoadingScreen& s, float fade = 0.0f) { s.BlackscreenOn(fade, false, 0, false, false, 45.0f); }

  scoped_install<ui_game_services> game{ui_game_links, fake_services()};
};

TEST_F(LoadingScreen, HintWeightsPerActAndRowsLeftOutOfAct1) {
  // The act totals are the modulus of the draw. A changed weight in the table changes these, and
  // act 1's total is repeated as the loop bound below.
  const int32_t sums[4] = {1725, 2200, 1750, 1025};
  for (int act = 0; act < 4; ++act) {
    int32_t sum = 0;
    for (const loading_hint_row& r : loading_hint_table) sum += r.weight[act];
    EXPECT_EQ(sum, sums[act]) << "act " << act + 1;
  }
  // Every draw in act 1 lands on a row with a weight in act 1.
  for (int r = 0; r < 1725; ++r) {
    const int32_t id = loading_hint_pick(loading_hint_table, loading_hint_count, 1, r);
    ASSERT_NE(id, 0);
    // Row 0 is the delicate case: its running sum of 0 already reaches a draw of 0, so rows
    // without weight have to be passed over.
    EXPECT_NE(id, 3470) << r;  // row 0: not in act 1
    EXPECT_NE(id, 3484) << r;  // row 14
  }
  // The first row of act 1 (row 1, weight 100) takes the draws 0..100; the
  // next begins at 101.
  EXPECT_EQ(loading_hint_pick(loading_hint_table, loading_hint_count, 1, 100), 3471);
  // Since a sum equal to the draw counts as reached, the first row gets 101 draws for its weight
  // of 100.
  EXPECT_EQ(loading_hint_pick(loading_hint_table, loading_hint_count, 1, 101), 3472);
}

TEST_F(LoadingScreen, AnActWhoseWeightsSumToZeroPicksNoHint) {
  const loading_hint_row rows[2] = {{10, {5, 0, 0, 0}}, {11, {5, 0, 0, 0}}};
  // Act 2 totals 0 here, which must be caught before the modulo.
  EXPECT_EQ(loading_hint_pick(rows, 2, 2, 7), 0);
  // Act 1 totals 10 and the draw stays 7: the first row's sum of 5 falls short, the second's 10
  // reaches it.
  EXPECT_EQ(loading_hint_pick(rows, 2, 1, 7), 11);
  EXPECT_EQ(loading_hint_pick(rows, 0, 1, 7), 0);
}

TEST_F(LoadingScreen, PictureLayoutPerLanguage) {
  EXPECT_STREQ(loading_picture_layout(1), "ui_loadingscreen_fr");
  EXPECT_STREQ(loading_picture_layout(2), "ui_loadingscreen_de");
  EXPECT_STREQ(loading_picture_layout(3), "ui_loadingscreen_es");
  EXPECT_STREQ(loading_picture_layout(4), "ui_loadingscreen_it");
  EXPECT_STREQ(loading_picture_layout(5), "ui_loadingscreen_en");
  EXPECT_STREQ(loading_picture_layout(0), "ui_loadingscreen_en");
}

TEST_F(LoadingScreen, OnIsInstantUpToAFadeOfATenThousandthAndMutesUnlessSilent) {
  IGO3DLoadingScreen s;
  s.BlackscreenOn(0.0001f, false, 0, false, false, 45.0f);
  EXPECT_TRUE(s.IsVisible());
  EXPECT_FLOAT_EQ(s.GetAlpha(), 1.0f);
  EXPECT_FLOAT_EQ(s.fade_time, 0.0f);
  EXPECT_EQ(sounds("ui_loading_mute"), 1);
  EXPECT_EQ(s.shows_extras, 1);

  IGO3DLoadingScreen t;
  // Just above the instant limit, so the fade is kept and the opacity starts at 0. The log still
  // holds the mute from s, so a final count of 1 means t added none.
  t.BlackscreenOn(0.0002f, false, 0, true, false, 30.0f);
  EXPECT_FLOAT_EQ(t.GetAlpha(), 0.0f);
  EXPECT_FLOAT_EQ(t.fade_time, 0.0002f);
  EXPECT_FLOAT_EQ(t.time_out, 30.0f);
  EXPECT_EQ(t.shows_extras, 0) << "a silent black screen is plain black";
  EXPECT_EQ(sounds("ui_loading_mute"), 1) << "a silent call posts no mute";
}

TEST_F(LoadingScreen, FadeInNeverMovesAgainstItsDirectionAndFreezesAtBlack) {
  IGO3DLoadingScreen s;
  black(s, 1.0f);
  s.SetAlpha(0.6f);
  // 0.3 s of a 1 s fade would give 0.3, below the 0.6 already shown, so the opacity waits; at 0.7
  // s the fade has overtaken it.
  s.Update(0.3f);
  EXPECT_FLOAT_EQ(s.GetAlpha(), 0.6f);
  s.Update(0.4f);
  EXPECT_NEAR(s.GetAlpha(), 0.7f, 1e-5f);
  EXPECT_EQ(fake_hero::now().frozen, 0);
  s.Update(0.3f);
  EXPECT_FLOAT_EQ(s.GetAlpha(), 1.0f);
  EXPECT_EQ(fake_hero::now().frozen, 1);
  EXPECT_EQ(s.hero_freezes, 1);
  EXPECT_FLOAT_EQ(s.fade_time, 0.0f);

  // The fade out: from 1 down, never up; at its end hidden, the control
  // blend back at 0.
  s.BlackscreenOff(1.0f, false);
  EXPECT_EQ(fake_hero::now().frozen, 0) << "the freeze is released at once";
  s.Update(0.25f);
  EXPECT_NEAR(s.GetAlpha(), 0.75f, 1e-5f);
  s.Update(0.75f);
  EXPECT_FALSE(s.IsVisible());
  EXPECT_FLOAT_EQ(s.GetAlpha(), 0.0f);
  // Has to stop the test when empty, as back() on an empty vector is undefined.
  ASSERT_FALSE(fake_hero::now().blends.empty());
  EXPECT_FLOAT_EQ(fake_hero::now().blends.back(), 0.0f);
}

TEST_F(LoadingScreen, ReachingBlackKillsTheHerosEffectsOnceAndOnlyWithAHero) {
  for (const bool hero : {true, false}) {
    fake_hero::now() = fake_hero();
    fake_hero::now().exists = hero;
    IGO3DLoadingScreen s;
    black(s, 0.5f);
    s.Update(0.25f);
    EXPECT_EQ(fake_hero::now().effect_clears, 0) << "not before black";
    s.Update(0.25f);
    // One more step while already black: the effects are cleared on arrival, not on every black
    // frame.
    s.Update(0.25f);
    EXPECT_EQ(fake_hero::now().effect_clears, hero ? 1 : 0);
    s.BlackscreenOff(0.5f, false);
    s.Update(0.5f);
    EXPECT_EQ(fake_hero::now().effect_clears, hero ? 1 : 0) << "the fade out clears nothing";
  }
}

TEST_F(LoadingScreen, NoHeroHoldMakesNoFreeze) {
  IGO3DLoadingScreen s;
  s.BlackscreenOn(0.5f, false, 0, false, true, 45.0f);
  s.Update(0.5f);
  EXPECT_FLOAT_EQ(s.GetAlpha(), 1.0f);
  // Checks the freezes made, not the balance, so a freeze released straight away would show too.
  EXPECT_EQ(fake_hero::now().freezes, 0);
}

TEST_F(LoadingScreen, OffCases) {
  struct row {
    float fade;
    bool hold, force;
    bool acts, hidden_at_once;
  } cases[] = {
      {0.0f, true, false, false, false},     // held, no mission, no force: nothing
      {0.0f, true, true, true, true},        // forced: down at once
      {0.00005f, false, true, true, true},   // below the instant limit
      {0.5f, false, true, true, false},      // a 0.5 s fade
  };
  for (const row& c : cases) {
    fake_hero::now() = fake_hero();
    IGO3DLoadingScreen s;
    s.BlackscreenOn(0.0f, false, c.hold ? 1 : 0, false, false, 45.0f);
    // Set by hand to show that one BlackscreenOff gives back every counted freeze, and does so at
    // the call even when a fade follows.
    s.hero_freezes = 3;
    s.BlackscreenOff(c.fade, c.force);
    EXPECT_EQ(s.IsVisible(), !c.hidden_at_once) << c.fade;
    EXPECT_EQ(fake_hero::now().releases, c.acts ? 3 : 0) << c.fade;
    EXPECT_EQ(s.hero_freezes, c.acts ? 0 : 3);
    if (c.acts && !c.hidden_at_once) {
      EXPECT_FLOAT_EQ(s.fade_time, c.fade);
    }
  }
}

TEST_F(LoadingScreen, SpinnerRunsModuloFourAndTheTimeOutTakesTheScreenDown) {
  IGO3DLoadingScreen s;
  s.BlackscreenOn(0.0f, true, 0, false, false, 45.0f);  // manual: only the time-out
  // 4.5 s in all, which wraps at the 4 s period to 0.5.
  for (int i = 0; i < 9; ++i) s.Update(0.5f);
  EXPECT_NEAR(s.spinner_time, 0.5f, 1e-5f);
  EXPECT_NEAR(s.spinner_angle, 0.5f * 4.71f, 1e-5f);
  for (int i = 0; i < 80; ++i) s.Update(0.5f);
  EXPECT_NEAR(s.time_out_timer, 44.5f, 1e-3f);
  EXPECT_FLOAT_EQ(s.fade_time, 0.0f);
  // The ninetieth half-second step. Halves add up without rounding, so the timer lands on 45
  // exactly.
  s.Update(0.5f);
  EXPECT_FLOAT_EQ(s.time_out_timer, 0.0f);
  EXPECT_FLOAT_EQ(s.fade_time, 1.0f) << "the time-out fades the screen out over 1 s";
  // Shown again from hidden, the time-out restarts.
  s.HideNow();
  // The time-out has just zeroed the timer, so it needs another value for the restart to be
  // visible.
  s.time_out_timer = 12.0f;
  black(s);
  EXPECT_FLOAT_EQ(s.time_out_timer, 0.0f);
}

TEST_F(LoadingScreen, SettlesOnlyAfterThreeSecondsWithTheMissionManagerIdle) {
  IGO3DLoadingScreen s;
  black(s);
  // The spinner passes 3 s on the way to 5 s, so the missing manager is what holds the settle
  // back.
  for (int i = 0; i < 10; ++i) s.Update(0.5f);
  EXPECT_FLOAT_EQ(s.fade_time, 0.0f) << "no mission manager: nothing to report, no settle";

  g_mission_manager = new mission_manager;
  g_mission_manager->state = ms_between_missions;
  IGO3DLoadingScreen t;
  black(t);
  t.Update(2.9f);
  EXPECT_FLOAT_EQ(t.fade_time, 0.0f);
  // 3.1 s, past the 3 s the spinner must run before the settle test counts.
  t.Update(0.2f);
  EXPECT_FLOAT_EQ(t.fade_time, 1.0f);

  // In a mission the screen stays.
  g_mission_manager->state = ms_in_mission;
  IGO3DLoadingScreen u;
  black(u);
  // Between the 3 s threshold and the 4 s wrap, so the mission state alone keeps the screen up.
  u.Update(3.5f);
  EXPECT_FLOAT_EQ(u.fade_time, 0.0f);
}

TEST_F(LoadingScreen, PauseMenuSuspendsAndGivesBackVisibilityAndFreezes) {
  IGO3DLoadingScreen s;
  black(s, 0.1f);
  s.Update(0.1f);
  // Raised again while still up: reaching black a second time adds a second freeze, so the count
  // can exceed one.
  s.BlackscreenOn(0.1f, false, 0, false, false, 45.0f);
  s.Update(0.1f);
  ASSERT_EQ(s.hero_freezes, 2);
  ASSERT_EQ(fake_hero::now().frozen, 2);

  s.Suspend();
  EXPECT_FALSE(s.IsVisible());
  EXPECT_EQ(fake_hero::now().frozen, 0);
  // Resume reads this count to know how many freezes to make again.
  EXPECT_EQ(s.hero_freezes, 2) << "the count stays";
  platform::call_log_clear();
  // A hide asked for while suspended waits, and posts nothing.
  s.SetVisible(false);
  EXPECT_EQ(sounds("ui_loading_unmute"), 0);
  EXPECT_EQ(s.restore_visible, 0);
  // The later request replaces the recorded hide, so Resume will show the screen.
  s.SetVisible(true);
  EXPECT_FALSE(s.IsVisible());

  s.Resume();
  EXPECT_TRUE(s.IsVisible());
  EXPECT_EQ(fake_hero::now().frozen, 2);

  // HideNow while suspended posts no unmute.
  s.Suspend();
  platform::call_log_clear();
  // Drops the count and the recorded visibility, which leaves Resume nothing to give back.
  s.HideNow();
  EXPECT_EQ(sounds("ui_loading_unmute"), 0);
  EXPECT_EQ(s.hero_freezes, 0);
  s.Resume();
  EXPECT_FALSE(s.IsVisible());
}

TEST_F(LoadingScreen, CoverAlphaAndExtrasPerOpacity) {
  IGO3DLoadingScreen s;
  struct row {
    float cover;
    int quad_alpha;
    bool extras;
  } cases[] = {{0.0f, 0, false}, {0.5f, 127, false}, {0.9f, 229, false}, {1.0f, 255, true}};
  for (const row& c : cases) {
    s.SetAlpha(c.cover);
    // The alpha is truncated: 0.5 gives 127.5 and so 127. At exactly 0.9 the extras are still off,
    // as the opacity must be above it.
    EXPECT_EQ(s.CoverColour().a, c.quad_alpha) << c.cover;
    EXPECT_EQ(s.DrawsExtras(), c.extras) << c.cover;
  }
  // The opacity is still 1 from the last row, so the flag alone turns the extras off.
  s.shows_extras = 0;
  EXPECT_FALSE(s.DrawsExtras()) << "a cut-scene black screen stays plain";
}

TEST_F(LoadingScreen, HintPickedOncePerBlackScreen) {
  IGO3DLoadingScreen s;
  black(s);
  EXPECT_EQ(s.hint_picked, 1);
  s.HideNow();
  // Cleared on the way down, so the next black screen can choose a new hint.
  EXPECT_EQ(s.hint_picked, 0);
  EXPECT_EQ(s.hold, 0);
}

}  // namespace
