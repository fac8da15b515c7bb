#include "ai/puppet/std_puppet_inode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ai/combat/moves/move_camera_test_support.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/puppet/puppet_states.h"
#include "ai/puppet/puppet_test_support.h"
#include "ai/states/reactions/reaction_test_support.h"
#include "ai/transitions/default_state_transitions.h"
#include "core/strings/hashed_name.h"
#include "entity/events/event_registry.h"

namespace {

using namespace reaction_test;

class PuppetModule : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    puppet = static_cast<std_puppet_inode*>(body->core->add_inode(new std_puppet_inode()));
    ASSERT_NE(puppet, nullptr);
  }
  std_puppet_inode* puppet = nullptr;
};

}  // namespace

// The in-service parameters read as the numbers they are (-2 freezes), and
// either non-zero means a script drives the actor.
TEST(StdPuppetInode, ServiceParametersDriveAndFreeze) {
  struct row {
    int32_t generic, combat;
    bool driving, frozen;
  };
  for (const row& r : {row{0, 0, false, false}, row{1, 0, true, false}, row{0, 3, true, false},
                       row{-2, 0, true, true}, row{0, -2, true, true}, row{-1, 1, true, false}}) {
    std_puppet_inode p;
    p.params().set_int(h("puppet_generic_in_service"), r.generic);
    p.params().set_int(h("combat_react_in_service"), r.combat);
    EXPECT_EQ(p.get_generic_in_service(), r.generic);
    EXPECT_EQ(p.is_driving(), r.driving) << r.generic << " " << r.combat;
    EXPECT_EQ(p.is_frozen(), r.frozen) << r.generic << " " << r.combat;
    p.params().set_int(h("ignore_same_state_switch"), 1);
    p.reset_service();
    EXPECT_FALSE(p.is_driving());
    EXPECT_EQ(p.params().get_int(h("ignore_same_state_switch"), 7, nullptr), 0);
  }
}

