#include "ai/locomotion/hybrid/hybrid_layer_inode.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/default_state_transition.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/framework/states/state_machine.h"
#include "ai/framework/ai_frame.h"
#include "ai/locomotion/hybrid/hybrid_kit_test_support.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "anim/als/als_variable_names.h"

namespace {

using namespace hybrid_test;

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }

class HybridLayer : public HybridActor {};

// The hop into the current waypoint is made as the previous waypoint's
// multi-mode nugget says for it: the kind of its nugget picks the jump (and
// the kind the animation is told), a link without a nugget is walked, and a
// waypoint whose predecessor names no links (or a nugget of a kind the layer
// does not know) gives no leg at all.
TEST_F(HybridLayer, EachHopIsMadeAsThePreviousWaypointsLinkSays) {
  struct row {
    const char* nugget;  // null: the first node carries no links
    bool direct_request;
    uint32_t code;
    int32_t kind;  // 7: left as it was
    bool hop_kept;
  };
  const row rows[] = {
      {"jump_nugget", false, EXIT_WITH_JUMP, hybrid_jump_kind::jump, true},
      {"wall_jump_nugget", false, EXIT_WITH_JUMP, hybrid_jump_kind::wall_jump, true},
      {"zip_nugget", false, EXIT_WITH_ZIP, hybrid_jump_kind::zip, true},
      {"edge_nugget", false, EXIT_WITH_JUMP, hybrid_jump_kind::jump, true},
      {"loco_nugget", false, NO_EXIT, 7, true},
      {"", false, EXIT_WITH_PATHED_GOTO, 7, false},
      {"", true, EXIT_WITH_NON_PATHED_GOTO, 7, false},
      {nullptr, false, NO_EXIT, 7, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.nugget != nullptr ? r.nugget : "no links");
    std::vector<hop> hops;
    if (r.nugget != nullptr) hops.push_back({0, 1, r.nugget});
    loaded_graph g(linked_graph("hops", {vector3d(0, 0, 0), vector3d(5, 0, 0)}, hops));
    follow(g, {0, 1}, 1);
    layer->set_jump_kind(7);
    layer->direct_goto = r.direct_request ? 1 : 0;
    EXPECT_EQ(layer->choose_next_leg(), r.code);
    EXPECT_EQ(layer->get_jump_kind(), r.kind);
    ASSERT_EQ(layer->get_current_nugget() != nullptr, r.hop_kept);
    if (r.hop_kept) {
      EXPECT_EQ(layer->get_current_nugget()->get_class_hash(), h(r.nugget));
    }
    layer->route->route_reset();
  }
}

// A route walked past its last waypoint is walked on to the destination.
TEST_F(HybridLayer, PastTheLastWaypointTheLegIsAWalk) {
  loaded_graph g(linked_graph("hops", {vector3d(0, 0, 0), vector3d(5, 0, 0)}, {{0, 1, "jump_nugget"}}));
  follow(g, {0, 1}, 2);
  EXPECT_EQ(layer->choose_next_leg(), EXIT_WITH_PATHED_GOTO);
  EXPECT_EQ(layer->get_current_nugget(), nullptr);
}

// The first hop is walked only when the navigation mesh reaches it and it
// lies less than 1 unit above or below the actor; otherwise it is jumped.
TEST_F(HybridLayer, TheFirstHopIsJumpedWhenTheMeshFailsOrItLiesAUnitUpOrDown) {
  struct row {
    float height;
    bool mesh_fails;
    uint32_t code;
  };
  const row rows[] = {
      {0.0f, false, EXIT_WITH_PATHED_GOTO}, {0.99f, false, EXIT_WITH_PATHED_GOTO}, {-0.99f, false, EXIT_WITH_PATHED_GOTO},
      {1.0f, false, EXIT_WITH_JUMP},        {-1.0f, false, EXIT_WITH_JUMP},        {0.0f, true, EXIT_WITH_JUMP},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.height);
    set_goal(vector3d(0.0f, r.height, 10.0f));
    layer->set_jump_kind(2);
    kit->failures_to_inject = r.mesh_fails ? 1 : 0;
    const uint32_t requests = kit->path_requests;
    EXPECT_EQ(layer->choose_next_leg(), r.code);
    EXPECT_EQ(kit->path_requests, requests + 1) << "the hop is asked of the navigation mesh";
    EXPECT_EQ(kit->quad_path->get_path()->goal.y, r.height);
    if (r.code == EXIT_WITH_JUMP) {
      EXPECT_EQ(layer->get_jump_kind(), hybrid_jump_kind::jump);
    }
  }
}

