/*
 * Pins spawn item field offsets at compile time, then checks on default-built items how the live
 * count, the limit and the name fields decide may_spawn, has_spawns and has_text.
 */
#include "world/peds/spawn_items.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

static_assert(offsetof(static_spawn_item, live_count) == 64);
static_assert(offsetof(scripted_spawn_item, max_active) == 112);
static_assert(offsetof(extra_pack_optional_spawn_item, extra_pack_name) == 136);
static_assert(offsetof(friendly_spawn_item, uses_default_despawn_distance) == 148);
static_assert(offsetof(cross_neighborhood_spawn, home_neighbourhood) == 196);
static_assert(offsetof(meta_spawn_item, max_active) == 100);

TEST(SpawnItems, MaySpawnAgainstTheLimit) {
  // Limit 0 means unlimited for scripted and meta items (50 live still passes) but bars friendly
  // ones; limit 3 admits a spawn at 2 live and refuses at 3.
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
    // Calling through the base reference requires virtual dispatch: at limit 0 the scripted rule
    // would answer true where friendly must give false.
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

  // This type's has_text ignores the extra pack name and depends on home_neighbourhood.
  cross_neighborhood_spawn cross;
  cross.extra_pack_name = "not the one read";
  EXPECT_FALSE(cross.has_text());
  cross.home_neighbourhood = "hood";
  EXPECT_TRUE(cross.has_text());
}

}  // namespace
