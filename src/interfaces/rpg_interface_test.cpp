/*
 * Drives experience awards through an rpg_interface and checks where the points land: the pool,
 * the stats, the reward orbs and the quest events. The fixture swaps in service tables whose
 * callbacks write to file-level globals, so an award can be followed from the call to the orbs and
 * the credited stat. SetUp resets those globals because they outlive each test. The RpgStat tests
 * use no fixture and check one stat's levelling arithmetic.
 */
#include "interfaces/rpg_interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "interfaces/base/quest_event_sink.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/reward_services.h"

namespace {

std::vector<float> g_orbs;
std::vector<int32_t> g_quest_events;
bool g_accept_orbs = true;
bool g_blocked = false;

rpg_stat* make_stat(float value, float minimum, float maximum, int32_t level, int32_t max_level, float base,
                    float exponent, float slowdown) {
  auto* s = new rpg_stat();
  s->value = value;
  s->minimum = minimum;
  s->maximum = maximum;
  s->rate = 1.0f;
  s->level = level;
  s->minimum_level = 0;
  s->maximum_level = max_level;
  s->base = base;
  s->exponent = exponent;
  s->slowdown = slowdown;
  return s;
}

class Rpg : public ::testing::Test {
 protected:
  void SetUp() override {
    g_orbs.clear();
    g_quest_events.clear();
    g_accept_orbs = true;
    g_blocked = false;
    interfaces_game_services s{};
    // The amount is noted before the answer is given, so a refused orb still shows up in g_orbs.
    s.spawn_reward_orb = [](entity_base*, float amount, int32_t, const vector3d&, uint32_t) {
      g_orbs.push_back(amount);
      return g_accept_orbs;
    };
    s.mission_blocks_experience = [] { return g_blocked; };
    installed = std::make_unique<scoped_install<interfaces_game_services>>(interfaces_game, s);
    // Starts from the sink in force and replaces one member, so the other quest callbacks stay as
    // they were; the game services above start from an empty table instead.
    quest_event_sink_services quests = quest_event_sink();
    quests.quest_game_event = [](int32_t e) { g_quest_events.push_back(e); };
    quests_installed = std::make_unique<scoped_install<quest_event_sink_services>>(quest_event_sink, quests);
    // Six stats, every one of threshold 100 (base 50, exponent 0).
    for (int i = 0; i < 6; ++i) rpg.stats.push_back(make_stat(0, 0, 100, 1, 10, 50, 0, 0));
  }
  float value(int32_t stat) const { return rpg.stat(stat)->value; }

  rpg_interface rpg;
  std::unique_ptr<scoped_install<interfaces_game_services>> installed;
  std::unique_ptr<scoped_install<quest_event_sink_services>> quests_installed;
};

TEST_F(Rpg, FortyFiveIsCreditedInPiecesOfTwentyTwentyFiveOneOrbEach) {
  rpg.add_experience(45.0f, 6, vector3d{}, nullptr);
  EXPECT_EQ(g_orbs, (std::vector<float>{20.0f, 20.0f, 5.0f}));
  EXPECT_FLOAT_EQ(value(3), 45.0f);  // ground credits stat 3 with the award, no more
  EXPECT_FLOAT_EQ(rpg.experience_pool, 45.0f);
}

TEST_F(Rpg, ARefusedOrbCreditsTheRestAtOnce) {
  g_accept_orbs = false;
  rpg.add_experience(45.0f, 6, vector3d{}, nullptr);
  // Only the first piece was tried: the refusal ends the spawning, yet stat 3 still gets all 45,
  // so no points are lost with the orb.
  EXPECT_EQ(g_orbs, (std::vector<float>{20.0f}));
  EXPECT_FLOAT_EQ(value(3), 45.0f);
}

TEST_F(Rpg, AHugeAwardStopsAtTwoHundredOrbsAndNonFiniteAmountsAreDropped) {
  rpg.add_experience(1.0e6f, 0, vector3d{}, nullptr);
  // Pieces of 20 would take 50,000 orbs for this award; the cap limits the orbs and not the
  // points, as the pool still takes the full amount.
  EXPECT_EQ(g_orbs.size(), 200u);
  EXPECT_FLOAT_EQ(rpg.experience_pool, 1.0e6f);
  const float pool = rpg.experience_pool;
  for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
    rpg.add_experience(bad, 0, vector3d{}, nullptr);
    rpg.award_experience(bad, 0);
    rpg.add_to_pool(bad);
  }
  EXPECT_EQ(rpg.experience_pool, pool);
}

