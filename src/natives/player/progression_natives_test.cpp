/*
 * Runs the progression natives on a small script stack and checks their effect on the hero, the
 * spawned orbs and the upgrade store. One fixture replaces the orb spawning service with a
 * recorder and starts without a hero, so each test decides how much of a hero there is. The other
 * builds a two-upgrade store from bytes and puts it in the global pointer for the length of a
 * test. Natives are found by name in the table, and a guard word below the arguments shows that a
 * call took exactly its own words.
 */
#include "natives/player/progression_natives.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>
#include <vector>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/reward_services.h"
#include "interfaces/rpg_interface.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/upgrades_writer.h"
#include "resources/mash/mash_object.h"
#include "script/library/script_native_test_support.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/upgrades/rpg_upgrades.h"
#include "world/peds/upgrades/upgrade_manager.h"

namespace {

struct orb {
  float amount;
  int32_t kind;
  vector3d start;
};
// Global because the recording lambda captures nothing and so has no other place to write to. The
// set-up empties it, or orbs would carry over from one test to the next.
std::vector<orb> g_orbs;

class ProgressionNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_orbs.clear();
    interfaces_game_services r{};
    r.spawn_reward_orb = [](entity_base*, float amount, int32_t kind, const vector3d& start, uint32_t) {
      g_orbs.push_back({amount, kind, start});
      // Reports the orb as spawned, though none exists beyond the record.
      return true;
    };
    rewards_installed = std::make_unique<scoped_install<interfaces_game_services>>(interfaces_game, r);
    // A copy of the current game state with the hero taken out. The scoped object puts it in
    // place, so a test may set the global hero freely.
    game_state_record no_hero = g_game_state;
    no_hero.hero = nullptr;
    game_installed = std::make_unique<scoped_game_state>(no_hero);
  }
  void TearDown() override {
    // Undone in the reverse order of the set-up: game state, then reward service, then the world.
    game_installed.reset();
    rewards_installed.reset();
    world_fixture::TearDown();
  }
  void call(float amount, uint32_t handle, const vector3d& offset) {
    std::unique_ptr<script_library_function> native;
    for (const script_core_native& entry : progression_natives())
      if (std::string(entry.name) == "slf__create_proportional_orbs__num__entity__vector3d__t")
        native.reset(entry.make(nullptr));
    ASSERT_NE(native, nullptr);
    native_test_thread t;
    // The guard word goes first and the arguments above it in the order the native reads them.
    // Afterwards the guard alone must be left: a word popped too many or a stray result would
    // change the list.
    t.word(0x5A5A5A5A).num(amount).word(handle).vector(offset);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A});
  }
  std::unique_ptr<scoped_install<interfaces_game_services>> rewards_installed;
  std::unique_ptr<scoped_game_state> game_installed;
};

// The offset is a point in the entity's frame while the entity lives, a
// world point once its handle no longer resolves; the orbs are of the
// proportional kind, in pieces of at most 20.
TEST_F(ProgressionNatives, OrbsStartAtTheEntitysPointOrAtTheWorldPointWhenItIsGone) {
  entity hero(string_hash("hero"), 0);
  g_game_state.hero = &hero;
  interface_table_get_or_create(&hero, interface_type_rpg, []() -> generic_interface* { return new rpg_interface(); });

  uint32_t gone = 0;
  {
    // The inner block ends the source entity's life while its handle is kept, which gives the
    // later call a handle that once was good.
    entity source(string_hash("source"), 0);
    source.set_rel_position(vector3d(10, 0, 0));
    call(45.0f, source.handle, vector3d(0, 1, 0));
    gone = source.handle;
  }
  // 45 in pieces of at most 20 takes three orbs. Each starts at (10, 0, 0) plus (0, 1, 0), the
  // source's place with the offset added.
  ASSERT_EQ(g_orbs.size(), 3u);
  for (const orb& o : g_orbs) {
    EXPECT_EQ(o.kind, 3);
    EXPECT_FLOAT_EQ(o.start.x, 10.0f);
    EXPECT_FLOAT_EQ(o.start.y, 1.0f);
  }
  // The sum is checked and not the single amounts, so the test does not depend on how the 45 is
  // split.
  EXPECT_FLOAT_EQ(g_orbs[0].amount + g_orbs[1].amount + g_orbs[2].amount, 45.0f);

  g_orbs.clear();
  // The same offset with the dead handle now counts as a world point, so the orb starts at (0, 1,
  // 0) without the source's 10. An amount of 5 fits in one orb.
  call(5.0f, gone, vector3d(0, 1, 0));
  ASSERT_EQ(g_orbs.size(), 1u);
  EXPECT_FLOAT_EQ(g_orbs[0].start.x, 0.0f);
  EXPECT_FLOAT_EQ(g_orbs[0].start.y, 1.0f);
}

