/*
 * Runs small state graphs, written as text, on a real core and checks how launching, waiting,
 * event and movement states pick the next node. SetUp() packs the graphs and loads them, run()
 * starts one as the behaviour machine, and frame() advances the core. A test scripts the exit code
 * of the child graph's node "k", then reads from node() which follower was reached: "done",
 * "failed", "fled" or "zero". Exit codes of ended children are kept for a while, so tests that
 * loop over rows destroy the machine and run two more frames before reusing the same child graph.
 */
#include "ai/states/layer_control_states.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_machine.h"
#include "ai/framework/states/state_machine_test_support.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/state_graph.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/params/param_values.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }
// The name's hash and the state-graph type together form the key under which machines are created
// and found again.
resource_key graph_id(const char* name) { return resource_key(h(name), state_graph_resource_type); }

using machine_test::the_script;

// The followers every launching or waiting node routes to; the test reads
// which one the machine reached.
constexpr const char* followers =
    "done: class=machine_test_state\n"
    "failed: class=machine_test_state\n"
    "fled: class=machine_test_state\n"
    "zero: class=machine_test_state\n";

// In the texts a line describes one node, with ">" marking the node the machine starts in. An
// on_... entry names the follower for an exit code, while layer_...=-1 hands the code up to the
// launching machine.
struct graph_entry {
  const char* name;
  std::string text;
};

// KID hands every code it is given up to its launcher (code 0 included).
const graph_entry graphs[] = {
    {"KID", ">k: class=machine_test_state layer_success=-1 layer_failure=-1 layer_flee=-1 layer_exit_request=-1\n"},
    {"LAUNCH_DEFAULT", std::string(">l: class=launch_layer_state string:layer_to_launch=KID on_success=done "
                                   "on_failure=failed on_flee=fled on_exit_request=zero\n") + followers},
    {"LAUNCH_NO_ZERO", std::string(">l: class=launch_layer_state string:layer_to_launch=KID on_success=done "
                                   "on_failure=failed on_flee=fled\n") + followers},
    {"LAUNCH_0", std::string(">l: class=launch_layer_state string:layer_to_launch=KID int:block_on_layer=0 "
                             "on_success=done on_failure=failed\n") + followers},
    {"LAUNCH_2", std::string(">l: class=launch_layer_state string:layer_to_launch=KID int:block_on_layer=2 "
                             "on_success=done on_failure=failed on_flee=fled\n") + followers},
    {"LAUNCH_MISSING_1", std::string(">l: class=launch_layer_state string:layer_to_launch=NO_SUCH_GRAPH "
                                     "on_success=done on_failure=failed\n") + followers},
    {"LAUNCH_MISSING_0", std::string(">l: class=launch_layer_state string:layer_to_launch=NO_SUCH_GRAPH "
                                     "int:block_on_layer=0 on_success=done on_failure=failed\n") + followers},
    // A mode-0 launch, then a waiting launch of the same graph.
    {"LAUNCH_TWICE", std::string(">first: class=launch_layer_state string:layer_to_launch=KID int:block_on_layer=0 "
                                 "on_success=second\n"
                                 "second: class=launch_layer_state string:layer_to_launch=KID on_success=done "
                                 "on_failure=failed\n") + followers},
    // Launchers that give up after 0.25 s; the mode-0 one re-enters itself on
    // success.
    {"LAUNCH_1_TIMEOUT", std::string(">l: class=launch_layer_state string:layer_to_launch=KID timeout_failure=0.25 "
                                     "on_success=done on_failure=failed\n") + followers},
    {"LAUNCH_0_TIMEOUT", std::string(">l: class=launch_layer_state string:layer_to_launch=KID int:block_on_layer=0 "
                                     "timeout_failure=0.25 on_success=l on_failure=failed\n") + followers},
    // A layer that launches a layer of its own and hands its codes up.
    {"MIDDLE", ">m: class=launch_layer_state string:layer_to_launch=KID layer_success=-1 layer_failure=-1 "
               "layer_flee=-1\n"},
    {"LAUNCH_NESTED", std::string(">l: class=launch_layer_state string:layer_to_launch=MIDDLE on_success=done "
                                  "on_failure=failed on_flee=fled\n") + followers},
    {"WAIT", std::string(">w: class=wait_for_layer_state string:layer_to_wait_for=KID on_success=done "
                         "on_failure=failed on_flee=fled on_exit_request=zero\n") + followers},
    {"RAISE_DEFAULT", std::string(">r: class=raise_event_state on_success=done\n") + followers},
    {"RAISE_NAMED", std::string(">r: class=raise_event_state hash:event_to_raise=LEVER_PULLED on_success=done\n") +
                        followers},
    {"MOVE", std::string(">m: class=generic_wait_for_movement_state on_success=done on_failure=failed\n") +
                 followers},
};

