/*
 * Drives machines frame by frame over small graphs that are packed and loaded for each test, and
 * checks which node, argument, exit code and events result. The test states take their exit codes
 * from a shared script: a test queues a code for a node, ticks, then reads the machine or the
 * script's log. The fixture owns the machines it makes, so a finished one can still be inspected.
 * A second fixture adds a child machine that a test can destroy at a chosen moment, which is what
 * releases a waiting parent.
 */
#include "ai/framework/states/state_machine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/default_state_transition.h"
#include "ai/transitions/default_state_transitions.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "ai/framework/states/state_machine_test_support.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/state_graph.h"
#include "ai/puppet/std_puppet_inode.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "fixtures/anim_graphs/state_machine_graphs.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/params/param_values.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

// A node name as the test states log it.
std::string tag(const char* node) {
  char b[9];
  std::snprintf(b, sizeof b, "%08x", h(node));
  return b;
}

using machine_test::the_script;

// A module of the given kind, answering its kind's class name.
class kind_module : public info_node {
 public:
  explicit kind_module(uint32_t kind) : hash(compute_string_hash(module_kind_class_name(kind))) {}
  uint32_t get_class_hash() const override { return hash; }
  uint32_t hash;
};

// The tests hash the bare name into a resource key; SetUp adds the extension only for the pack
// entry.
struct graph_entry {
  const char* name;
  const char* text;
};

const graph_entry graphs[] = {
    {"TIMEOUT", machine_graphs::timeout},
    {"RETURNS", machine_graphs::returns},
    {"LAYER_EXITS", machine_graphs::layer_exits},
    {"BROMBO_FIRST", machine_graphs::brombo_first},
    {"RAPPEL_FIRST", machine_graphs::rappel_first},
    {"UNROUTED", machine_graphs::unrouted_rappel},
    {"KEPT", machine_graphs::kept},
    {"EVENTS", machine_graphs::events},
    {"SYNC", machine_graphs::sync_start},
    {"PUPPET", machine_graphs::puppet},
    {"PUPPET_TRANSITION", machine_graphs::puppet_transition},
    {"CACHE", machine_graphs::cache},
    {"ALWAYS", machine_graphs::always},
    {"BROKEN", machine_graphs::broken},
    {"NO_START", machine_graphs::no_start},
    {"PARENT", machine_graphs::parent},
    {"CHILD", machine_graphs::child},
};

class StateMachine : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    bind_param_mash_classes();
    register_mash_classes();
    resource_handler_table_reset();
    install_ai_resource_handlers();
    // The test state classes have to be bound before the pack loads, because a graph's nodes are
    // checked against the factory at load.
    machine_test::bind_test_states();
    the_script().reset();
    pack_writer w;
    for (const graph_entry& g : graphs)
      w.add(std::string(g.name) + ".ASG", state_graph_resource_type, state_graph_image_from_text(g.text));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      // The pack is the current resource context only during its load step. A test that needs the
      // context later opens a scope of its own.
      resource_context_scope scope(&pack->slot);
      loaded = pack->slot.directory != nullptr && !pack->slot.load_step(nullptr);
    }
    owner = new actor(string_hash("machine_owner"), 0);
    core.owner = owner;
  }
  void TearDown() override {
    // The machines go first: their states and node pointers refer to graphs in the pack, which is
    // unloaded next, and their actor is deleted after that.
    machines.clear();
    if (pack) pack->slot.unload_step(nullptr);
    pack.reset();
    delete owner;
    resource_handler_table_reset();
    state_factory_clear_test_classes();
    entity_test::world_fixture::TearDown();
  }

  state_graph* graph(const char* name) {
    return find_state_graph(resource_key(h(name), state_graph_resource_type), &pack->slot);
  }
  // A top-level machine of the graph, owned by the test.
  state_machine* machine(const char* name) {
    // An unknown name fails the test but still yields a machine; with a null graph, its first tick
    // just finishes it.
    state_graph* g = graph(name);
    EXPECT_NE(g, nullptr) << name;
    // Held by unique_ptr, so pointers handed out earlier stay valid when the vector grows.
    machines.push_back(std::make_unique<state_machine>(&core, g, resource_key(h(name), state_graph_resource_type)));
    return machines.back().get();
  }
  uint32_t node_name(const state_machine* m) const {
    return m->get_current_node() != nullptr ? m->get_current_node()->name : 0;
  }
  info_node* add_module(uint32_t kind) { return core.add_inode(new kind_module(kind)); }
  uint32_t count_event(event_callback_ref& ref, const char* name) {
    // The count is kept in ref. Each caller removes the callback again, with the same handle and
    // hash, while ref and the owner still exist.
    ref.add(owner->handle, h(name), event_count_callback, 0);
    return h(name);
  }

  std::unique_ptr<pack_test::loaded_pack> pack;
  bool loaded = false;
  actor* owner = nullptr;
  ai_core core;
  std::vector<std::unique_ptr<state_machine>> machines;
};

