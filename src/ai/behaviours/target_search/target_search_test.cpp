// The kept-target validity test.

#include "ai/behaviours/target_search/target_search.h"

#include <gtest/gtest.h>

#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/effects/ise_interface.h"

namespace {

class TargetSearch : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    // The class registrations come before the first actor is added.
    register_mash_classes();
    searcher = actors.add({0, 0, 0}, false);
  }
  void TearDown() override {
    actors.clear();
    world_fixture::TearDown();
  }
  ai_actor_list_test::fake_actor_list actors;
  entity_base* searcher = nullptr;
};

TEST_F(TargetSearch, TheValidityTestDropsTheAttackerLimboAndLostHandles) {
  entity_base* e = actors.add({0, 0, 3}, false);
  target_hit_info hit = target_hit_info_for(e->handle);
  // With both flag words 0, the form of this test that takes an entity accepts everything, so the
  // refusals below come from the form that takes a hit.
  EXPECT_TRUE(is_valid_target(searcher, &hit, 0, 0, 20));
  // Here the hit's own entity is the attacker.
  EXPECT_FALSE(is_valid_target(e, &hit, 0, 0, 20));
  e->flags |= entity_base::flag_in_limbo;
  EXPECT_FALSE(is_valid_target(searcher, &hit, 0, 0, 20));
  // A handle that belongs to no entity of this test.
  target_hit_info lost = target_hit_info_for(0x2345);
  EXPECT_FALSE(is_valid_target(searcher, &lost, 0, 0, 20));
}

}  // namespace
