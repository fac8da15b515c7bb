// The hero's upgrade levels over a recording store: the progress fraction
// made a level, the three rules by level, the level table's counts, the
// hero without experience, names the store lacks, and the web damage factor.

#include "hero/player/hero_upgrades.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/rpg_interface.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

// The store: named entries with costs and states, and every state change
// asked of it.
struct fake_store {
  struct entry {
    std::string name;
    float cost;
    int32_t state;
  };
  std::vector<entry> entries;
  std::vector<std::pair<int32_t, int32_t>> set_calls;

  bool valid(int32_t i) const { return i >= 0 && i < static_cast<int32_t>(entries.size()); }
  int32_t state_of(const char* name) const {
    for (const entry& e : entries)
      if (e.name == name) return e.state;
    return -99;
  }
};
fake_store* g_store = nullptr;

hero_world_services store_services() {
  hero_world_services s = hero_world();
  s.upgrade_count = [] { return static_cast<int32_t>(g_store->entries.size()); };
  s.get_upgrade_id = [](uint32_t name) {
    for (size_t i = 0; i < g_store->entries.size(); ++i)
      if (h(g_store->entries[i].name.c_str()) == name) return static_cast<int32_t>(i);
    return int32_t(-1);
  };
  s.get_upgrade_cost = [](int32_t i) { return g_store->valid(i) ? g_store->entries[i].cost : -1.0f; };
  s.set_upgrade_state = [](int32_t i, int32_t state) {
    g_store->set_calls.push_back({i, state});
    if (!g_store->valid(i)) return false;
    g_store->entries[i].state = state;
    return true;
  };
  s.is_upgrade_purchased = [](int32_t i) {
    return g_store->valid(i) && (g_store->entries[i].state == 2 || g_store->entries[i].state == 3);
  };
  return s;
}

constexpr int32_t available = 1;
const float not_a_number = std::numeric_limits<float>::quiet_NaN();

class HeroUpgrades : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_store = &store;
    // Every name of the table, then three the table does not hold.
    for (const hero_upgrade_level_entry& e : hero_upgrade_level_table) store.entries.push_back({e.name, 10.0f, available});
    store.entries.push_back({"OUTSIDE_COSTLY", 50.0f, available});
    store.entries.push_back({"OUTSIDE_FREE", 0.0f, available});
    store.entries.push_back({"OUTSIDE_UNPRICED", not_a_number, available});
    hero = std::make_unique<entity>(string_hash("hero"), 0u);
    interface_table_get_or_create(hero.get(), interface_type_rpg, []() -> generic_interface* { return new rpg_interface(); });
    pi.owner = hero.get();
  }
  void TearDown() override {
    pi.owner = nullptr;
    hero.reset();
    g_store = nullptr;
    world_fixture::TearDown();
  }
  void make_all_available() {
    for (fake_store::entry& e : store.entries) e.state = available;
    store.set_calls.clear();
  }
  int32_t purchased_table_names() const {
    int32_t n = 0;
    for (const hero_upgrade_level_entry& e : hero_upgrade_level_table) n += store.state_of(e.name) == 3 ? 1 : 0;
    return n;
  }
  // The states a level 1..5 leaves: the table's rule for its names, the
  // others untouched.
  void expect_table_level(int32_t level, const std::string& what) {
    for (const hero_upgrade_level_entry& e : hero_upgrade_level_table)
      ASSERT_EQ(store.state_of(e.name), level >= e.first_level ? 3 : 0) << what << ": " << e.name;
    EXPECT_EQ(store.state_of("OUTSIDE_COSTLY"), available) << what;
    EXPECT_EQ(store.state_of("OUTSIDE_FREE"), available) << what;
    EXPECT_EQ(store.state_of("OUTSIDE_UNPRICED"), available) << what;
  }
  // Below level 1: everything that costs something (or has no price) is
  // locked, what is free is purchased, table or not.
  void expect_below_one(const std::string& what) {
    for (const hero_upgrade_level_entry& e : hero_upgrade_level_table)
      ASSERT_EQ(store.state_of(e.name), 0) << what << ": " << e.name;
    EXPECT_EQ(store.state_of("OUTSIDE_COSTLY"), 0) << what;
    EXPECT_EQ(store.state_of("OUTSIDE_FREE"), 3) << what;
    EXPECT_EQ(store.state_of("OUTSIDE_UNPRICED"), 0) << what;
  }

  fake_store store;
  scoped_install<hero_world_services> installed{hero_world, store_services()};
  std::unique_ptr<entity> hero;
  quellan_dvx_player_interface pi;
};

TEST_F(HeroUpgrades, TheProgressFractionIsClampedAndTruncatedToALevel) {
  const struct {
    float fraction;
    int32_t level;
  } rows[] = {{1.0f, 5}, {7.0f, 5}, {1.5f, 5}, {0.99f, 4}, {0.5f, 2}, {0.2f, 1},
              {0.19f, 0}, {0.0f, 0}, {-3.0f, 0}, {not_a_number, 0}};
  for (const auto& r : rows) {
    make_all_available();
    pi.set_rpg_progress(r.fraction);
    const std::string what = "fraction " + std::to_string(r.fraction);
    if (r.level >= 1) {
      expect_table_level(r.level, what);
    } else {
      expect_below_one(what);
    }
  }
}