TEST_F(StateMachine, TheGraphsLoad) {
  ASSERT_TRUE(loaded);
  // BROKEN and NO_START are expected here too: a faulty graph is reported but stays loaded.
  for (const graph_entry& g : graphs) EXPECT_NE(graph(g.name), nullptr) << g.name;
}

TEST_F(StateMachine, ATimeoutFiresOnlyOnceTheTimeInStateExceedsIt) {
  state_machine* m = machine("TIMEOUT");
  // The first tick starts the state and runs it in the same frame.
  for (int frame = 1; frame <= 4; ++frame) {
    // 0.5 is exact in binary, so four frames add up to exactly 2.0 and test the boundary itself.
    // The fifth frame, at 2.5 s, is the first one past the limit.
    m->tick(0.5f);
    ASSERT_EQ(node_name(m), h("wait")) << "frame " << frame;  // 2.0 s is not past 2.0 s
  }
  EXPECT_EQ(m->get_current_state()->get_timeout_code(), uint32_t{EXIT_WITH_SUCCESS});
  m->tick(0.5f);
  EXPECT_EQ(node_name(m), h("done"));
  EXPECT_EQ(m->get_state(), uint32_t{state_machine::state_running});
}

// A node's time-out is its lowest exit code with a time-out named.
TEST_F(StateMachine, TheTimeoutCodeIsTheLowestCodeTheNodeNamesATimeoutFor) {
  struct row {
    const char* node;
    uint32_t code;
  };
  const row rows[] = {{"wait", EXIT_WITH_SUCCESS}, {"done", NO_EXIT}, {"fails", EXIT_WITH_FAILURE},
                      {"both", EXIT_WITH_SUCCESS}};
  // This machine is never ticked; it only gives the separately made states something to be
  // activated in.
  state_machine* m = machine("TIMEOUT");
  for (const row& r : rows) {
    std::unique_ptr<enhanced_state> s(create_state_from_hash(h("machine_test_state")));
    ASSERT_NE(s, nullptr);
    s->activate(m, graph("TIMEOUT")->find_node(h(r.node)), nullptr, 0);
    EXPECT_EQ(s->get_timeout_code(), r.code) << r.node;
    s->deactivate(nullptr);
  }
}

// The activation reads a node's timeout and its activation event together:
// each answer must be what the node names, whichever others it names too.
TEST_F(StateMachine, AnActivationTakesTheTimeoutAndTheEventItsNodeNames) {
  struct row {
    bool success_timeout, failure_timeout, event;
    uint32_t code;
  };
  // In the fifth row all three are named: success must win although its 2.0 s is longer than the
  // failure's 1.0 s and it is set last.
  const row rows[] = {{false, false, false, NO_EXIT},          {false, false, true, NO_EXIT},
                      {false, true, false, EXIT_WITH_FAILURE}, {false, true, true, EXIT_WITH_FAILURE},
                      {true, true, true, EXIT_WITH_SUCCESS},   {true, false, true, EXIT_WITH_SUCCESS}};
  event_callback_ref raised;
  count_event(raised, "E_NODE");
  state_machine* m = machine("TIMEOUT");
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.success_timeout << r.failure_timeout << r.event);
    state_graph_node node;
    // A name the activation does not read, so that the list is never empty.
    node.params.set_int(h("unread"), 1);
    if (r.failure_timeout) node.params.set_float(h("timeout_with_failure"), 1.0f);
    if (r.event) node.params.set_hash(h("raise_event_on_activate"), h("E_NODE"));
    if (r.success_timeout) node.params.set_float(h("timeout_with_success"), 2.0f);
    // The callback stays registered across the rows, so the count has to start at zero for each.
    raised.count = 0;
    std::unique_ptr<enhanced_state> s(create_state_from_hash(h("machine_test_state")));
    ASSERT_NE(s, nullptr);
    s->activate(m, &node, nullptr, 0);
    EXPECT_EQ(s->get_timeout_code(), r.code);
    EXPECT_EQ(raised.count, r.event ? 1u : 0u);
    s->deactivate(nullptr);
  }
  raised.remove(owner->handle, h("E_NODE"));
}

