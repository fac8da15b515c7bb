/*
 * Feeds the distance gauge offsets by hand and checks the level, the colour in each mode, the
 * direction split and what gets drawn. Colour depends on earlier frames in distance mode, so the
 * order of the steps in those tests is part of what they check. A near end left at 0 and a far end
 * of 100 make the fraction simply the distance over 100.
 */
#include "ui/hud/gauges/distance_gauge.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/hud/hud_test_support.h"

namespace {

using S = quelly_distance_state;

class DistanceGauge : public hud_test::hud_fixture {
 protected:
  // One frame at that distance straight ahead.
  void at(IGO3DQuellyDistanceWidget& g, float d) {
    // The offset has no height, so the split never points up or down in these frames.
    g.state.offset = vector3d{d, 0.0f, 0.0f};
    g.Update(0.016f);
  }
  // Exact comparison works because tints are copied from constants, not computed.
  static bool lit(const quelly_distance_part* p, const vector3d& c) {
    return p->tint.x == c.x && p->tint.y == c.y && p->tint.z == c.z;
  }
};

TEST(DistanceFraction, TheLevelRunsFromMinusPointFourEightToOne) {
  struct row {
    float d, lo, hi, t;
  };
  // The fourth and fifth rows have ends that meet, at and just below them; the last has a negative
  // near end that counts as 0.
  for (const row& r : {row{5, 10, 50, 0}, row{30, 10, 50, 0.5f}, row{60, 10, 50, 1}, row{20, 20, 20, 1},
                       row{19, 20, 20, 0}, row{10, -5, 20, 0.5f}})
    EXPECT_FLOAT_EQ(quelly_distance_fraction(r.d, r.lo, r.hi), r.t) << r.d;
}

TEST_F(DistanceGauge, TheMarkerSwingsWithTheDistance) {
  IGO3DQuellyDistanceWidget g;
  g.state.min_distance = 10.0f;
  g.state.max_distance = 50.0f;
  // Below the near end, halfway and beyond the far end: 30 lies at 0.5, which gives 0.74 - 0.48 =
  // 0.26.
  for (auto [d, level] : {std::pair{5.0f, -0.48f}, std::pair{30.0f, 0.26f}, std::pair{60.0f, 1.0f}}) {
    at(g, d);
    EXPECT_FLOAT_EQ(g.state.level, level) << d;
  }
}

TEST_F(DistanceGauge, TheTrendFlipsOnlyAfterAWholeUnitTheOtherWay) {
  IGO3DQuellyDistanceWidget g;
  g.state.max_distance = 100.0f;
  struct step {
    float distance;
    bool green;
  };
  // Green: growing starts a trend at 20.5; a step back at 20.8 ends it; a
  // new one from 21.0 flips once past 22.0; red, shrinking from 22.5 flips
  // back once below 21.5.
  at(g, 20.0f);
  // The first frame came from a distance of 0 and so began a trend; repeating the distance ends
  // it, and the steps start clean.
  at(g, 20.0f);
  // The step back to 20.8 matters: with the reference still at 20.5, the colour would already flip
  // at 21.9.
  for (const step& s : {step{20.5f, true}, step{21.4f, true}, step{20.8f, true}, step{21.0f, true},
                        step{21.9f, true}, step{22.1f, false}, step{23.0f, false}, step{22.5f, false},
                        step{21.6f, false}, step{21.4f, true}}) {
    at(g, s.distance);
    EXPECT_EQ(g.parts.green != 0, s.green) << s.distance;
  }
}

TEST_F(DistanceGauge, TheFollowAndStealthMetersColourByTheLevel) {
  IGO3DQuellyDistanceWidget g;
  g.state.max_distance = 100.0f;
  struct row {
    uint32_t mode;
    float distance;
    bool green;
  };
  // Stealth: green for levels in (-0.285, 0.4), t about 0.132 .. 0.595.
  for (const row& r : {row{S::mode_stealth, 10.0f, false}, row{S::mode_stealth, 15.0f, true},
                       row{S::mode_stealth, 59.0f, true}, row{S::mode_stealth, 60.0f, false},
                       row{S::mode_follow, 5.0f, true}, row{S::mode_follow, 59.0f, true},
                       row{S::mode_follow, 60.0f, false}}) {
    // The rows stand close to the limits: 59 gives level 0.393 and 60 gives 0.408, on either side
    // of 0.4. Distance 5 is green only because following has no lower limit.
    g.SetMode(r.mode);
    at(g, r.distance);
    EXPECT_EQ(g.parts.green != 0, r.green) << r.mode << " " << r.distance;
    EXPECT_FALSE(g.state.split_on);
  }
}

TEST_F(DistanceGauge, TheSplitPointsAtATargetMostlyAboveOrBelow) {
  IGO3DQuellyDistanceWidget g;
  g.state.max_distance = 100.0f;
  const vector3d green{0, 1, 0}, white{1, 1, 1};
  struct row {
    vector3d offset;
    bool pair_1_lit, pair_2_lit;
  };
  for (const row& r : {row{{0, -5, 1}, true, false}, row{{0, 5, 1}, false, true}, row{{3, 1, 0}, true, true}}) {
    g.state.offset = r.offset;
    // The gauge stays green throughout: the first two offsets are equally long, which ends the
    // trend the first began, and the third is shorter.
    g.Update(0.0f);
    for (const char* name : {"DIRECTION_SPLIT 02", "DIRECTION_SPLIT 04"})
      EXPECT_TRUE(lit(g.parts.FindPart(name), r.pair_1_lit ? green : white)) << name;
    for (const char* name : {"DIRECTION_SPLIT 01", "DIRECTION_SPLIT 03"})
      EXPECT_TRUE(lit(g.parts.FindPart(name), r.pair_2_lit ? green : white)) << name;
  }
  // The aids have no split: both pairs take the colour.
  g.SetMode(S::mode_follow);
  // The same offset as the first row, which lit only pair 1 while the split was on.
  g.state.offset = vector3d{0, -5, 1};
  g.Update(0.0f);
  EXPECT_TRUE(lit(g.parts.FindPart("DIRECTION_SPLIT 01"), green));
}

TEST_F(DistanceGauge, WithTheFlipTheShownBackersFollowTheColourAndDrawTinted) {
  IGO3DQuellyDistanceWidget g;
  g.SetVisible(true);
  auto meshes = give_meshes(g, "ui_dmeter_fini");
  g.state.max_distance = 100.0f;
  g.SetMode(S::mode_follow);
  EXPECT_FALSE(g.parts.follow);
  g.SetMode(S::mode_distance);
  EXPECT_TRUE(g.parts.follow);
  g.SetOrientationFlip(true);
  at(g, 10.0f);
  // The frame at 10 started a trend there, so 30 is 20 units past it and flips the colour.
  at(g, 30.0f);  // past a unit the other way: red
  // Moving farther is no reversal while red, so the colour holds and set B stays shown.
  at(g, 40.0f);
  EXPECT_FALSE(g.parts.green);
  EXPECT_FALSE(g.parts.FindPart("BACKER")->visible);
  EXPECT_TRUE(g.parts.FindPart("BACKER01")->visible);
  g.SetFarTint(vector3d{0.25f, 0.5f, 0.75f});
  const auto drawn = draw(g);
  EXPECT_EQ(find(drawn, "BACKER"), nullptr);
  ASSERT_NE(find(drawn, "BACKER01"), nullptr);
  EXPECT_NE(find(drawn, "quelly"), nullptr);
  EXPECT_NE(find(drawn, "framer"), nullptr);
  const hud_test::drawn_member* end = find(drawn, "DM_GAUGE_END");
  ASSERT_NE(end, nullptr);

  g.Deactivate();
  EXPECT_FALSE(g.IsVisible());
  EXPECT_FALSE(g.parts.follow);
  // The colour is still red here; set A is back because the backers no longer follow it.
  EXPECT_TRUE(g.parts.FindPart("BACKER")->visible);
  EXPECT_TRUE(lit(g.parts.FindPart("DM_GAUGE_END"), vector3d{1, 1, 1}));
}

}  // namespace
