#include "interfaces/combo_interface.h"

#include <gtest/gtest.h>

#include <vector>

#include "interfaces/base/quest_event_sink.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/hits/damage_info.h"
#include "interfaces/reward_services.h"
#include "interfaces/rpg_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

std::vector<int32_t> g_achievements;
std::vector<int32_t> g_quest_events;
int32_t g_level_effects = 0;
struct screen_effect {
  uint32_t name;
  float x, y, depth;
};
std::vector<screen_effect> g_screen_effects;
struct award {
  float amount;
  int32_t kind;
};
std::vector<award> g_orbs;

class Combo : public ::testing::Test {
 protected:
  void SetUp() override {
    g_achievements.clear();
    g_quest_events.clear();
    g_orbs.clear();
    g_level_effects = 0;
    g_screen_effects.clear();
    interfaces_game_services s{};
    s.award_achievement = [](int32_t id) { g_achievements.push_back(id); };
    s.play_screen_point_effect = [](uint32_t name, float x, float y, float depth) {
      ++g_level_effects;
      g_screen_effects.push_back({name, x, y, depth});
    };
    s.spawn_reward_orb = [](entity_base*, float amount, int32_t kind, const vector3d&, uint32_t) {
      g_orbs.push_back({amount, kind});
      return true;
    };
    installed = std::make_unique<scoped_install<interfaces_game_services>>(interfaces_game, s);
    quest_event_sink_services quests = quest_event_sink();
    quests.quest_game_event = [](int32_t e) { g_quest_events.push_back(e); };
    quests_installed = std::make_unique<scoped_install<quest_event_sink_services>>(quest_event_sink, quests);
    for (auto [threshold, reward] : {std::pair{5, 10}, {20, 60}, {50, 300}}) {
      auto* level = new combo_level_info();
      level->threshold = threshold;
      level->reward = reward;
      combo.levels.push_back(level);
    }
  }
  void TearDown() override {
    quests_installed.reset();
    installed.reset();
  }

  combo_interface combo;
  std::unique_ptr<scoped_install<interfaces_game_services>> installed;
  std::unique_ptr<scoped_install<quest_event_sink_services>> quests_installed;
};

TEST_F(Combo, CountedHitsAndKeepAlives) {
  struct step {
    float amount;
    float timer_before;
    int32_t hits_after;
    float timer_after;
  };
  const step steps[] = {
      {0.5f, 0.0f, 0, 0.0f},   // a keep-alive with no combo running does nothing
      {2.5f, 0.0f, 2, 3.0f},   // truncated to 2 hits, timer restarted
      {0.01f, 1.0f, 2, 1.03f}, // a keep-alive adds 3 x amount
      {0.5f, 2.9f, 2, 3.0f},   // never above 3 s
      {-1.0f, 2.0f, 2, 2.0f},  // nothing at all
      {1.0f, 0.2f, 3, 3.0f},
  };
  for (const step& s : steps) {
    combo.combo_timer = s.timer_before;
    combo.inc_combo_counter(s.amount, combo_interface::kind_ground);
    EXPECT_EQ(combo.hit_count, s.hits_after) << s.amount;
    EXPECT_NEAR(combo.combo_timer, s.timer_after, 1e-5f) << s.amount;
  }
  EXPECT_EQ(combo.active, 1);
  combo.inc_combo_counter(5000.0f, 6);
  EXPECT_EQ(combo.hit_count, 999);
}

TEST_F(Combo, AchievementsAtFiftyHundredAndTwoHundredFifty) {
  combo.set_combo_counter(49);
  combo.inc_combo_counter(3.0f, 6);
  EXPECT_EQ(g_achievements, (std::vector<int32_t>{77}));
  combo.inc_combo_counter(1.0f, 6);
  EXPECT_EQ(g_achievements.size(), 1u);
  combo.set_combo_counter(99);
  combo.inc_combo_counter(152.0f, 6);
  EXPECT_EQ(g_achievements, (std::vector<int32_t>{77, 78, 79}));
}

TEST_F(Combo, ThreeDistinctKindsRaiseTheMultiplierUpToFour) {
  combo.inc_combo_counter(1.0f, 4);
  combo.inc_combo_counter(1.0f, 4);  // already flagged: changes nothing
  EXPECT_EQ(combo.distinct_kinds, 1);
  combo.inc_combo_counter(1.0f, 5);
  combo.inc_combo_counter(1.0f, 0);  // any kind 0-7 counts towards the three
  EXPECT_EQ(combo.multiplier, 2);
  EXPECT_EQ(combo.distinct_kinds, 0);
  for (int32_t kind : {4, 5, 6, 4, 5, 6, 4, 5, 6, 4, 5, 6}) combo.set_combo_stat_achieved(kind);
  EXPECT_EQ(combo.multiplier, 4);
  // At 4 the flags stay set: nothing clears them until the combo ends.
  EXPECT_EQ(combo.distinct_kinds, 3);
  combo.set_combo_stat_achieved(8);  // out of range: never reaches the flags
  combo.set_combo_stat_achieved(-1);
  combo.set_combo_stat_achieved(7);
  EXPECT_EQ(combo.distinct_kinds, 4);
}

