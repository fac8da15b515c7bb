// The accessors the summon widget and the allies page read.

#include "world/peds/summon_manager.h"

#include <gtest/gtest.h>

struct summon_ally_record {
  int tag;
};

namespace {

TEST(SummonManager, AccessorsAnswerTheirDefaultsOutsideTheEntries) {
  summon_manager summons;
  EXPECT_EQ(summons.get_summon_count(), 0);
  EXPECT_FALSE(summons.is_current_summon(0));  // nothing summonable, nothing current
  const summon_ally_record first{1}, second{2};
  summons.summon_entries = {7, 0, 9};
  summons.unlocked_allies = {&first, &second};
  summons.current_summon = 9;
  EXPECT_EQ(summons.get_summon_count(), 3);
  struct {
    int32_t i;
    uint32_t entry;
    bool current;
    const summon_ally_record* ally;
  } rows[] = {
      {-1, 0, false, nullptr}, {0, 7, false, &first}, {1, 0, false, &second},
      {2, 9, true, nullptr},  // past the allies unlocked
      {3, 0, false, nullptr},  // the count itself
  };
  for (const auto& r : rows) {
    EXPECT_EQ(summons.get_summon_entry(r.i), r.entry) << r.i;
    EXPECT_EQ(summons.is_current_summon(r.i), r.current) << r.i;
    EXPECT_EQ(summons.get_unlocked_ally(r.i), r.ally) << r.i;
  }
  // An empty entry is never the current one, even when nothing is current.
  summons.current_summon = 0;
  EXPECT_FALSE(summons.is_current_summon(1));
}

}  // namespace
