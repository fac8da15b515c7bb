#include "hero/states/brombo_ride_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/transitions/default_state_transitions.h"
#include "ai/names/state_exit_code.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "hero/states/ground/hero_ground_test_support.h"

namespace {

using hero_ground_test::graph_pack;
using hero_ground_test::ground_rig;

uint32_t h(const char* text) { return string_hash(text).value; }

const char* const ride_graph =
    ">standing: class=plr_loco_standing_state on_ride_brombo=brombo_ride trans=[brombo_ride_state_trans]\n"
    "brombo_ride: class=brombo_ride_state on_success=standing on_failure=standing\n";

class BromboRide : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    rig = std::make_unique<ground_rig>(std::vector<std::string>{"standing"});
    ASSERT_TRUE(rig->ok());
    rig->leave();
    rig->machine.reset();
    rig->pack = std::make_unique<graph_pack>(ride_graph);
    rig->machine = std::make_unique<state_machine>(rig->hero->ai, rig->pack->graph(), rig->pack->key());
  }
  void TearDown() override {
    rig.reset();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The hero's AI driven by a puppet module: the ride on, the enemy its
  // slave, the hero its master.
  std_puppet_inode* add_puppet(int32_t ride) {
    auto* p = static_cast<std_puppet_inode*>(rig->hero->ai->add_inode(new std_puppet_inode()));
    if (p == nullptr) return nullptr;
    p->params().set_int(h("start_brombo_ride"), ride);
    p->params().set_entity(h("interact_slave"), rig->arena->enemy->handle);
    p->params().set_entity(h("interact_master"), rig->hero->entity->handle);
    p->params().set_hash(h("als_category"), h("Combat"));
    return p;
  }

  std::unique_ptr<ground_rig> rig;
};

TEST_F(BromboRide, WithoutAPuppetTheRideFailsEveryFrame) {
  auto* s = rig->enter<brombo_ride_state>("brombo_ride", "standing");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->puppet, nullptr);
  EXPECT_EQ(rig->frame(), uint32_t{EXIT_WITH_FAILURE});
  EXPECT_EQ(rig->frame(), uint32_t{EXIT_WITH_FAILURE});
  rig->leave();
}

TEST_F(BromboRide, TheRideEndsTheFrameAfterThePuppetClearsIt) {
  std_puppet_inode* puppet = add_puppet(1);
  ASSERT_NE(puppet, nullptr);
  auto* s = rig->enter<brombo_ride_state>("brombo_ride", "standing");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->puppet, puppet);
  EXPECT_EQ(s->interact_slave, rig->arena->enemy->handle);
  EXPECT_EQ(s->interact_master, rig->hero->entity->handle);
  EXPECT_EQ(s->first_target(), rig->arena->enemy->handle);
  EXPECT_EQ(rig->frame(), NO_EXIT);
  EXPECT_EQ(rig->frame(), NO_EXIT);
  puppet->params().set_int(h("start_brombo_ride"), 0);
  EXPECT_EQ(rig->frame(), uint32_t{EXIT_WITH_SUCCESS});
}

TEST_F(BromboRide, LeavingTheRideClearsItAndReturnsToIdle) {
  std_puppet_inode* puppet = add_puppet(1);
  ASSERT_NE(puppet, nullptr);
  ASSERT_NE(rig->enter<brombo_ride_state>("brombo_ride", "standing"), nullptr);
  EXPECT_EQ(rig->frame(), NO_EXIT);
  als_recorder rec(rig->hero->als);
  rig->leave();
  EXPECT_EQ(puppet->params().get_int(h("start_brombo_ride"), -1, nullptr), 0);
  EXPECT_FALSE(rec.requests_of("idle_walk_run").empty());
}

TEST_F(BromboRide, TheRideTransitionFiresOnlyWhileThePuppetAsks) {
  auto* s = rig->enter<enhanced_state>("standing");
  ASSERT_NE(s, nullptr);
  brombo_ride_state_trans without;
  EXPECT_FALSE(without.evaluate(s));
  EXPECT_FALSE(without.condition(s, 0.1f));

  std_puppet_inode* puppet = add_puppet(0);
  ASSERT_NE(puppet, nullptr);
  brombo_ride_state_trans t;
  ASSERT_TRUE(t.evaluate(s));
  EXPECT_EQ(t.get_exit_code(s), uint32_t{EXIT_WITH_RIDE_BROMBO});
  EXPECT_FALSE(t.condition(s, 0.1f));
  puppet->params().set_int(h("start_brombo_ride"), 1);
  EXPECT_TRUE(t.condition(s, 0.1f));
  puppet->params().set_int(h("start_brombo_ride"), 0);
  EXPECT_FALSE(t.condition(s, 0.1f));
}

}  // namespace
