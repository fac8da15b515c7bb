/*
 * Steps the notice widgets through their holds and fades with chosen time steps and checks text,
 * alpha and visibility at points where the timing is easy to work out. The fixture supplies a
 * small table of global texts, so name hashes and the memory-card ids resolve to known words.
 * Widgets are mostly built directly on the stack; the last test goes through the installed hero
 * HUD hooks and a real front end instead.
 */
#include "entity/model/services/game_state.h"
#include "ui/hud/prompts/hud_notices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "hero/interface/hero_hud.h"
#include "hero/progression/combo_move_tracker.h"
#include "resources/text/global_text_names.h"
#include "ui/hud/hero_hud_link.h"
#include "ui/hud/hud_test_support.h"
#include "ui/hud/hud_texts_test_support.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"

namespace {

class Notices : public hud_test::hud_fixture {
 protected:
  void SetUp() override {
    hud_fixture::SetUp();
    // The moves' names are named global texts.
    std::vector<std::pair<int32_t, std::string>> t = {{316, "Loading"}, {317, "Saving"}};
    // They take indices 3500 to 3504, and each hash is made from the table's own name for its
    // index, so the lookup by hash in the tracker leads back to the word: names[0] is "Kick".
    const char* const moves[5] = {"Kick", "Flip", "Spin", "Dive", "Roll"};
    for (int i = 0; i < 5; ++i) {
      t.emplace_back(3500 + i, moves[i]);
      names.push_back(string_hash(global_text_name(3500 + i)).value);
    }
    texts = std::make_unique<hud_test::global_texts>(t);
  }
  void TearDown() override {
    // Released before the base fixture is torn down, the reverse of SetUp.
    texts.reset();
    hud_fixture::TearDown();
  }
  static std::string text_of(const IGO3DText* t) { return t->GetText().c_str(); }
  static void run(IGO3DWidget& w, float seconds, float dt = 0.05f) {
    // The small margin absorbs the rounding in the summed steps, so 1 s at 0.05 is 20 updates and
    // not sometimes 21.
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) w.Update(dt);
  }
  std::unique_ptr<hud_test::global_texts> texts;
  std::vector<uint32_t> names;
};

TEST_F(Notices, TheMoveTrackerListsTheThreeNewestMovesOfAChainAndMarksOlderOnes) {
  IGO3DComboMoveTrackerWidget t;
  t.Init();
  // The tracker allocates its chain without throwing, so this stops the test before a null one is
  // used.
  ASSERT_NE(t.chain, nullptr);
  for (int i = 0; i < 5; ++i) t.AddMove(names[i], false);
  // Each move was flushed into the chain by the next; the last still shows.
  EXPECT_EQ(text_of(t.text), "Roll");
  // Five moves make four flushes, as the first finds nothing held. The fourth, "Dive", meets a
  // full list, drops "Kick" and adds the mark.
  EXPECT_EQ(text_of(t.chain->text), "Dive\nSpin\nFlip\n...");
  EXPECT_EQ(t.chain->line_count, 3u);
  // Held: no fading while it waits for the next move.
  run(t, 10.0f);
  EXPECT_TRUE(t.IsVisible());
  EXPECT_TRUE(t.chain->IsVisible());

  // A move without a global text shows an empty line.
  t.AddMove(string_hash("no_such_move").value, true);
  EXPECT_EQ(text_of(t.text), "");
}

TEST_F(Notices, PointsShowUnderTheMoveAndReachTheChainWhenTheyFade) {
  IGO3DComboMoveTrackerWidget t;
  t.Init();
  t.AddPoints(names[0], 120);
  EXPECT_EQ(text_of(t.text), "Kick\n+120 Points");
  // A second score moves the first into the chain before it shows.
  t.AddPoints(names[1], 40);
  // Only the name is listed; the "+120 Points" line stays behind.
  EXPECT_EQ(text_of(t.chain->text), "Kick");
  // One second at full alpha, two fading, then gone and flushed.
  run(t, 1.0f);
  EXPECT_FLOAT_EQ(t.GetAlpha(), 1.0f);
  run(t, 1.0f);
  EXPECT_NEAR(t.GetAlpha(), 0.5f, 1e-4f);
  // The total is now 3.05 s, one step past the 3 s of hold and fade, so rounding can't leave the
  // timer just short of its end.
  run(t, 1.05f);
  EXPECT_FALSE(t.IsVisible());
  EXPECT_EQ(text_of(t.chain->text), "Flip\nKick");
}