TEST_F(StateMachine, PreviousAndInitialStateWithAndWithoutAnInterruptNode) {
  state_machine* m = machine("RETURNS");
  m->tick(0.1f);
  ASSERT_EQ(node_name(m), h("a"));

  // Without an interrupt flag "previous_state" goes to the node that ran before.
  the_script().queue(h("a"), EXIT_WITH_SUCCESS, 7);
  m->tick(0.1f);
  ASSERT_EQ(node_name(m), h("b"));
  EXPECT_EQ(m->get_current_state()->get_argument(), 7u);
  the_script().queue(h("b"), EXIT_WITH_SUCCESS);
  m->tick(0.1f);
  ASSERT_EQ(node_name(m), h("a"));
  // Only goto_state sets previous_node, so finding b here shows that the return was an ordinary
  // transition and not switch_state.
  EXPECT_EQ(m->get_previous_node()->name, h("b"));

  // Into the interrupt node: the interrupted node and its argument are
  // remembered, and "previous_state" goes back to them.
  the_script().queue(h("a"), EXIT_WITH_SUCCESS, 9);
  m->tick(0.1f);
  the_script().queue(h("b"), EXIT_WITH_FAILURE, 4);
  m->tick(0.1f);
  ASSERT_EQ(node_name(m), h("i"));
  EXPECT_EQ(m->get_current_state()->get_argument(), 4u);
  ASSERT_NE(m->get_remembered_node(), nullptr);
  EXPECT_EQ(m->get_remembered_node()->name, h("b"));
  EXPECT_EQ(m->get_remembered_argument(), 9u);
  the_script().queue(h("i"), EXIT_WITH_SUCCESS, 5);
  m->tick(0.1f);
  ASSERT_EQ(node_name(m), h("b"));
  EXPECT_EQ(m->get_current_state()->get_argument(), 9u);  // the remembered one, not the hand-over

  // "initial_state" is the graph's start node.
  the_script().queue(h("b"), EXIT_WITH_ATTACK);
  m->tick(0.1f);
  EXPECT_EQ(node_name(m), h("a"));
}

TEST_F(StateMachine, ExitLayerValuesGiveTheCodeHandedToTheParent) {
  struct row {
    uint32_t code;
    uint32_t handed;
  } rows[] = {
      {EXIT_WITH_SUCCESS, EXIT_WITH_SUCCESS},  // -1: the code itself
      {EXIT_WITH_COWER, EXIT_WITH_COWER},      // -1
      {EXIT_WITH_FAILURE, EXIT_WITH_SUCCESS},  // 5: success
      {EXIT_WITH_FLEE, EXIT_WITH_FAILURE},     // 0: failure
  };
  // Each row takes a fresh machine, because a finished one ignores further ticks.
  for (const row& r : rows) {
    state_machine* m = machine("LAYER_EXITS");
    m->tick(0.1f);
    EXPECT_EQ(m->get_layer_exit_code(), uint32_t{EXIT_WITH_FAILURE});  // before any exit
    the_script().queue(h("x"), r.code);
    m->tick(0.1f);
    // The last row hands over the same code that a machine starts with, so this check is what
    // proves that its exit was taken.
    EXPECT_TRUE(m->is_finished()) << r.code;
    EXPECT_EQ(m->get_layer_exit_code(), r.handed) << r.code;
  }
}

TEST_F(StateMachine, TheFirstFiringTransitionInNodeOrderWins) {
  info_node* puppet = add_module(9);
  info_node* rappel = add_module(25);
  ASSERT_NE(puppet, nullptr);
  ASSERT_NE(rappel, nullptr);
  struct row {
    const char* graph;
    uint32_t expected;
  } rows[] = {{"BROMBO_FIRST", h("ride")}, {"RAPPEL_FIRST", h("rope")}};
  for (const row& r : rows) {
    // Both flags are set again for each row, since a transition that fires may clear its own and
    // both must be able to fire.
    puppet->params().set_int(h("start_brombo_ride"), 1);
    rappel->params().set_int(h("should_fire_rope"), 1);
    state_machine* m = machine(r.graph);
    // One tick is enough: it starts the first state and gives it a frame, in which the transitions
    // are tried.
    m->tick(0.1f);
    EXPECT_EQ(node_name(m), r.expected) << r.graph;
  }
}

