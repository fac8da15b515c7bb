/*
 * Runs the patrol and search states on a real actor core, with small state graphs written as text
 * and a three-node path graph. The fixture packs and loads the graphs, gives the actor its patrol,
 * search, combat-target and walking modules, and tears everything down in dependency order. Tests
 * steer the states by writing module fields such as target_status or locomotion_result, advance
 * the core frame by frame, then read the current graph node and the walking layer's destination.
 * Some search tests drive a begin state by hand instead, to control which state came before it.
 */
#include "ai/behaviours/patrol_search_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "ai/behaviours/behaviour_modules.h"
#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_world_services.h"
#include "ai/framework/states/state_machine.h"
#include "ai/framework/states/state_machine_test_support.h"
#include "ai/locomotion/walking/walking_layers.h"
#include "ai/pathfinding/graphs/path_graph_test_support.h"
#include "ai/pathfinding/search/path_graph_ref.h"
#include "ai/paths/path_nuggets.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/state_graph.h"
#include "ai/states/layer_control_states.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "crt/crt.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/roads/path_graph_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/params/param_values.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }
resource_key graph_id(const char* name) { return resource_key(h(name), state_graph_resource_type); }

// Landing nodes shared by most of the graphs. Each exit route leads to a node with its own name,
// so the name alone tells a test which exit was taken.
constexpr const char* ends =
    "failed: class=machine_test_state\n"
    "arrived: class=machine_test_state\n"
    "threatened: class=machine_test_state\n"
    "done: class=machine_test_state\n"
    "area: class=machine_test_state\n"
    "gave_up: class=machine_test_state\n";

struct graph_entry {
  const char* name;
  std::string text;
};

// The parameters in these texts differ from the defaults in the code on purpose of the checks: a
// goto_speed of 0.75 can't be confused with the fallback 0.5, and a search_radius of 0.5 lies
// below the minimum of 1.
const graph_entry graphs[] = {
    {"PATROL_WALK", std::string(">s: class=select_patrol_node_state float:goto_speed=0.75 float:goto_radius=1.5 "
                                "on_success=go on_failure=failed\n"
                                "go: class=going_to_patrol_node_state on_success=s on_failure=failed\n") +
                        ends},
    // The patrol machine as patrol_state launches it: it never ends by itself
    // while nodes can be chosen.
    {"PATROL_LAYER", ">s: class=select_patrol_node_state on_success=go layer_failure=-1\n"
                     "go: class=going_to_patrol_node_state on_success=s on_failure=s\n"},
    {"PATROL", std::string(">p: class=patrol_state on_threat=threatened on_failure=failed on_success=done\n") + ends},
    {"PATROL_NO_THREAT_ROUTE", std::string(">p: class=patrol_state on_failure=failed\n") + ends},
    {"SEARCH_LAYER", ">b: class=search_begin_state on_success=b\n"},
    {"SEARCH", std::string(">q: class=search_state on_threat=threatened on_failure=failed\n") + ends},
    {"SEARCH_WALK", std::string(">b: class=search_begin_state on_success=area on_failure=gave_up\n") + ends},
    {"IDLE", ">i: class=machine_test_state\n"},
    {"SEARCH_SMALL", std::string(">b: class=search_begin_state float:search_radius=0.5 on_success=area "
                                 "on_failure=gave_up\n") + ends},
};

// A nugget on a patrol node that sends the machine to "arrived" when the
// walk there ends and counts the times it was chosen.
class arrival_nugget : public path_nugget {
 public:
  // Records the call and then hands over to the base, so the actor is still sent to the node and
  // the test can check both the arguments and the walk.
  state_exit_record* on_node_chosen(state_exit_record* out, enhanced_state* state, const path_graph_node* node,
                                    float speed, float radius) override {
    ++chosen;
    last_speed = speed;
    last_radius = radius;
    return path_nugget::on_node_chosen(out, state, node, speed, radius);
  }
  // Ignores the record already resolved from the graph. A machine that lands in "arrived"
  // therefore shows that the nugget had the last word, since PATROL_WALK routes to other nodes.
  state_exit_record* resolve_exit(state_exit_record* out, state_machine*, const state_exit_record*,
                                  uint32_t code) override {
    *out = state_exit_record{state_exit_record::kind_goto, h("arrived"), code, 0};
    last_code = code;
    return out;
  }
  // Static, so a test can read the results without keeping a pointer to the nugget. SetUp resets
  // only this counter; the last_ values keep what an earlier call wrote, so they mean something
  // only after a call in the same test.
  static inline int chosen = 0;
  static inline float last_speed = 0.0f;
  static inline float last_radius = 0.0f;
  static inline uint32_t last_code = 0;
};