TEST(HybridLayerAlone, WithoutAPathModuleTheFirstHopIsJumped) {
  ai_core core;
  hybrid_layer_inode* layer = new hybrid_layer_inode();
  layer->post_unmash();
  ASSERT_EQ(core.add_inode(layer), layer);
  EXPECT_EQ(find_hybrid_layer(&core), layer);
  EXPECT_TRUE(layer->is_direct()) << "bound: no route yet";
  EXPECT_EQ(layer->replan, 1) << "bound: a plan is due";
  EXPECT_EQ(layer->choose_next_leg(), EXIT_WITH_JUMP);
}

// The destination has to move by more than half the goto radius, kept
// within 0.5 to 3.0, before the route is planned again.
TEST_F(HybridLayer, ADestinationMovedWithinTheReplanDistanceKeepsThePlan) {
  struct row {
    float radius, moved;
    bool replans;
  };
  const row rows[] = {{0.5f, 0.4f, false}, {0.5f, 0.6f, true},  {20.0f, 2.9f, false},
                      {20.0f, 3.5f, true}, {4.0f, 2.0f, false}, {4.0f, 2.1f, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.radius << " " << r.moved);
    layer->set_goto_radius(r.radius);
    layer->last_destination = vector3d(0, 0, 0);
    layer->replan = 0;
    layer->set_destination(vector3d(r.moved, 0, 0));
    EXPECT_EQ(layer->replan != 0, r.replans);
    EXPECT_EQ(layer->last_destination.x, r.moved);
    EXPECT_EQ(layer->get_final_destination().x, r.moved);
  }
}

// A waypoint counts as reached within the goto radius (height left out
// under 1 unit apart); reaching the last one moves the route past its end
// without raising waypoint_reached.
TEST_F(HybridLayer, ProgressMovesOnWaypointByWaypoint) {
  loaded_graph g(linked_graph("walk", {vector3d(0, 0.9f, 5), vector3d(0, 3, 10)}, {}));
  follow(g, {0, 1}, 0);
  layer->set_goto_radius(1.5f);
  kit->place(vector3d(0, 0, 4.0f), vector3d(0, 0, 1));
  layer->last_position = kit->position();
  layer->update_path_progress(0.1f);
  EXPECT_EQ(layer->route->current, 1u) << "0.9 up counts as level";
  EXPECT_EQ(layer->waypoint_reached, 1);

  layer->waypoint_reached = 0;
  kit->place(vector3d(0, 0, 10.0f), vector3d(0, 0, 1));
  layer->last_position = kit->position();
  layer->update_path_progress(0.1f);
  EXPECT_EQ(layer->route->current, 1u) << "3 below is out of reach";
  kit->place(vector3d(0, 2.5f, 10.0f), vector3d(0, 0, 1));
  layer->last_position = kit->position();
  layer->update_path_progress(0.1f);
  EXPECT_EQ(layer->route->current, 2u);
  EXPECT_EQ(layer->waypoint_reached, 0) << "no waypoint is left to head for";
}

// The current target is the route's waypoint while a route is followed,
// else the final destination (direct, or the route walked to its end).
TEST_F(HybridLayer, TheTargetIsTheWaypointOnlyWhileARouteIsFollowed) {
  loaded_graph g(linked_graph("walk", {vector3d(1, 0, 0), vector3d(2, 0, 0)}, {}));
  set_goal(vector3d(9, 0, 0));
  follow(g, {0, 1}, 1);
  EXPECT_EQ(layer->get_current_target().x, 2.0f);
  EXPECT_EQ(layer->current_target.x, 2.0f);
  layer->set_direct(true);
  EXPECT_EQ(layer->get_current_target().x, 9.0f) << "a direct layer ignores its route";
  layer->set_direct(false);
  layer->route->current = 2;
  EXPECT_EQ(layer->get_current_target().x, 9.0f);
}

// The graph named by "path_graph_name" is bound once loaded; "none" unbinds
// it and a name that is not loaded leaves the binding alone. A graph route
// runs through the graph's links and ends the direct walk.
TEST_F(HybridLayer, TheNamedGraphIsBoundAndRoutedThroughItsLinks) {
  graph_registry registry;
  // 0 -> 2 -> 1 by links, while 1 lies nearer 0: only the links count.
  loaded_graph g(linked_graph("roofs", {vector3d(0, 0, 0), vector3d(0, 0, 20), vector3d(8, 0, 10)},
                              {{0, 2, "jump_nugget"}, {2, 1, ""}}));
  registry.add(g.graph);
  layer->params().set_hash(h("path_graph_name"), h("roofs"));
  layer->bind_path_graph();
  EXPECT_EQ(layer->get_path_graph(), g.graph);
  layer->params().set_hash(h("path_graph_name"), h("not_loaded"));
  layer->bind_path_graph();
  EXPECT_EQ(layer->get_path_graph(), g.graph);

  layer->params().set_hash(h("path_graph_name"), h("roofs"));
  set_goal(vector3d(0, 0, 21));
  layer->replan = 1;
  ASSERT_TRUE(layer->compute_graph_route());
  EXPECT_FALSE(layer->is_direct());
  EXPECT_EQ(layer->replan, 0);
  ASSERT_EQ(layer->route->waypoints.size(), 3u);
  EXPECT_EQ(layer->route->waypoints[1], g.node(2));
  EXPECT_EQ(layer->route->current, 0u);

  layer->params().set_hash(h("path_graph_name"), h("none"));
  EXPECT_FALSE(layer->compute_graph_route());
  EXPECT_EQ(layer->get_path_graph(), nullptr);
  EXPECT_TRUE(layer->is_direct());
}