TEST_F(StateMachine, ATransitionBoundOnlyByItsModuleFiresWithoutAnExitRecordAndTheStateStays) {
  info_node* rappel = add_module(25);
  rappel->params().set_int(h("should_fire_rope"), 1);
  state_machine* m = machine("UNROUTED");
  m->tick(0.1f);
  ASSERT_NE(m->get_current_state()->get_transitions(), nullptr);
  EXPECT_EQ(m->get_current_state()->get_transitions()->size(), 1u);
  EXPECT_EQ(node_name(m), h("n"));
  // The flag going from 1 to 0 is the evidence that the transition fired, since the node does not
  // change.
  EXPECT_EQ(rappel->params().get_int(h("should_fire_rope"), -1, nullptr), 0);  // fired and cleared
  EXPECT_EQ(m->get_state(), uint32_t{state_machine::state_running});
}

TEST_F(StateMachine, OnlyTransitionsThatApplyAreKept) {
  state_machine* m = machine("KEPT");
  m->tick(0.1f);
  const auto* kept = m->get_current_state()->get_transitions();
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(kept->size(), 1u);  // no damage interface: web tie dropped; surprise never kept
  EXPECT_EQ((*kept)[0]->get_class_hash(), plr_combat_default_state_trans::mash_class_hash);
  EXPECT_EQ((*kept)[0]->active, 1);
  // Player combat never ends the state.
  for (int i = 0; i < 3; ++i) m->tick(0.1f);
  EXPECT_EQ(node_name(m), h("k"));
}

