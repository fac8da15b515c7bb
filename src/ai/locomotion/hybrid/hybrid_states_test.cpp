#include "ai/locomotion/hybrid/hybrid_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/hybrid/hybrid_kit_test_support.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "anim/als/als_variable_names.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

using namespace hybrid_test;

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }

void expect_near(const vector3d& a, const vector3d& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The last value written to an animation vector, or NaNs when none was.
vector3d last_vector(const als_stand_in::scripted_layer& base, uint32_t index) {
  vector3d out(NAN, NAN, NAN);
  for (const auto& [i, v] : base.vector_writes)
    if (i == index) out = v;
  return out;
}

float last_float(const als_stand_in::scripted_layer& base, uint32_t index) {
  float out = NAN;
  for (const auto& [i, v] : base.float_writes)
    if (i == index) out = v;
  return out;
}

// A wall jump onto a wall whose normal the test gives.
class wall_nugget : public wall_jump_nugget {
 public:
  void get_normal(vector3d& out) const override { out = normal; }
  vector3d normal{0.0f, 1.0f, 0.0f};
};

class HybridStates : public HybridActor {
 protected:
  void SetUp() override {
    HybridActor::SetUp();
    graph = find_state_graph(resource_key(h("hybrid_layer"), 85), nullptr);
    ASSERT_NE(graph, nullptr);
    machine = std::make_unique<state_machine>(kit->core, graph, resource_key(h("hybrid_layer"), 85));
  }
  void TearDown() override {
    machine.reset();
    HybridActor::TearDown();
  }
  template <class S>
  std::unique_ptr<S> enter(const char* node) {
    auto s = std::make_unique<S>();
    s->activate(machine.get(), graph->find_node(h(node)), nullptr, 0);
    return s;
  }

  state_graph* graph = nullptr;
  std::unique_ptr<state_machine> machine;
};

// A level zip keeps world up; a climbing one leans back across the line; a
// zip straight up takes the actor's negated forward, or its up when the
// forward runs along the zip too.
TEST(HybridZip, TheUpVectorLiesAcrossTheZipLine) {
  const float s = std::sqrt(0.5f);
  struct row {
    vector3d dir, forward, up, expected;
  };
  const row rows[] = {
      {vector3d(1, 0, 0), vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0, 1, 0)},
      {vector3d(s, s, 0), vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(-s, s, 0)},
      {vector3d(0, 1, 0), vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0, 0, -1)},
      {vector3d(0, 1, 0), vector3d(0, 1, 0), vector3d(1, 0, 0), vector3d(1, 0, 0)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.dir.x << " " << r.dir.y << " / " << r.forward.y);
    expect_near(hybrid_zip_up_vector(r.dir, r.forward, r.up), r.expected, 1e-5f);
  }
  expect_near(hybrid_zip_up_vector(vector3d(0, 0, 0), vector3d(0, 0, 1), vector3d(0, 1, 0)), vector3d(0, 1, 0), 0.0f);
}

// A plan: a destination the navigation mesh reaches is walked even with a
// graph bound; only where the mesh fails (or "use_only_nodes" forbids it)
// is a graph route planned, and a failed one leaves the layer direct.
TEST_F(HybridStates, TheCalculationTriesTheMeshFirstThenTheGraph) {
  graph_registry registry;
  loaded_graph g(linked_graph("roofs", {vector3d(0, 0, 1), vector3d(0, 5, 10)}, {{0, 1, "jump_nugget"}}));
  registry.add(g.graph);
  struct row {
    const char* graph_name;
    int32_t only_nodes;
    bool mesh_fails;
    bool direct;
    uint32_t waypoints;
    uint32_t mesh_requests;
  };
  const row rows[] = {
      {"roofs", 0, false, true, 0, 1},
      {"roofs", 0, true, false, 2, 1},
      {"roofs", 1, false, false, 2, 0},
      {"none", 0, true, true, 0, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.graph_name << " " << r.only_nodes << " " << r.mesh_fails);
    layer->params().set_hash(h("path_graph_name"), h(r.graph_name));
    layer->params().set_int(h("use_only_nodes"), r.only_nodes);
    layer->route->route_reset();
    set_goal(vector3d(0, 5, 11));
    layer->replan = 1;
    kit->failures_to_inject = r.mesh_fails ? 1 : 0;
    const uint32_t before = kit->path_requests;
    auto s = enter<hybrid_calculate_path_state>("calculate");
    EXPECT_EQ(s->hybrid_layer, layer);
    EXPECT_EQ(layer->is_direct(), r.direct);
    EXPECT_EQ(layer->route->waypoints.size(), r.waypoints);
    EXPECT_EQ(kit->path_requests - before, r.mesh_requests);
    EXPECT_EQ(layer->replan, 0);
    s->deactivate(nullptr);
  }
}

