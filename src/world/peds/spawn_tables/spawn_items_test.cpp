/*
 * Checks the spawn items' field offsets, live limits, timers and instance names on items built
 * directly, with no pack loaded. The random items' timer and the name counter outlive a single
 * test, so the timer test resets its state at both ends and the name test compares two names with
 * each other instead of expecting a fixed number.
 */
#include "world/peds/spawn_tables/spawn_items.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// These items are loaded as mashed objects, so a member added, moved or resized ahead of one of
// these fields stops the build here.
static_assert(offsetof(static_spawn_item, live_count) == 64);
static_assert(offsetof(scripted_spawn_item, max_active) == 112);
static_assert(offsetof(extra_pack_optional_spawn_item, extra_pack_name) == 136);
static_assert(offsetof(friendly_spawn_item, uses_default_despawn_distance) == 148);
static_assert(offsetof(cross_neighborhood_spawn, home_neighbourhood) == 196);
static_assert(offsetof(meta_spawn_item, max_active) == 100);

// Each row runs all three classes on the same numbers. Limit 0 splits them: with 0 live, scripted
// and meta items may spawn, while a friendly item computes 0 < 0 and may not. With limit 3, 2 live
// passes and 3 or 4 live fails for all of them.
TEST(SpawnItems, MaySpawnAgainstTheLimit) {
  const struct {
    uint32_t limit, live;
    bool scripted_or_meta, friendly;
  } cases[] = {
      {0, 0, true, false}, {0, 50, true, false}, {3, 2, true, true}, {3, 3, false, false}, {3, 4, false, false},
  };
  for (const auto& c : cases) {
    scripted_spawn_item scripted;
    meta_spawn_item meta;
    friendly_spawn_item friendly;
    scripted.max_active = meta.max_active = friendly.max_active = c.limit;
    scripted.live_count = meta.live_count = friendly.live_count = c.live;
    EXPECT_EQ(scripted.may_spawn(), c.scripted_or_meta) << c.limit << " " << c.live;
    EXPECT_EQ(meta.may_spawn(), c.scripted_or_meta) << c.limit << " " << c.live;
    // Calling through the base reference proves that the friendly rule is reached by virtual
    // dispatch; were the override lost, the limit 0 rows would fail.
    const scripted_spawn_item& as_scripted = friendly;
    EXPECT_EQ(as_scripted.may_spawn(), c.friendly) << c.limit << " " << c.live;
  }
}

TEST(SpawnItems, SmallTests) {
  random_scripted_spawn_item random;
  EXPECT_FALSE(random.has_spawns());
  random.live_count = 1;
  EXPECT_TRUE(random.has_spawns());

  always_on_scripted_spawn_item always;
  EXPECT_FALSE(always.has_text());
  always.extra_pack_name = "extra";
  EXPECT_TRUE(always.has_text());

  cross_neighborhood_spawn cross;
  // Set on purpose: the inherited name is what the always-on item reads, and this class must
  // ignore it.
  cross.extra_pack_name = "not the one read";
  EXPECT_FALSE(cross.has_text());
  cross.home_neighbourhood = "hood";
  EXPECT_TRUE(cross.has_text());
}

TEST(SpawnItems, AnAlwaysOnItemAlwaysSpawnsAndRunsItsDelayDownOnlyWhileNoneLives) {
  always_on_scripted_spawn_item always;
  always.respawn_delay = 3.0f;
  always.live_count = 1;
  EXPECT_TRUE(always.should_spawn(1.0f));
  EXPECT_EQ(always.respawn_delay, 3.0f) << "a live instance holds the delay";
  always.live_count = 0;
  EXPECT_TRUE(always.should_spawn(1.0f));
  EXPECT_EQ(always.respawn_delay, 2.0f);
  EXPECT_TRUE(always.should_spawn(5.0f));
  EXPECT_EQ(always.respawn_delay, 0.0f) << "never below 0";
}

// Every random item adds to one timer: the 10 s item counts from the moment
// the 5 s item fired, not from its own start, and a call of either item
// moves the timer for both.
TEST(SpawnItems, RandomItemsShareOneTimer) {
  // The timer is shared by the whole process, so time left by an earlier caller would shift every
  // step below.
  random_scripted_spawn_item::reset_shared_timer();
  random_scripted_spawn_item five, ten;
  five.interval = 5.0f;
  ten.interval = 10.0f;
  five.chance = ten.chance = 1.01f;  // a draw of 1.0 still fires

  EXPECT_FALSE(five.should_spawn(4.0f));
  EXPECT_FALSE(ten.should_spawn(0.5f));
  EXPECT_TRUE(five.should_spawn(0.5f));  // 5 s in all: fires, the timer starts again
  // Nine steps bring the timer to 9, still under 10; the tenth reaches the interval exactly and
  // fires.
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(ten.should_spawn(1.0f)) << i;
  EXPECT_TRUE(ten.should_spawn(1.0f));  // a further 10 s
  EXPECT_FALSE(five.should_spawn(4.0f));

  // At the interval the timer starts again whatever the draw says.
  five.chance = 0.0f;
  // The timer goes from 4 to 5 and restarts, though a chance of 0 can never pass. Had it not
  // restarted, the next call would reach 9.9 and fire.
  EXPECT_FALSE(five.should_spawn(1.0f));
  five.chance = 1.01f;
  EXPECT_FALSE(five.should_spawn(4.9f));
  random_scripted_spawn_item::reset_shared_timer();
}

TEST(SpawnItems, InstanceNamesAreDistinct) {
  scripted_spawn_item item;
  item.name = "thug";
  const mString a = item.next_instance_name();
  const mString b = item.next_instance_name();
  EXPECT_EQ(std::strncmp(a.c_str(), "thug", 4), 0);
  EXPECT_NE(std::strcmp(a.c_str(), b.c_str()), 0);
  // Skips the four letters of the name to read the counter, as in thug7 followed by thug8.
  EXPECT_EQ(std::atoi(b.c_str() + 4), std::atoi(a.c_str() + 4) + 1);
}

}  // namespace
