/*
 * Drives the HUD meters frame by frame and checks the value, the trailing value and the texture
 * offsets they draw with. The fixture's health and special objects stand for the game meters: a
 * test writes them, calls Update, then reads the widget or the meshes that draw returns. Tests of
 * the trail depend on the exact number of updates, because the ease starts one frame after the
 * change. The hero, meter manager and upgrade manager are globals that tests change in place.
 */
#include "ui/hud/meters/hud_meters.h"

#include <gtest/gtest.h>

#include <memory>

#include "audio/game_sound_objects.h"
#include "core/strings/mstring.h"
#include "ui/hud/hud_test_support.h"
#include "ui/text/text.h"

namespace {

using hud_test::hud_fixture;

// Owns the entity that serves as the hero. SetUp does not assign it to g_hero, so a test that
// needs a hero must do that itself.
class HudMeters : public hud_fixture {
 protected:
  // Runs frames of dt until the meter's trailing part has settled.
  template <class M>
  void settle(M& m) {
    // A meter that is not trailing yet would end the loop before its first update, so two frames
    // are forced: one to pick up the new value and one to start easing. At the slowest rate of 0.1
    // per second a full bar takes under 10 s, well inside the 20 s that 400 frames give.
    for (int i = 0; i < 400 && (i < 2 || m.trailing); ++i) m.Update(0.05f);
    // A failed ASSERT here leaves only this helper, and the test that called it goes on.
    ASSERT_FALSE(m.trailing);
  }
  void SetUp() override {
    hud_fixture::SetUp();
    hero_entity = std::make_unique<entity>(string_hash("hud_meters_hero"), 0u);
    hero = hero_entity.get();
  }
  void TearDown() override {
    // The global is cleared before the entity dies, so that it never points at a deleted hero.
    hud_test::g_hero = nullptr;
    hero_entity.reset();
    hud_fixture::TearDown();
  }
  // Any entity will do for the hero: the meters read only that one exists.
  std::unique_ptr<entity> hero_entity;
  // Borrowed from hero_entity, and null again only in a new fixture.
  entity* hero = nullptr;
};

TEST_F(HudMeters, AHealthDropDrainsFromTheFrameAfterItAndARiseEndsTheDrain) {
  hud_test::g_hero = hero;
  IGO3DHeroHealthWidget m;
  health.value = 1.0f;
  settle(m);
  health.value = 0.4f;
  m.Update(0.1f);
  EXPECT_FLOAT_EQ(m.value, 0.4f) << "the top part shows the drop at once";
  EXPECT_FLOAT_EQ(m.trailing_value, 1.0f) << "the base part holds on the frame of the drop";
  m.Update(0.1f);
  EXPECT_NEAR(m.trailing_value, 1.0f - 0.34f * 0.1f, 1e-6f) << "0.1 + 0.4 x 0.6 per second";
  // A second drop while trailing does not restart the trail.
  health.value = 0.3f;
  // The trail stands at 0.966 here. The gap to 0.3 is 0.666, so the rate is 0.3664 per second and
  // the next frame ends near 0.929. A restarted trail would have held at 0.966 for a frame.
  const float before = m.trailing_value;
  m.Update(0.1f);
  EXPECT_NEAR(m.trailing_value, before - (0.1f + 0.4f * (before - 0.3f)) * 0.1f, 1e-6f);
  // A rise during the drain ends it: both parts show the new value.
  health.value = 0.8f;
  // The new value 0.8 is still below the trailing 0.929, yet it counts as a rise because it is
  // compared with the previous value, 0.3.
  m.Update(0.1f);
  EXPECT_FALSE(m.trailing);
  EXPECT_FLOAT_EQ(m.trailing_value, 0.8f);
  // A drain snaps to the value when it reaches it.
  health.value = 0.7f;
  // The trail is off on entry, so the first two updates have to be forced here as well.
  for (int i = 0; i < 100 && (i < 2 || m.trailing); ++i) m.Update(0.1f);
  EXPECT_FALSE(m.trailing);
  EXPECT_FLOAT_EQ(m.trailing_value, 0.7f);
}

TEST_F(HudMeters, TheSpecialMeterFillsGraduallyAndEmptiesAtOnce) {
  IGO3DSpecialMeterWidget m;
  special.value = 0.2f;
  settle(m);
  special.value = 0.9f;
  m.Update(0.1f);
  EXPECT_FLOAT_EQ(m.trailing_value, 0.2f) << "the rise fills from the next frame";
  m.Update(0.1f);
  // The frame takes the trailing value from 0.2 to 0.238.
  EXPECT_NEAR(m.trailing_value, 0.2f + 0.38f * 0.1f, 1e-6f) << "0.1 + 0.4 x 0.7 per second";
  // No forced frames are needed, since the trail is already running.
  for (int i = 0; i < 200 && m.trailing; ++i) m.Update(0.1f);
  EXPECT_FLOAT_EQ(m.trailing_value, 0.9f) << "arrives exactly";
  special.value = 0.5f;
  m.Update(0.1f);
  EXPECT_FALSE(m.trailing);
  EXPECT_FLOAT_EQ(m.trailing_value, 0.5f) << "a fall shows at once";
}

TEST_F(HudMeters, WithoutAHeroTheHealthMeterKeepsItsValueAndWithoutMetersTheSpecialReadsZero) {
  hud_test::g_hero = hero;
  IGO3DHeroHealthWidget h;
  IGO3DSpecialMeterWidget s;
  health.value = 0.6f;
  special.value = 0.7f;
  h.Update(0.1f);
  s.Update(0.1f);
  hud_test::g_hero = nullptr;
  // The game value changes while there is no hero, so a meter that still read it would show 0.1
  // instead of 0.6.
  health.value = 0.1f;
  h.Update(0.1f);
  EXPECT_FLOAT_EQ(h.value, 0.6f);
  hud_test::g_hero = hero;
  g_meter_manager = nullptr;
  h.Update(0.1f);
  s.Update(0.1f);
  EXPECT_FLOAT_EQ(h.value, 0.6f) << "no meter manager: the health meter holds too";
  EXPECT_FLOAT_EQ(s.value, 0.0f) << "the special meter reads 0";
  // Puts the fixture's manager back, so that the null does not outlast the checks that need it.
  g_meter_manager = &meters;
}

TEST_F(HudMeters, TheArtStageIsTheTiersReachedInFifths) {
  struct row {
    int32_t level, count, band;
  };
  // The band is level x 5 / count, rounded down and kept within 0..4. So 1 of 6 gives 0.83 and
  // band 0, 3 of 10 gives 1.5 and band 1, and 5 of 5 gives 5, held at 4. A count of 0 or a
  // negative level gives 0.
  const row rows[] = {{1, 6, 0}, {1, 5, 1}, {3, 5, 3}, {5, 5, 4}, {7, 5, 4}, {3, 10, 1},
                      {10, 10, 4}, {4, 0, 0}, {-3, 5, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.level << " of " << r.count);
    set_tiers(r.level, r.count);
    EXPECT_EQ(hud_level_band(), r.band);
    IGO3DSpecialMeterWidget s;
    // The band is refreshed as part of reading the value, so one update is enough.
    s.Update(0.1f);
    EXPECT_EQ(s.level_band, r.band);
  }
  g_upgrade_manager = nullptr;
  EXPECT_EQ(hud_level_band(), 0);
}

TEST_F(HudMeters, OnlyTheCurrentStageDrawsWithTheFillOnItsTopAndBase) {
  hud_test::g_hero = hero;
  set_tiers(1, 5);
  IGO3DHeroHealthWidget m;
  auto meshes = give_meshes(m, "ui_hud_hero_health_model");
  health.value = 1.0f;
  settle(m);
  health.value = 0.4f;
  // Exactly one update: the value is 0.4 while the trailing part still holds 1.0, which lets the
  // two bars be told apart below.
  m.Update(0.1f);
  const auto drawn = draw(m);
  for (const auto& d : drawn) {
    // The frame shares the name prefix but belongs to no stage, so it has no stage digit to check.
    const bool stage_member = d.name.find("ui_hud_hero_health_") == 0 && d.name != "ui_hud_hero_health_frame";
    if (stage_member) {
      EXPECT_EQ(d.name.back(), '2') << d.name << ": stage 1 draws the second set";
    }
  }
  const auto* top = find(drawn, "ui_hud_hero_health_meter_top_2");
  const auto* base = find(drawn, "ui_hud_hero_health_meter_base_2");
  const auto* back = find(drawn, "ui_hud_hero_health_back_2");
  const auto* frame = find(drawn, "ui_hud_hero_health_frame");
  ASSERT_NE(top, nullptr);
  ASSERT_NE(base, nullptr);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(frame, nullptr) << "a member of no stage draws as the base draws it";
  // With lo 0 and hi 0.5 the top part moves by -0.5 x 0.6 = -0.3, and the base part, at 1.0, does
  // not move.
  EXPECT_FLOAT_EQ(top->value(mesh_param.texture_offset, 0), -0.5f * (1.0f - 0.4f));
  EXPECT_FLOAT_EQ(base->value(mesh_param.texture_offset, 0), 0.0f) << "the trailing part is still full";
  EXPECT_FLOAT_EQ(top->value(mesh_param.texture_offset, 1), 0.0f);
  EXPECT_FALSE(back->has(mesh_param.texture_offset));
  EXPECT_FALSE(frame->has(mesh_param.texture_offset));
  EXPECT_EQ(drawn.size(), 5u) << "four members of the stage and the frame";
}

TEST_F(HudMeters, TheSpecialMeterDrawsItsBarFromTheTrailingValue) {
  IGO3DSpecialMeterWidget m;
  auto meshes = give_meshes(m, "ui_hud_hero_special_model");
  special.value = 0.2f;
  settle(m);
  special.value = 0.9f;
  m.Update(0.1f);
  const auto drawn = draw(m);
  EXPECT_EQ(drawn.size(), 3u) << "meter, back and stroke of stage 0";
  const auto* bar = find(drawn, "ui_hud_hero_special_meter_1");
  ASSERT_NE(bar, nullptr);
  // The trailing 0.2 gives -0.4. Had the bar followed the value 0.9, the offset would be -0.05.
  EXPECT_FLOAT_EQ(bar->value(mesh_param.texture_offset, 0), -0.5f * (1.0f - 0.2f));
}

TEST_F(HudMeters, TheMissionMeterIsHiddenUntilShownAndTellsTheSoundLayerWhileVisible) {
  IGO3DMissionSpecificMeter m;
  EXPECT_FALSE(m.IsVisible());
  m.Init();
  EXPECT_FALSE(m.IsVisible());
  // The sound layer's value is set to a known 0 first, so that the hidden check does not depend on
  // what ran before.
  sound_set_mission_meter(0.0f);
  m.SetValue(0.25f);
  m.Update(0.1f);
  EXPECT_FLOAT_EQ(sound_mission_meter(), 0.0f) << "hidden: nothing reaches the sound layer";
  m.SetVisible(true);
  m.Update(0.1f);
  EXPECT_FLOAT_EQ(sound_mission_meter(), 0.25f);
  EXPECT_FLOAT_EQ(m.trailing_value, 0.0f) << "no trailing";

  auto meshes = give_meshes(m, "ui_hud_mission_meter_model");
  EXPECT_EQ(m.free_texts.size(), 1u) << "the bottom label draws with the widget";
  const auto drawn = draw(m);
  const auto* bar = find(drawn, "ui_hud_meter_mission_spec_bar");
  ASSERT_NE(bar, nullptr);
  // A value of 0.25 leaves 0.75 of the bar empty, an offset of -0.375.
  EXPECT_FLOAT_EQ(bar->value(mesh_param.texture_offset, 0), -0.5f * 0.75f);
  m.SetLabel(mString("Fuel"), false);
  EXPECT_TRUE(m.bottom_label->IsVisible());
  EXPECT_FALSE(m.top_label->IsVisible());
  EXPECT_STREQ(m.bottom_label->GetText().c_str(), "Fuel");
}

TEST_F(HudMeters, TheGenericMeterLoadsItsModelOnceAndMovesItsBarTexture) {
  IGO3DGenericMeterWidget m(0);
  m.Init();
  EXPECT_TRUE(m.IsVisible());
  EXPECT_EQ(m.initialised, 1u);
  EXPECT_EQ(m.mesh_param_b, 1);
  m.BindAssets();
  const uint32_t model = m.model;
  ASSERT_NE(model, 0u);
  m.BindAssets();
  EXPECT_EQ(m.model, model) << "a second bind keeps the model";
  EXPECT_GE(m.bar_member, 0);
  EXPECT_EQ(m.member_texts.size(), 2u) << "both labels at their markers";
  auto meshes = give_meshes(m, "ui_HUD_simple_meter");
  // No Update follows, so the bar must draw from the stored value: the trailing value is still 0.
  m.SetValue(0.3f);
  const auto drawn = draw(m);
  const auto* bar = find(drawn, "ui_meter_bar");
  ASSERT_NE(bar, nullptr);
  // This meter moves its bar through the texture matrix and by the value itself, -(0.5 x 0.3),
  // where the others set an offset from the empty part, which would be -0.35.
  EXPECT_FLOAT_EQ(bar->value(mesh_param.texture_transform, 12), -0.15f) << "translation -(0.5 x value)";
  EXPECT_FLOAT_EQ(bar->value(mesh_param.texture_transform, 0), 1.0f);
  m.SetLabel(mString("top"), true);
  EXPECT_TRUE(m.top_label->IsVisible());
  EXPECT_FALSE(m.bottom_label->IsVisible());
}

}  // namespace