TEST_F(Notices, TheChainSummaryFollowsTheMoveCount) {
  IGO3DComboMoveTrackerWidget t;
  t.Init();
  struct row {
    int32_t moves;
    const char* text;
  };
  // The counts sit on the edges of the two limits: 11 and 6 are the lowest that earn their praise,
  // and 5 shows no bonus although 50 is passed.
  for (const row& r : {row{11, "11 Move Combo Chain\n+50 Bonus Points\nYou are Uber!"},
                       row{6, "6 Move Combo Chain\n+50 Bonus Points\nGreat!"}, row{5, "5 Move Combo Chain"}}) {
    t.ChainComplete(r.moves, 50);
    EXPECT_EQ(text_of(t.text), r.text);
  }
  // Nothing is held after a summary, so this move flushes nothing. The next one flushes "Kick",
  // and as the summaries had started the chain's fade, the list is cleared before that line goes
  // in.
  t.AddMove(names[0], false);
  t.AddMove(names[1], false);
  // Scoring replaces the held move without flushing it.
  t.AddPoints(names[1], 5);
  t.ChainComplete(2, 0);
  EXPECT_EQ(text_of(t.chain->text), "Kick");
  // The chain fades within a second and is cleared; the summary lasts five.
  run(t, 1.05f);
  EXPECT_FALSE(t.chain->IsVisible());
  EXPECT_EQ(t.chain->line_count, 0u);
  EXPECT_TRUE(t.IsVisible());
  // Together with the run above this is 5.05 s, just past the summary's 5 s.
  run(t, 4.0f);
  EXPECT_FALSE(t.IsVisible());
}

TEST_F(Notices, TheUnlockMessageFadesInHoldsAndFadesOutOverFourSeconds) {
  IGO3DScrapbook book;
  IGO3DScrapbook* kept = IGO3DScrapbook::root_member;
  // The message hides at its end only while a root scrapbook exists, so one is put in place here
  // and the former pointer is restored below.
  IGO3DScrapbook::root_member = &book;
  IGO3DUnlockMessage m;
  m.Init();
  m.Show(mString("Web Strike"));
  EXPECT_EQ(text_of(m.text), "Web Strike");
  struct step {
    float dt, alpha;
  };
  // The steps add up to 0.25, 0.5, 3 and 3.5 s: halfway through the fade-in, its end, the last
  // moment of the hold and halfway through the fade-out.
  for (const step& s : {step{0.25f, 0.5f}, step{0.25f, 1.0f}, step{2.5f, 1.0f}, step{0.5f, 0.5f}}) {
    m.Update(s.dt);
    EXPECT_NEAR(m.GetAlpha(), s.alpha, 1e-4f);
  }
  EXPECT_TRUE(m.IsVisible());
  m.Update(0.51f);
  EXPECT_FALSE(m.IsVisible());
  IGO3DScrapbook::root_member = kept;
}

TEST_F(Notices, APoppedCounterHoldsASecondThenFadesOverTwoAndHides) {
  IGO3DComboCounterMessage c;
  c.Init();
  c.SetText(mString("12"));
  c.SetVisible(true);
  c.SetScale(1.5f);
  // A step of zero lets Update see the raised scale and start the timer without using any time.
  // The scale then has to return to 1, or each later step would start it again.
  c.Update(0.0f);
  c.SetScale(1.0f);
  run(c, 1.0f);
  EXPECT_FLOAT_EQ(c.GetAlpha(), 1.0f);
  run(c, 1.0f);
  EXPECT_NEAR(c.GetAlpha(), 0.5f, 1e-4f);
  // Popped again during its fade: full alpha and another second.
  c.SetScale(1.2f);
  c.Update(0.0f);
  c.SetScale(1.0f);
  EXPECT_FLOAT_EQ(c.GetAlpha(), 1.0f);
  run(c, 3.05f);
  EXPECT_FALSE(c.IsVisible());
}