// Each frame the calculation clears the layer's requests, faces the next
// target and leaves with the next leg; for a jump it tells the animation the
// kind, for a zip also the up vector across the zip.
TEST_F(HybridStates, TheCalculationFacesTheTargetAndLeavesWithTheLeg) {
  loaded_graph g(linked_graph("hops", {vector3d(0, 0, 0), vector3d(0, 0, 10), vector3d(0, 10, 10)},
                              {{0, 1, "wall_jump_nugget"}, {1, 2, "zip_nugget"}}));
  kit->core->locomotion_result = NO_EXIT;
  layer->replan = 0;
  set_goal(vector3d(30, 0, 0));
  auto s = enter<hybrid_calculate_path_state>("calculate");

  layer->set_direct(true);
  layer->waypoint_reached = layer->replan = 1;
  EXPECT_EQ(s->frame_advance(0.1f), EXIT_WITH_PATHED_GOTO) << "direct: a walk, no leg chosen";
  EXPECT_EQ(layer->waypoint_reached, 0);
  EXPECT_EQ(layer->replan, 0);
  expect_near(last_vector(kit->anim.base, als_var::DESIRED_FORWARD_VECTOR), vector3d(1, 0, 0), 1e-6f);
  layer->direct_goto = 1;
  EXPECT_EQ(s->frame_advance(0.1f), EXIT_WITH_NON_PATHED_GOTO);
  layer->direct_goto = 0;

  follow(g, {0, 1, 2}, 1);
  EXPECT_EQ(s->frame_advance(0.1f), EXIT_WITH_JUMP);
  EXPECT_EQ(last_float(kit->anim.base, als_var::JUMP_TYPE), 2.0f);
  expect_near(last_vector(kit->anim.base, als_var::DESIRED_FORWARD_VECTOR), vector3d(0, 0, 1), 1e-6f);

  kit->place(vector3d(0, 0, 10), vector3d(0, 0, 1));
  layer->route->current = 2;
  EXPECT_EQ(s->frame_advance(0.1f), EXIT_WITH_ZIP);
  EXPECT_EQ(last_float(kit->anim.base, als_var::JUMP_TYPE), 1.0f);
  // Straight up, the actor facing +z: the up vector is his negated forward.
  expect_near(last_vector(kit->anim.base, als_var::DESIRED_UP_VECTOR), vector3d(0, 0, -1), 1e-5f);
  vector3d up;
  layer->get_desired_up(up);
  expect_near(up, vector3d(0, 0, -1), 1e-5f);

  kit->core->locomotion_result = 1;
  EXPECT_EQ(s->frame_advance(0.1f), NO_EXIT) << "no goto runs: no leg";
  s->deactivate(nullptr);
}

// The hybrid jump flies to its target in the layer's goto speed taken as
// seconds, hanging without gravity until the take-off; the layer is
// airborne until the launch ends.
TEST_F(HybridStates, TheJumpTakesTheGotoSpeedAsItsFlightTime) {
  physical_interface* ph = create_physical_interface_on_demand(&kit->actor);
  ASSERT_NE(ph, nullptr);
  ph->set_gravity_enabled(true);
  loaded_graph g(linked_graph("hops", {vector3d(0, 0, 0), vector3d(4, 3, 8)}, {{0, 1, "wall_jump_nugget"}}));
  follow(g, {0, 1}, 1);
  layer->set_jump_kind(hybrid_jump_kind::wall_jump);
  for (float speed : {1.0f, 2.0f}) {
    SCOPED_TRACE(speed);
    layer->set_goto_speed(speed);
    auto s = enter<hybrid_jump_launch_state>("jump_launch");
    EXPECT_TRUE(layer->flies());
    EXPECT_EQ(ph->flags & physical_interface::flag_gravity, 0u);
    const vector3d v = layer->get_launch_velocity();
    const float g_down = 9.8f * ph->get_gravity();
    expect_near(vector3d(v.x * speed, v.y * speed - 0.5f * g_down * speed * speed, v.z * speed), vector3d(4, 3, 8),
                1e-3f);
    s->deactivate(nullptr);
    EXPECT_FALSE(layer->flies());
    EXPECT_NE(ph->flags & physical_interface::flag_gravity, 0u);
  }
}