// The setters replace the destinations; an empty array leaves none.
TEST(StdPuppetInode, GotoSettersReplaceTheDestinations) {
  std_puppet_inode p;
  const vector3d three[3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  p.set_goto_destinations(three, 3);
  ASSERT_EQ(p.goto_destinations.size(), 3u);
  EXPECT_EQ(p.goto_destinations.capacity, 3u) << "room for exactly the array";
  EXPECT_EQ(p.goto_destinations[2].x, 3.0f);
  p.set_goto_destination(vector3d(9, 8, 7));
  ASSERT_EQ(p.goto_destinations.size(), 1u);
  EXPECT_EQ(p.goto_destinations[0].y, 8.0f);
  p.set_goto_destinations(three, 0);
  EXPECT_TRUE(p.goto_destinations.empty());
  EXPECT_EQ(p.goto_destinations.data, nullptr);
}

// A movement request set twice before the frame issues one goto: the
// layer's route holds the destinations in reverse visiting order, with the
// speed, radius and options the puppet names.
TEST_F(PuppetModule, MovementRequestSetTwiceIssuesOneGoto) {
  auto* layer = static_cast<loco_inode*>(body->core->add_inode(new loco_inode()));
  ASSERT_NE(layer, nullptr);
  body->core->locomotion_layer = layer;
  const vector3d route[2] = {{1, 0, 0}, {5, 0, 0}};
  puppet->set_goto_destinations(route, 2);
  param_list& p = puppet->params();
  p.set_float(h("goto_speed"), 6.0f);
  p.set_int(h("goto_allow_facing"), 1);
  p.set_int(h("movement_info_updated"), 1);
  p.set_int(h("movement_info_updated"), 1);

  puppet->apply_movement();
  ASSERT_EQ(layer->goal_points.size(), 2u);
  EXPECT_EQ(layer->goal_points[1].x, 1.0f) << "the first destination is walked first";
  EXPECT_EQ(layer->goal_points[0].x, 5.0f);
  EXPECT_EQ(layer->get_goto_speed(), 6.0f);
  EXPECT_EQ(layer->strafe, 1);
  EXPECT_EQ(layer->direct_goto, 0);
  EXPECT_EQ(p.get_int(h("movement_info_updated"), 9, nullptr), 0);

  layer->goal_points.release();
  puppet->apply_movement();
  EXPECT_TRUE(layer->goal_points.empty()) << "one request";
}

// The animation file name: the meta animation's own name first unless
// "use_als_prefix" is 0; lower-cased, 27 characters kept; empty without a
// puppet module.
TEST_F(PuppetModule, AnimationFileNameFollowsThePrefixRule) {
  ai_puppet_anim_by_filename meta;
  meta.file_name = "Pup_";
  puppet->params().set_string(h("als_anim_filename"), "Wave_Hello_To_The_Crowd_Loudly");
  hashed_name name;
  meta.get_file_name(name, body.get());
  EXPECT_EQ(name, hashed_name("pup_wave_hello_to_the_crowd_loudly"));
  EXPECT_STREQ(name.text, "pup_wave_hello_to_the_crowd");
  puppet->params().set_int(h("use_als_prefix"), 0);
  meta.get_file_name(name, body.get());
  EXPECT_EQ(name, hashed_name("Wave_Hello_To_The_Crowd_Loudly"));
  EXPECT_STREQ(name.text, "wave_hello_to_the_crowd_lou");

  ai_test::ai_actor bare("bare");
  meta.get_file_name(name, &bare);
  EXPECT_EQ(name.hash, 0u);
  meta.get_file_name(name, nullptr);
  EXPECT_EQ(name.hash, 0u);
}

// A puppet without a "GAME_CAMERA" member that does not animate in sync
// with the hero gets no animated camera; the off switch acts only while
// one is on.
TEST_F(PuppetModule, NoCameraWithoutAMemberOrSyncWithTheHero) {
  move_test::game_record record;
  move_test::recording_camera_services services(record);
  ai_test::ai_actor hero("hero");
  record.hero = &hero;
  puppet_switch_animated_camera_on(body.get(), 0.25f, true);
  EXPECT_TRUE(record.animated.empty());
  puppet_switch_animated_camera_off(0.5f);
  EXPECT_TRUE(record.animated.empty());
  record.animated_on = true;
  puppet_switch_animated_camera_off(0.5f);
  ASSERT_EQ(record.animated.size(), 1u);
  EXPECT_FALSE(record.animated[0].on);
  EXPECT_EQ(record.animated[0].blend, 0.5f);
  ASSERT_EQ(record.freezes.size(), 1u);
  EXPECT_FALSE(record.freezes[0].second) << "the camera's hold let go";
}

// ---- switching states by name ----

namespace {

// A base machine whose graph holds the states a script may ask for.
class PuppetSwitch : public PuppetModule {
 protected:
  void SetUp() override {
    PuppetModule::SetUp();
    for (const char* name : {"dance", "idle"}) names.push_back(h(name));
    std::sort(names.begin(), names.end());
    for (uint32_t name : names) {
      auto* n = new state_graph_node();
      n->name = name;
      graph.nodes.push_back(n);
    }
    base = std::make_unique<state_machine>(body->core, &graph, resource_key());
    body->core->base_machine = base.get();
    running.name = h("idle");
    bind(state, &running);
    failures = std::make_unique<event_count>(body->handle, h("AI_PUPPET_FAILURE"));
    trans.evaluate(&state);
  }
  void TearDown() override {
    state.deactivate(nullptr);
    failures.reset();
    body->core->base_machine = nullptr;
    base.reset();
    graph.release();
    PuppetModule::TearDown();
  }

  std::vector<uint32_t> names;
  state_graph graph{};
  std::unique_ptr<state_machine> base;
  state_graph_node running;
  puppet_idle_state state;
  puppet_default_state_trans trans;
  std::unique_ptr<event_count> failures;
};

}  // namespace

TEST_F(PuppetSwitch, RequestsByName) {
  struct row {
    const char* name;
    bool ignore_same;
    bool fires;
    bool kept;  // "switch_state" still set after the condition
    uint32_t failures;
  };
  const row rows[] = {
      {"dance", false, true, true, 0},   // a state the machine reaches
      {"idle", false, true, true, 0},    // the running state is entered again
      {"idle", true, false, false, 0},   // ... unless the script said not to: dropped, no event
      {"dance", true, true, true, 0},    // the flag only concerns the running state
      {"nowhere", false, false, false, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const uint32_t before = failures->n();
    puppet->set_switch_state(h(r.name));
    puppet->params().set_int(h("ignore_same_state_switch"), r.ignore_same ? 1 : 0);
    EXPECT_EQ(trans.condition(&state, 0.1f), r.fires);
    EXPECT_EQ(puppet->get_switch_state() != 0, r.kept);
    EXPECT_EQ(puppet->params().get_int(h("ignore_same_state_switch"), 9, nullptr), 0) << "one-shot";
    EXPECT_EQ(failures->n() - before, r.failures);
    if (r.fires) {
      EXPECT_EQ(trans.get_exit_code(&state), EXIT_WITH_PUPPET);
      state_exit_record out;
      state.resolve_exit(out, 0.1f, EXIT_WITH_PUPPET);
      EXPECT_EQ(out.kind, state_exit_record::kind_goto);
      EXPECT_EQ(out.target, h(r.name));
      uint32_t current = 0;
      puppet->params().get_hash(&current, h("current_state"), 0, nullptr);
      EXPECT_EQ(current, h(r.name));
    }
    puppet->set_switch_state(0);
  }
  EXPECT_FALSE(trans.condition(&state, 0.1f)) << "no request";
}

// While another thread holds the access lock the request waits, unread and
// unconsumed, for the lock to be let go.
TEST_F(PuppetSwitch, RequestWaitsWhileAnotherThreadHoldsTheLock) {
  puppet->set_switch_state(h("dance"));
  {
    puppet_test::lock_on_other_thread script(puppet);
    EXPECT_FALSE(trans.condition(&state, 0.1f));
    EXPECT_EQ(puppet->get_switch_state(), h("dance"));
  }
  EXPECT_TRUE(trans.condition(&state, 0.1f));
}

// Without a base machine every request fails.
TEST_F(PuppetSwitch, WithoutAMachineEveryRequestFails) {
  body->core->base_machine = nullptr;
  puppet->set_switch_state(h("dance"));
  EXPECT_FALSE(trans.condition(&state, 0.1f));
  EXPECT_EQ(failures->n(), 1u);
  EXPECT_EQ(puppet->get_switch_state(), 0u);
}
