#include "interfaces/sound/sound_interface.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

sound_part_table* make_part_table() {
  auto* table = new sound_part_table{};
  table->remaps = new mash_vector<sound_event_remap>[10]{};
  table->remaps[2].push_back({1, 2});  // owned storage that must go with the table
  table->part_names = new uint32_t[10]{};
  return table;
}

TEST(SoundInterface, TeardownLeavesTheListReleasesTheObjectAndFreesTheTablesUnlessKept) {
  const uint32_t before = sound_interface_count();
  auto kept = std::make_unique<sound_interface>();
  auto freed = std::make_unique<sound_interface>();
  EXPECT_EQ(sound_interface_count(), before + 2);

  kept->part_table = make_part_table();
  kept->object_id = 77;
  kept->registered = 1;
  kept->teardown(true);
  EXPECT_EQ(sound_interface_count(), before + 1);
  EXPECT_EQ(kept->registered, 0);  // its sound object went
  ASSERT_NE(kept->part_table, nullptr);  // kept: the tables stay

  freed->part_table = make_part_table();
  freed->registered = 1;  // no object id: nothing to release
  freed->teardown(false);
  EXPECT_EQ(freed->part_table, nullptr);
  EXPECT_EQ(freed->registered, 1);
  EXPECT_EQ(sound_interface_count(), before);

  // The destructors tear down again: out of no list, the kept tables freed
  // now (the sanitizer's leak check sees them otherwise).
  freed->registered = 0;
  kept.reset();
  freed.reset();
  EXPECT_EQ(sound_interface_count(), before);
}

}  // namespace
