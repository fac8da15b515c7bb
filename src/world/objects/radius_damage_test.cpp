/*
 * Strikes small worlds of 10 x 10 districts with world_radius_damage and reads the outcome from
 * two records: damage calls in the platform call log and pain events in pains(). Building a world
 * clears both, so a loop that builds one per case starts each case afresh. Where several different
 * victims are expected, the lists are sorted or counted first, so the tests do not rest on the
 * order of a region's set.
 */
#include "world/objects/radius_damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "world/objects/radius_damage_test_support.h"

namespace {

using namespace radius_damage_test;

// The hero mark is not part of it: add_hero sets the mark itself, and other entities name it where
// a case needs it.
constexpr uint32_t full = with_damage | with_player | with_sound;

TEST(RadiusDamage, EveryEntityPathAppliesItsFiltersInOrder) {
  world w(1);
  w.add_hero({5, 1, 5});
  w.add("crate", {6, 1, 5}, with_damage);                // in range, no player: hurt, no pain
  w.add("tracked", {5, 1, 6}, full | hero_mark);         // mission-tracked with a player: hurt, pain
  w.add("tracked_mute", {5, 1, 4}, with_damage | with_player | hero_mark);  // no sound: hurt, no pain
  w.add("tracked_no_player", {4, 1, 5}, with_damage | with_sound | hero_mark);  // spared
  w.add("no_damage", {5, 2, 5}, with_player | with_sound);
  w.add("dead", {5, 1, 5}, with_damage | dead);
  w.add("invisible", {5, 1, 5}, with_damage | hidden);
  // 4 along x and 4 along z give a squared distance of 32, over the 9 that radius 3 allows;
  // "surface", 3 along z, gives exactly 9.
  w.add("far", {9, 1, 9}, with_damage);
  w.add("surface", {5, 1, 8}, with_damage);              // exactly on the sphere

  world_radius_damage({5, 1, 5}, 3.0f, 7.9f, false, false, ai_team_none);

  std::vector<uint32_t> hurt = world::victims();
  std::sort(hurt.begin(), hurt.end());
  std::vector<uint32_t> expected = {id("hero"), id("crate"), id("tracked"), id("tracked_mute"), id("surface")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(hurt, expected);
  for (const hit& h : world::hits()) EXPECT_EQ(h.damage, 7);
  std::vector<uint32_t> pain = pains();
  std::sort(pain.begin(), pain.end());
  std::vector<uint32_t> expected_pain = {id("hero"), id("tracked")};
  std::sort(expected_pain.begin(), expected_pain.end());
  EXPECT_EQ(pain, expected_pain);
}

// The crate stands 3 along z from the centre, so the direction is (0, 0, 1) and the point's z is 8
// + 1 = 9. The damage of -2.5 is cut to -2, where rounding down would give -3.
TEST(RadiusDamage, HitPointLiesOneUnitBeyondTheVictimAwayFromTheCentre) {
  world w(1);
  w.add("crate", {5, 1, 8}, with_damage);
  world_radius_damage({5, 1, 5}, 3.0f, -2.5f, false, false, ai_team_none);
  std::vector<hit> hits = world::hits();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].damage, -2);
  EXPECT_FLOAT_EQ(hits[0].point.z, 9.0f);
  EXPECT_FLOAT_EQ(hits[0].direction.z, 1.0f);
  EXPECT_FLOAT_EQ(hits[0].direction.x, 0.0f);
}