TEST_F(Combo, LevelsClimbAndNeverFallOnALowerCount) {
  combo.inc_combo_counter(4.0f, 6);
  EXPECT_EQ(combo.level_index, -1);
  combo.inc_combo_counter(30.0f, 6);  // past two levels at once: one pair of effects
  EXPECT_EQ(combo.level_index, 1);
  EXPECT_EQ(g_level_effects, 2);
  combo.set_combo_counter(1);
  EXPECT_EQ(combo.level_index, 1);
}

// Whatever sets the counter, each change that passes one or more levels plays
// the two level effects once, at the same screen point, in order.
TEST_F(Combo, SettingTheCounterClimbsLevelsAndPlaysTheLevelEffectsOnce) {
  struct row {
    int32_t start;  // counter before (set without counting effects)
    int32_t set;
    int32_t stored;
    int32_t level;
    bool effects;
  };
  const row rows[] = {
      {0, 60, 60, 2, true},      // across all three levels in one change
      {0, 1500, 999, 2, true},   // clamped, then climbed
      {0, -3, 0, -1, false},     // clamped to 0: no level, nothing played
      {0, 4, 4, -1, false},      // just below the first level's start
      {5, 19, 19, 0, false},     // already at level 0, below level 1's 20
      {5, 20, 20, 1, true},      // exactly the start value of the next level
      {50, 0, 0, 2, false},      // a lower count never lowers the level
      {50, 999, 999, 2, false},  // no level beyond the last to climb
  };
  for (const row& r : rows) {
    combo.level_index = -1;
    combo.set_combo_counter(r.start);
    g_screen_effects.clear();
    combo.set_combo_counter(r.set);
    EXPECT_EQ(combo.hit_count, r.stored) << r.set;
    EXPECT_EQ(combo.level_index, r.level) << r.set;
    if (!r.effects) {
      EXPECT_TRUE(g_screen_effects.empty()) << r.set;
      continue;
    }
    ASSERT_EQ(g_screen_effects.size(), 2u) << r.set;
    EXPECT_EQ(g_screen_effects[0].name, compute_string_hash("update_current_combo_level_effect_1"));
    EXPECT_EQ(g_screen_effects[1].name, compute_string_hash("update_current_combo_level_effect_2"));
    for (const screen_effect& e : g_screen_effects) {
      EXPECT_EQ(e.x, 480.0f);
      EXPECT_EQ(e.y, 85.0f);
    }
    EXPECT_EQ(g_screen_effects[0].depth, 5.0f);
    EXPECT_EQ(g_screen_effects[1].depth, 10.0f);
  }
}

TEST_F(Combo, AHitThatPassesThreeLevelsPlaysEachEffectOnce) {
  combo.inc_combo_counter(2.0f, combo_interface::kind_ground);
  EXPECT_TRUE(g_screen_effects.empty());
  combo.inc_combo_counter(48.0f, combo_interface::kind_ground);
  EXPECT_EQ(combo.level_index, 2);
  ASSERT_EQ(g_screen_effects.size(), 2u);
  EXPECT_NE(g_screen_effects[0].name, g_screen_effects[1].name);
}

TEST_F(Combo, HoldTimeDelaysTheEndAndTheEndResetsAndTellsTheQuests) {
  combo.inc_combo_counter(6.0f, 6);
  combo.set_active_value(0.5f);
  combo.frame_advance(3.0f);  // taken from the hold time alone
  EXPECT_EQ(combo.active, 1);
  combo.frame_advance(2.9f);
  EXPECT_EQ(combo.active, 1);
  combo.frame_advance(0.2f);
  EXPECT_EQ(combo.active, 0);
  EXPECT_EQ(combo.last_hit_count, 6);
  EXPECT_EQ(combo.hit_count, 0);
  EXPECT_EQ(combo.level_index, -1);
  EXPECT_EQ(combo.best_hit_count, 6);
  EXPECT_EQ(combo.best_level, 0);
  EXPECT_EQ(g_quest_events, (std::vector<int32_t>{2}));
  // Level 0's reward without an owner: kept, but paid to nobody.
  EXPECT_EQ(combo.last_reward, 10);
  EXPECT_TRUE(g_orbs.empty());
}