TEST_F(Rpg, KindsSplitOverTheirStats) {
  struct split {
    int32_t kind;
    std::vector<float> values;  // stats 0-5 after 8 points
  };
  // Kind 0 shares 8 points four ways (2 each) and kind 3 two ways (4 each); 8 and -1 match no kind
  // and credit no stat.
  const split cases[] = {
      {0, {2, 2, 2, 2, 0, 0}}, {1, {0, 0, 0, 0, 8, 0}}, {2, {0, 0, 0, 0, 0, 8}}, {3, {0, 0, 0, 0, 4, 4}},
      {4, {0, 8, 0, 0, 0, 0}}, {5, {8, 0, 0, 0, 0, 0}}, {6, {0, 0, 0, 8, 0, 0}}, {7, {0, 0, 8, 0, 0, 0}},
      {8, {0, 0, 0, 0, 0, 0}}, {-1, {0, 0, 0, 0, 0, 0}}};
  for (const split& c : cases) {
    for (uint32_t i = 0; i < 6; ++i) rpg.stat(i)->value = 0;
    rpg.award_experience(8.0f, c.kind);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(value(i), c.values[i]) << "kind " << c.kind << " stat " << i;
  }
  g_blocked = true;
  const float pool = rpg.experience_pool;
  rpg.award_experience(8.0f, 6);
  EXPECT_EQ(rpg.experience_pool, pool);
}

TEST(RpgStat, LevelRollsOverAndTheFillingPartIsUsedUp) {
  // rate 1, no slowdown, minimum 0, threshold 10, value 8, 5 points.
  rpg_stat s;
  s.value = 8;
  s.maximum = 10;
  s.level = 1;
  s.maximum_level = 5;
  s.base = 5;
  s.exponent = 0;
  s.add_experience(5.0f);
  EXPECT_EQ(s.level, 2);
  EXPECT_FLOAT_EQ(s.value, 3.0f);
  EXPECT_FLOAT_EQ(s.maximum, 10.0f);
}

TEST(RpgStat, ThresholdCurveAndSlowdown) {
  rpg_stat s;
  s.base = 10;
  s.exponent = 2;
  // The figure fits base x (1 + level^exponent): 10 x (1 + 3^2) = 100. With exponent 0 the level
  // drops out, which gives the fixture's 50 x 2 = 100.
  EXPECT_FLOAT_EQ(s.threshold(3), 100.0f);
  rpg_stat near, far;
  for (rpg_stat* t : {&near, &far}) {
    t->maximum = 100;
    t->level = 1;
    t->maximum_level = 9;
    t->slowdown = 2.0f;
  }
  // The slowdown grows with how full the level is: far, at 10/100, gains 5 x exp(-0.2), about
  // 4.09, while the same formula gives near, at 90/100, only 5 x exp(-1.8), about 0.83.
  near.value = 90;
  far.value = 10;
  near.add_experience(5.0f);
  far.add_experience(5.0f);
  EXPECT_LT(near.value - 90.0f, far.value - 10.0f);
  EXPECT_NEAR(far.value - 10.0f, 5.0f * std::exp(-2.0f * 0.1f), 1e-4f);
}

TEST(RpgStat, ALevelThatCannotRiseStopsAtTheTop) {
  rpg_stat top;  // at the maximum level
  top.maximum = 10;
  top.level = top.maximum_level = 3;
  top.value = 8;
  top.add_experience(50.0f);
  EXPECT_EQ(top.level, 3);
  EXPECT_FLOAT_EQ(top.value, 10.0f);
  rpg_stat flat;  // a threshold not above the minimum
  // A level of zero width takes no points to fill, so rising through it would never use the award
  // up; the level has to stay at 0 although 9 is allowed.
  flat.minimum = flat.maximum = 5;
  flat.value = 5;
  flat.maximum_level = 9;
  flat.add_experience(1.0f);
  EXPECT_EQ(flat.level, 0);
}