TEST(RadiusDamage, DamageBeyondAWholeNumberTakesItsNearestEndAndNaNGivesNothing) {
  struct case_ {
    float damage;
    int32_t handed_on;
  };
  // 3e9 and -3e9 lie past the ends of int32_t, about 2.147e9 either way. NaN still makes a damage
  // call, with 0, so one hit is expected in every case.
  const case_ cases[] = {{7.9f, 7},   {-2.5f, -2}, {3e9f, INT32_MAX}, {-3e9f, INT32_MIN},
                         {std::numeric_limits<float>::infinity(), INT32_MAX},
                         {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const case_& c : cases) {
    world w(1);
    w.add("crate", {5, 1, 5}, with_damage);
    world_radius_damage({5, 1, 5}, 1.0f, c.damage, false, false, ai_team_none);
    ASSERT_EQ(world::hits().size(), 1u) << c.damage;
    EXPECT_EQ(world::hits()[0].damage, c.handed_on) << c.damage;
  }
}

TEST(RadiusDamage, ARadiusOfZeroReachesOnlyWhatStandsAtTheCentre) {
  world w(1);
  w.add("at", {5, 1, 5}, with_damage);
  // 0.01 off the centre is already out, as its squared distance is above 0.
  w.add("near", {5, 1, 5.01f}, with_damage);
  world_radius_damage({5, 1, 5}, 0.0f, 1.0f, false, false, ai_team_none);
  EXPECT_EQ(world::victims(), std::vector<uint32_t>{id("at")});
  ASSERT_EQ(world::hits().size(), 1u);
  EXPECT_FLOAT_EQ(world::hits()[0].direction.x, 0.0f);  // no direction: the hit point is the position
}

TEST(RadiusDamage, SparingMissionTrackedSkipsTheHeroAndItsKin) {
  world w(1);
  w.add_hero({5, 1, 5});
  w.add("tracked", {5, 1, 6}, full | hero_mark);
  w.add("crate", {6, 1, 5}, with_damage);
  world_radius_damage({5, 1, 5}, 3.0f, 1.0f, false, true, ai_team_none);
  EXPECT_EQ(world::victims(), std::vector<uint32_t>{id("crate")});
  EXPECT_TRUE(pains().empty());
}

TEST(RadiusDamage, ActorsOfAFriendlyTeamAreSpared) {
  world w(1);
  w.add_actor("friend", {5, 1, 5}, 1);   // team 1 likes team 6
  w.add_actor("enemy", {5, 1, 6}, 2);
  // The support code gives team 20 no AI core, so spared_by_team has no team to ask about and the
  // actor is hurt.
  w.add_actor("no_ai", {5, 1, 4}, 20);
  w.add("crate", {6, 1, 5}, with_damage);
  world_radius_damage({5, 1, 5}, 3.0f, 1.0f, false, false, 6);
  std::vector<uint32_t> hurt = world::victims();
  std::sort(hurt.begin(), hurt.end());
  std::vector<uint32_t> expected = {id("enemy"), id("no_ai"), id("crate")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(hurt, expected);

  // Without this the three hits of the first strike would be counted too, giving 7 and not 4.
  platform::call_log_clear();
  world_radius_damage({5, 1, 5}, 3.0f, 1.0f, false, false, ai_team_none);
  EXPECT_EQ(world::victims().size(), 4u);
}

TEST(RadiusDamage, TheSphereReachesConnectedDistrictsAndAnEntityInTwoIsHurtTwice) {
  world w(3);
  w.add("left", {9, 1, 5}, with_damage, 0);
  w.add("right", {11, 1, 5}, with_damage, 1);
  w.add("both", {10, 1, 5}, with_damage, 0, 1);
  w.add("beyond", {21, 1, 5}, with_damage, 2);  // the sphere does not reach the third district
  // The sphere spans x 6.5 to 12.5: it crosses the border at x 10 into the second district and
  // ends well short of the third, which begins at x 20.
  world_radius_damage({9.5f, 1, 5}, 3.0f, 1.0f, false, false, ai_team_none);
  std::vector<uint32_t> hurt = world::victims();
  EXPECT_EQ(std::count(hurt.begin(), hurt.end(), id("both")), 2);
  EXPECT_EQ(std::count(hurt.begin(), hurt.end(), id("left")), 1);
  EXPECT_EQ(std::count(hurt.begin(), hurt.end(), id("right")), 1);
  EXPECT_EQ(std::count(hurt.begin(), hurt.end(), id("beyond")), 0);
}

TEST(RadiusDamage, AtMostThirtyDistrictsAreGatheredThoughTheirConnectionsRunInRings) {
  world w(8, 5);  // 40 districts, each connected to its neighbours
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("e" + std::to_string(i));
  // Each entity stands in the middle of its own district: i = 9 is column 1 of row 1, so x 15 and
  // z 15.
  for (int i = 0; i < 40; ++i)
    w.add(names[i].c_str(), {10.0f * (i % 8) + 5, 1, 10.0f * (i / 8) + 5}, with_damage, i);
  // The farthest entity, at x 75 and z 45, is about 80.6 from the centre. All 40 are within 200,
  // so the 30 hits come from the limit on gathered districts, not from range.
  world_radius_damage({5, 1, 5}, 200.0f, 1.0f, false, false, ai_team_none);
  EXPECT_EQ(world::hits().size(), 30u);
}

TEST(RadiusDamage, NoDistrictAtTheCentreDoesNothing) {
  world w(1);
  w.add("crate", {9, 1, 9}, with_damage);
  // The crate is only 2 from the centre, but x 11 lies outside the single district, so no region
  // is walked.
  world_radius_damage({11, 1, 9}, 5.0f, 1.0f, false, false, ai_team_none);
  EXPECT_TRUE(world::hits().empty());
}

TEST(RadiusDamage, UnloadedDistrictsAreNotGathered) {
  world w(2);
  w.add("right", {11, 1, 5}, with_damage, 1);
  // The entity, 1.5 from the centre, is in range; only the cleared flag keeps it from being hurt.
  w.district(1)->flags &= ~region_flag_loaded;
  world_radius_damage({9.5f, 1, 5}, 3.0f, 1.0f, false, false, ai_team_none);
  EXPECT_TRUE(world::hits().empty());
}

TEST(RadiusDamage, HeroOnlyHurtsTheHeroAloneWithoutTestingLifeOrVisibility) {
  world w(1);
  // On the region path either hidden or dead would be enough to spare this hero.
  w.add_hero({5, 1, 5}, full | hidden | dead);
  w.add("crate", {6, 1, 5}, with_damage);
  world_radius_damage({5, 1, 5}, 3.0f, 2.0f, true, false, ai_team_none);
  EXPECT_EQ(world::victims(), std::vector<uint32_t>{id("hero")});
  EXPECT_EQ(pains(), std::vector<uint32_t>{id("hero")});
}

TEST(RadiusDamage, HeroOnlyNeedsAHeroInRangeWithDamageAndPlayerInterfaces) {
  struct case_ {
    const char* what;
    bool hero;
    vector3d at;
    uint32_t parts;
  };
  // Each case breaks one condition of hurt_hero, so a hit that appears points at the check that
  // let it through.
  const case_ cases[] = {
      {"no hero", false, {5, 1, 5}, full},
      {"out of range", true, {9, 1, 9}, full},
      {"no damage interface", true, {5, 1, 5}, with_player | with_sound},
      {"no player interface", true, {5, 1, 5}, with_damage | with_sound},
  };
  for (const case_& c : cases) {
    world w(1);
    if (c.hero) w.add_hero(c.at, c.parts);
    world_radius_damage({5, 1, 5}, 3.0f, 2.0f, true, false, ai_team_none);
    EXPECT_TRUE(world::hits().empty()) << c.what;
    EXPECT_TRUE(pains().empty()) << c.what;
  }
  world w(1);
  w.add_hero({5, 1, 5}, with_damage | with_player);  // no sound interface: hurt without pain
  world_radius_damage({5, 1, 5}, 3.0f, 2.0f, true, false, ai_team_none);
  EXPECT_EQ(world::victims(), std::vector<uint32_t>{id("hero")});
  EXPECT_TRUE(pains().empty());
}

}  // namespace