// Keeps the loaded pack, the resource scope, the actor and its core for one test. The scope points
// into the pack and the core points to the actor, which fixes the order in which they are taken
// down.
class LayerControl : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    bind_param_mash_classes();
    bind_ai_state_classes();
    bind_layer_control_state_classes();
    register_mash_classes();
    // The handler table is emptied before the AI handlers go in, so nothing from an earlier test
    // takes part in loading the graphs.
    resource_handler_table_reset();
    install_ai_resource_handlers();
    machine_test::bind_test_states();
    the_script().reset();
    the_script().logging = false;
    pack_writer w;
    for (const graph_entry& g : graphs)
      w.add(std::string(g.name) + ".ASG", state_graph_resource_type, state_graph_image_from_text(g.text));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      // This scope covers just the load. A second one, made below and held until TearDown(), lets
      // machines find their graphs by key while the test runs.
      resource_context_scope scope(&pack->slot);
      ASSERT_TRUE(pack->slot.directory != nullptr && !pack->slot.load_step(nullptr));
    }
    scope = std::make_unique<resource_context_scope>(&pack->slot);
    owner = new actor(string_hash("layer_owner"), 0);
    core = std::make_unique<ai_core>();
    core->owner = owner;
  }
  void TearDown() override {
    // A failed ASSERT in SetUp() returns early, yet TearDown() still runs, so the core and the
    // pack may be null here.
    if (core) {
      // The machine is destroyed through its core while the core, the graphs and the actor still
      // exist. After that the scope goes before the pack whose slot it points to, and the actor
      // goes after the core that refers to it.
      if (core->base_machine != nullptr) core->destroy_machine(core->base_machine);
      core.reset();
    }
    scope.reset();
    if (pack) pack->slot.unload_step(nullptr);
    pack.reset();
    delete owner;
    resource_handler_table_reset();
    state_factory_clear_test_classes();
    entity_test::world_fixture::TearDown();
  }

  // The behaviour machine runs the graph; frames are the core's.
  state_machine* run(const char* name) {
    // The core stores the new machine in base_machine, the pointer that node() reads and that
    // TearDown() cleans up.
    core->create_machine(nullptr, graph_id(name), &core->base_machine);
    EXPECT_NE(core->base_machine, nullptr) << name;
    return core->base_machine;
  }
  // The tests' timings rest on this step of 0.1 s: a time-out of 0.25 s runs out in the third
  // frame (0.1, 0.2, 0.3).
  void frame() { core->frame_advance(0.1f); }
  // Gives 0 when there is no machine or it has no current node yet, so a comparison with a node's
  // hash simply fails.
  uint32_t node() const {
    const state_machine* m = core->base_machine;
    return m != nullptr && m->get_current_node() != nullptr ? m->get_current_node()->name : 0;
  }
  // Searches the whole core and not just the base machine's children, so it also finds a child
  // launched by "MIDDLE".
  state_machine* kid() const { return core->find_machine(graph_id("KID")); }

  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> scope;
  actor* owner = nullptr;
  std::unique_ptr<ai_core> core;
};

