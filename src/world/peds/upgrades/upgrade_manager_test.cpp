// The upgrade store over lists written by the upgrades writer and loaded in
// place: loading, availability along prerequisites, purchases, the
// collectible levels and the save block.

#include "world/peds/upgrades/upgrade_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/game_data/save_writer.h"
#include "fixtures/entities/upgrades_writer.h"
#include "interfaces/rpg_interface.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/mash/mash_object.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/mission_manager.h"
#include "world/missions/objectives/mission_objective_registry.h"
#include "world/missions/objectives/mission_progression_data.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/upgrades/rpg_upgrades.h"

namespace {

rpg_interface* g_rpg = nullptr;
bool g_hero_exists = true;

upgrade_entry u(const char* name, int32_t kind, float cost, std::vector<int32_t> prerequisites = {},
                int32_t track_order = 0, const char* quest = "") {
  upgrade_entry e;
  e.name = name;
  e.kind = kind;
  e.cost = cost;
  e.prerequisites = std::move(prerequisites);
  e.track_order = track_order;
  e.required_quest = quest;
  return e;
}

upgrade_entry reward(const char* name, int32_t level) {
  upgrade_entry e = u(name, upgrade_manager::kind_level_reward, 0.0f);
  e.reward_level = level;
  return e;
}

size_t count_of(const std::string& text, const char* what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A hero with an rpg interface of four stats (one per kind), a quest
// manager, and the store as the process-wide one.
class UpgradeStore : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 4; ++i) rpg.stats.push_back(new rpg_stat());
    g_rpg = &rpg;
    g_hero_exists = true;
    mission_game_services s = mission_game();
    s.hero_rpg = [] { return g_rpg; };
    s.hero_exists = [] { return g_hero_exists; };
    store_installed.emplace(mission_game, s);
    saved_quests = g_quest_manager;
    g_quest_manager = &quests;
    saved_store = g_upgrade_manager;
    g_upgrade_manager = &store;
  }
  void TearDown() override {
    if (list != nullptr) list->release_members();
    g_upgrade_manager = saved_store;
    g_quest_manager = saved_quests;
    g_rpg = nullptr;
    achievement_tracker::destroy();
  }
  void load(const upgrades_writer& w, const char* level = "docks") {
    if (list != nullptr) list->release_members();
    list = nullptr;
    buffer = std::make_unique<fixture_buffer>(w.finish());
    list = mash_fixup_resource<rpg_upgrades>(buffer->data(), buffer->size());
    ASSERT_NE(list, nullptr);
    store.load_from(list, level);
  }
  void load(std::vector<upgrade_entry> entries, const char* level = "docks", std::vector<int32_t> thresholds = {}) {
    upgrades_writer w;
    w.upgrades = std::move(entries);
    w.thresholds = std::move(thresholds);
    load(w, level);
  }
  int32_t state(int32_t i) const { return store.get_state(i); }
  // Makes the next frame see a change of the orbs.
  void frame_with_orbs(float orbs) {
    rpg.experience_pool = orbs;
    store.frame(0.016f);
  }

  rpg_interface rpg;
  quest_manager quests;
  upgrade_manager store;
  std::unique_ptr<fixture_buffer> buffer;
  rpg_upgrades* list = nullptr;
  std::optional<scoped_install<mission_game_services>> store_installed;
  quest_manager* saved_quests = nullptr;
  upgrade_manager* saved_store = nullptr;
};

// ---- loading ----