TEST_F(Notices, AHintHoldsItsTimeThenFadesOverTwoSeconds) {
  IGO3DHintTextMessage h;
  h.Init();
  EXPECT_TRUE(h.permanent);
  h.Show(mString("Climb"), 3.0f);
  run(h, 2.9f);
  EXPECT_FLOAT_EQ(h.GetAlpha(), 1.0f);
  run(h, 0.1f);
  run(h, 1.0f);
  EXPECT_NEAR(h.GetAlpha(), 0.5f, 1e-4f);
  // A new hint while fading restarts the hold.
  h.Show(mString("Jump"), 1.0f);
  run(h, 0.9f);
  EXPECT_FLOAT_EQ(h.GetAlpha(), 1.0f);
  // The second hint lasts 1 s plus the 2 s fade, and 0.9 and 2.15 s take it just past that.
  run(h, 2.15f);
  EXPECT_FALSE(h.IsVisible());
  h.Show(mString("Stays"), 0.0f);
  run(h, 30.0f, 0.5f);
  EXPECT_TRUE(h.IsVisible());
  EXPECT_FLOAT_EQ(h.GetAlpha(), 1.0f);
}

TEST_F(Notices, TheMemoryCardNoticeFadesOutReadyForTheNext) {
  IGO3DMemCardMessage m;
  m.Init();
  m.ShowNotice317();
  EXPECT_EQ(text_of(m.text), "Saving");
  m.ShowNotice316();
  EXPECT_EQ(text_of(m.text), "Loading");
  m.StartTextTimer();
  m.Update(0.5f);
  EXPECT_NEAR(m.GetAlpha(), 0.5f, 1e-4f);
  // 1.1 s in all, beyond the 1 s fade, so this step does the clean-up that the checks below look
  // at.
  m.Update(0.6f);
  EXPECT_FALSE(m.IsVisible());
  EXPECT_EQ(text_of(m.text), "");
  EXPECT_FLOAT_EQ(m.GetAlpha(), 1.0f);
  EXPECT_FALSE(m.text->fading);
}

TEST_F(Notices, TheDistrictFlagPlaysWithItsSoundAndHidesWhenItsAnimationEnds) {
  // Emptied first, so the count below holds only the sounds posted in this test.
  platform::call_log_clear();
  IGO3DDistrictMarkerWidget d;
  d.Init();
  d.SetTitle(mString("Downtown"));
  EXPECT_EQ(text_of(d.title), "Downtown");
  d.Play();
  EXPECT_TRUE(d.IsVisible());
  int sounds = 0;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.call == "sound_post_event" && r.args == "ui_district_on") ++sounds;
  EXPECT_EQ(sounds, 1);
  auto meshes = give_meshes(d, "ui_district_flag");
  EXPECT_FALSE(draw(d).empty());
  game_state_record paused = g_game_state;
  paused.paused = true;
  {
    scoped_game_state pause(paused);
    // Pausing stops the drawing but not the visibility, so the flag can go on once the game does.
    EXPECT_TRUE(draw(d).empty());
    EXPECT_TRUE(d.IsVisible());
  }
  // The kit's flag has no animation: it ends at once.
  d.Update(0.016f);
  EXPECT_FALSE(d.IsVisible());
}

TEST_F(Notices, TheRootsTrackerAnswersTheCombatCodesHooks) {
  install_hero_hud_services();
  g_fe_manager = new FEManager;
  g_fe_manager->CreateFrontEnd();
  ASSERT_NE(fe_ui_root(), nullptr);
  IGO3DComboMoveTrackerWidget* t = fe_ui_root()->combo_move_tracker;
  ASSERT_NE(t, nullptr);
  hero_hud().show_move_start(names[0]);
  EXPECT_EQ(text_of(t->text), "Kick");
  hero_hud().show_move(names[0], 10);
  EXPECT_EQ(text_of(t->text), "Kick\n+10 Points");
  hero_hud().show_combo_end(3, 5);
  // Three moves are too few for a bonus line, so the 5 passed to the hook doesn't appear.
  EXPECT_EQ(text_of(t->text), "3 Move Combo Chain");
  delete g_fe_manager;
  g_fe_manager = nullptr;
  remove_hero_hud_services();
}

}  // namespace