TEST_F(LayerControl, AWaitingLaunchHandsOnTheChildsExitCode) {
  struct row {
    const char* graph;
    uint32_t child_code;
    const char* reached;
  };
  const row rows[] = {
      {"LAUNCH_DEFAULT", EXIT_WITH_SUCCESS, "done"},
      {"LAUNCH_DEFAULT", EXIT_WITH_FAILURE, "failed"},
      {"LAUNCH_DEFAULT", EXIT_WITH_FLEE, "fled"},
      // Ended by request: passed on only where the node routes code 0.
      {"LAUNCH_DEFAULT", EXIT_MACHINE_BY_REQUEST, "zero"},
      {"LAUNCH_NO_ZERO", EXIT_MACHINE_BY_REQUEST, "failed"},
      // The same codes through a layer that launched a layer of its own.
      {"LAUNCH_NESTED", EXIT_WITH_FLEE, "fled"},
      {"LAUNCH_NESTED", EXIT_WITH_SUCCESS, "done"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.graph) + " " + std::to_string(r.child_code));
    the_script().reset();
    the_script().logging = false;
    state_machine* base = run(r.graph);
    frame();  // the launcher starts and launches
    ASSERT_EQ(base->get_children().size(), 1u);
    EXPECT_EQ(node(), h("l")) << "block_on_layer absent waits for the child";
    // The code is queued for node "k" and takes effect when the child next runs. It then travels
    // up through the child's layer_... entries.
    the_script().queue(h("k"), r.child_code);
    // The number of frames depends on the depth: with "LAUNCH_NESTED" the code passes through two
    // machines. The loop stops as soon as the launcher is left, and six frames bound it if that
    // never happens.
    for (int i = 0; i < 6 && node() == h("l"); ++i) frame();
    EXPECT_EQ(node(), h(r.reached));
    EXPECT_EQ(kid(), nullptr);
    EXPECT_TRUE(base->get_children().empty());
    core->destroy_machine(base);
    // Let the finished records of this row expire.
    frame();
    frame();
  }
}

TEST_F(LayerControl, ModeZeroFinishesAtOnceAndLeavesTheChildRunning) {
  state_machine* base = run("LAUNCH_0");
  frame();
  EXPECT_EQ(node(), h("done"));
  ASSERT_NE(kid(), nullptr);
  // The child hangs on the machine and not on the launching state, which is why it can outlive the
  // launcher.
  EXPECT_EQ(kid()->get_parent(), base);
  frame();
  frame();
  EXPECT_EQ(kid()->get_state(), uint32_t{state_machine::state_running}) << "the launcher's end did not stop it";
}

TEST_F(LayerControl, ModeTwoBlocksTheParentMachineUntilTheChildIsGone) {
  struct row {
    const char* graph;
    uint32_t machine_state_after_launch;
    float time_in_launcher_at_end;  // the blocked parent does not tick its state
  };
  // Two frames pass before the time is read. A launcher that waits by itself is ticked in both,
  // 0.1 + 0.1 = 0.2; with mode 2 the machine is blocked in the second frame, so 0.1 remains.
  const row rows[] = {{"LAUNCH_DEFAULT", state_machine::state_running, 0.2f},
                      {"LAUNCH_2", state_machine::state_waiting, 0.1f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.graph);
    the_script().reset();
    the_script().logging = false;
    state_machine* base = run(r.graph);
    frame();
    ASSERT_NE(kid(), nullptr);
    EXPECT_EQ(base->get_state(), r.machine_state_after_launch);
    // Only a blocked machine names the child it awaits. In the default mode the machine keeps
    // running and the state does the waiting, so null is expected.
    EXPECT_EQ(base->get_awaited_child(), r.machine_state_after_launch == state_machine::state_waiting ? kid() : nullptr);
    the_script().queue(h("k"), EXIT_WITH_FLEE);
    frame();  // the child ends and is released
    EXPECT_EQ(kid(), nullptr);
    EXPECT_NEAR(base->get_current_state()->get_time_in_state(), r.time_in_launcher_at_end, 1e-4f);
    frame();  // the parent goes on and reads the code
    EXPECT_EQ(node(), h("fled"));
    core->destroy_machine(base);
    frame();
    frame();
  }
}