TEST_F(UpgradeStore, ALoadedListSplitsByKindSortsTheTracksAndBuysTheFreeOnes) {
  upgrades_writer w;
  w.upgrades = {u("RED_B", 0, 10.0f, {}, 2),    u("LEVEL_1", 3, 0.0f),  u("EITHER", 2, 20.0f, {}, 1),
                u("BLACK", 1, 30.0f, {}, 0),    u("FREE", 0, -0.0f, {}, 9), u("FREE_QUEST", 1, 0.0f, {}, 0, "q"),
                u("RED_A", 0, 15.0f, {}, 2)};
  w.upgrades[0].display_text[1] = "shown";
  w.thresholds = {2, 4};
  load(w, "ROVUVURA");
  ASSERT_EQ(store.get_upgrade_count(), 6);
  ASSERT_EQ(store.level_rewards.size(), 1u);
  EXPECT_EQ(store.level_rewards[0]->list_index, 0);
  EXPECT_EQ(store.get_upgrade_id(compute_string_hash("BLACK")), 2);
  EXPECT_EQ(store.get_upgrade_id(compute_string_hash("LEVEL_1")), -1);  // rewards are not upgrades
  EXPECT_EQ(store.upgrades[5]->list_index, 5);
  EXPECT_STREQ(store.get_display_text_2(0).c_str(), "shown");
  // Ascending track order, load order among equals; either-suit in both.
  auto names = [](const std::vector<rpg_upgrade*>& track) {
    std::vector<std::string> out;
    for (const rpg_upgrade* r : track) out.emplace_back(r->name.c_str());
    return out;
  };
  EXPECT_EQ(names(store.red_track), (std::vector<std::string>{"EITHER", "RED_B", "RED_A", "FREE"}));
  EXPECT_EQ(names(store.black_track), (std::vector<std::string>{"BLACK", "FREE_QUEST", "EITHER"}));
  // Either zero is free; a free upgrade that needs a quest is not given.
  EXPECT_EQ(state(3), upgrade_manager::state_purchased);
  EXPECT_EQ(state(4), upgrade_manager::state_locked);
  EXPECT_EQ(state(0), upgrade_manager::state_locked);
  EXPECT_TRUE(store.check_quests);
  EXPECT_EQ(store.level_thresholds, (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(store.saved_states, (std::vector<int32_t>(6, 0)));
  EXPECT_EQ(store.get_level_count(), 2);
  EXPECT_EQ(store.get_display_order(0), 2) << "an upgrade's display order is its track order";
  EXPECT_EQ(store.get_display_order(2), 0);

  // Another level does not test the quests.
  load(w, "docks");
  EXPECT_FALSE(store.check_quests);
  EXPECT_EQ(store.get_upgrade_count(), 6);  // built afresh, not appended
}

// Through the type's handler, as a pack loads it: a good list is fixed up;
// a cut or damaged one is reported and left out, without a crash.
TEST_F(UpgradeStore, TheHandlerTakesAWrittenListAndRefusesCutAndDamagedOnes) {
  upgrades_writer good;
  good.upgrades = {u("A", 0, 10.0f, {1}, 0, "quest"), u("B", 1, 0.0f)};
  good.thresholds = {1, 2, 3};
  {
    fixture_buffer bytes(good.finish());
    resource_entry entry{};
    entry.name = compute_string_hash("global_upgrades");
    entry.type = rpg_upgrades_resource_type;
    entry.size = bytes.size();
    entry.data = bytes.data();
    entry.object = bytes.data() + 16;
    rpg_upgrades* loaded = unmash_resource<rpg_upgrades>(&entry);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name_hash, entry.name);
    ASSERT_EQ(loaded->records.count, 2u);
    EXPECT_STREQ(loaded->records[0]->required_quest.c_str(), "quest");
    ASSERT_EQ(loaded->records[0]->prerequisites.count, 1u);
    EXPECT_EQ(loaded->records[0]->prerequisites[0], 1);
    EXPECT_EQ(loaded->level_thresholds.count, 3u);
    store.load_from(loaded, "docks");
    ASSERT_EQ(store.get_upgrade_count(), 2);
    // Unloading lets the store forget the records before they go.
    release_resource<rpg_upgrades>(&entry);
    EXPECT_EQ(store.get_upgrade_count(), 0);
    EXPECT_EQ(store.source, nullptr);
  }
  struct {
    const char* what;
    upgrades_damage damage;
    uint32_t cut;  // bytes kept; 0 keeps them all
  } cases[] = {
      {"record count", upgrades_damage::record_count_past_end, 0},
      {"name length", upgrades_damage::name_length_past_end, 0},
      {"prerequisite count", upgrades_damage::prerequisite_count_past_end, 0},
      {"threshold count", upgrades_damage::threshold_count_past_end, 0},
      {"cut inside the records", upgrades_damage::none, 200},
      {"cut inside the prefixes", upgrades_damage::none, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    upgrades_writer w = good;
    w.damage = c.damage;
    std::vector<uint8_t> image = w.finish();
    if (c.cut == 0xFFFFFFFFu) {
      image.resize(image.size() - 8);
    } else if (c.cut != 0) {
      image.resize(c.cut);
    }
    fixture_buffer bytes(image);
    resource_entry entry{};
    entry.type = rpg_upgrades_resource_type;
    entry.size = bytes.size();
    entry.data = bytes.data();
    entry.object = bytes.data() + 16;
    debug_capture report;
    EXPECT_EQ(unmash_resource<rpg_upgrades>(&entry), nullptr) << c.what;
    EXPECT_NE(report.text().find("left out"), std::string::npos) << c.what << ": " << report.text();
    EXPECT_EQ(entry.data, nullptr) << c.what;
    release_resource<rpg_upgrades>(&entry);  // nothing to release
  }
}

// ---- lookups ----

TEST_F(UpgradeStore, BadIndicesAnswerTheDefaults) {
  upgrades_writer w;
  w.upgrades = {u("A", 1, 5.0f), reward("R", 1)};
  load(w);
  for (int32_t bad : {-1, 1, 100}) {
    EXPECT_FALSE(store.upgrade_exists(bad)) << bad;
    EXPECT_FLOAT_EQ(store.get_cost(bad), -1.0f) << bad;
    EXPECT_EQ(store.get_kind(bad), 2) << bad;
    EXPECT_EQ(store.get_node_slot(bad), 0) << bad;
    EXPECT_EQ(store.get_prerequisite_count(bad), -1) << bad;
    EXPECT_EQ(store.get_prerequisite(bad, 0), nullptr) << bad;
    EXPECT_EQ(store.get_kind_stat_number(bad), -1) << bad;
    EXPECT_EQ(store.get_tree_link(bad), -1) << bad;
    EXPECT_EQ(store.get_state(bad), 0) << bad;
    EXPECT_EQ(store.get_display_order(bad), -1) << bad;
    EXPECT_FALSE(store.is_upgrade_purchased(bad)) << bad;
    EXPECT_FALSE(store.set_state_saving(bad, 3)) << bad;
    EXPECT_TRUE(store.get_red_text(bad).empty()) << bad;
    store.purchase(bad, true);
    store.try_to_purchase(bad, true);
    store.temporarily_purchase(bad);
    store.update_availability(bad);
  }
  EXPECT_EQ(store.get_reward_level(0), 1);
  EXPECT_EQ(store.get_reward_level(1), -1);
  EXPECT_EQ(store.get_prerequisite(0, 0), nullptr);  // no prerequisites
  EXPECT_EQ(state(0), upgrade_manager::state_locked);
  // The hero's stat for the kind; none without the stat.
  rpg.stats[1]->level = 4;
  EXPECT_EQ(store.get_kind_stat_number(0), 4);
  g_rpg = nullptr;
  EXPECT_EQ(store.get_kind_stat_number(0), -1);
  EXPECT_FALSE(store.can_afford(0));
}

// ---- availability ----

// X needs P0 and P1: it turns available once neither is locked or merely
// available (purchased and temporarily purchased both count).
TEST_F(UpgradeStore, AnUpgradeIsAvailableOnceItsPrerequisitesArePurchasedOrLent) {
  struct {
    int32_t p0, p1;
    int32_t x;
  } rows[] = {
      {3, 2, upgrade_manager::state_available},
      {3, 3, upgrade_manager::state_available},
      {2, 2, upgrade_manager::state_available},
      {3, 1, upgrade_manager::state_locked},
      {0, 3, upgrade_manager::state_locked},  // P0 is worked out first: it only becomes available
  };
  for (const auto& r : rows) {
    load({u("P0", 0, 10.0f), u("P1", 0, 10.0f), u("X", 0, 50.0f, {0, 1})});
    store.set_state_saving(0, r.p0);
    store.set_state_saving(1, r.p1);
    store.update_availability(2);
    EXPECT_EQ(state(2), r.x) << r.p0 << " " << r.p1;
    EXPECT_EQ(store.is_new(2), r.x == upgrade_manager::state_available) << r.p0 << " " << r.p1;
  }
}

TEST_F(UpgradeStore, APrerequisiteCycleStaysLockedAndIsReportedOnce) {
  load({u("A", 0, 10.0f, {1}), u("B", 0, 10.0f, {0}), u("C", 0, 10.0f, {2}), u("D", 0, 10.0f)});
  debug_capture report;
  frame_with_orbs(5.0f);
  frame_with_orbs(6.0f);
  EXPECT_EQ(state(0), upgrade_manager::state_locked);
  EXPECT_EQ(state(1), upgrade_manager::state_locked);
  EXPECT_EQ(state(2), upgrade_manager::state_locked);  // needs itself
  EXPECT_EQ(state(3), upgrade_manager::state_available);
  EXPECT_EQ(count_of(report.text(), "lead back"), 1u) << report.text();
}

TEST_F(UpgradeStore, ARequiredQuestGatesTheUpgradeAndAFreeOneIsBoughtOnceItIsDone) {
  load({u("GATED", 0, 10.0f, {}, 0, "rescue"), u("FREE_GATED", 1, 0.0f, {}, 0, "rescue")}, "rovuvura");
  struct {
    bool with_quest;
    uint32_t progress;
    int32_t gated, free_gated;
  } rows[] = {
      {false, 0, upgrade_manager::state_locked, upgrade_manager::state_locked},
      {true, 3, upgrade_manager::state_locked, upgrade_manager::state_locked},
      {true, quest_manager::quest_completed, upgrade_manager::state_available, upgrade_manager::state_purchased},
  };
  float orbs = 1.0f;
  for (const auto& r : rows) {
    quests.quests.clear();
    quests.quests.push_back({"other", quest_manager::quest_completed});
    if (r.with_quest) quests.quests.push_back({"rescue", r.progress});
    quests.quests.push_back({"rescue", quest_manager::quest_completed});  // only the first of a name counts
    if (!r.with_quest) quests.quests.pop_back();
    frame_with_orbs(orbs += 1.0f);
    EXPECT_EQ(state(0), r.gated) << r.progress;
    EXPECT_EQ(state(1), r.free_gated) << r.progress;
  }
  // Without a quest manager a named quest is never met; an empty one always.
  g_quest_manager = nullptr;
  EXPECT_FALSE(store.is_quest_requirement_met(0));
  load({u("PLAIN", 0, 10.0f)}, "rovuvura");
  EXPECT_TRUE(store.is_quest_requirement_met(0));
}

// The frame works the upgrades out only when the orbs changed or an update
// is due.
TEST_F(UpgradeStore, TheFrameWorksTheUpgradesOutOnlyWhenSomethingChanged) {
  load({u("GATED", 0, 10.0f, {}, 0, "rescue")}, "rovuvura");
  frame_with_orbs(5.0f);
  EXPECT_EQ(state(0), upgrade_manager::state_locked);
  quests.quests.push_back({"rescue", quest_manager::quest_completed});
  store.frame(0.016f);  // same orbs, nothing due
  EXPECT_EQ(state(0), upgrade_manager::state_locked);
  store.dirty = true;
  store.frame(0.016f);
  EXPECT_EQ(state(0), upgrade_manager::state_available);
  EXPECT_FALSE(store.dirty);
  // Without a hero, or without his rpg interface, nothing is worked out.
  store.set_state_saving(0, upgrade_manager::state_locked);
  g_hero_exists = false;
  frame_with_orbs(9.0f);
  g_hero_exists = true;
  g_rpg = nullptr;
  store.frame(0.016f);
  EXPECT_EQ(state(0), upgrade_manager::state_locked);
}

// The busy byte is clear after every frame that finds a hero, whichever way
// the frame ends; a frame without a hero does not touch it.
TEST_F(UpgradeStore, EveryFrameWithAHeroLeavesTheBusyByteClear) {
  load({u("A", 0, 10.0f)});
  frame_with_orbs(5.0f);
  struct row {
    const char* what;
    bool hero, interface, orbs_change;
    bool busy_after;
  } rows[] = {
      {"no hero", false, true, true, true},
      {"a hero without the interface", true, false, true, false},
      {"nothing changed", true, true, false, false},
      {"the orbs changed", true, true, true, false},
  };
  float orbs = 5.0f;
  for (const row& r : rows) {
    store.frame_busy = true;
    g_hero_exists = r.hero;
    g_rpg = r.interface ? &rpg : nullptr;
    if (r.orbs_change) orbs += 1.0f;
    frame_with_orbs(orbs);
    EXPECT_EQ(store.frame_busy, r.busy_after) << r.what;
  }
}

// A fill that leaves no upgrades (tier rewards alone) marks the store empty
// and a later fill with upgrades keeps the mark; no resource is no fill.
TEST_F(UpgradeStore, AFillWithoutUpgradesMarksTheStoreEmpty) {
  EXPECT_FALSE(store.store_empty);
  store.load_from(nullptr, "docks");
  EXPECT_FALSE(store.store_empty);
  load({u("A", 0, 10.0f), reward("R", 1)});
  EXPECT_FALSE(store.store_empty);
  load({reward("R", 1)});
  EXPECT_TRUE(store.store_empty);
  load({u("A", 0, 10.0f)});
  EXPECT_TRUE(store.store_empty);
}

// The red track is R0 (order 0), R1 (1), R2 (2), loaded as R2, R0, R1: each
// frame buys the one entry at the cursor, and the cursor moves past it when
// the frame ends.
TEST_F(UpgradeStore, AutoUpgradeBuysOnlyAtTheCursorOneEntryAFrame) {
  achievement_tracker::get()->start();
  load({u("R2", 0, 10.0f, {}, 2), u("R0", 0, 10.0f, {}, 0), u("R1", 0, 10.0f, {}, 1)});
  store.auto_upgrade = true;
  frame_with_orbs(100.0f);
  EXPECT_EQ(state(1), upgrade_manager::state_purchased);
  EXPECT_EQ(state(0), upgrade_manager::state_available);  // available, not at the cursor
  EXPECT_EQ(state(2), upgrade_manager::state_available);
  EXPECT_TRUE(store.auto_purchased);
  EXPECT_EQ(store.red_cursor, 1u);
  EXPECT_FLOAT_EQ(rpg.experience_pool, 90.0f);

  store.frame(0.016f);  // the auto purchase makes the next frame work them out again
  EXPECT_EQ(state(2), upgrade_manager::state_purchased);
  EXPECT_EQ(state(0), upgrade_manager::state_available);
  EXPECT_EQ(store.red_cursor, 2u);

  store.frame(0.016f);
  EXPECT_EQ(state(0), upgrade_manager::state_purchased);
  EXPECT_EQ(store.red_cursor, 3u);
  EXPECT_EQ(store.next_in_track(true), nullptr);
  EXPECT_FLOAT_EQ(rpg.experience_pool, 70.0f);
  // Every upgrade bought: achievement 71.
  EXPECT_TRUE(achievement_tracker::get()->is_awarded(upgrade_manager::all_purchased_achievement));
}

// The toggle asks for an update and, switched on, counts the cursors past
// what is already purchased or locked; switched off it leaves them.
TEST_F(UpgradeStore, SwitchingAutoUpgradeMarksAnUpdateAndCountsTheCursorsWhenOn) {
  load({u("R0", 0, 10.0f, {}, 0), u("R1", 0, 10.0f, {}, 1), u("B0", 1, 10.0f, {}, 0)});
  store.set_state_saving(0, upgrade_manager::state_purchased);
  store.set_state_saving(1, upgrade_manager::state_available);
  store.set_state_saving(2, upgrade_manager::state_locked);
  store.dirty = false;
  store.set_auto_upgrade(0);
  EXPECT_FALSE(store.auto_upgrade);
  EXPECT_TRUE(store.dirty);
  EXPECT_EQ(store.red_cursor, 0u) << "off: the cursors stay";
  store.dirty = false;
  store.set_auto_upgrade(1);
  EXPECT_TRUE(store.auto_upgrade);
  EXPECT_TRUE(store.dirty);
  EXPECT_EQ(store.red_cursor, 1u) << "past the purchased R0";
  EXPECT_EQ(store.black_cursor, 1u) << "past the locked B0";
}

TEST_F(UpgradeStore, WithoutAutoUpgradeOnlyFreeUpgradesAreBought) {
  // A free upgrade with a quest (met) is not given at load; it waits for PAID.
  quests.quests.push_back({"rescue", quest_manager::quest_completed});
  load({u("PAID", 0, 10.0f), u("FREE_LATER", 1, 0.0f, {0}, 0, "rescue")});
  frame_with_orbs(100.0f);
  EXPECT_EQ(state(0), upgrade_manager::state_available);
  EXPECT_EQ(state(1), upgrade_manager::state_locked);
  EXPECT_TRUE(store.can_afford(0));
  store.purchase(0, false);  // the purchase button
  EXPECT_EQ(state(0), upgrade_manager::state_purchased);
  EXPECT_FLOAT_EQ(rpg.experience_pool, 90.0f);
  EXPECT_TRUE(store.is_bought(0));
  EXPECT_FALSE(store.auto_purchased);
  store.frame(0.016f);  // the purchase made an update due
  EXPECT_EQ(state(1), upgrade_manager::state_purchased);
  EXPECT_FALSE(store.is_bought(1));  // free
}

// ---- purchases ----

TEST_F(UpgradeStore, TryToPurchaseIsRefusedByAPurchasedPrerequisiteAndBlindToCost) {
  struct {
    const char* what;
    int32_t prerequisite_state;  // -1: no prerequisite
    int32_t own_state;
    float orbs;
    int32_t state_after;
    float orbs_after;
  } rows[] = {
      {"no prerequisite, too dear", -1, 0, 20.0f, 3, 20.0f},
      {"no prerequisite, affordable", -1, 1, 60.0f, 3, 10.0f},
      {"lent", -1, 2, 60.0f, 3, 10.0f},
      {"purchased already", -1, 3, 60.0f, 3, 60.0f},
      {"prerequisite purchased", 3, 1, 60.0f, 1, 60.0f},
      {"prerequisite available", 1, 0, 60.0f, 3, 10.0f},
  };
  for (const auto& r : rows) {
    load({u("P", 0, 5.0f), u("X", 0, 50.0f, r.prerequisite_state >= 0 ? std::vector<int32_t>{0} : std::vector<int32_t>{})});
    if (r.prerequisite_state >= 0) store.set_state_saving(0, r.prerequisite_state);
    store.set_state_saving(1, r.own_state);
    rpg.experience_pool = r.orbs;
    store.dirty = false;
    store.try_to_purchase(1, true);
    EXPECT_EQ(state(1), r.state_after) << r.what;
    EXPECT_FLOAT_EQ(rpg.experience_pool, r.orbs_after) << r.what;
    EXPECT_EQ(store.dirty, r.state_after != r.own_state) << r.what;
  }
  // Without the skip the required quest must be met.
  load({u("Q", 0, 5.0f, {}, 0, "rescue")});
  store.try_to_purchase(0, false);
  EXPECT_EQ(state(0), upgrade_manager::state_locked);
  store.try_to_purchase(0, true);
  EXPECT_EQ(state(0), upgrade_manager::state_purchased);
}

TEST_F(UpgradeStore, TemporaryPurchasesGoBackWhenTheMissionEnds) {
  load({u("A", 0, 5.0f), u("B", 0, 5.0f), u("C", 0, 5.0f)});
  store.set_state_saving(1, upgrade_manager::state_available);
  store.set_state_saving(2, upgrade_manager::state_purchased);
  for (int32_t i = 0; i < 3; ++i) store.temporarily_purchase(i);
  EXPECT_EQ(state(0), upgrade_manager::state_temporarily_purchased);
  EXPECT_EQ(state(1), upgrade_manager::state_temporarily_purchased);
  EXPECT_EQ(state(2), upgrade_manager::state_purchased);  // final
  EXPECT_TRUE(store.is_upgrade_purchased(0));
  // A mission that succeeds gives the loans back as it ends.
  mission_manager missions;
  missions.state = ms_in_mission;
  missions.end_mission(true, false);
  EXPECT_EQ(state(0), upgrade_manager::state_locked);
  EXPECT_EQ(state(1), upgrade_manager::state_available);
  EXPECT_EQ(state(2), upgrade_manager::state_purchased);
  mission_objective_registry::destroy();
  mission_progression_registry::destroy();
}

// A script that lends every upgrade twice in one mission (two calls of
// temporarily_purchase_all_upgrades) must not make the loan permanent.
TEST_F(UpgradeStore, ASecondLoanKeepsTheStateTheMissionEndGivesBack) {
  load({u("A", 0, 5.0f), u("B", 0, 5.0f)});
  store.set_state_saving(1, upgrade_manager::state_available);
  for (int round = 0; round < 2; ++round)
    for (int32_t i = 0; i < 2; ++i) store.temporarily_purchase(i);
  EXPECT_EQ(state(0), upgrade_manager::state_temporarily_purchased);
  store.revert_temporary_purchases();
  EXPECT_EQ(state(0), upgrade_manager::state_locked);
  EXPECT_EQ(state(1), upgrade_manager::state_available);
}

// ---- collectible levels ----

TEST_F(UpgradeStore, CrossingThresholdsGrantsThoseLevelsRewardsOnly) {
  load({u("A", 0, 5.0f), reward("L1", 1), reward("L2", 2), reward("L3", 3)}, "docks", {2, 4, 6});
  auto reward_state = [&](size_t i) { return store.level_rewards[i]->state; };
  quests.collected_count = 3;
  store.set_collected_count(3);
  EXPECT_EQ(reward_state(0), upgrade_manager::state_purchased);
  EXPECT_EQ(reward_state(1), upgrade_manager::state_locked);
  store.level_rewards[0]->state = upgrade_manager::state_available;  // to see what the next step grants
  quests.collected_count = 5;
  store.set_collected_count(5);
  EXPECT_EQ(reward_state(1), upgrade_manager::state_purchased);
  EXPECT_EQ(reward_state(0), upgrade_manager::state_purchased);  // level 2 grants level 1's too
  EXPECT_EQ(reward_state(2), upgrade_manager::state_locked);
  EXPECT_EQ(store.last_collected, 5);
  EXPECT_EQ(store.collectible_level, 2);
  store.set_collected_count(1);  // only lowers the count
  EXPECT_EQ(store.last_collected, 1);
  EXPECT_EQ(store.collectible_level, 2);
  EXPECT_EQ(reward_state(1), upgrade_manager::state_purchased);
  // The quest manager's pick-up tells the store.
  quests.collected_count = 5;
  store.last_collected = 5;
  quests.on_collectible_collected();
  EXPECT_EQ(reward_state(2), upgrade_manager::state_purchased);
  EXPECT_EQ(store.count_tiers_reached(), 3);
  EXPECT_EQ(store.get_level(), 3) << "the tiers reached, as the HUD's art stage reads them";
}

TEST_F(UpgradeStore, TheLevelFractionsStayBetweenZeroAndOne) {
  struct {
    std::vector<int32_t> thresholds;
    int32_t collected;
    float fraction;
  } rows[] = {
      {{}, 10, 0.0f}, {{5}, 10, 0.0f},  // one threshold: no share can be told
      {{2, 4, 6}, 1, 0.0f}, {{2, 4, 6}, 4, 1.0f}, {{2, 4, 6, 8, 10}, 4, 0.5f},
      {{2, 4, 6}, 6, 1.0f},  // level 3 of 3 would be 1.5
  };
  for (const auto& r : rows) {
    load({u("A", 0, 5.0f)}, "docks", r.thresholds);
    quests.collected_count = r.collected;
    EXPECT_FLOAT_EQ(store.get_collectible_level_fraction(), r.fraction) << r.collected;
  }
  load({u("A", 0, 5.0f)}, "docks", {10, 25, 50});
  quests.total_collectibles = 100;
  EXPECT_FLOAT_EQ(store.get_threshold_fraction(0), 0.0f);
  EXPECT_FLOAT_EQ(store.get_threshold_fraction(2), 0.25f);
  EXPECT_FLOAT_EQ(store.get_threshold_fraction(4), 1.0f);
  EXPECT_EQ(store.get_level_threshold(3), 50);
  EXPECT_EQ(store.get_level_threshold(4), 0);
  for (int32_t taken : {9, 10, 49, 50}) {
    quests.collected_count = taken;
    EXPECT_EQ(store.get_collectible_level(), taken < 10 ? 0 : taken < 25 ? 1 : taken < 50 ? 2 : 3) << taken;
  }
}

// ---- the save block ----

TEST_F(UpgradeStore, TheSaveBlockCarriesTheStatesAndTheMode) {
  load({u("A", 0, 5.0f), u("B", 1, 5.0f), u("C", 2, 5.0f)});
  store.set_state_saving(0, upgrade_manager::state_purchased);
  store.set_state_saving(1, upgrade_manager::state_available);
  store.set_state_saving(2, upgrade_manager::state_available);
  store.auto_upgrade = true;
  ASSERT_EQ(store.progression_save_size(), 16u);
  std::vector<uint8_t> block(16);
  store.write_progression(block.data());
  EXPECT_EQ(block, save_writer::upgrade_state_words({3, 1, 1}, true));

  load({u("A", 0, 5.0f), u("B", 1, 5.0f), u("C", 2, 5.0f)});
  store.auto_upgrade = false;
  store.read_progression(block.data(), 16);
  EXPECT_EQ(state(0), upgrade_manager::state_purchased);
  EXPECT_EQ(state(1), upgrade_manager::state_available);
  EXPECT_TRUE(store.is_new(1));
  EXPECT_TRUE(store.auto_upgrade);
  EXPECT_TRUE(store.dirty);
  EXPECT_EQ(store.red_cursor, 1u);  // past the purchased A, at the available C
  // Without the mode word's 3 the mode goes off.
  store.read_progression(save_writer::upgrade_state_words({3, 1, 1}, false).data(), 16);
  EXPECT_FALSE(store.auto_upgrade);
}

TEST_F(UpgradeStore, AShortBlockKeepsWhatItLacksAndAStrangeStateLoadsLocked) {
  load({u("A", 0, 5.0f), u("B", 0, 5.0f), u("C", 0, 5.0f)});
  store.set_state_saving(2, upgrade_manager::state_available);
  store.auto_upgrade = true;
  debug_capture report;
  const int32_t words[] = {7, 3};
  store.load_states(words, 2);
  EXPECT_EQ(state(0), upgrade_manager::state_locked);
  EXPECT_EQ(state(1), upgrade_manager::state_purchased);
  EXPECT_EQ(state(2), upgrade_manager::state_available);  // kept
  EXPECT_TRUE(store.auto_upgrade);                         // kept
  EXPECT_NE(report.text().find("hold 2 words where 4 are due"), std::string::npos) << report.text();
  EXPECT_NE(report.text().find("saved state 7"), std::string::npos) << report.text();
  // An empty block changes no state.
  store.read_progression(nullptr, 0);
  EXPECT_EQ(state(1), upgrade_manager::state_purchased);
}

// ---- refunds ----

// One refund without cascade: only state 3 goes back; the new mark follows
// the state the purchase came from; the cost returns to the orbs unless the
// sum would be negative.
TEST_F(UpgradeStore, ARefundGivesAPurchaseBackAndMarksItByWhereItCameFrom) {
  const struct {
    const char* what;
    int32_t state;
    int32_t previous;
    uint8_t is_new;
    float cost;
    int32_t state_after;
    uint8_t is_new_after;
    float orbs_after;  // from 10
  } cases[] = {
      {"bought from locked: new again", 3, 0, 0, 4.0f, 1, 1, 14.0f},
      {"bought from available: the mark stays (off)", 3, 1, 0, 4.0f, 1, 0, 14.0f},
      {"bought from available: the mark stays (on)", 3, 1, 1, 4.0f, 1, 1, 14.0f},
      {"bought from a loan: not new", 3, 2, 1, 4.0f, 1, 0, 14.0f},
      {"a price that would leave the orbs negative", 3, 1, 0, -50.0f, 1, 0, 10.0f},
      {"lent, not bought: nothing", 2, 1, 0, 4.0f, 2, 0, 10.0f},
      {"available: nothing", 1, 0, 1, 4.0f, 1, 1, 10.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load({u("A", 0, 1.0f)});
    rpg_upgrade* r = store.upgrades[0];
    r->state = c.state;
    r->previous_state = c.previous;
    r->is_new = c.is_new;
    r->cost = c.cost;
    rpg.experience_pool = 10.0f;
    store.dirty = false;
    store.refund_upgrade(0, false);
    EXPECT_EQ(r->state, c.state_after);
    EXPECT_EQ(r->is_new, c.is_new_after);
    EXPECT_FLOAT_EQ(rpg.experience_pool, c.orbs_after);
    const bool refunded = c.state == upgrade_manager::state_purchased;
    EXPECT_EQ(store.dirty, refunded);
    if (refunded) {
      EXPECT_EQ(r->previous_state, upgrade_manager::state_purchased);
    }
  }
  // Indices outside the list change nothing.
  store.refund_upgrade(-1, true);
  store.refund_upgrade(1, true);
}

// ROOT <- MID <- LEAF, and ROOT <- SIDE (lent, so skipped) and ROOT <- LAST:
// a cascading refund of ROOT gives back every purchase that needs it, and
// nothing it does not need; without cascade the dependents stay.
TEST_F(UpgradeStore, ACascadingRefundTakesEveryPurchaseThatNeedsTheRefundedOne) {
  load({u("ROOT", 0, 10.0f), u("MID", 0, 5.0f, {0}), u("LEAF", 0, 3.0f, {1}), u("SIDE", 0, 7.0f, {0}),
        u("LAST", 1, 2.0f, {3, 0}), u("OTHER", 0, 1.0f)});
  std::vector<int32_t> dependents;
  store.find_dependents(0, dependents);
  EXPECT_EQ(dependents, (std::vector<int32_t>{1, 3, 4}));
  dependents.clear();
  store.find_dependents(6, dependents);
  EXPECT_TRUE(dependents.empty());

  auto buy_all = [&] {
    for (int32_t i : {0, 1, 2, 4, 5}) store.purchase(i, true);
    store.temporarily_purchase(3);
    rpg.experience_pool = 0.0f;
  };
  buy_all();
  store.refund_upgrade(0, false);
  EXPECT_EQ(state(0), upgrade_manager::state_available);
  EXPECT_EQ(state(1), upgrade_manager::state_purchased);
  EXPECT_FLOAT_EQ(rpg.experience_pool, 10.0f);

  buy_all();
  store.refund_upgrade(0, true);
  const int32_t expected[] = {1, 1, 1, 2, 1, 3};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(state(i), expected[i]) << store.upgrades[i]->name.c_str();
  EXPECT_FLOAT_EQ(rpg.experience_pool, 20.0f);
}

// A prerequisite cycle in the data ends the cascade: each refunded upgrade
// is no longer purchased when the cycle comes back to it.
TEST_F(UpgradeStore, ACascadeAroundAPrerequisiteCycleEnds) {
  load({u("A", 0, 1.0f, {1}), u("B", 0, 1.0f, {0})});
  store.purchase(0, true);
  store.purchase(1, true);
  rpg.experience_pool = 0.0f;
  store.refund_upgrade(0, true);
  EXPECT_EQ(state(0), upgrade_manager::state_available);
  EXPECT_EQ(state(1), upgrade_manager::state_available);
  EXPECT_FLOAT_EQ(rpg.experience_pool, 2.0f);
}

// ---- the auto-upgrade message ----

std::vector<upgrade_hud_message>* g_messages = nullptr;
bool g_hud_answers = true;

// A run of buying passes tells the HUD once; the run ends when a pass buys
// nothing, and a later change of the orbs starts a new one. A HUD that could
// not show it is asked again by the next buying pass; outside the
// auto-upgrade mode nothing is shown.
TEST_F(UpgradeStore, TheAutoUpgradeMessageIsShownOncePerRunOfPurchases) {
  std::vector<upgrade_hud_message> messages;
  g_messages = &messages;
  g_hud_answers = true;
  mission_game_services s = mission_game();
  s.hero_rpg = [] { return g_rpg; };
  s.hero_exists = [] { return g_hero_exists; };
  s.show_hud_message = [](const upgrade_hud_message* m) {
    if (g_hud_answers) g_messages->push_back(*m);
    return g_hud_answers;
  };
  store_installed.reset();
  store_installed.emplace(mission_game, s);

  load({u("R0", 0, 10.0f, {}, 0), u("R1", 0, 10.0f, {}, 1), u("R2", 0, 10.0f, {}, 2), u("R3", 0, 10.0f, {}, 3)});
  store.auto_upgrade = true;
  frame_with_orbs(15.0f);  // buys R0
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text_id, 3272u);
  EXPECT_FLOAT_EQ(messages[0].display_time, 2.0f);
  EXPECT_EQ(messages[0].colour, 0xFFECB4FFu);
  store.frame(0.016f);  // R1 is out of reach: the run ends
  store.frame(0.016f);  // nothing changed
  EXPECT_EQ(messages.size(), 1u);

  frame_with_orbs(25.0f);  // buys R1: a new run
  EXPECT_EQ(messages.size(), 2u);
  store.frame(0.016f);  // buys R2 in the same run
  EXPECT_EQ(state(2), upgrade_manager::state_purchased);
  EXPECT_EQ(messages.size(), 2u);

  g_hud_answers = false;
  store.frame(0.016f);  // nothing bought
  frame_with_orbs(10.0f);  // buys R3 with no HUD
  EXPECT_EQ(state(3), upgrade_manager::state_purchased);
  EXPECT_FALSE(store.points_message_shown);

  // Without the mode a purchase shows nothing.
  load({u("FREE", 0, 0.0f), u("PAID", 0, 10.0f)});
  g_hud_answers = true;
  store.auto_upgrade = false;
  store.purchase(1, false);
  store.auto_purchased = true;
  store.frame(0.016f);
  EXPECT_EQ(messages.size(), 2u);
  g_messages = nullptr;
}

}  // namespace