TEST_F(Combo, MeterRisesByTheDamageValueAndEmptiesAtTheEnd) {
  combo.inc_combo_counter(1.0f, 6);
  combo.add_hit_to_meter(250, -1.0f);
  EXPECT_NEAR(combo.meter, 25.0f, 1e-4f);
  EXPECT_NEAR(combo.hold_time, 10.0f / 30.0f, 1e-6f);
  combo.add_hit_to_meter(-5, 0.25f);
  EXPECT_NEAR(combo.meter, 25.0f, 1e-4f);
  EXPECT_NEAR(combo.get_meter_fraction(), 0.25f, 1e-6f);
  combo.end_combo();
  EXPECT_EQ(combo.meter, 0.0f);
}

// Level names are the localized texts keyed by the hash of the level
// record's name; no level, an unnamed text or a missing text give "".
TEST_F(Combo, LevelNamesAreTheLocalizedTextOfTheLevelsName) {
  combo.levels[0]->name = mString("combo_good");
  combo.levels[1]->name = mString("combo_untranslated");
  combo.levels[2]->name = mString("combo_great");
  interfaces_game_services s = interfaces_game();
  s.find_global_text_index = [](uint32_t hash) -> int32_t {
    if (hash == compute_string_hash("combo_good")) return 3;
    if (hash == compute_string_hash("combo_great")) return 4;
    return -1;
  };
  s.global_text_by_index = [](int32_t index) -> const char* {
    return index == 3 ? "Good" : index == 4 ? "Great" : nullptr;
  };
  scoped_install<interfaces_game_services> texts(interfaces_game, s);
  struct row {
    int32_t level;
    const char* text;
  };
  for (const row& r : {row{-1, ""}, row{0, "Good"}, row{1, ""}, row{2, "Great"}, row{3, ""}}) {
    combo.level_index = r.level;
    combo.best_level = r.level;
    mString now, best;
    now = mString("stale");
    best = mString("stale");
    combo.get_level_name(now);
    combo.get_best_level_name(best);
    EXPECT_STREQ(now.c_str(), r.text) << r.level;
    EXPECT_STREQ(best.c_str(), r.text) << r.level;
  }
  combo.level_index = 2;
  combo.best_level = 0;
  mString now, best;
  combo.get_level_name(now);
  combo.get_best_level_name(best);
  EXPECT_STREQ(now.c_str(), "Great");
  EXPECT_STREQ(best.c_str(), "Good") << "the best level is read from its own index";
  // The combo meter's move name is the current level's.
  mString move;
  combo.get_move_name(move);
  EXPECT_STREQ(move.c_str(), "Great");
  EXPECT_STREQ(combo.get_current_move_text().c_str(), "Great");
}

TEST_F(Combo, SavedWordsRoundTrip) {
  combo.best_hit_count = 123;
  combo.best_level = 2;
  uint32_t words[2];
  combo.saved_words(words);
  combo_interface other;
  other.restore_words(words);
  EXPECT_EQ(other.best_hit_count, 123);
  EXPECT_EQ(other.best_level, 2);
}

// The reward is paid into the owner's rpg interface, split by the styles.
class ComboReward : public Combo {
 protected:
  void SetUp() override {
    Combo::SetUp();
    owner = query_test::make_in_place<actor>();
    rpg = static_cast<rpg_interface*>(interface_table_get_or_create(
        owner, interface_type_rpg, []() -> generic_interface* { return new rpg_interface(); }));
    combo.set_owner(owner);
  }
  void TearDown() override {
    combo.set_owner(nullptr);
    delete owner->interfaces;
    owner->interfaces = nullptr;
    query_test::drop_in_place(owner);
    Combo::TearDown();
  }
  actor* owner = nullptr;
  rpg_interface* rpg = nullptr;
};

TEST_F(ComboReward, MultiplierOneSplitsByTheKindsUsedAndPaysOnlyTheStyles) {
  combo.inc_combo_counter(20.0f, 6);  // ground, level 1 (reward 60)
  combo.inc_combo_counter(1.0f, 0);   // counts towards the divisor, earns nothing
  combo.end_combo();
  EXPECT_EQ(combo.last_reward, 60);
  ASSERT_EQ(g_orbs.size(), 2u);  // 30 to ground: pieces of 20 and 10
  EXPECT_EQ(g_orbs[0].kind, 6);
  EXPECT_FLOAT_EQ(g_orbs[0].amount + g_orbs[1].amount, 30.0f);
  EXPECT_FLOAT_EQ(rpg->experience_pool, 30.0f);
}

