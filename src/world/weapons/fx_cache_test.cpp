#include "world/weapons/fx_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "entity/containers/scene_entity_container.h"
#include "entity/model/entity_test_support.h"
#include "resources/mash/mash_memory.h"

namespace {

std::vector<entity_base*> g_destroyed;

class FxCache : public entity_test::world_fixture {};

// A cache as its resource leaves it: the cache, its slot array and two
// entries in one block; a third entry added at run time on the heap. Under
// the sanitizer a free inside the block is a fault and a heap entry left
// behind a leak.
TEST_F(FxCache, ReleaseDestroysLiveEntitiesFromTheLastAndFreesOnlyWhatItOwns) {
  scene_entity_world_services s = {};
  s.destroy_entity = [](entity_base* e) { g_destroyed.push_back(e); };
  scoped_install<scene_entity_world_services> world(scene_entity_world, s);
  g_destroyed.clear();
  entity first, third;
  auto gone = std::make_unique<entity>();

  auto* block = static_cast<unsigned char*>(mash_heap_alloc(256));
  std::memset(block, 0, 256);
  auto* cache = reinterpret_cast<fx_cache*>(block);
  auto** slots = reinterpret_cast<fx_cache_entry**>(block + 76);
  auto* loaded = reinterpret_cast<fx_cache_entry*>(block + 88);  // two entries, to block + 112
  loaded[0] = {-1.0f, 0.0f, first.handle};
  loaded[1] = {0.5f, 1.0f, gone->handle};
  auto* made = static_cast<fx_cache_entry*>(mash_heap_alloc(sizeof(fx_cache_entry)));
  *made = {-1.0f, 0.0f, third.handle};
  gone.reset();

  slots[0] = &loaded[0];
  slots[1] = &loaded[1];
  slots[2] = made;
  cache->resource = block;
  cache->entries.in_place_extent = 112 - 44;
  cache->entries.count = 3;
  cache->entries.data = slots;
  cache->entries.capacity = 3;
  cache->entries.owns_elements = 1;

  cache->release_members();
  EXPECT_EQ(g_destroyed, (std::vector<entity_base*>{&third, &first}));
  EXPECT_EQ(cache->resource, nullptr);
  EXPECT_EQ(cache->entries.in_place_extent, 0u);
  EXPECT_EQ(cache->entries.count, 0u);
  EXPECT_EQ(cache->entries.data, nullptr);
  EXPECT_EQ(cache->entries.capacity, 0u);
  EXPECT_EQ(slots[0], nullptr);
  EXPECT_EQ(slots[1], nullptr);
  EXPECT_EQ(slots[2], nullptr);
  EXPECT_EQ(loaded[0].handle, 0u);
  EXPECT_EQ(loaded[1].handle, 0u);
  mash_heap_free(block);
}

TEST_F(FxCache, ReleaseOfAListThatDoesNotOwnItsEntriesLeavesThem) {
  scene_entity_world_services s = {};
  s.destroy_entity = [](entity_base* e) { g_destroyed.push_back(e); };
  scoped_install<scene_entity_world_services> world(scene_entity_world, s);
  g_destroyed.clear();
  entity shown;
  fx_cache_entry entry{-1.0f, 0.0f, shown.handle};
  fx_cache cache{};
  cache.entries.push_back(&entry);  // run-time slots on the heap
  cache.entries.owns_elements = 0;
  cache.release_members();
  EXPECT_TRUE(g_destroyed.empty());
  EXPECT_EQ(entry.handle, shown.handle);
  EXPECT_EQ(cache.entries.data, nullptr);
}

}  // namespace
