#include "ai/civilian/reactions/hit_switch_state.h"

#include <gtest/gtest.h>

#include "ai/behaviours/target_search/ai_switch_inode.h"
#include "ai/data/state_graph.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/states/state_machine.h"
#include "entity/model/entity_test_support.h"

namespace {

class HitSwitch : public entity_test::world_fixture {};

// The state aims at the switch the actor's switch search holds, and at none
// while the search has found nothing or the actor has no search (here with
// no action processor, so no action is made either way).
TEST_F(HitSwitch, TheStateAimsAtTheSwitchItsSearchFound) {
  ai_test::ai_actor runner("runner");
  runner.core->owner = &runner;
  ai_test::ai_actor lever("lever");
  state_machine machine(runner.core, nullptr, resource_key());
  state_graph_node node;
  hit_switch_state s;
  s.activate(&machine, &node, nullptr, 0);
  EXPECT_EQ(s.switch_handle, 0u) << "no switch search";
  auto* search = new ai_switch_inode();
  ASSERT_EQ(runner.core->add_inode(search), search);
  s.create_action();
  EXPECT_EQ(s.switch_handle, 0u) << "nothing found";
  search->get_target()->init(lever.handle);
  s.create_action();
  EXPECT_EQ(s.switch_handle, lever.handle);
  EXPECT_EQ(s.action, nullptr);
  search->get_target()->init(0);
  s.deactivate(nullptr);
}

}  // namespace