// The layer's frame runs in the module pass even while another layer is
// the active one, as long as a goto of the actor runs: it publishes its
// facing to the animation and the current target to "next_waypoint".
TEST_F(HybridLayer, ItsFrameRunsAndPublishesWhileAnotherLayerIsActive) {
  EXPECT_TRUE(module_pass_set_contains(module_frame_pass, layer));
  EXPECT_TRUE(module_pass_set_contains(module_post_frame_pass, layer));
  kit->core->locomotion_layer = kit->biped;
  set_goal(vector3d(3, 0, 4));
  layer->set_desired_forward(1, 0, 0);
  layer->set_desired_up(0, 0, 1);
  kit->place(vector3d(0, 0, 2), vector3d(0, 0, 1));

  kit->core->locomotion_result = 1;  // no goto runs
  kit->anim.base.vector_writes.clear();
  ai_module_pass(0.1f, module_frame_pass);
  EXPECT_TRUE(kit->anim.base.vector_writes.empty());
  EXPECT_EQ(layer->last_position.z, 0.0f);

  kit->core->locomotion_result = NO_EXIT;
  ai_module_pass(0.1f, module_frame_pass);
  bool forward = false, up = false;
  for (const auto& [index, v] : kit->anim.base.vector_writes) {
    if (index == als_var::DESIRED_FORWARD_VECTOR && v.x == 1.0f) forward = true;
    if (index == als_var::DESIRED_UP_VECTOR && v.z == 1.0f) up = true;
  }
  EXPECT_TRUE(forward);
  EXPECT_TRUE(up);
  vector3d published;
  kit->core->params.get_vector3d(&published, h("next_waypoint"), nullptr, nullptr);
  EXPECT_EQ(published.x, 3.0f);
  EXPECT_EQ(published.z, 4.0f);
  EXPECT_EQ(layer->last_position.z, 2.0f);
}

// The reset transition of the layer's gotos fires while the route moved on
// or a plan is due, and only for an actor with a hybrid layer.
TEST_F(HybridLayer, TheResetTransitionFiresOnAReachedWaypointOrADuePlan) {
  state_graph* graph = find_state_graph(resource_key(h("hybrid_layer"), 85), nullptr);
  ASSERT_NE(graph, nullptr);
  state_machine machine(kit->core, graph, resource_key(h("hybrid_layer"), 85));
  enhanced_state state;
  state.activate(&machine, graph->find_node(h("nonpathed_goto")), nullptr, 0);
  std::unique_ptr<default_state_transition> reset(
      create_state_transition_from_hash(h("hybrid_reset_default_state_trans")));
  ASSERT_NE(reset, nullptr);
  ASSERT_TRUE(reset->evaluate(&state));
  EXPECT_EQ(reset->get_exit_code(&state), EXIT_WITH_RESET_GOTO);
  layer->waypoint_reached = layer->replan = 0;
  EXPECT_FALSE(reset->condition(&state, 0.1f));
  layer->waypoint_reached = 1;
  EXPECT_TRUE(reset->condition(&state, 0.1f));
  layer->waypoint_reached = 0;
  layer->replan = 1;
  EXPECT_TRUE(reset->condition(&state, 0.1f));
  state.deactivate(nullptr);
}

// A layer set up twice (made at run time, then loaded) keeps one route,
// emptied; release lets it go.
TEST(HybridLayerAlone, SetUpTwiceKeepsOneEmptiedRoute) {
  hybrid_layer_inode layer;
  hybrid_layer_route* first = layer.route;
  ASSERT_NE(first, nullptr);
  layer.route->current = 3;
  layer.set_airborne(true);
  layer.post_unmash();
  EXPECT_EQ(layer.route, first);
  EXPECT_EQ(layer.route->current, 0u);
  EXPECT_FALSE(layer.flies());
  EXPECT_EQ(layer.get_type(), 4);
  layer.release_members();
  EXPECT_EQ(layer.route, nullptr);
  EXPECT_EQ(layer.choose_next_leg(), NO_EXIT) << "no route to follow";
}

}  // namespace
