/*
 * Steps the combo meter by hand against a test hero that carries a combo interface, with a text
 * table built in memory. Tests set the combo through hit, call Update with chosen times and read
 * the texts, glows, lights, slide state and drawn tints. The steps matter: 0.2 s outlasts a slide,
 * 0.25 s outlasts a glow's fade, and 0.1 s stops halfway through a fade or flash.
 */
#include "ui/hud/meters/combo_meter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fixtures/game_data/lang_writer.h"
#include "interfaces/combo_interface.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/hud/hud_test_support.h"
#include "ui/text/text.h"

namespace {

using S = IGO3DSlideableWidget;

// bytes is a member because the table is made from its memory and must not outlive it.
class ComboMeter : public hud_test::hud_fixture {
 protected:
  void SetUp() override {
    hud_fixture::SetUp();
    lang_writer w;
    w.set_game_texts();
    // A translation whose plural format asks for more than the one number
    // the meter gives.
    w.set_text(950, "%d Hits %s %d");
    bytes = w.finish();
    table = localized_string_table_fixup(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(table, nullptr);
    global_text_table_set(table);
    hero = std::make_unique<hud_test::test_actor>();
    combo = new combo_interface();
    interface_table_insert(hero->interfaces, combo);
    combo->owner = hero.get();
    // The meter asks for the hero anew in each update, so clearing this pointer is enough to take
    // the hero away.
    hud_test::g_hero = hero.get();
  }
  void TearDown() override {
    // The global pointers to the hero and the table are each cleared before what they point to is
    // released.
    hud_test::g_hero = nullptr;
    hero.reset();
    global_text_table_set(nullptr);
    if (table != nullptr) table->release_members();
    hud_fixture::TearDown();
  }
  // A timer of 3 is a full bar, and 1.5 reads as a fill of 0.5. The kind flags are left as they
  // were.
  void hit(int32_t count, int32_t level, float timer = 3.0f) {
    combo->hit_count = count;
    combo->multiplier = level;
    combo->combo_timer = timer;
  }

  std::vector<uint8_t> bytes;
  localized_string_table* table = nullptr;
  std::unique_ptr<hud_test::test_actor> hero;
  combo_interface* combo = nullptr;
};

TEST_F(ComboMeter, HitTextsComeFromTheFormatsWithOneNumberOnly) {
  IGO3DComboMeterWidget m;
  struct row {
    int32_t hits;
    const char* text;
  };
  // The first %d takes the number; the %s and second %d have no value and must come out as
  // written.
  for (row r : {row{1, "1 Hit"}, row{2, "2 Hits %s %d"}, row{5, "5 Hits %s %d"}}) {
    hit(r.hits, 1);
    m.Update(0.016f);
    EXPECT_STREQ(m.hit_text->GetText().c_str(), r.text);
  }
  hit(0, 1);
  m.Update(0.016f);
  EXPECT_STREQ(m.hit_text->GetText().c_str(), "");
  hit(3, 1, 0.0f);
  m.Update(0.016f);
  EXPECT_STREQ(m.hit_text->GetText().c_str(), "") << "a combo whose time ran out shows nothing";
}

TEST_F(ComboMeter, LevelRisesLightTheirGlowAndALevelOfOneFadesAllOut) {
  IGO3DComboMeterWidget m;
  // A new meter remembers a multiplier of 0, so 2 counts as a rise and lights x2.
  hit(1, 2);
  m.Update(0.016f);
  EXPECT_STREQ(m.multiplier_text->GetText().c_str(), "x2");
  EXPECT_TRUE(m.glows[0].on && m.glows[0].fading_in);
  m.Update(0.25f);
  EXPECT_FALSE(m.glows[0].fading_in) << "the fade-in ends after 0.2 s";
  // x2 has finished fading in by now; EndGlow would ignore it otherwise.
  hit(2, 3);
  m.Update(0.016f);
  EXPECT_TRUE(m.glows[1].fading_in) << "x3 lights";
  EXPECT_TRUE(m.glows[0].fading_out) << "x2 fades out";
  m.Update(0.25f);
  EXPECT_FALSE(m.glows[0].on);
  // A fall that stays above 1 changes no glow.
  hit(3, 2);
  m.Update(0.016f);
  EXPECT_TRUE(m.glows[1].on);
  EXPECT_FALSE(m.glows[1].fading_out);
  hit(4, 1);
  m.Update(0.016f);
  EXPECT_TRUE(m.glows[1].fading_out);
  EXPECT_STREQ(m.multiplier_text->GetText().c_str(), "");

  // A second meter has its own remembered multiplier, so the glows left by the first do not
  // matter.
  IGO3DComboMeterWidget direct;
  hit(1, 1);
  direct.Update(0.016f);
  hit(2, 4);
  direct.Update(0.016f);
  EXPECT_TRUE(direct.glows[2].on);
  EXPECT_FALSE(direct.glows[0].on || direct.glows[1].on) << "1 to 4 lights x4 only";
}

TEST_F(ComboMeter, SlidesInOnANewHitAndOutToFourHundredWhenTheHeroGoes) {
  IGO3DComboMeterWidget m;
  EXPECT_FLOAT_EQ(m.GetX(), 400.0f);
  EXPECT_FALSE(m.IsVisible());
  hit(1, 1);
  m.Update(0.016f);
  EXPECT_EQ(m.slide_state, S::slide_sliding_in);
  EXPECT_TRUE(m.IsVisible());
  m.Update(0.2f);
  EXPECT_EQ(m.slide_state, S::slide_shown);
  EXPECT_FLOAT_EQ(m.GetX(), m.home.x);
  // The flags are set in the combo's own order; the lights run the other way, so ground lights the
  // first and wall the third.
  combo->kind_flags[combo_interface::kind_ground] = 1;
  combo->kind_flags[combo_interface::kind_wall] = 1;
  m.Update(0.016f);
  EXPECT_EQ(m.lights[0].on, 1) << "light 1 takes the third flag";
  EXPECT_EQ(m.lights[1].on, 0);
  EXPECT_EQ(m.lights[2].on, 1);
  hud_test::g_hero = nullptr;
  // Without a hero the same update clears the lights, takes the hits to 0 and starts the slide
  // out.
  m.Update(0.016f);
  EXPECT_EQ(m.hits, 0);
  EXPECT_EQ(m.lights[0].on, 0) << "no hero empties the meter";
  EXPECT_EQ(m.slide_state, S::slide_sliding_out);
  m.Update(0.2f);
  EXPECT_FLOAT_EQ(m.GetX(), 400.0f);
  EXPECT_EQ(m.slide_state, S::slide_hidden);
}

TEST_F(ComboMeter, DrawsTheTimerBarTheFlashAndOnlyLitGlowsAndLights) {
  IGO3DComboMeterWidget m;
  auto meshes = give_meshes(m, "ui_hud_combo_model");
  hit(1, 2, 1.5f);
  combo->kind_flags[combo_interface::kind_wall] = 1;
  // The zero step registers the hit and starts the flash and the x2 glow at time 0, so the next
  // 0.1 s leaves both exactly halfway.
  m.Update(0.0f);
  m.Update(0.1f);
  EXPECT_FLOAT_EQ(m.fill, 0.5f);
  auto drawn = draw(m);
  const auto* bar = find(drawn, "ui_hud_combo_meter");
  ASSERT_NE(bar, nullptr);
  // (0 - 0.5) x (1 - 0.5) = -0.25.
  EXPECT_FLOAT_EQ(bar->value(mesh_param.texture_offset, 0), -0.25f);
  const auto* flash = find(drawn, "ui_hud_combo_hit");
  ASSERT_NE(flash, nullptr);
  EXPECT_NEAR(flash->value(mesh_param.tint, 3), 0.9f - 0.9f * 0.5f, 1e-6f);
  const auto* glow = find(drawn, "ui_hud_combo_glow_x2");
  ASSERT_NE(glow, nullptr);
  EXPECT_NEAR(glow->value(mesh_param.tint, 3), 0.5f, 1e-6f) << "halfway through its fade-in";
  EXPECT_EQ(find(drawn, "ui_hud_combo_glow_x3"), nullptr);
  EXPECT_NE(find(drawn, "ui_hud_combo_state3_on"), nullptr);
  EXPECT_EQ(find(drawn, "ui_hud_combo_state1_on"), nullptr);
  EXPECT_NE(find(drawn, "ui_hud_combo_back"), nullptr);
  // A new hit during the flash restarts it.
  hit(2, 2, 1.5f);
  // The update that sees a new hit sets the flash time to 0 without adding its own step, so the
  // alpha is the full 0.9.
  m.Update(0.05f);
  drawn = draw(m);
  ASSERT_NE(find(drawn, "ui_hud_combo_hit"), nullptr);
  EXPECT_FLOAT_EQ(find(drawn, "ui_hud_combo_hit")->value(mesh_param.tint, 3), 0.9f);
  m.Update(0.3f);
  EXPECT_EQ(find(draw(m), "ui_hud_combo_hit"), nullptr) << "the flash ends after 0.2 s";
}

}  // namespace