// Three nodes in a row at x = 0, 10 and 20. The spacing makes the destinations easy to tell apart
// within the tolerance of same().
path_graph_writer yard_writer() {
  path_graph_writer w;
  w.name = "yard";
  for (int i = 0; i < 3; ++i) w.add_node(static_cast<float>(i) * 10.0f, 0, 0);
  w.add_edge(0, 1, 0xFF);
  w.add_edge(1, 2, 0xFF);
  w.add_edge(2, 1, 0xFF);
  return w;
}

class PatrolAndSearch : public entity_test::world_fixture {
 protected:
  // Classes, resource handlers and test states are set up before the pack loads, and the path
  // graph and world services before the actor exists. The base fixture's SetUp comes first, and
  // its TearDown comes last in turn.
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    bind_param_mash_classes();
    bind_ai_state_classes();
    bind_layer_control_state_classes();
    register_mash_classes();
    resource_handler_table_reset();
    install_ai_resource_handlers();
    machine_test::bind_test_states();
    machine_test::the_script().reset();
    machine_test::the_script().logging = false;
    pack_writer w;
    for (const graph_entry& g : graphs)
      w.add(std::string(g.name) + ".ASG", state_graph_resource_type, state_graph_image_from_text(g.text));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      resource_context_scope load(&pack->slot);
      ASSERT_TRUE(pack->slot.directory != nullptr && !pack->slot.load_step(nullptr));
    }
    scope = std::make_unique<resource_context_scope>(&pack->slot);

    registry_ = &registry;
    yard = std::make_unique<loaded_graph>(yard_writer());
    ASSERT_NE(yard->graph, nullptr);
    registry.add(yard->graph);
    ai_world_services services = ai_world();
    // The lambda captures nothing and so can't reach the fixture's registry member; the static
    // registry_ pointer set above gives it the way there.
    services.world_path_graphs = [] { return registry_; };
    install.emplace(ai_world, services);

    actor = std::make_unique<ai_test::ai_actor>("patroller");
    core = actor->core;
    core->owner = actor.get();
    core->alive = 1;
    patrol = static_cast<path_graph_inode*>(core->add_inode(new path_graph_inode()));
    search = static_cast<search_inode*>(core->add_inode(new search_inode()));
    target = static_cast<combat_target_inode*>(core->add_inode(new combat_target_inode()));
    // This module is built in code rather than loaded from a resource, so post_unmash is called by
    // hand before the core takes it.
    auto* b = new biped_layer_inode();
    b->post_unmash();
    layer = static_cast<biped_layer_inode*>(core->add_inode(b));
    ASSERT_TRUE(patrol && search && target && layer);
    core->locomotion_layer = layer;
    layer->make_active();
    arrival_nugget::chosen = 0;
  }
  void TearDown() override {
    // SetUp can stop at a failed assertion before the actor is made, and TearDown still runs. The
    // core is then null, and so may be the pack that is tested further down.
    if (core != nullptr) {
      core->locomotion_layer = nullptr;
      while (!core->machines.empty()) core->destroy_machine(core->machines.back().machine);
      core->locomotion_machine = nullptr;
    }
    // By now the machines are gone. The actor goes before the services, the path graph and the
    // pack, as its modules can point into them: current_node, for one, is a node of the yard
    // graph.
    actor.reset();
    install.reset();
    yard.reset();
    scope.reset();
    if (pack) pack->slot.unload_step(nullptr);
    pack.reset();
    resource_handler_table_reset();
    state_factory_clear_test_classes();
    entity_test::world_fixture::TearDown();
  }

  // The new machine is stored in base_machine, so a test that starts a second one destroys the
  // first beforehand. A failed ASSERT here leaves only this helper, not the calling test.
  void run(const char* name) {
    core->create_machine(nullptr, graph_id(name), &core->base_machine);
    ASSERT_NE(core->base_machine, nullptr) << name;
  }
  void frame() { core->frame_advance(0.1f); }
  // Gives the hash of the current node's name, or 0 without a machine or a current node, so a lost
  // machine shows up as a failed comparison and not as a crash.
  uint32_t at() const {
    const state_machine* m = core->base_machine;
    return m != nullptr && m->get_current_node() != nullptr ? m->get_current_node()->name : 0;
  }
  void name_graph(const char* name) { core->params.set_string(mash_name_hash("PATH_GRAPH"), name); }
  vector3d destination() const { return layer->get_final_destination(); }
  // One frame of a begin state entered after a look-around (the count as it
  // stood before it) or, with a count of -1, after some other state.
  uint32_t begin_frame(int32_t count_before) {
    if (core->base_machine == nullptr) run("IDLE");
    // This node carries no parameters, so the state works with its defaults: a search radius of 10
    // and at most 3 places.
    state_graph_node begin{};
    begin.class_hash = search_begin_state::mash_class_hash;
    state_graph_node before{};
    before.class_hash = count_before >= 0 ? search_area_state::mash_class_hash : h("biped_idle_state");
    // The 7 is a stale count above the limit of 3. If activate failed to restart it at 0, the
    // frame would give up with EXIT_WITH_FAILURE instead of choosing a point.
    search->search_count = count_before >= 0 ? count_before : 7;
    search_begin_state s;
    // The base machine only gives the state its core here; the state is not the machine's current
    // one, so the exit code comes straight back to the test and no graph route is followed.
    s.activate(core->base_machine, &begin, &before, 0);
    const uint32_t code = s.frame_advance(0.1f);
    s.deactivate(nullptr);
    return code;
  }

  // Static for the sake of the captureless service lambda; each SetUp points it at the registry of
  // the running test.
  static inline path_graph_ref* registry_ = nullptr;
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> scope;
  path_graph_ref registry;
  std::unique_ptr<loaded_graph> yard;
  std::optional<scoped_install<ai_world_services>> install;
  std::unique_ptr<ai_test::ai_actor> actor;
  ai_core* core = nullptr;
  path_graph_inode* patrol = nullptr;
  search_inode* search = nullptr;
  combat_target_inode* target = nullptr;
  biped_layer_inode* layer = nullptr;
};