TEST_F(LayerControl, ARunningChildOfTheSameGraphIsNotStartedTwice) {
  state_machine* base = run("LAUNCH_TWICE");
  frame();  // "first" launches and finishes; "second" is entered
  EXPECT_EQ(node(), h("second"));
  // Kept for comparison: the same pointer two frames later shows that "second" waits for the
  // running child instead of replacing it.
  state_machine* first_child = kid();
  ASSERT_NE(first_child, nullptr);
  frame();
  frame();
  EXPECT_EQ(kid(), first_child);
  EXPECT_EQ(base->get_children().size(), 1u);
  // The first child fails on purpose while the second will succeed. If "second" took over the old
  // child's code, the graph would end in "failed".
  the_script().queue(h("k"), EXIT_WITH_FAILURE);
  frame();  // the first child ends ...
  EXPECT_EQ(kid(), nullptr);
  frame();  // ... only now "second" launches its own, and does not read the old code
  EXPECT_EQ(node(), h("second"));
  ASSERT_NE(kid(), nullptr);
  // The new child was created during this frame and has not run yet, so a code queued now is
  // consumed by it.
  EXPECT_EQ(kid()->get_state(), uint32_t{state_machine::state_starting});
  the_script().queue(h("k"), EXIT_WITH_SUCCESS);
  frame();
  frame();
  EXPECT_EQ(node(), h("done"));
}

TEST_F(LayerControl, AGraphThatCannotBeBuiltFailsNextFrameOrSucceedsAtOnceInModeZero) {
  // In mode 0 the launcher doesn't depend on its child, so a graph that can't be found still leads
  // to "done" in the first frame.
  run("LAUNCH_MISSING_0");
  frame();
  EXPECT_EQ(node(), h("done"));
  core->destroy_machine(core->base_machine);

  run("LAUNCH_MISSING_1");
  frame();
  // A waiting launcher stays in its node for the frame of the launch and notices in the next one
  // that no child exists.
  EXPECT_EQ(node(), h("l"));
  frame();
  EXPECT_EQ(node(), h("failed"));
}

TEST_F(LayerControl, LeavingAWaitingLaunchStopsTheChildButAModeZeroLaunchDoesNot) {
  run("LAUNCH_1_TIMEOUT");
  frame();
  frame();
  frame();  // the time-out ends the launcher while the child runs
  EXPECT_EQ(node(), h("failed"));
  ASSERT_NE(kid(), nullptr);
  // Leaving the launcher only asks the child to stop. The machine can still be found in this frame
  // and is gone after the next.
  EXPECT_EQ(kid()->get_state(), uint32_t{state_machine::state_shutdown_requested});
  frame();
  EXPECT_EQ(kid(), nullptr);
  core->destroy_machine(core->base_machine);
  frame();
  frame();

  // The re-entered mode-0 launcher finds its child running and waits for
  // it; its time-out leaves the child alone.
  run("LAUNCH_0_TIMEOUT");
  // This frame launches the child, succeeds at once and enters "l" again. The new entry counts its
  // time from zero, so three more frames are needed to pass 0.25 s.
  frame();
  ASSERT_NE(kid(), nullptr);
  state_machine* child = kid();
  frame();
  frame();
  frame();
  EXPECT_EQ(node(), h("failed"));
  // The same pointer in the running state shows that the child was neither stopped nor started
  // anew by the time-out.
  EXPECT_EQ(kid(), child);
  EXPECT_EQ(kid()->get_state(), uint32_t{state_machine::state_running});
}

TEST_F(LayerControl, TheLaunchersListTheirGraphOnce) {
  state_graph_node node{};
  node.params.set_string(h("layer_to_launch"), "KID");
  launch_layer_state launcher;
  // The list starts with another graph, so the test also sees that entries already present are
  // kept and that new ones go to the end.
  std::vector<resource_key> list{graph_id("OTHER")};
  // The key is the node's: the launcher reads it when asked.
  launcher.activate(nullptr, &node, nullptr, 0);
  launcher.collect_required_layers(list);
  launcher.collect_required_layers(list);
  const std::vector<resource_key> expected = {graph_id("OTHER"), graph_id("KID")};
  EXPECT_EQ(list, expected);
  launcher.deactivate(nullptr);

  state_graph_node wait_node{};
  wait_node.params.set_string(h("layer_to_wait_for"), "KID");
  wait_for_layer_state waiter;
  waiter.activate(nullptr, &wait_node, nullptr, 0);
  // The waiter's key comes from a different parameter but equals the launcher's, so the list stays
  // at two entries.
  waiter.collect_required_layers(list);
  EXPECT_EQ(list, expected);
  waiter.deactivate(nullptr);
}

