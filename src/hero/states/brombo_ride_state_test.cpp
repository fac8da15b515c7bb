/*
 * Exercises the ride state through a real state machine built on a small two-state graph, with the
 * ride driven by parameters set on a puppet module. Each fixture replaces the rig's own machine
 * with one for that graph; the tests then enter the state, step frames and read back exit codes,
 * puppet parameters and animation requests. The second fixture adds a script scene and two moves
 * that carry a script, so the time handed to the move's frame callback can be recorded.
 */
#include "hero/states/brombo_ride_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/transitions/default_state_transitions.h"
#include "ai/names/state_exit_code.h"
#include "core/strings/string_hash.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/ai_data/combat/combo_move_data_writer.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "fixtures/scripts/script_test_natives.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "resources/handlers/resource_handler.h"
#include "script/script_scene_test_support.h"

namespace {

using hero_ground_test::graph_pack;
using hero_ground_test::ground_rig;

uint32_t h(const char* text) { return string_hash(text).value; }

// SUCCESS and FAILURE both lead back to standing; the way in is the transition listed on standing,
// whose exit code on_ride_brombo routes to the ride.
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
    // The running state is left and the old machine destroyed before the pack is swapped, so no
    // machine outlives the graph it was built from.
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
    // Tests call this before entering the state: activate looks the puppet up and copies both
    // handles and the category once, and only the ride flag is read again each frame.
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
  // A second frame gives the same answer, because the failure comes from the missing puppet and is
  // not a one-time event.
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
  // The flag is cleared between frames, so the very next frame finds ride_on false and turns
  // NO_EXIT into SUCCESS.
  puppet->params().set_int(h("start_brombo_ride"), 0);
  EXPECT_EQ(rig->frame(), uint32_t{EXIT_WITH_SUCCESS});
}

TEST_F(BromboRide, LeavingTheRideClearsItAndReturnsToIdle) {
  std_puppet_inode* puppet = add_puppet(1);
  ASSERT_NE(puppet, nullptr);
  ASSERT_NE(rig->enter<brombo_ride_state>("brombo_ride", "standing"), nullptr);
  EXPECT_EQ(rig->frame(), NO_EXIT);
  // The recorder starts after entry and one frame, so the idle request it holds must come from
  // leaving the state.
  als_recorder rec(rig->hero->als);
  rig->leave();
  // The default of -1 tells a flag written as 0 from one that is missing.
  EXPECT_EQ(puppet->params().get_int(h("start_brombo_ride"), -1, nullptr), 0);
  EXPECT_FALSE(rec.requests_of("idle_walk_run").empty());
}

TEST_F(BromboRide, TheRideTransitionFiresOnlyWhileThePuppetAsks) {
  auto* s = rig->enter<enhanced_state>("standing");
  ASSERT_NE(s, nullptr);
  brombo_ride_state_trans without;
  EXPECT_FALSE(without.evaluate(s));
  EXPECT_FALSE(without.condition(s, 0.1f));

  // A puppet with the flag at 0 is enough for evaluate to accept, while condition follows the flag
  // from call to call: 0 no, 1 yes, 0 no again.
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

// The ride's move carries a script: its frame callback records the number
// it is given, so the frames in which the ride runs the move's scripts with
// the frame's time show.
const char* const ride_script =
    "executable ride_kit\n"
    "native record 0 2\n"
    "object rider size=4\n"
    "function rider(entity) args=8 ctor\n"
    "  return\n"
    "function frame_advance(num,entity[],num[]) args=16\n"
    "  push.1 local -12\n"
    "  call_native native record\n"
    "  return\n";

class BromboRideScripted : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // An empty string from start means success; any other text is the reason and is printed when
    // the setup fails.
    const std::string failed = scene.start(ride_script, "ride_kit");
    ASSERT_TRUE(failed.empty()) << failed;
    hero_ground_test::bind_rig_classes();
    bind_combo_move_data_class();
    std::vector<hero_als_state> states = hero_als_states();
    combo_move_data_desc move;
    move.flags = combo_move_default_flags();
    move.with_string("script_exe", "ride_kit").with_string("script_obj", "rider");
    for (const char* name : {"Ride_Move", "Ride_Move_2"}) {
      hero_als_state ride;
      ride.state = name;
      ride.clip.name = std::string("clip_") + name;
      ride.clip.length = 1.0f;
      ride.combo_move = move;
      states.push_back(ride);
    }
    rig = std::make_unique<ground_rig>(std::vector<std::string>{"standing"}, test_hero_options{}, states);
    ASSERT_TRUE(rig->ok());
    rig->leave();
    rig->machine.reset();
    rig->pack = std::make_unique<graph_pack>(ride_graph);
    rig->machine = std::make_unique<state_machine>(rig->hero->ai, rig->pack->graph(), rig->pack->key());
    // Calls recorded while the rig was being set up are dropped, so the test sees only those of
    // its own frames.
    script_test_native_calls().clear();
  }
  void TearDown() override {
    rig.reset();
    // The scene frees the handle table the world fixture also takes down:
    // the world's moved list is emptied first and the fixture gets a fresh
    // table to free.
    moved_entity_list_process();
    scene.stop();
    entity_handle_table_init();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  script_test_scene scene;
  std::unique_ptr<ground_rig> rig;
};

TEST_F(BromboRideScripted, EachRideFrameRunsTheMovesScriptsWithTheFramesTime) {
  auto* p = static_cast<std_puppet_inode*>(rig->hero->ai->add_inode(new std_puppet_inode()));
  ASSERT_NE(p, nullptr);
  p->params().set_int(h("start_brombo_ride"), 1);
  p->params().set_entity(h("interact_slave"), rig->arena->enemy->handle);
  p->params().set_entity(h("interact_master"), rig->hero->entity->handle);
  p->params().set_hash(h("als_category"), h("Ride_Move"));
  ASSERT_NE(rig->enter<brombo_ride_state>("brombo_ride", "standing"), nullptr);
  constexpr float dt = 0.05f;
  EXPECT_EQ(rig->frame(dt), NO_EXIT);
  // The ride's next move: the layer enters it, the ride binds its script.
  rig->hero->als->request_state(string_hash("Ride_Move_2"), 0, 0, false, false, 0);
  // Several frames leave the layer room to enter the second move, bind its script and run the
  // callback at least once; the index names the frame if one of them ends the ride.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rig->frame(dt), NO_EXIT) << i;
  const std::vector<float> dts = script_test_recorded_numbers();
  ASSERT_FALSE(dts.empty()) << "the move's frame callback never ran";
  // The match is exact, so 0.05f must arrive unaltered. One such run is enough, and runs given a
  // different time are allowed beside it.
  EXPECT_NE(std::find(dts.begin(), dts.end(), dt), dts.end())
      << "no run was given the frame's time";
  rig->leave();
}

}  // namespace