// Above level 5 every upgrade the store holds is bought, the table's or not.
TEST_F(HeroUpgrades, LevelsAboveFivePurchaseEveryUpgrade) {
  for (int32_t level : {6, 100}) {
    make_all_available();
    pi.set_upgrade_level(level);
    for (const fake_store::entry& e : store.entries) EXPECT_EQ(e.state, 3) << level << " " << e.name;
    EXPECT_EQ(store.set_calls.size(), store.entries.size());
  }
}

// 21, 27, 31, 27 and 12 names by first level: each level buys its own and
// every lower level's; a lower level locks again what a higher one bought.
TEST_F(HeroUpgrades, EachLevelPurchasesTheNamesUpToItAndLocksTheRest) {
  const int32_t purchased_at[] = {0, 21, 48, 79, 106, 118};
  for (int32_t level = 1; level <= 5; ++level) {
    make_all_available();
    pi.set_upgrade_level(level);
    EXPECT_EQ(purchased_table_names(), purchased_at[level]) << level;
    EXPECT_EQ(store.set_calls.size(), hero_upgrade_level_entries) << level;
  }
  pi.set_upgrade_level(1);
  expect_table_level(1, "five then one");
  EXPECT_EQ(purchased_table_names(), 21);
}

// No owner, or an owner without experience (no rpg interface, or no
// interface table at all): nothing is asked of the store.
TEST_F(HeroUpgrades, AHeroWithoutExperienceChangesNothing) {
  entity bare(string_hash("bare"), 0u);
  entity other(string_hash("other"), 0u);
  interface_table_get_or_create(&other, interface_type_player,
                                []() -> generic_interface* { return new player_interface(); });
  for (entity_base* owner : {static_cast<entity_base*>(nullptr), static_cast<entity_base*>(&bare),
                             static_cast<entity_base*>(&other)}) {
    pi.owner = owner;
    for (int32_t level : {-1, 0, 1, 5, 6}) pi.set_upgrade_level(level);
    pi.set_rpg_progress(1.0f);
  }
  EXPECT_TRUE(store.set_calls.empty());
  for (const fake_store::entry& e : store.entries) EXPECT_EQ(e.state, available) << e.name;
  pi.owner = hero.get();
}

// A table name the store lacks gives index -1, whose state call the store
// refuses; the held names still take their states.
TEST_F(HeroUpgrades, NamesTheStoreLacksAreSkippedOneByOne) {
  store.entries = {{"WEB_UPGRADE_RANGE_2", 10.0f, available}, {"ICHOR_GRASP_3", 10.0f, available}};
  pi.set_upgrade_level(2);
  EXPECT_EQ(store.state_of("WEB_UPGRADE_RANGE_2"), 3);
  EXPECT_EQ(store.state_of("ICHOR_GRASP_3"), 0);
  int32_t missing = 0;
  for (const auto& [index, state] : store.set_calls) missing += index == -1 ? 1 : 0;
  EXPECT_EQ(missing, 116);
}

TEST_F(HeroUpgrades, TheWebDamageFactorFollowsTheStrongestPurchasedPowerUpgrade) {
  const struct {
    int32_t power_1, power_2, power_3;
    float factor;
  } rows[] = {
      {0, 0, 3, 2.0f}, {3, 3, 3, 2.0f}, {0, 3, 0, 1.6f}, {3, 3, 0, 1.6f},
      {3, 0, 0, 1.3f}, {2, 0, 1, 1.3f},  // temporarily purchased counts; available does not
      {0, 0, 0, 1.0f}, {1, 1, 1, 1.0f},
  };
  auto set_state = [&](const char* name, int32_t state) {
    for (fake_store::entry& e : store.entries)
      if (e.name == name) e.state = state;
  };
  for (const auto& r : rows) {
    set_state("WEB_UPGRADE_POWER_1", r.power_1);
    set_state("WEB_UPGRADE_POWER_2", r.power_2);
    set_state("WEB_UPGRADE_POWER_3", r.power_3);
    EXPECT_FLOAT_EQ(pi.get_web_damage_multiplier(), r.factor) << r.power_1 << r.power_2 << r.power_3;
  }
  // A store without the names (or none at all) leaves the damage as it is.
  store.entries.clear();
  EXPECT_FLOAT_EQ(pi.get_web_damage_multiplier(), 1.0f);
  hero_world.reset();
  EXPECT_FLOAT_EQ(pi.get_web_damage_multiplier(), 1.0f);
}

TEST_F(HeroUpgrades, OneUpgradeIsPurchasedOrLockedWithTheStoresAnswer) {
  EXPECT_TRUE(set_upgrade_purchased(118, false));  // OUTSIDE_COSTLY
  EXPECT_TRUE(set_upgrade_purchased(119, true));
  EXPECT_FALSE(set_upgrade_purchased(500, true));
  EXPECT_EQ(store.set_calls, (std::vector<std::pair<int32_t, int32_t>>{{118, 0}, {119, 3}, {500, 3}}));
  EXPECT_EQ(store.state_of("OUTSIDE_COSTLY"), 0);
  EXPECT_EQ(store.state_of("OUTSIDE_FREE"), 3);
}

}  // namespace