// Compares each axis on its own with a tolerance of 1e-4, far below the distances the tests tell
// apart.
bool same(const vector3d& a, const vector3d& b) {
  return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

TEST_F(PatrolAndSearch, ThePatrolWalksNodeToNodeAtTheStatesSpeed) {
  name_graph("yard");
  run("PATROL_WALK");
  frame();
  EXPECT_EQ(at(), h("go"));
  EXPECT_EQ(patrol->current_node, yard->node(0));
  EXPECT_TRUE(same(destination(), yard->node(0)->position));
  // The 0.75 comes from the graph node's goto_speed, so it shows that the parameter reached the
  // walking layer.
  EXPECT_FLOAT_EQ(layer->get_goto_speed(), 0.75f);

  // The walk arrives: the next node is chosen and walked to.
  core->locomotion_result = EXIT_WITH_SUCCESS;
  // Arrival and the next choice take a frame each: this one leaves "go" for "s", and the one after
  // it selects node 1 and returns to "go".
  frame();
  EXPECT_EQ(at(), h("s"));
  frame();
  EXPECT_EQ(at(), h("go"));
  EXPECT_EQ(patrol->current_node, yard->node(1));
  EXPECT_EQ(patrol->previous_node, yard->node(0));
  EXPECT_TRUE(same(destination(), yard->node(1)->position));
}

TEST_F(PatrolAndSearch, ANodesNuggetIsToldWhenChosenAndDecidesTheArrival) {
  // Attached before the first frame, because that frame already selects node 0 and looks for its
  // nugget.
  yard->node(0)->attached = new arrival_nugget();
  name_graph("yard");
  run("PATROL_WALK");
  frame();
  EXPECT_EQ(at(), h("go")) << "the nugget's choice sends the actor as the patrol does";
  EXPECT_EQ(arrival_nugget::chosen, 1);
  EXPECT_FLOAT_EQ(arrival_nugget::last_speed, 0.75f);
  EXPECT_FLOAT_EQ(arrival_nugget::last_radius, 1.5f);
  EXPECT_TRUE(same(destination(), yard->node(0)->position));

  // The graph sends a failure to "failed", so ending in "arrived" can only come from the nugget
  // replacing that exit.
  core->locomotion_result = EXIT_WITH_FAILURE;
  frame();
  EXPECT_EQ(at(), h("arrived")) << "a failed walk is the nugget's to resolve too";
  EXPECT_EQ(arrival_nugget::last_code, uint32_t{EXIT_WITH_FAILURE});
}

TEST_F(PatrolAndSearch, WithoutAGraphTheSelectionAndThePatrolFail) {
  run("PATROL_WALK");
  frame();
  EXPECT_EQ(at(), h("failed"));
  // run() is about to fill base_machine again, so the finished machine is destroyed first.
  core->destroy_machine(core->base_machine);

  // The launcher's first frame has no code from its layer yet: the missing
  // graph fails it there.
  run("PATROL");
  frame();
  EXPECT_EQ(at(), h("failed"));
  core->destroy_machine(core->base_machine);

  // The earlier cases had no graph name at all. This one has a name that the registry can't find,
  // which is the other way for the patrol's graph check to fail.
  name_graph("not_loaded");
  run("PATROL");
  frame();
  EXPECT_EQ(at(), h("failed"));
}

TEST_F(PatrolAndSearch, APatrolRunsUntilAThreatWhereTheGraphRoutesOne) {
  name_graph("yard");
  run("PATROL");
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(at(), h("p"));
  // target_status is what get_threat_level reports, so writing it sets the threat directly. Levels
  // 3 and 4 lie on either side of the limit that ends a layer.
  target->target_status = 3;
  frame();
  EXPECT_EQ(at(), h("p")) << "level 3 is no threat to a patrol";
  target->target_status = 4;
  frame();
  EXPECT_EQ(at(), h("threatened"));
  core->destroy_machine(core->base_machine);

  run("PATROL_NO_THREAT_ROUTE");
  // target_status is still 4 from the first half, so this patrol is under threat from its first
  // frame and goes on only because its node has no on_threat route.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(at(), h("p")) << "no follow-up for the threat: the patrol goes on";
}

TEST_F(PatrolAndSearch, TheSearchGivesWayToAThreat) {
  run("SEARCH");
  frame();
  EXPECT_EQ(at(), h("q"));
  target->target_status = 4;
  frame();
  EXPECT_EQ(at(), h("threatened"));
}

TEST_F(PatrolAndSearch, TheFirstPlaceIsTheRememberedPointWhenItIsFarElseAPointAroundIt) {
  struct row {
    const char* what;
    uint32_t threat;
    vector3d remembered;
    int32_t count_before;  // -1: the search starts afresh
    bool exact;            // the point itself; else a point 5-10 beyond it
  };
  // The first two rows differ only in distance: 10 units squared is 100, above the limit of 16,
  // while 3 units give 9. The last row is as far as the first, but activate raises its count from
  // 0 to 1, so it is no longer a first place and gets a sampled point.
  const row rows[] = {
      {"far, first place", 3, vector3d(10, 0, 0), -1, true},
      {"near, first place", 3, vector3d(3, 0, 0), -1, false},
      {"far, a later place", 4, vector3d(10, 0, 0), 0, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    target->target_status = r.threat;
    target->get_record()->position = r.remembered;
    srand(5);
    EXPECT_EQ(begin_frame(r.count_before), uint32_t{EXIT_WITH_SUCCESS});
    const vector3d d = destination();
    if (r.exact) {
      EXPECT_TRUE(same(d, r.remembered));
    } else {
      // Only x and z are measured, as the sample is taken in the ground plane. The small margins
      // in the checks allow for rounding at the edges of the range.
      const float dx = d.x - r.remembered.x, dz = d.z - r.remembered.z;
      const float dist = std::sqrt(dx * dx + dz * dz);
      EXPECT_GE(dist, 5.0f - 1e-3f);
      EXPECT_LE(dist, 10.0f + 1e-3f);
      EXPECT_GE(dx, -1e-3f) << "within 90 degrees of the actor's line to the point (+x)";
    }
  }
  // The graph's own begin state, entered afresh, walks to the far point.
  target->target_status = 3;
  // A point on another axis than the rows above, so a destination left over from them can't pass.
  // Its squared distance of 144 is well over 16.
  target->get_record()->position = vector3d(0, 0, 12);
  core->destroy_machine(core->base_machine);
  // The last row left the search count at 1. The machine enters its begin node with no look-around
  // before it, so the count restarts and the exact point is used.
  run("SEARCH_WALK");
  frame();
  EXPECT_EQ(at(), h("area"));
  EXPECT_TRUE(same(destination(), vector3d(0, 0, 12)));
}

TEST_F(PatrolAndSearch, WithoutAThreatTheSearchLooksAroundTheActorWithARadiusOfAtLeastOne) {
  // Level 2 is one below what makes a remembered target worth searching for. The point 40 units
  // away must be ignored, and a search that used it would fail the distance checks at once.
  target->target_status = 2;
  target->get_record()->position = vector3d(40, 0, 0);
  srand(11);
  // One sampled point could fall in the range by chance, so many are drawn. Each pass starts a new
  // machine, so the count never builds up towards the limit.
  for (int i = 0; i < 40; ++i) {
    run("SEARCH_SMALL");
    frame();
    ASSERT_EQ(at(), h("area"));
    const vector3d d = destination();
    // The plain length of the destination serves as its distance from the actor, who stands at the
    // origin.
    const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    EXPECT_GE(dist, 0.5f - 1e-3f) << "0.5 is raised to 1.0: half of it at least; at " << d.x << " " << d.y << " " << d.z;
    EXPECT_LE(dist, 1.0f + 1e-3f);
    core->destroy_machine(core->base_machine);
  }
}

TEST_F(PatrolAndSearch, AfterTheLastPlaceTheSearchForgetsTheTargetAndFails) {
  target->target_status = 3;
  target->get_record()->position = vector3d(10, 0, 0);
  // activate raises the count from 1 to 2, still below the limit of 3. This call must come before
  // the failing one, which clears the target.
  EXPECT_EQ(begin_frame(1), uint32_t{EXIT_WITH_SUCCESS}) << "the second place";
  EXPECT_EQ(target->get_threat_level(), 3u);
  // Here the count goes from 2 to 3 and reaches the limit, so no further point is chosen.
  EXPECT_EQ(begin_frame(2), uint32_t{EXIT_WITH_FAILURE}) << "three look-arounds in a row";
  EXPECT_EQ(target->get_threat_level(), 0u) << "the target was cleared";
}

TEST_F(PatrolAndSearch, OnlyALookAroundBeforeItCountsAsAnotherPlace) {
  // The machine is only there to lend its core to the states built below; it is never advanced.
  run("SEARCH_WALK");
  state_graph_node area{};
  area.class_hash = search_area_state::mash_class_hash;
  state_graph_node other{};
  other.class_hash = h("search_begin_state");
  state_graph_node begin{};
  begin.class_hash = search_begin_state::mash_class_hash;
  // The two look-around cases add one, even from 2 to 3: activate does not cap the count, and the
  // limit is applied later in frame_advance. Another state before it, or none at all, restarts a
  // count of 2 at 0.
  const struct {
    const state_graph_node* previous;
    int32_t before;
    int32_t after;
  } cases[] = {{&area, 0, 1}, {&area, 2, 3}, {&other, 2, 0}, {nullptr, 2, 0}};
  for (const auto& c : cases) {
    search->search_count = c.before;
    search_begin_state s;
    s.activate(core->base_machine, &begin, c.previous, 0);
    EXPECT_EQ(search->search_count, c.after);
    s.deactivate(nullptr);
  }
}

}  // namespace
