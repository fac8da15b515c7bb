// The upgrade entries: lookups by name, the answers for bad indices and empty
// entries, and the state bookkeeping of a change.

#include "world/peds/upgrade_manager.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

upgrade_manager::upgrade_record record(const char* name, float cost, int32_t state) {
  return {h(name), cost, state, state, 0};
}

class UpgradeManagerEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    const upgrade_manager::upgrade_record a = record("A", 100.0f, upgrade_manager::state_locked);
    const upgrade_manager::upgrade_record b = record("B", 0.0f, upgrade_manager::state_purchased);
    const upgrade_manager::upgrade_record a_again = record("A", 5.0f, upgrade_manager::state_available);
    store.add_upgrade(&a);
    store.add_upgrade(nullptr);  // an empty entry
    store.add_upgrade(&b);
    store.add_upgrade(&a_again);
  }
  upgrade_manager store;
};

TEST_F(UpgradeManagerEntries, NamesFindTheFirstEntryAndBadIndicesAnswerTheDefaults) {
  EXPECT_EQ(store.get_upgrade_count(), 4);
  EXPECT_EQ(store.get_upgrade_id(h("A")), 0);
  EXPECT_EQ(store.get_upgrade_id(h("B")), 2);
  EXPECT_EQ(store.get_upgrade_id(h("C")), -1);
  EXPECT_EQ(store.get_upgrade_id(0), -1);  // the empty entry has no name
  for (int32_t bad : {-1, 1, 4}) {
    EXPECT_FLOAT_EQ(store.get_upgrade_cost(bad), -1.0f) << bad;
    EXPECT_FALSE(store.set_upgrade_state(bad, upgrade_manager::state_purchased)) << bad;
    EXPECT_FALSE(store.is_upgrade_purchased(bad)) << bad;
  }
  EXPECT_FLOAT_EQ(store.get_upgrade_cost(0), 100.0f);
  EXPECT_FLOAT_EQ(store.get_upgrade_cost(2), 0.0f);
}

TEST_F(UpgradeManagerEntries, PurchasedMeansStateTwoOrThree) {
  const struct {
    int32_t state;
    bool purchased;
  } rows[] = {{0, false}, {1, false}, {2, true}, {3, true}};
  for (const auto& r : rows) {
    ASSERT_TRUE(store.set_upgrade_state(0, r.state));
    EXPECT_EQ(store.is_upgrade_purchased(0), r.purchased) << r.state;
  }
}

// The state a change overwrites is kept twice: in the record and in the
// manager's saved states; a change from locked to available is new.
TEST_F(UpgradeManagerEntries, AChangeKeepsThePreviousStateAndMarksAnUnlockAsNew) {
  ASSERT_TRUE(store.set_upgrade_state(0, upgrade_manager::state_available));
  const upgrade_manager::upgrade_record& a = *store.upgrades[0];
  EXPECT_EQ(a.state, upgrade_manager::state_available);
  EXPECT_EQ(a.previous_state, upgrade_manager::state_locked);
  EXPECT_EQ(store.saved_states[0], upgrade_manager::state_locked);
  EXPECT_EQ(a.is_new, 1);

  ASSERT_TRUE(store.set_upgrade_state(0, upgrade_manager::state_purchased));
  EXPECT_EQ(a.previous_state, upgrade_manager::state_available);
  EXPECT_EQ(store.saved_states[0], upgrade_manager::state_available);
  EXPECT_EQ(a.is_new, 0);
  // The other entries were not touched.
  EXPECT_EQ(store.saved_states[2], 0);
  EXPECT_EQ(store.upgrades[3]->state, upgrade_manager::state_available);
}

}  // namespace
