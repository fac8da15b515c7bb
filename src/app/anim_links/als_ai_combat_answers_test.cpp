/*
 * Checks what the pie ring query reports as a fighter gains a combat brain, joins a foe's pie and
 * leaves it again. The fixture binds the AI classes and installs the services once the world is
 * up, and removes the services before the world is torn down.
 */
#include <gtest/gtest.h>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/modules/manip_watch_inode.h"
#include "app/anim_links/als_ai_link.h"
#include "entity/model/entity_test_support.h"
#include "resources/classes/register_mash_classes.h"

bool als_test_installed_pie_ring(ai_core* ai, uint32_t* target_handle, float* time, int32_t* ring);

namespace {

class AlsAiCombat : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    bind_ai_core_mash_classes();
    bind_ai_module_mash_classes();
    register_mash_classes();
    install_als_ai_services();
  }
  void TearDown() override {
    remove_als_ai_services();
    entity_test::world_fixture::TearDown();
  }
  ai_test::ai_actor fighter_{"fighter"};
};

// The combat brain's membership in its target's pie: its target, lifetime
// and ring while in one, no target outside; no brain, no record.
TEST_F(AlsAiCombat, ThePieRingIsTheCombatBrainsMembership) {
  // Starts nonzero so that the later check for 0 proves the query wrote the handle.
  uint32_t target = 1;
  float time = 0.0f;
  int32_t ring = 0;
  ai_core* core = fighter_.core;
  EXPECT_FALSE(als_test_installed_pie_ring(core, &target, &time, &ring)) << "no combat brain";
  auto* brain = static_cast<cpu_combat_inode*>(core->add_inode(new cpu_combat_inode()));
  ASSERT_NE(brain, nullptr);
  // A brain in no pie still answers true; the target of 0 is what tells a caller there is no
  // membership.
  ASSERT_TRUE(als_test_installed_pie_ring(core, &target, &time, &ring));
  EXPECT_EQ(target, 0u) << "in no pie";

  ai_test::ai_actor foe{"foe"};
  ASSERT_TRUE(brain->join_pie(foe.handle, 2.0f, 4.0f, 2.0f, 4.0f, 0.15f));
  ASSERT_TRUE(als_test_installed_pie_ring(core, &target, &time, &ring));
  EXPECT_EQ(target, foe.handle);
  EXPECT_GT(time, 0.0f) << "a fresh membership has its lifetime ahead";
  // Compared with the brain's own field, so the test does not depend on which ring join_pie
  // settles on.
  EXPECT_EQ(ring, static_cast<int32_t>(brain->pie_member.ring));
  brain->leave_pie();
  ASSERT_TRUE(als_test_installed_pie_ring(core, &target, &time, &ring));
  EXPECT_EQ(target, 0u);
}

}  // namespace