TEST_F(StateMachine, AStateObjectActivatedAgainStartsAfresh) {
  // The machine builds a new state for every entry, but an activation
  // itself resets everything it reads, so a state can serve again.
  state_machine* m = machine("KEPT");
  m->tick(0.1f);
  const state_graph_node* k = m->get_current_node();
  std::unique_ptr<enhanced_state> s(create_state_from_hash(h("machine_test_state")));
  ASSERT_NE(s, nullptr);
  // Whatever the second activation must reset is first given another value: argument 3, hand-over
  // 8, 0.75 s in the state and a cached refusal of success.
  s->activate(m, k, nullptr, 3);
  s->set_hand_over(8);
  EXPECT_EQ(s->frame_advance(0.75f), uint32_t{NO_EXIT});
  EXPECT_FALSE(s->handles_exit_code(EXIT_WITH_SUCCESS, false));
  s->deactivate(nullptr);
  EXPECT_EQ(s->get_transitions(), nullptr);
  state_machine* other = machine("TIMEOUT");
  s->activate(other, graph("TIMEOUT")->find_node(h("wait")), k, 4);
  EXPECT_EQ(s->get_time_in_state(), 0.0f);
  EXPECT_EQ(s->get_argument(), 4u);
  EXPECT_EQ(s->get_hand_over(), 0u);
  EXPECT_EQ(s->get_timeout_code(), uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_EQ(s->get_transitions(), nullptr);  // the new node lists none
  // The cache of the old node was cleared: success is routed here.
  EXPECT_TRUE(s->handles_exit_code(EXIT_WITH_SUCCESS, false));
  s->deactivate(nullptr);
}

TEST_F(StateMachine, TheFactoryMakesTheTwentyThreeTransitionClassesAndNothingElse) {
  const char* names[] = {
      "rappel_default_state_trans",        "puppet_default_state_trans",       "brombo_ride_state_trans",
      "fear_default_state_trans",          "surprise_default_state_trans",     "fall_default_state_trans",
      "crawl_reset_default_state_trans",   "hybrid_reset_default_state_trans", "cpu_combat_default_state_trans",
      "car_default_state_trans",           "civilian_default_state_trans",     "strength_test_default_state_trans",
      "slingshot_point_default_state_trans", "agility_test_default_state_trans", "swim_default_state_trans",
      "car_combat_default_state_trans",    "plr_combat_default_state_trans",   "web_tie_default_state_trans",
      "dodge_default_state_trans",         "block_default_state_trans",        "stunned_default_state_trans",
      "death_default_state_trans",         "damaged_default_state_trans",
  };
  for (const char* name : names) {
    std::unique_ptr<default_state_transition> t(create_state_transition_from_hash(h(name)));
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(t->get_class_hash(), h(name));
    EXPECT_TRUE(t->is_a(default_state_transition::mash_class_hash)) << name;
    EXPECT_EQ(t->enabled, 0);
    EXPECT_EQ(t->active, 0);
  }
  // The abstract parent of the listed classes and the hash 0 both give null, so a caller has to be
  // ready for a null result.
  EXPECT_EQ(create_state_transition_from_hash(default_state_transition::mash_class_hash), nullptr);
  EXPECT_EQ(create_state_transition_from_hash(0), nullptr);
  // Case does not change a name hash, so a differently cased name is the same class.
  std::unique_ptr<default_state_transition> upper(create_state_transition_from_hash(h("SWIM_DEFAULT_STATE_TRANS")));
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(upper->get_class_hash(), swim_default_state_trans::mash_class_hash);
  // The fall countdown starts constructed at 0 s.
  std::unique_ptr<default_state_transition> fall(create_state_transition_from_hash(h("fall_default_state_trans")));
  // The loop above has already shown that this hash gives an object of the named class, which the
  // cast relies on.
  EXPECT_EQ(static_cast<fall_default_state_trans*>(fall.get())->countdown.remaining, 0.0f);
}

TEST_F(StateMachine, ActivationDeactivationAndExitRaiseTheirEvents) {
  event_callback_ref on_activate, on_success, on_deactivate;
  count_event(on_activate, "E_ACTIVATE");
  count_event(on_success, "E_SUCCESS");
  count_event(on_deactivate, "E_DEACTIVATE");
  state_machine* m = machine("EVENTS");
  m->tick(0.1f);
  EXPECT_EQ(on_activate.count, 1u);
  EXPECT_EQ(on_success.count, 0u);
  the_script().queue(h("e"), EXIT_WITH_SUCCESS);
  // One tick covers the whole exit: goto_state raises the success event while e is still current,
  // then deactivates e and activates f.
  m->tick(0.1f);
  EXPECT_EQ(node_name(m), h("f"));
  EXPECT_EQ(on_success.count, 1u);
  EXPECT_EQ(on_deactivate.count, 1u);
  EXPECT_EQ(on_activate.count, 1u);  // f raises none
  on_activate.remove(owner->handle, h("E_ACTIVATE"));
  on_success.remove(owner->handle, h("E_SUCCESS"));
  on_deactivate.remove(owner->handle, h("E_DEACTIVATE"));
}

TEST_F(StateMachine, TheAnimationModulesSyncCodeExitsTheStartStateBeforeItRuns) {
  // Without an animation module the start state runs in the first frame.
  state_machine* plain = machine("SYNC");
  plain->tick(0.1f);
  EXPECT_EQ(node_name(plain), h("s"));
  EXPECT_EQ(the_script().log.size(), 2u);  // activate, frame

  // A machine reads the sync code only in its starting tick, so the module must carry it before
  // the new machine is ticked.
  info_node* als = add_module(10);
  als->params().set_hash(h("sync_state_exit_code"), h("EXIT_WITH_SUCCESS"));
  the_script().log.clear();
  state_machine* synced = machine("SYNC");
  // The start state is activated, then handle_exit follows the code at once to the next node,
  // whose state waits for the following tick. The log may therefore hold activations but no frame.
  synced->tick(0.1f);
  EXPECT_EQ(node_name(synced), h("next"));
  // Searching back from position 0 can match only at the beginning, so this tests for a prefix.
  for (const std::string& line : the_script().log) EXPECT_EQ(line.rfind("frame", 0), std::string::npos) << line;
}

TEST_F(StateMachine, ExitWithPuppetTakesTheModulesTargetAndWithoutAModuleKeepsTheState) {
  state_machine* lone = machine("PUPPET");
  lone->tick(0.1f);
  the_script().queue(h("p"), EXIT_WITH_PUPPET);
  lone->tick(0.1f);
  EXPECT_EQ(node_name(lone), h("p"));

  info_node* puppet = add_module(9);
  puppet->params().set_hash(h("switch_state"), h("q"));
  state_machine* m = machine("PUPPET");
  m->tick(0.1f);
  the_script().queue(h("p"), EXIT_WITH_PUPPET);
  m->tick(0.1f);
  EXPECT_EQ(node_name(m), h("q"));
  // The variable starts at 1 and 1 is also passed as the fallback, so a 0 must have been read from
  // the module.
  uint32_t value = 1;
  puppet->params().get_hash(&value, h("switch_state"), 1, nullptr);
  EXPECT_EQ(value, 0u);
  puppet->params().get_hash(&value, h("current_state"), 0, nullptr);
  EXPECT_EQ(value, h("q"));
}

TEST_F(StateMachine, APuppetSwitchTheBaseMachineCannotReachFailsOnceAndIsCleared) {
  info_node* puppet = core.add_inode(new std_puppet_inode());
  event_callback_ref failures;
  count_event(failures, "AI_PUPPET_FAILURE");
  state_machine* m = machine("PUPPET_TRANSITION");
  // Whether a puppet target can be reached is asked of the core's base machine, which the fixture
  // does not set.
  core.base_machine = m;
  puppet->params().set_hash(h("switch_state"), h("nowhere"));
  // The second tick shows the clearing: with the request still set it would fail again and the
  // count would be 2.
  m->tick(0.1f);
  m->tick(0.1f);
  EXPECT_EQ(failures.count, 1u);
  uint32_t value = 1;
  puppet->params().get_hash(&value, h("switch_state"), 1, nullptr);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(node_name(m), h("pp"));
  // A reachable one ends the state with EXIT_WITH_PUPPET and is taken.
  puppet->params().set_hash(h("switch_state"), h("q"));
  m->tick(0.1f);
  EXPECT_EQ(node_name(m), h("q"));
  EXPECT_EQ(failures.count, 1u);
  // The machine is destroyed in TearDown while the core lives on, so the pointer is taken back
  // first.
  core.base_machine = nullptr;
  failures.remove(owner->handle, h("AI_PUPPET_FAILURE"));
}

TEST_F(StateMachine, HandledCodesAreCachedOnlyWithoutIncludeAlways) {
  state_machine* m = machine("CACHE");
  m->tick(0.1f);
  enhanced_state* s = m->get_current_state();
  // A negative answer without include_always is cached; with it the answer
  // is recomputed (and true through "exit_layer_always").
  EXPECT_FALSE(s->handles_exit_code(EXIT_WITH_FAILURE, false));
  EXPECT_TRUE(s->handles_exit_code(EXIT_WITH_FAILURE, true));
  EXPECT_FALSE(s->handles_exit_code(EXIT_WITH_FAILURE, false));
  // A positive answer with include_always is never cached.
  EXPECT_TRUE(s->handles_exit_code(EXIT_WITH_FLEE, true));
  EXPECT_FALSE(s->handles_exit_code(EXIT_WITH_FLEE, false));
  EXPECT_TRUE(s->handles_exit_code(EXIT_WITH_SUCCESS, false));
  EXPECT_TRUE(s->handles_exit_code(EXIT_WITH_SUCCESS, false));
}

TEST_F(StateMachine, ACodeAbove105IsNoExit) {
  state_machine* m = machine("ALWAYS");
  m->tick(0.1f);
  enhanced_state* s = m->get_current_state();
  EXPECT_TRUE(s->handles_exit_code(EXIT_WITH_SUCCESS, false));  // through "to_state_always"
  EXPECT_FALSE(s->handles_exit_code(200, false));
  EXPECT_FALSE(s->handles_exit_code(200, true));
  EXPECT_FALSE(s->handles_exit_code(0xFFFFFFFFu, false));
  // The state's frame gives 200, which clamp_exit_code turns into NO_EXIT, so the tick never
  // reaches handle_exit.
  the_script().queue(h("w"), 200);
  m->tick(0.1f);
  EXPECT_EQ(node_name(m), h("w"));
  // handle_exit drops the code and the machine stays, but goto_state still moves: the target comes
  // from the name, and the code only selects an exit event.
  m->handle_exit(0.1f, 200);
  m->goto_state(h("v"), 0, 200);  // no event table is read past its end
  EXPECT_EQ(node_name(m), h("v"));
}

TEST_F(StateMachine, ANodeWhoseClassCannotBeMadeKeepsTheCurrentState) {
  state_machine* m = machine("BROKEN");
  m->tick(0.1f);
  the_script().queue(h("a"), EXIT_WITH_SUCCESS);
  // Capturing starts after the first tick, so the one message counted is the report make_state
  // gives for the refused node.
  debug_capture capture;
  m->tick(0.1f);
  EXPECT_EQ(node_name(m), h("a"));
  EXPECT_EQ(capture.messages(), 1);
  EXPECT_NE(capture.text().find("no state class"), std::string::npos);
  // goto_state builds the new state before it touches previous_node, which therefore still has its
  // first value.
  EXPECT_EQ(m->get_previous_node(), nullptr);  // nothing changed
}

TEST_F(StateMachine, AGraphWithoutAStartNodeFinishesAtOnceAsAFailedLayer) {
  state_machine* m = machine("NO_START");
  debug_capture capture;
  m->tick(0.1f);
  EXPECT_TRUE(m->is_finished());
  EXPECT_EQ(m->get_layer_exit_code(), uint32_t{EXIT_WITH_FAILURE});
  EXPECT_EQ(m->get_current_state(), nullptr);
  EXPECT_EQ(capture.messages(), 1);
  m->tick(0.1f);  // a finished machine does nothing
  EXPECT_EQ(capture.messages(), 1);
}

TEST_F(StateMachine, GraphsAreCheckedAtLoad) {
  state_factory_clear_test_classes();
  machine_test::bind_test_states();
  debug_capture capture;
  EXPECT_TRUE(state_graph_check_states(*graph("TIMEOUT")));
  EXPECT_EQ(capture.messages(), 0);
  EXPECT_FALSE(state_graph_check_states(*graph("BROKEN")));
  // The capture accumulates: 0 messages after TIMEOUT and 1 after BROKEN, so the faulty graph gave
  // a single report.
  EXPECT_EQ(capture.messages(), 1);
  EXPECT_NE(capture.text().find("names no state class"), std::string::npos);
  EXPECT_FALSE(state_graph_check_states(*graph("NO_START")));
  EXPECT_NE(capture.text().find("no start node"), std::string::npos);
}

TEST_F(StateMachine, ALaunchedLayerBelongsToTheCoreAndItsEndResumesTheWaitingParent) {
  resource_context_scope scope(&pack->slot);  // the core finds graphs in the current pack
  state_machine* parent = machine("PARENT");
  parent->tick(0.1f);
  const resource_key id(h("LAYER_EXITS"), state_graph_resource_type);
  // Made by the core, unlike the fixture's own machines, so the core destroys it and the test must
  // not delete it.
  state_machine* layer = parent->launch_layer(id);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->get_parent(), parent);
  EXPECT_EQ(core.find_machine(id), layer);
  EXPECT_EQ(parent->launch_layer(id), nullptr);  // one machine per graph
  parent->wait(layer);

  // Queued before the layer has started: one tick_tree call starts it, gives it a frame and lets
  // it finish.
  the_script().queue(h("x"), EXIT_WITH_FAILURE);  // "exit_layer_on_failure" 5: success
  parent->tick_tree(0.1f);
  EXPECT_TRUE(layer->is_finished());
  EXPECT_EQ(parent->get_state(), uint32_t{state_machine::state_waiting});
  // A finished layer is still a child; its destruction here is what clears awaited_child. The
  // layer pointer dangles from now on and is not used again.
  core.release_finished_machines();
  EXPECT_EQ(core.get_finished_exit(id), uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_TRUE(parent->get_children().empty());
  EXPECT_EQ(parent->get_awaited_child(), nullptr);
  parent->tick(0.1f);
  EXPECT_EQ(parent->get_state(), uint32_t{state_machine::state_running});
}

// A parent whose launching state launched the CHILD layer, linked by hand.
class StateMachineLayers : public StateMachine {
 protected:
  void SetUp() override {
    StateMachine::SetUp();
    parent = machine("PARENT");
    parent->tick(0.1f);
    // Made directly and not through launch_layer, so the test owns it and chooses the moment of
    // its destruction. The id must equal the layer key of the parent's launching state, or the
    // child could not reach the parent's nodes.
    child = std::make_unique<state_machine>(&core, graph("CHILD"), resource_key(h("CHILD"), state_graph_resource_type));
    parent->adopt_child(child.get());
  }
  void TearDown() override {
    // The child goes before the base class unloads the pack it runs from, and its destructor takes
    // it out of a parent that still exists.
    child.reset();
    StateMachine::TearDown();
  }
  state_machine* parent = nullptr;
  std::unique_ptr<state_machine> child;
};

TEST_F(StateMachineLayers, ChildrenTickBeforeTheirParent) {
  the_script().log.clear();
  parent->tick_tree(0.1f);
  // The child is on its first tick and logs an activation and a frame; the parent was started in
  // SetUp and logs only a frame.
  const std::vector<std::string> expected = {"activate " + tag("c1") + " 0", "frame " + tag("c1") + " 106",
                                             "frame " + tag("launch") + " 106"};
  EXPECT_EQ(the_script().log, expected);
}

TEST_F(StateMachineLayers, ALayerReachesItsParentsNodesThroughTheLaunchingState) {
  parent->tick_tree(0.1f);
  EXPECT_TRUE(child->can_reach(h("after")));
  EXPECT_TRUE(child->can_reach(h("c2")));
  EXPECT_FALSE(child->can_reach(h("nowhere")));
  // A machine its parent did not launch reaches only its own nodes.
  state_machine stranger(&core, graph("CHILD"), resource_key(h("OTHER"), state_graph_resource_type));
  parent->adopt_child(&stranger);
  EXPECT_FALSE(stranger.can_reach(h("after")));
  // Taken out again so that the next tick_tree does not run it.
  parent->forget_child(&stranger);

  // The exit of c1 names a node that only the parent's graph has. goto_state finds it one level
  // up, asks the child to shut down and moves the parent with hand-over 0, all within the child's
  // tick.
  the_script().queue(h("c1"), EXIT_WITH_SUCCESS);
  parent->tick_tree(0.1f);
  // The parent moved on without an exit code; the layer was told to stop.
  EXPECT_EQ(node_name(parent), h("after"));
  EXPECT_EQ(parent->get_current_state()->get_argument(), 0u);
  EXPECT_EQ(child->get_state(), uint32_t{state_machine::state_shutdown_requested});
}

TEST_F(StateMachineLayers, ShutdownWaitsForTheChildrenBeforeTheStateIsAskedToExit) {
  parent->tick_tree(0.1f);
  parent->request_shutdown();
  EXPECT_EQ(child->get_state(), uint32_t{state_machine::state_shutdown_requested});
  the_script().log.clear();
  // The child ticks first, has no children and finishes. The parent, ticked right after it, still
  // lists the child and returns without asking its own state.
  parent->tick_tree(0.1f);
  EXPECT_TRUE(child->is_finished());
  EXPECT_FALSE(parent->is_finished());
  EXPECT_EQ(parent->get_state(), uint32_t{state_machine::state_shutdown_requested});
  ASSERT_EQ(the_script().log.size(), 1u);  // only the child's state was asked, with code 0
  EXPECT_EQ(the_script().log[0].rfind("exit", 0), 0u);
  EXPECT_EQ(the_script().log[0].back(), '0');

  parent->tick_tree(0.1f);  // the child is not destroyed yet
  EXPECT_FALSE(parent->is_finished());
  // The child's destructor calls forget_child on the parent, which empties the list that held the
  // shutdown back.
  child.reset();
  EXPECT_TRUE(parent->get_children().empty());
  parent->tick_tree(0.1f);
  EXPECT_TRUE(parent->is_finished());  // "exit_layer_always" took code 0
  // Success differs from the initial failure code, so it came from the exit record and not from
  // the plain finish of a request the state left unanswered.
  EXPECT_EQ(parent->get_layer_exit_code(), uint32_t{EXIT_WITH_SUCCESS});
}

TEST_F(StateMachineLayers, AWaitingMachineResumesOnceItsChildIsGone) {
  parent->wait(child.get());
  EXPECT_EQ(parent->get_state(), uint32_t{state_machine::state_waiting});
  the_script().log.clear();
  // Only the parent is ticked, not the tree, so the child writes nothing to the log.
  parent->tick(0.1f);
  EXPECT_TRUE(the_script().log.empty());
  child.reset();
  EXPECT_EQ(parent->get_awaited_child(), nullptr);
  // This tick finds awaited_child null, switches to running and ticks again at once.
  parent->tick(0.1f);
  EXPECT_EQ(parent->get_state(), uint32_t{state_machine::state_running});
  EXPECT_EQ(the_script().log.size(), 1u);  // its state ran in the same tick
}

TEST_F(StateMachineLayers, ALayerExitWithChildrenWaitsInStateFiveForThem) {
  // A machine that exits as a layer while it has a child of its own.
  state_machine* exiting = machine("LAYER_EXITS");
  // Started beforehand, so that it has a current state to ask when the shutdown reaches it.
  child->tick(0.1f);
  // A child knows one parent, and its destructor tells only that one. The old parent has to drop
  // it before the new one adopts it, or it would be left with a dangling pointer.
  parent->forget_child(child.get());
  exiting->adopt_child(child.get());
  exiting->tick(0.1f);
  the_script().queue(h("x"), EXIT_WITH_FAILURE);
  // The child runs an ordinary frame, then x exits. The layer code is fixed at this moment, as
  // success through the value 5, although the machine cannot finish yet.
  exiting->tick_tree(0.1f);
  EXPECT_EQ(exiting->get_state(), uint32_t{state_machine::state_exiting});
  EXPECT_EQ(exiting->get_layer_exit_code(), uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_EQ(child->get_state(), uint32_t{state_machine::state_shutdown_requested});
  exiting->tick_tree(0.1f);  // the child finishes; it is not destroyed yet
  EXPECT_TRUE(child->is_finished());
  EXPECT_FALSE(exiting->is_finished());
  child.reset();
  exiting->tick(0.1f);
  EXPECT_TRUE(exiting->is_finished());
}

}  // namespace
