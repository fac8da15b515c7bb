/*
 * Adds twenty distinct values twice over and expects each to be stored once, then checks that
 * clearing leaves the list ready for reuse and that destroying null is accepted.
 */
#include "hero/interface/targeting/hero_hit_list.h"

#include <gtest/gtest.h>

TEST(HeroHitList, KeepsEachValueOnceAcrossGrowth) {
  hero_hit_list* list = hero_hit_list_create();
  for (uint32_t round = 0; round < 2; ++round)
    for (uint32_t v = 1; v <= 20; ++v) list->add(v * 7);
  EXPECT_EQ(list->count, 20u);
  for (uint32_t v = 1; v <= 20; ++v) EXPECT_TRUE(list->contains(v * 7)) << v;
  EXPECT_FALSE(list->contains(8));
  list->clear();
  EXPECT_FALSE(list->contains(7));
  list->add(7);
  EXPECT_EQ(list->count, 1u);
  hero_hit_list_destroy(list);
  hero_hit_list_destroy(nullptr);
}