TEST_F(ComboReward, AHigherMultiplierSplitsInThreeOverWallAirGround) {
  for (int32_t kind : {4, 5, 6}) combo.inc_combo_counter(7.0f, kind);  // 21 hits, level 1, x2
  ASSERT_EQ(combo.multiplier, 2);
  combo.end_combo();
  EXPECT_EQ(combo.last_reward, 120);
  std::vector<int32_t> kinds;
  float total = 0;
  for (const award& a : g_orbs) {
    if (kinds.empty() || kinds.back() != a.kind) kinds.push_back(a.kind);
    total += a.amount;
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{4, 5, 6}));
  EXPECT_FLOAT_EQ(total, 120.0f);
}

TEST(ComboKind, FromTheAttackFlagsWithoutAStandingInterface) {
  const std::pair<uint32_t, int32_t> cases[] = {
      {0x0, 6}, {0x80000, 5}, {0x88000, 5}, {0x8000, 4}, {0x18000, 4}, {0x10000, 5}, {0x4, 6}};
  for (auto [flags, kind] : cases) EXPECT_EQ(get_combo_kind(flags, nullptr), kind) << std::hex << flags;
  damage_info hit;
  hit.flags = 0x8000;
  EXPECT_EQ(get_combo_kind(nullptr, &hit), 4);
  EXPECT_EQ(get_combo_kind(nullptr, nullptr), 6);
}


// How fast the combo timer runs down for each hero state: a combo started
// (timer 3.0) and one second advanced leaves 3.0 - rate.
bool g_combat_pulse = false;

class ComboDecay : public Combo {
 protected:
  void SetUp() override {
    Combo::SetUp();
    interfaces_game_services s = interfaces_game();
    s.hero_combat_pulse_on = [](entity_base*) { return g_combat_pulse; };
    decay_rewards = std::make_unique<scoped_install<interfaces_game_services>>(interfaces_game, s);
    g_combat_pulse = false;
  }
  void TearDown() override {
    combo.set_owner(nullptr);
    decay_rewards.reset();
    Combo::TearDown();
  }
  std::unique_ptr<scoped_install<interfaces_game_services>> decay_rewards;
};

TEST_F(ComboDecay, TheTimerRunsByTheHeroStateThenByWhereTheHeroStands) {
  constexpr int32_t no_player = -1;
  constexpr int32_t no_standing = -1;
  struct row {
    int32_t state;     // no_player: the owner has no player interface
    bool pulse;
    int32_t standing;  // standing flags; no_standing: no standing interface
    float rate;
  };
  const row rows[] = {
      {6, false, 0x2, 0.75f},  {8, false, 0x2, 0.75f},  {16, false, 0x2, 0.75f}, {32, false, 0x2, 0.75f},
      {6, false, 0x0, 0.75f},  // the state wins over an airborne hero
      {2, false, 0x2, 0.5f},   {3, false, 0x0, 0.5f},
      {9, true, 0x0, 0.5f},    {9, false, 0x0, 0.9f},   {9, false, 0x2, 1.0f},
      {1, false, 0x0, 0.9f},   {1, false, 0x8, 1.0f},   {1, false, 0xA, 1.0f},   {1, false, no_standing, 1.0f},
      {7, false, 0x4, 0.9f},   // a flag that is neither ground nor wall
      {no_player, false, 0x0, 0.9f}, {no_player, false, 0x2, 1.0f}, {no_player, false, no_standing, 1.0f},
  };
  for (const row& r : rows) {
    actor* owner = query_test::make_in_place<actor>();
    owner->interfaces = new entity_interface_table();
    if (r.state != no_player) {
      auto* player = new player_interface();
      player->state_id = r.state;
      interface_table_insert(owner->interfaces, player);
    }
    if (r.standing != no_standing) {
      auto* standing = new standing_interface();
      standing->flags = static_cast<uint32_t>(r.standing);
      interface_table_insert(owner->interfaces, standing);
    }
    g_combat_pulse = r.pulse;
    combo.set_owner(owner);
    combo.inc_combo_counter(1.0f, combo_interface::kind_ground);
    combo.frame_advance(1.0f);
    EXPECT_NEAR(combo.combo_timer, 3.0f - r.rate, 1e-5f) << r.state << " " << r.pulse << " " << r.standing;
    // The hold time is spent first, at the same rate.
    combo.set_active_value(1.0f);
    const float timer = combo.combo_timer;
    combo.frame_advance(1.0f);
    EXPECT_NEAR(combo.hold_time, 1.0f - r.rate, 1e-5f) << r.state;
    EXPECT_EQ(combo.combo_timer, timer) << r.state;
    combo.end_combo();
    combo.set_owner(nullptr);
    delete owner->interfaces;
    owner->interfaces = nullptr;
    query_test::drop_in_place(owner);
  }
}

}  // namespace