TEST_F(ProgressionNatives, NoHeroOrAHeroWithoutExperienceMakesNoOrbs) {
  // First there is no hero at all, then one without an rpg interface. The list is checked once
  // after both calls, since neither may add to it.
  call(20.0f, 0, vector3d(0, 0, 0));
  entity hero(string_hash("hero"), 0);
  g_game_state.hero = &hero;
  call(20.0f, 0, vector3d(0, 0, 0));
  EXPECT_TRUE(g_orbs.empty());
  // The same call once that hero has experience makes orbs: the hero asked
  // is the game's.
  interface_table_get_or_create(&hero, interface_type_rpg, []() -> generic_interface* { return new rpg_interface(); });
  call(20.0f, 0, vector3d(0, 0, 0));
  EXPECT_FALSE(g_orbs.empty());
}

// Unified experience goes to the hero's pool at once, without orbs.
TEST_F(ProgressionNatives, UnifiedExperienceIsCreditedWithoutOrbs) {
  std::unique_ptr<script_library_function> award;
  for (const script_core_native& entry : progression_natives())
    if (std::string(entry.name) == "slf__award_unified_xp__num__t") award.reset(entry.make(nullptr));
  ASSERT_NE(award, nullptr);
  // The same guard-word check as for the orbs, with the amount as the one argument. The native
  // object is reused for both calls, each on a fresh stack.
  auto give = [&](float amount) {
    native_test_thread t;
    t.word(0x5A5A5A5A).num(amount);
    EXPECT_TRUE(t.call(award.get()));
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A});
  };
  give(30.0f);  // no hero: nothing
  entity hero(string_hash("hero"), 0);
  g_game_state.hero = &hero;
  auto* rpg = static_cast<rpg_interface*>(
      interface_table_get_or_create(&hero, interface_type_rpg, []() -> generic_interface* { return new rpg_interface(); }));
  // The pool is read first and the gain compared with it, so the test does not assume what a new
  // interface starts with.
  const float before = rpg->experience_pool;
  give(30.0f);
  EXPECT_FLOAT_EQ(rpg->experience_pool, before + 30.0f);
  EXPECT_TRUE(g_orbs.empty());
}

// ---- the upgrade natives ----

std::unique_ptr<script_library_function> progression_native(const char* name) {
  // Gives null for a name the table does not hold, which the caller reports with the name. The
  // maker gets no owning class, as these calls do not need one.
  for (const script_core_native& entry : progression_natives())
    if (std::string(entry.name) == name) return std::unique_ptr<script_library_function>(entry.make(nullptr));
  return nullptr;
}

// The natives' results (the stack above a guard word) for one call.
std::vector<float> call_native(const char* name, const std::vector<uint32_t>& arguments) {
  std::unique_ptr<script_library_function> native = progression_native(name);
  EXPECT_NE(native, nullptr) << name;
  if (native == nullptr) return {};
  native_test_thread t;
  t.word(0x5A5A5A5A);
  for (uint32_t a : arguments) t.word(a);
  EXPECT_TRUE(t.call(native.get())) << name;
  std::vector<float> out = t.nums();
  // The guard comes back as a float and is compared by its bits. 0x5A5A5A5A is an ordinary finite
  // number, so the round trip does not alter it. It is then removed, and what remains is the
  // native's own result.
  EXPECT_EQ(float_word(out.front()), 0x5A5A5A5Au) << name;
  out.erase(out.begin());
  return out;
}

// Needs no world, just the store and the quest manager. Both are members swapped in for the
// globals, with the former pointers kept for the tear-down.
class UpgradeNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two upgrades, the second with the first as its prerequisite, and three collectible
    // thresholds. The order in the list decides the ids: 0 for the range upgrade, 1 for the
    // counter attack.
    upgrades_writer w;
    upgrade_entry a, b;
    a.name = "WEB_UPGRADE_RANGE_1";
    a.cost = 10.0f;
    b.name = "COUNTER_ATTACK";
    b.cost = 20.0f;
    b.prerequisites = {0};
    w.upgrades = {a, b};
    w.thresholds = {10, 25, 50};
    // The buffer is a member because the list is set up from its bytes and is used for the whole
    // test.
    buffer = std::make_unique<fixture_buffer>(w.finish());
    list = mash_fixup_resource<rpg_upgrades>(buffer->data(), buffer->size());
    ASSERT_NE(list, nullptr);
    store.load_from(list, "docks");
    saved_store = g_upgrade_manager;
    g_upgrade_manager = &store;
    // The collectible level depends on the count held by the quest manager, so the test brings its
    // own and sets the count directly.
    saved_quests = g_quest_manager;
    g_quest_manager = &quests;
  }
  void TearDown() override {
    // The list lets go of its members while the buffer is still there; the buffer goes later, with
    // the fixture.
    list->release_members();
    g_upgrade_manager = saved_store;
    g_quest_manager = saved_quests;
  }
  upgrade_manager store;
  quest_manager quests;
  std::unique_ptr<fixture_buffer> buffer;
  rpg_upgrades* list = nullptr;
  upgrade_manager* saved_store = nullptr;
  quest_manager* saved_quests = nullptr;
};

