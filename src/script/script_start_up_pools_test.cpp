// The named pools of the script machine's game side are set up before main
// without a block; the first element taken grows a pool by one block of 32.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "entity/model/entity_pool.h"
#include "script/events/brisc_parameter_event.h"
#include "script/script_instance_shadow.h"

namespace {

// Read while the other units' static data is set up: nothing may take an
// element (and so make a block) before the game starts.
const uint32_t shadow_blocks_at_start = script_instance_shadow::pool.block_count();
const uint32_t parameter_event_blocks_at_start = brisc_parameter_event::pool.block_count();

struct named_pool {
  const char* name;
  entity_pool* pool;
  uint32_t blocks_at_start;
};

TEST(ScriptStartUpPools, NoBlockBeforeTheFirstTakeAndEachGrowthMakes32) {
  const named_pool pools[] = {
      {"script_instance_shadow", &script_instance_shadow::pool, shadow_blocks_at_start},
      {"brisc_parameter_event", &brisc_parameter_event::pool, parameter_event_blocks_at_start},
  };
  for (const named_pool& p : pools) {
    SCOPED_TRACE(p.name);
    EXPECT_STREQ(p.pool->name(), p.name);
    EXPECT_EQ(p.blocks_at_start, 0u);
    EXPECT_EQ(p.pool->element_size() % 4, 0u);
    // Earlier tests may have used the pool: take until it grows, then the
    // new block holds the one handed out and 31 more.
    std::vector<void*> taken;
    const uint32_t before = p.pool->block_count();
    while (p.pool->block_count() == before && taken.size() <= 32) taken.push_back(p.pool->take());
    ASSERT_EQ(p.pool->block_count(), before + 1);
    const uint32_t in_use = p.pool->in_use();
    for (int i = 0; i < 31; ++i) taken.push_back(p.pool->take());
    EXPECT_EQ(p.pool->block_count(), before + 1);
    EXPECT_EQ(p.pool->in_use(), in_use + 31);
    taken.push_back(p.pool->take());
    EXPECT_EQ(p.pool->block_count(), before + 2);
    for (void* element : taken) {
      EXPECT_NE(element, nullptr);
      p.pool->give_back(element);
    }
  }
}

}  // namespace