TEST_F(LayerControl, WaitingForALayerPassesOnItsCodeAndFailsWithoutOne) {
  struct row {
    bool child;
    uint32_t child_code;
    const char* reached;
  };
  // The last row creates no child, so its code is unused: with no running child and no recorded
  // exit the waiter answers failure in its first frame.
  const row rows[] = {{true, EXIT_WITH_FLEE, "fled"},
                      {true, EXIT_MACHINE_BY_REQUEST, "zero"},
                      {true, EXIT_WITH_SUCCESS, "done"},
                      {false, 0, "failed"}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.reached));
    the_script().reset();
    the_script().logging = false;
    state_machine* base = run("WAIT");
    if (r.child) {
      // The waiting state launches nothing itself, so the child is created by hand. It has to hang
      // under the base machine, because the waiter looks among its own machine's children.
      ASSERT_NE(core->create_machine(base, graph_id("KID"), nullptr), nullptr);
      frame();  // the waiter waits; the child starts
      EXPECT_EQ(node(), h("w"));
      the_script().queue(h("k"), r.child_code);
      frame();
      // The child ended in this frame, but the waiter doesn't act on it until the next one.
      EXPECT_EQ(node(), h("w"));
    }
    frame();
    EXPECT_EQ(node(), h(r.reached));
    core->destroy_machine(base);
    // These frames matter for the last row: a record left over from the successful child before it
    // could be read in place of the expected failure.
    frame();
    frame();
  }
}

TEST_F(LayerControl, RaisingAnEventDefaultsToAnimActionAndLastsOneFrame) {
  // Each ref counts the calls of its own event on the owner, so a wrong event shows up in the
  // other counter.
  event_callback_ref anim_action, named;
  anim_action.add(owner->handle, h("ANIM_ACTION"), event_count_callback, 0);
  named.add(owner->handle, h("LEVER_PULLED"), event_count_callback, 0);

  run("RAISE_DEFAULT");
  frame();
  // The event is raised on entry, so a single frame is enough both to see the call and to reach
  // "done".
  EXPECT_EQ(anim_action.count, 1u);
  EXPECT_EQ(named.count, 0u);
  EXPECT_EQ(node(), h("done"));
  core->destroy_machine(core->base_machine);

  run("RAISE_NAMED");
  frame();
  EXPECT_EQ(named.count, 1u);
  // Still 1 from the first graph: a named event replaces the default and isn't raised in addition
  // to it.
  EXPECT_EQ(anim_action.count, 1u);
  EXPECT_EQ(node(), h("done"));

  // The refs are locals of this test, so both are taken off the actor before they go out of scope.
  anim_action.remove(owner->handle, h("ANIM_ACTION"));
  named.remove(owner->handle, h("LEVER_PULLED"));
}

// A core that never ran a goto holds the result its construction gives, 1:
// waiting for the movement then answers success at once.
TEST_F(LayerControl, WaitingForMovementBeforeAnyGotoAnswersTheNewCoresSuccess) {
  // Asserted first, so that a changed starting value is reported here and not as a wrong follower
  // below.
  ASSERT_EQ(core->locomotion_result, 1u);
  run("MOVE");
  frame();
  EXPECT_EQ(node(), h("done"));
}

TEST_F(LayerControl, WaitingForMovementAnswersTheLocomotionResult) {
  struct row {
    uint32_t result;
    const char* reached;
  };
  // 106: a goto still runs.
  const row rows[] = {{ai_no_exit_code, "m"}, {1, "done"}, {2, "failed"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.result);
    run("MOVE");
    // Set before the first frame because a new core, or the row before, leaves a finished result
    // behind. With that still in place the state would end at once and never be seen waiting.
    core->locomotion_result = ai_no_exit_code;
    frame();
    EXPECT_EQ(node(), h("m"));
    // A goto that has already ended is answered on the next frame.
    core->locomotion_result = r.result;
    frame();
    // The first row writes the same waiting value again, so the machine must stay in "m"; 1 and 2
    // lead to "done" and "failed".
    EXPECT_EQ(node(), h(r.reached));
    core->destroy_machine(core->base_machine);
  }
}

}  // namespace