TEST_F(UpgradeNatives, ScriptsFindBuyAndLendUpgradesByTheStore) {
  const char* counter = "COUNTER_ATTACK";
  const char* unknown = "NO_SUCH_UPGRADE";
  EXPECT_EQ(call_native("slf__get_upgrade_id__str__t", {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(counter))}),
            std::vector<float>{1.0f});
  EXPECT_EQ(call_native("slf__get_upgrade_id__str__t", {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(unknown))}),
            std::vector<float>{-1.0f});
  EXPECT_EQ(call_native("slf__is_upgrade_purchased__num__t", {float_word(1.0f)}), std::vector<float>{0.0f});

  // Lending ignores the prerequisite: upgrade 0 is still locked here, yet upgrade 1 becomes
  // temporarily purchased and the query then counts it as purchased.
  call_native("slf__temporarily_purchase_upgrade__num__t", {float_word(1.0f)});
  EXPECT_EQ(store.get_state(1), upgrade_manager::state_temporarily_purchased);
  EXPECT_EQ(call_native("slf__is_upgrade_purchased__num__t", {float_word(1.0f)}), std::vector<float>{1.0f});
  // Negative, fractional below zero, and not-a-number ids name no upgrade.
  for (float bad : {-1.0f, -0.5f, std::nanf("")})
    EXPECT_EQ(call_native("slf__is_upgrade_purchased__num__t", {float_word(bad)}), std::vector<float>{0.0f}) << bad;

  call_native("slf__try_to_purchase_upgrade__num__t", {float_word(0.0f)});
  EXPECT_EQ(store.get_state(0), upgrade_manager::state_purchased);
  // Takes back the loan of upgrade 1, so the next call meets a locked upgrade and not a lent one.
  store.revert_temporary_purchases();
  // Its prerequisite is purchased now: the script's purchase is refused.
  call_native("slf__try_to_purchase_upgrade__num__t", {float_word(1.0f)});
  EXPECT_EQ(store.get_state(1), upgrade_manager::state_locked);

  call_native("slf__temporarily_purchase_all_upgrades__t", {});
  // Upgrade 0 was really purchased and keeps that state: lending everything does not turn a
  // purchase into a loan.
  EXPECT_EQ(store.get_state(0), upgrade_manager::state_purchased);
  EXPECT_EQ(store.get_state(1), upgrade_manager::state_temporarily_purchased);

  // Counts on both sides of the thresholds 10, 25 and 50. A threshold is reached at equality: 9
  // gives level 0, 10 gives 1, 49 gives 2 and 50 gives 3.
  for (int32_t taken : {9, 10, 49, 50}) {
    quests.collected_count = taken;
    EXPECT_EQ(call_native("slf__get_collectible_level__t", {}),
              std::vector<float>{static_cast<float>(taken < 10 ? 0 : taken < 25 ? 1 : taken < 50 ? 2 : 3)})
        << taken;
  }
}

TEST_F(UpgradeNatives, WithoutAStoreTheyAnswerNothingAndChangeNothing) {
  // The fixture's store still exists but is out of the natives' reach. The tear-down restores the
  // saved pointer whatever a test puts here.
  g_upgrade_manager = nullptr;
  const char* counter = "COUNTER_ATTACK";
  EXPECT_EQ(call_native("slf__get_upgrade_id__str__t", {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(counter))}),
            std::vector<float>{-1.0f});
  EXPECT_EQ(call_native("slf__is_upgrade_purchased__num__t", {float_word(0.0f)}), std::vector<float>{0.0f});
  EXPECT_EQ(call_native("slf__get_collectible_level__t", {}), std::vector<float>{0.0f});
  call_native("slf__try_to_purchase_upgrade__num__t", {float_word(0.0f)});
  call_native("slf__temporarily_purchase_upgrade__num__t", {float_word(0.0f)});
  call_native("slf__temporarily_purchase_all_upgrades__t", {});
  // Asked of the store object directly, since the global is null: none of the three purchase calls
  // found another way to it.
  EXPECT_EQ(store.get_state(0), upgrade_manager::state_locked);
}

}  // namespace