// A jump or a zip lands on the ground within 2 below its target, raised by
// the actor's floor offset; a wall jump flies to the target itself.
TEST_F(HybridStates, AJumpLandsOnTheGroundBelowItsTarget) {
  physical_interface* ph = create_physical_interface_on_demand(&kit->actor);
  ASSERT_NE(ph, nullptr);
  loaded_graph g(linked_graph("hops", {vector3d(0, 0, 0), vector3d(4, 3, 8)}, {{0, 1, "jump_nugget"}}));
  follow(g, {0, 1}, 1);
  layer->set_goto_speed(1.0f);
  const float offset = kit->actor.get_floor_offset();
  struct row {
    int32_t kind;
    float floor_top;
    float landing_y;
  };
  const row rows[] = {
      {hybrid_jump_kind::jump, 1.5f, 1.5f + offset},
      {hybrid_jump_kind::zip, 1.5f, 1.5f + offset},
      {hybrid_jump_kind::wall_jump, 1.5f, 3.0f},
      {hybrid_jump_kind::jump, 0.5f, 3.0f},  // 2.5 below: out of reach
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.kind << " " << r.floor_top);
    static_world_test::loaded_world floor(std::vector<static_box_leaf_desc>{
        static_world_test::box_leaf(vector3d(2, r.floor_top - 1.0f, 6), vector3d(6, r.floor_top, 10))});
    ASSERT_TRUE(floor.ok());
    layer->set_jump_kind(r.kind);
    auto s = enter<hybrid_jump_launch_state>("jump_launch");
    const vector3d v = layer->get_launch_velocity();
    const float g_down = 9.8f * ph->get_gravity();
    expect_near(vector3d(v.x, v.y - 0.5f * g_down, v.z), vector3d(4, r.landing_y, 8), 1e-3f);
    s->deactivate(nullptr);
  }
}