TEST_F(Rpg, APurchaseDearerThanThePoolIsRefused) {
  rpg.experience_pool = 30;
  EXPECT_FALSE(rpg.add_to_pool(-31.0f));
  EXPECT_FLOAT_EQ(rpg.experience_pool, 30.0f);
  EXPECT_TRUE(rpg.add_to_pool(-30.0f));
  EXPECT_FLOAT_EQ(rpg.experience_pool, 0.0f);
  rpg.add_to_stat(5.0f, 17);  // no stat there: only the pool
  EXPECT_FLOAT_EQ(rpg.experience_pool, 5.0f);
}

TEST_F(Rpg, SaveRecordRoundTripClampsTheLevel) {
  rpg.experience_pool = 12.5f;
  rpg.second_pool = 3.0f;
  rpg.stat(2)->level = 4;
  rpg.stat(2)->value = 40.0f;
  ASSERT_EQ(rpg.save_record_size(), 8u + 8u * 6u);
  std::vector<uint8_t> record(rpg.save_record_size());
  rpg.write_save_record(record.data());
  // Each stat takes 8 bytes after an 8-byte head: level, then value, both stored as floats. Stat 5
  // thus has its level at byte 48 and its value at byte 52.
  const float saved_level = 42.0f, saved_value = 1000.0f;  // stat 5: above its bounds
  std::memcpy(&record[8 + 8 * 5], &saved_level, 4);
  std::memcpy(&record[12 + 8 * 5], &saved_value, 4);

  // The record carries no bounds, so the stats must be in place before the load: 42 and 1000 come
  // back as 10 and 100, the limits given here.
  rpg_interface loaded;
  for (int i = 0; i < 6; ++i) loaded.stats.push_back(make_stat(0, 0, 100, 1, 10, 50, 0, 0));
  EXPECT_FALSE(loaded.read_save_record(record.data(), record.size() - 8));  // a short record applies nothing
  EXPECT_EQ(loaded.experience_pool, 0.0f);
  ASSERT_TRUE(loaded.read_save_record(record.data(), record.size()));
  EXPECT_FLOAT_EQ(loaded.experience_pool, 12.5f);
  EXPECT_FLOAT_EQ(loaded.second_pool, 3.0f);
  EXPECT_EQ(loaded.stat(2)->level, 4);
  EXPECT_FLOAT_EQ(loaded.stat(2)->value, 40.0f);
  EXPECT_EQ(loaded.stat(5)->level, 10);
  EXPECT_FLOAT_EQ(loaded.stat(5)->value, 100.0f);
}

TEST_F(Rpg, KillExperienceFromTheVictimsTallies) {
  // The tallies form two rows of eight, with the experience kind as the column: 6 credits stat 3
  // and 4 credits stat 1. Row two is divided by the running total of both rows, 30 + 10 + 10 = 50,
  // not by its own 10.
  damage_interface victim;
  victim.tallies = new float[16]{};
  victim.tallies[6] = 30;      // ground
  victim.tallies[4] = 10;      // wall: three times
  victim.tallies[8 + 6] = 10;  // overkill, ground
  award_experience_for_kill(&victim, nullptr, &rpg);
  // Row one: 23 x 30/40 = 17.25 ground, 23 x 10/40 x 3 = 17.25 wall; row two:
  // 17 x 10/50 = 3.4 ground.
  EXPECT_NEAR(value(3), 17.25f + 3.4f, 1e-4f);
  EXPECT_NEAR(value(1), 17.25f, 1e-4f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(victim.tallies[i], 0.0f);
  EXPECT_TRUE(g_quest_events.empty());  // ground and wall together: bits 3

  // The first kill zeroed the tallies, so these two kinds stand alone here and yield a single
  // event.
  victim.tallies[5] = 1;
  victim.tallies[7] = 1;
  award_experience_for_kill(&victim, nullptr, &rpg);
  EXPECT_EQ(g_quest_events, (std::vector<int32_t>{29}));
}

}  // namespace
