/*
 * Checks the agility gauge from its button mapping and sweep to its scoring, hotspot glow, cross
 * and hero hooks. The fixture's hotspot height of 300 fixes the expected numbers: the sweep runs
 * from 260 to 335 and the full score from 280 to 320. Some tests move time on through Update,
 * others place the glyph by hand to test the scoring alone. The last one builds a real front end
 * and works through the hook table.
 */
#include "ui/hud/gauges/agility_gauge.h"

#include <gtest/gtest.h>

#include "hero/interface/hero_hud.h"
#include "ui/hud/hero_hud_link.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/hud_test_support.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"

namespace {

class Agility : public hud_test::hud_fixture {
 protected:
  // The gauge shown with a glyph; the hotspot stands at (320, 300).
  void show(IGO3DAgilityTest& a, float period) {
    a.Init();
    // Made while the gauge is still hidden, so the SetShown below is a real change that reveals
    // the glyph and puts it at the top.
    a.SetButtonGlyph(8);
    a.SetPeriod(period);
    a.SetShown(true);
  }
};

TEST(PatternToGlyph, ChallengeButtonsMapToGlyphTypes) {
  // The table is indexed by button; 16 is the first value past the known ones, and -1 is tried
  // separately for the lower end.
  const int32_t expected[17] = {9, 9, 9, 9, 10, 10, 10, 10, 0, 3, 2, 1, 4, 5, 6, 7, 12};
  for (int32_t b = 0; b < 17; ++b) EXPECT_EQ(PatternToGlyph(b), expected[b]) << b;
  EXPECT_EQ(PatternToGlyph(-1), 12);
}

TEST_F(Agility, TheGlyphSweepsPastTheHotspotAndFadesByItsDistance) {
  IGO3DAgilityTest a;
  show(a, 1.0f);
  ASSERT_NE(a.glyph, nullptr);
  EXPECT_FLOAT_EQ(a.hotspot->GetY(), 300.0f);
  struct step {
    float dt, y, alpha;
  };
  // The steps add up to elapsed times of 0, 0.5 and 1. Halfway the glyph is at 260 + 0.5 * 75 =
  // 297.5, and its alpha is 37.5 / 40 = 0.9375.
  for (const step& s : {step{0.0f, 260.0f, 0.0f}, step{0.5f, 297.5f, 0.9375f}, step{0.5f, 335.0f, 0.0f}}) {
    a.Update(s.dt);
    EXPECT_FLOAT_EQ(a.glyph->GetY(), s.y);
    EXPECT_NEAR(a.glyph->GetAlpha(), s.alpha, 1e-5f);
    EXPECT_FLOAT_EQ(a.glyph->GetX(), 320.0f);
  }
  EXPECT_FLOAT_EQ(a.glyph->GetScale(), 1.5f);
  EXPECT_FLOAT_EQ(a.hotspot->GetScale(), 1.5f);
  EXPECT_FLOAT_EQ(a.hotspot->glyph_y, 335.0f);
  a.looping = 1;
  // The elapsed time reaches 1.1, past the period of 1, so it returns to 0 and the glyph to the
  // top.
  a.Update(0.1f);
  EXPECT_FLOAT_EQ(a.glyph->GetY(), 260.0f);

  // Period 0: the bottom of the sweep.
  a.SetPeriod(-3.0f);
  // The negative period was stored as 0, which puts the glyph at the end whatever the elapsed
  // time.
  a.Update(0.0f);
  EXPECT_FLOAT_EQ(a.glyph->GetY(), 335.0f);
}

TEST_F(Agility, AccuracyIsFullInsideTheBandAndFallsToTheEnds) {
  IGO3DAgilityTest a;
  show(a, 1.0f);
  struct row {
    float g, accuracy;
  };
  // 280 and 320 are the edges of the band and still score in full. The two halves come from
  // different slopes: 10 / 20 above the hotspot and 1 - 7.5 / 15 below it.
  for (const row& r : {row{270.0f, 0.5f}, row{280.0f, 1.0f}, row{320.0f, 1.0f}, row{327.5f, 0.5f}, row{260.0f, 0.0f},
                       row{335.0f, 0.0f}}) {
    a.glyph->SetPosition2D(320.0f, r.g);
    EXPECT_FLOAT_EQ(a.GetAccuracy(), r.accuracy) << r.g;
    EXPECT_EQ(a.IsPerfect(), r.accuracy == 1.0f) << r.g;
  }
  // This gauge never gets a glyph, so there is nothing to score.
  IGO3DAgilityTest bare;
  EXPECT_FLOAT_EQ(bare.GetAccuracy(), 0.0f);
}

TEST_F(Agility, ALitHotspotHoldsTheGlyphAndGlowsInOverAFifthOfASecond) {
  IGO3DAgilityTest a;
  show(a, 1.0f);
  auto meshes = give_meshes(*a.hotspot, "ui_hud_toa_drop_model");
  a.Update(0.3f);
  a.LightHotspot();
  // A value other than 0 is needed here: a restarted glow would show up as 0 after the second
  // call.
  a.hotspot->glow_time = 0.05f;
  a.LightHotspot();  // the first glow stays
  EXPECT_FLOAT_EQ(a.hotspot->glow_time, 0.05f);
  EXPECT_TRUE(a.IsHotspotLit());
  a.hotspot->glow_time = 0.0f;
  EXPECT_EQ(find(draw(*a.hotspot), "ui_TOA_drop_glow_1"), nullptr) << "no glow at the moment it lights";
  // Without the hold the elapsed 0.4 s would put the glyph at 290. The same step brings the glow
  // to half of its 0.2 s.
  a.Update(0.1f);
  EXPECT_FLOAT_EQ(a.glyph->GetY(), 300.0f) << "held on the hotspot";
  auto drawn = draw(*a.hotspot);
  const hud_test::drawn_member* glow = find(drawn, "ui_TOA_drop_glow_web");
  ASSERT_NE(glow, nullptr);
  EXPECT_NEAR(a.hotspot->glow_time / IGO3DAgilityHotspot::glow_seconds, 0.5f, 1e-5f);
  // The glow would reach 0.4 s here but stops at its limit.
  a.Update(0.3f);
  EXPECT_FLOAT_EQ(a.hotspot->glow_time, 0.2f);
  EXPECT_NE(find(draw(*a.hotspot), "ui_TOA_drop_rotator"), nullptr);
  // Shown again: the hotspot is dark and the glyph back at the top.
  a.SetShown(false);
  // Hiding first matters, since showing a shown gauge resets nothing.
  a.SetShown(true);
  EXPECT_FALSE(a.IsHotspotLit());
  EXPECT_FALSE(a.stopped);
  a.Update(0.0f);
  EXPECT_FLOAT_EQ(a.glyph->GetY(), 260.0f);
  EXPECT_EQ(find(draw(*a.hotspot), "ui_TOA_drop_glow_2"), nullptr);
}

TEST_F(Agility, TheFailedLookIsTheGlyphsCrossAndGoesWhenShownAgain) {
  IGO3DAgilityTest a;
  show(a, 1.0f);
  a.SetCrossed(true);
  ASSERT_TRUE(a.glyph->HasBomb());
  IGO3DWidget* cross = a.glyph->bomb;
  a.SetCrossed(true);
  // The same pointer shows that the second call kept the first cross.
  EXPECT_EQ(a.glyph->bomb, cross);
  a.SetShown(false);
  EXPECT_FALSE(a.glyph->HasBomb());
  EXPECT_FALSE(a.crossed);
  EXPECT_FALSE(a.glyph->IsVisible());
}

TEST_F(Agility, ButtonsShowTheFirstButtonsGlyphAndAnEmptySequenceNone) {
  IGO3DAgilityTest a;
  a.Init();
  // Button 12 maps to glyph type 4; the 3 behind it would give 9 and must be ignored.
  a.SetButtons({12, 3});
  ASSERT_NE(a.glyph, nullptr);
  EXPECT_EQ(a.glyph->type, 4);
  // An unknown button still creates a glyph widget, of type 12; only an empty sequence leaves the
  // pointer null.
  a.SetButtons({16});
  ASSERT_NE(a.glyph, nullptr);
  EXPECT_EQ(a.glyph->type, 12);
  // Crossed first, so that the empty sequence has a flag to clear.
  a.SetCrossed(true);
  a.SetButtons({});
  EXPECT_EQ(a.glyph, nullptr);
  EXPECT_EQ(a.crossed, 0);
  // Nothing to sweep or draw, and the timing reads as a miss.
  a.SetShown(true);
  a.Update(0.1f);
  a.Draw();
  EXPECT_FLOAT_EQ(a.GetAccuracy(), 0.0f);
}

TEST_F(Agility, TheAgilityStatesHooksReachTheRootsGauge) {
  install_hero_hud_services();
  // The hooks are installed before a front end exists, and must already answer.
  EXPECT_FALSE(hero_hud().is_visible());
  g_fe_manager = new FEManager;
  g_fe_manager->CreateFrontEnd();
  IGO3DAgilityTest* a = fe_ui_root()->agility_test;
  ASSERT_NE(a, nullptr);
  hero_hud().set_button_glyph(9);
  EXPECT_EQ(a->glyph->type, 3);
  hero_hud().set_visible(true);
  EXPECT_TRUE(hero_hud().is_visible());
  hero_hud().set_failed(true);
  EXPECT_TRUE(hero_hud().is_failed());
  // Called on the gauge itself, as the hooks only ask whether the hotspot is lit.
  a->LightHotspot();
  EXPECT_TRUE(hero_hud().is_hotspot_lit());
  a->glyph->SetPosition2D(a->hotspot->GetX(), a->hotspot->GetY());
  EXPECT_FLOAT_EQ(hero_hud().get_accuracy(), 1.0f);
  EXPECT_TRUE(hero_hud().is_perfect());
  delete g_fe_manager;
  g_fe_manager = nullptr;
  remove_hero_hud_services();
  // The table can still be called after the removal and answers 0.
  EXPECT_FLOAT_EQ(hero_hud().get_accuracy(), 0.0f);
}

}  // namespace
