/*
 * Drives the meter system with test actors whose health is set directly, then reads ids,
 * positions, health, drain and drawn parameters. Updates with a step of 0 make a meter poll
 * without moving its timers, which lets a test look at the very frame of a change.
 */
#include "ui/hud/meters/boss_meters.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/hud/hud_test_support.h"

namespace {

// The actors are made after the base fixture is set up and dropped before it is torn down, so they
// live entirely within it.
class BossMeters : public hud_test::hud_fixture {
 protected:
  void SetUp() override {
    hud_fixture::SetUp();
    boss = std::make_unique<hud_test::test_actor>();
    second = std::make_unique<hud_test::test_actor>();
  }
  void TearDown() override {
    boss.reset();
    second.reset();
    hud_fixture::TearDown();
  }
  std::unique_ptr<hud_test::test_actor> boss, second;
};

TEST_F(BossMeters, IdsStartAtTwoOneMeterPerEntityAndOnlyStyleZero) {
  IGO3DBossMeterSystem s;
  const int32_t a = s.AddBossMeterEntity(boss->handle, 0);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(s.AddBossMeterEntity(boss->handle, 0), a) << "the entity's meter answers";
  EXPECT_EQ(s.meters.size(), 1u);
  EXPECT_EQ(s.AddBossMeter(1), -1);
  // The second actor has no meter yet, so the request reaches the style check instead of being
  // answered with an existing meter.
  EXPECT_EQ(s.AddBossMeterEntity(second->handle, 2), -1);
  EXPECT_EQ(s.meters.size(), 1u);
  const int32_t b = s.AddBossMeter(0);
  EXPECT_EQ(b, 3) << "refused adds take no id";
  s.RemoveBossMeter(a);
  EXPECT_EQ(s.AddBossMeterEntity(boss->handle, 0), 4) << "ids are not reused";
}

TEST_F(BossMeters, MetersStackSixtyApartAndCloseUpWhenOneGoes) {
  IGO3DBossMeterSystem s;
  ASSERT_NE(s.layout_template, nullptr);
  const float x = s.layout_template->GetX(), y = s.layout_template->GetY();
  const int32_t a = s.AddBossMeter(0), b = s.AddBossMeter(0), c = s.AddBossMeter(0);
  EXPECT_FLOAT_EQ(s.Find(a)->GetY(), y);
  EXPECT_FLOAT_EQ(s.Find(b)->GetY(), y + 60.0f);
  EXPECT_FLOAT_EQ(s.Find(c)->GetY(), y + 120.0f);
  EXPECT_FLOAT_EQ(s.Find(c)->GetX(), x);
  // Removing the middle meter moves the third from offset 120 to 60 without a further call,
  // because removal lays out the stack itself.
  s.RemoveBossMeter(b);
  EXPECT_FLOAT_EQ(s.Find(c)->GetY(), y + 60.0f);
  EXPECT_EQ(s.Find(c)->hidden_from_layout, 0) << "no meter leaves the stack by itself";
  s.RemoveAllBossMeters();
  EXPECT_TRUE(s.meters.empty());
}

TEST_F(BossMeters, ABossBelowFullShowsEightyFivePercentOfItsFraction) {
  struct row {
    int32_t hp;
    float shown;
  };
  // One hit point off full gives 0.85 x 0.99 = 0.8415, and negative health is held at 0. Each row
  // uses a new system, so its meter starts at 1.
  for (row r : {row{100, 1.0f}, row{99, 0.8415f}, row{50, 0.425f}, row{-10, 0.0f}}) {
    SCOPED_TRACE(r.hp);
    IGO3DBossMeterSystem s;
    const int32_t id = s.AddBossMeterEntity(boss->handle, 0);
    boss->set_health(r.hp);
    s.Update(0.016f);
    EXPECT_NEAR(s.GetBossMeterHealthValue(id), r.shown, 1e-6f);
  }
}

TEST_F(BossMeters, AFallDrainsOverAThirdOfASecondAndARiseShowsAtOnce) {
  IGO3DBossMeterSystem s;
  IGO3DBossMeterWidget* m = s.Find(s.AddBossMeterEntity(boss->handle, 0));
  s.Update(0.0f);
  boss->set_health(50);
  s.Update(0.0f);
  EXPECT_FLOAT_EQ(m->Shown(), 1.0f) << "the frame of the fall";
  s.Update(0.15f);
  // Halfway through the 0.3 s drain from 1.0 to 0.425, the value is 1.0 - 0.575 / 2 = 0.7125.
  EXPECT_NEAR(m->Shown(), 0.7125f, 1e-6f);
  s.Update(0.15f);
  EXPECT_FLOAT_EQ(m->Shown(), 0.425f);
  boss->set_health(70);
  s.Update(0.016f);
  EXPECT_FLOAT_EQ(m->Shown(), 0.85f * 0.7f) << "no drain runs: the rise shows at once";
}

TEST_F(BossMeters, AGoneBossKeepsItsLastValueAndAHiddenMeterNeitherPollsNorFades) {
  IGO3DBossMeterSystem s;
  const int32_t id = s.AddBossMeterEntity(boss->handle, 0);
  boss->set_health(50);
  s.Update(0.016f);
  // The handle kept by the meter no longer leads to an actor, so the next poll must leave 0.85 x
  // 0.5 = 0.425 in place.
  boss.reset();
  s.Update(0.016f);
  EXPECT_FLOAT_EQ(s.GetBossMeterHealthValue(id), 0.425f);

  const int32_t other = s.AddBossMeterEntity(second->handle, 0);
  IGO3DBossMeterWidget* m = s.Find(other);
  m->SetVisible(false);
  second->set_health(20);
  s.Update(0.016f);
  EXPECT_FLOAT_EQ(m->health, 1.0f);
  m->SetVisible(true);
  s.Update(0.0f);
  // The first visible update catches up with the health set while hidden: 0.85 x 0.2 = 0.17. That
  // counts as a fall from 1.0 and starts the drain.
  EXPECT_FLOAT_EQ(m->health, 0.17f);
  EXPECT_TRUE(m->drain.active) << "from the value it had when it was hidden";
  EXPECT_FLOAT_EQ(m->drain.from, 1.0f);
}

TEST_F(BossMeters, OnlyAScriptMeterTakesAValueAndAnUnknownIdReadsMinusOne) {
  IGO3DBossMeterSystem s;
  const int32_t script = s.AddBossMeter(0);
  const int32_t follows = s.AddBossMeterEntity(boss->handle, 0);
  EXPECT_TRUE(s.Find(script)->IsVisible()) << "a script's meter shows without an entity";
  EXPECT_EQ(s.Find(script)->script_health, 1);
  EXPECT_EQ(s.Find(follows)->script_health, 0);
  // Nothing is clamped when the value is stored; the next update brings 1.5 down to 1.0. The value
  // for the entity's meter is dropped at once, and polling keeps it at full.
  s.SetBossMeterHealthValue(script, 1.5f);
  s.SetBossMeterHealthValue(follows, 0.2f);
  s.Update(0.016f);
  EXPECT_FLOAT_EQ(s.GetBossMeterHealthValue(script), 1.0f) << "clamped";
  EXPECT_FLOAT_EQ(s.GetBossMeterHealthValue(follows), 1.0f);
  s.SetBossMeterHealthValue(99, 0.5f);
  EXPECT_FLOAT_EQ(s.GetBossMeterHealthValue(99), -1.0f);
  s.RemoveBossMeter(99);
  EXPECT_EQ(s.meters.size(), 2u);
}

TEST_F(BossMeters, AMeterFadesInAndDrawsItsBarAndFace) {
  IGO3DBossMeterSystem s;
  IGO3DBossMeterWidget* m = s.Find(s.AddBossMeterEntity(boss->handle, 0));
  EXPECT_FLOAT_EQ(m->GetAlpha(), 0.0f);
  // Half of the 0.2 s fade.
  s.Update(0.1f);
  EXPECT_FLOAT_EQ(m->GetAlpha(), 0.5f);
  s.Update(0.1f);
  EXPECT_FLOAT_EQ(m->GetAlpha(), 1.0f);
  auto meshes = give_meshes(*m, "ui_ally_meter2");
  boss->set_health(50);
  // This step sees the fall and starts the drain, and the next one runs its full 0.3 s, so the bar
  // is drawn at the settled 0.425.
  s.Update(0.0f);
  s.Update(0.3f);
  const auto drawn = draw(*m);
  const auto* bar = find(drawn, "ui_meteralt");
  const auto* face = find(drawn, "face");
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(face, nullptr);
  // Elements 12 and 13 of the transform carry the u and v offsets; the bar moves only in v.
  EXPECT_FLOAT_EQ(bar->value(mesh_param.texture_transform, 12), 0.0f);
  EXPECT_FLOAT_EQ(bar->value(mesh_param.texture_transform, 13), 0.22f + 0.48f * (1.0f - 0.425f));
  EXPECT_FLOAT_EQ(face->value(mesh_param.texture_transform, 12), 0.75f);
  EXPECT_FLOAT_EQ(face->value(mesh_param.texture_transform, 13), 0.75f);
  ASSERT_NE(find(drawn, "ui_ally_meter_frame"), nullptr);
  // A member that is neither bar nor face gets its parameters passed on untouched.
  EXPECT_FALSE(find(drawn, "ui_ally_meter_frame")->has(mesh_param.texture_transform));
  m->SetVisible(false);
  EXPECT_TRUE(draw(*m).empty());
}

}  // namespace