// A wall jump whose waypoint is reached in flight lands on the wall: facing
// it, "Wall_Land" at once, stopped and without gravity; the flight ends with
// EXIT_WITH_LAND once that animation does. Other jumps fly on.
TEST_F(HybridStates, AWallJumpThatReachesItsWaypointLandsOnTheWall) {
  physical_interface* ph = create_physical_interface_on_demand(&kit->actor);
  ASSERT_NE(ph, nullptr);
  kit->place(vector3d(0, 5, 0), vector3d(0, 0, 1));
  wall_nugget wall;
  struct row {
    int32_t kind;
    vector3d normal;
    bool lands;
    vector3d facing;
  };
  const row rows[] = {
      {hybrid_jump_kind::wall_jump, vector3d(1, 0, 0), true, vector3d(-1, 0, 0)},
      {hybrid_jump_kind::wall_jump, vector3d(0, 1, 0), true, vector3d(0, 0, 1)},  // no wall: the actor's forward
      {hybrid_jump_kind::jump, vector3d(1, 0, 0), false, vector3d(0, 0, 0)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    wall.normal = r.normal;
    layer->set_direct(false);
    layer->current_nugget = &wall;
    layer->set_jump_kind(r.kind);
    ph->set_gravity_enabled(true);
    ph->set_velocity(vector3d(3, 2, 0));
    kit->anim.base.requests.clear();
    kit->anim.base.current = h("jump");
    auto s = enter<hybrid_jump_fly_state>("jump_fly");
    EXPECT_TRUE(layer->flies());
    layer->waypoint_reached = 1;
    EXPECT_EQ(s->frame_advance(0.1f), NO_EXIT);
    EXPECT_EQ(s->wall_landing != 0, r.lands);
    bool asked = false;
    for (const auto& q : kit->anim.base.requests)
      if (q.name == h("Wall_Land")) asked = true;
    EXPECT_EQ(asked, r.lands);
    if (r.lands) {
      expect_near(last_vector(kit->anim.base, als_var::DESIRED_FORWARD_VECTOR), r.facing, 1e-6f);
      vector3d v;
      ph->get_velocity(v);
      expect_near(v, vector3d(0, 0, 0), 0.0f);
      EXPECT_EQ(ph->flags & physical_interface::flag_gravity, 0u);
      kit->anim.base.current = h("Wall_Land");
      kit->anim.base.time_left = 0.5f;
      EXPECT_EQ(s->frame_advance(0.1f), NO_EXIT) << "still landing";
      kit->anim.base.time_left = 0.0f;
      EXPECT_EQ(s->frame_advance(0.1f), EXIT_WITH_LAND);
      kit->anim.base.time_left = 1.0f;
    }
    s->deactivate(nullptr);
    EXPECT_FALSE(layer->flies());
    EXPECT_NE(ph->flags & physical_interface::flag_gravity, 0u);
  }
  layer->current_nugget = nullptr;
}

// A walked leg that arrives short of the final destination finished only
// the leg (EXIT_WITH_RESET_GOTO); at the destination the goto succeeds.
TEST_F(HybridStates, AWalkArrivingAtAWaypointResetsAndAtTheDestinationSucceeds) {
  loaded_graph g(linked_graph("walk", {vector3d(0, 0, 0.5f), vector3d(0, 0, 10)}, {}));
  kit->core->locomotion_result = NO_EXIT;
  ASSERT_TRUE(kit->quad_path->request_path(kit->position(), vector3d(0, 0, 0.5f)));
  layer->replan = 0;  // the reset transition stays quiet
  for (bool pathed : {false, true}) {
    SCOPED_TRACE(pathed);
    set_goal(vector3d(0, 0, 20));
    follow(g, {0, 1}, 0);
    std::unique_ptr<enhanced_state> s;
    if (pathed)
      s = enter<hybrid_pathed_goto_state>("pathed_goto");
    else
      s = enter<hybrid_nonpathed_goto_state>("nonpathed_goto");
    EXPECT_EQ(s->frame_advance(0.1f), EXIT_WITH_RESET_GOTO);
    s->deactivate(nullptr);

    set_goal(vector3d(0, 0, 0.5f));
    layer->set_direct(true);
    if (pathed)
      s = enter<hybrid_pathed_goto_state>("pathed_goto");
    else
      s = enter<hybrid_nonpathed_goto_state>("nonpathed_goto");
    EXPECT_EQ(s->frame_advance(0.1f), EXIT_WITH_SUCCESS);
    s->deactivate(nullptr);
  }
}

// The whole machine: a destination the mesh reaches is walked to at once.
TEST_F(HybridStates, AReachableDestinationIsWalkedToTheEnd) {
  ASSERT_TRUE(kit->navigate_to(vector3d(0, 0, 6), 2.0f, 0.5f));
  kit->run_until_done(0.1f, 200);
  EXPECT_EQ(kit->result(), EXIT_WITH_SUCCESS);
  EXPECT_NEAR(kit->position().z, 6.0f, 0.5f);
  EXPECT_TRUE(layer->is_direct());
}

// Where the mesh fails, the route runs through the graph's links leg by leg
// (each waypoint reached sends the machine back to the calculation) and ends
// with the walk from the last waypoint to the destination.
TEST_F(HybridStates, WhereTheMeshFailsTheGraphRouteIsWalkedLegByLeg) {
  graph_registry registry;
  loaded_graph g(linked_graph("streets", {vector3d(0, 0, 2), vector3d(6, 0, 2), vector3d(6, 0, 8)},
                              {{0, 1, ""}, {1, 2, ""}}));
  registry.add(g.graph);
  layer->params().set_hash(h("path_graph_name"), h("streets"));
  kit->failures_to_inject = 1;  // the plan's mesh request
  ASSERT_TRUE(kit->navigate_to(vector3d(8, 0, 8), 2.0f, 0.5f));
  float nearest_corner = 1e9f;
  for (int i = 0; i < 400 && kit->result() == NO_EXIT; ++i) {
    kit->frame(0.1f);
    nearest_corner = std::min(nearest_corner, vector3d_distance(kit->position(), vector3d(6, 0, 2)));
  }
  EXPECT_EQ(kit->result(), EXIT_WITH_SUCCESS);
  EXPECT_NEAR(kit->position().x, 8.0f, 0.6f);
  EXPECT_NEAR(kit->position().z, 8.0f, 0.6f);
  EXPECT_FALSE(layer->is_direct());
  EXPECT_EQ(layer->route->current, 3u) << "every waypoint reached";
  // The straight line to the destination passes 2.8 from the route's corner.
  EXPECT_LT(nearest_corner, 0.6f);
}

}  // namespace
