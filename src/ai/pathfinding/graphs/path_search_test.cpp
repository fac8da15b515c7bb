/*
 * Runs whole searches over small graphs, then checks the pool of search entries and the following
 * of a finished route. A graph is described in a path_graph_writer, loaded in place as a
 * loaded_graph and searched with a path object, and the route is compared as a list of node
 * indices. The path is declared after its graph, so it is destroyed first, while the nodes its
 * destructor may write to still exist. Where a search keeps its node state depends on whether a
 * job section is open, so one test opens a section around a search.
 */
#include "ai/pathfinding/graphs/path_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/pathfinding/graphs/nugget.h"
#include "ai/pathfinding/graphs/path_graph.h"
#include "ai/pathfinding/graphs/path_graph_test_support.h"
#include "ai/pathfinding/graphs/path_object.h"
#include "ai/pathfinding/graphs/route_following.h"
#include "core/jobs/job_section.h"

namespace {

// An edge pair between a and b whose steps cost (f0 * f1)^2 either way.
void link(path_graph_writer& w, int16_t a, int16_t b, float f0 = 1.0f, float f1 = 1.0f) {
  // An edge is listed under the first node given to add_edge, so walking back from b takes a
  // second edge.
  const int16_t there = w.add_edge(a, b, 0xFF);
  const int16_t back = w.add_edge(b, a, 0xFF);
  for (int16_t e : {there, back}) {
    w.edges[static_cast<size_t>(e)].cost_factors[0] = f0;
    w.edges[static_cast<size_t>(e)].cost_factors[1] = f1;
  }
}

// Nodes are numbered in the order of the points, so an index in a link or an expected route is a
// position in this list.
path_graph_writer graph_of(const std::vector<vector3d>& points) {
  path_graph_writer w;
  w.name = "search";
  for (const vector3d& p : points) w.add_node(p.x, p.y, p.z);
  return w;
}

// A route node that is not in g comes out as -1, and a search that found nothing gives an empty
// list.
std::vector<int> route_of(const loaded_graph& g, const path& p) {
  std::vector<int> out;
  for (uint32_t i = 0; i < p.route_size(); ++i) out.push_back(g.index_of(p.route_node(i)));
  return out;
}

TEST(PathSearch, RoutesOnSmallGraphs) {
  // A line 0-1-2-3.
  path_graph_writer line = graph_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  link(line, 0, 1);
  link(line, 1, 2);
  link(line, 2, 3);
  // Two ways round to 3 that look alike from 0; the way by 1 costs 9 at
  // once, the way by 2 costs 1 a step.
  path_graph_writer fork = graph_of({{0, 0, 0}, {1, 0, 1}, {1, 0, -1}, {2, 0, 0}});
  // Factors 3 and 1 make this step (3 * 1)^2 = 9, so the way by 1 costs 9 + 1 = 10 against 1 + 1 =
  // 2 by 2. Nodes 1 and 2 lie equally far from the goal, so only the edge costs can decide.
  link(fork, 0, 1, 3.0f, 1.0f);
  link(fork, 0, 2);
  link(fork, 1, 3);
  link(fork, 2, 3);
  // The goal is seen first straight from 0 at cost 100, then reached by 1
  // for 2: the open entry is relaxed.
  path_graph_writer relax = graph_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  // Linked before 0-1 so that the goal gets its entry at (10 * 1)^2 = 100 first. Node 1, at cost 1
  // plus a heuristic of 1, is then expanded ahead of it and offers the goal a total of 2.
  link(relax, 0, 2, 10.0f, 1.0f);
  link(relax, 0, 1);
  link(relax, 1, 2);
  // Edges stored either way round: from node 0 the edge {1, 0} still leads
  // to 1.
  path_graph_writer stored = graph_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  const int16_t e = stored.add_edge(0, 1, 0xFF);
  // The ends are swapped after add_edge, so the edge stays in node 0's list while its first end is
  // 1. next_neighbor has to return whichever end is not the node it came from.
  stored.edges[static_cast<size_t>(e)].ends[0] = 1;
  stored.edges[static_cast<size_t>(e)].ends[1] = 0;
  link(stored, 1, 2);

  // A start that is its own goal counts as found and gives a route of one node, not an empty one.
  const struct {
    const char* what;
    const path_graph_writer* graph;
    int start, goal;
    bool found;
    std::vector<int> route;
  } cases[] = {
      {"along the line", &line, 0, 3, true, {0, 1, 2, 3}},
      {"back along the line", &line, 3, 0, true, {3, 2, 1, 0}},
      {"two nodes", &line, 1, 2, true, {1, 2}},
      {"three nodes", &line, 2, 0, true, {2, 1, 0}},
      {"the start is the goal", &line, 2, 2, true, {2}},
      {"the cheaper branch", &fork, 0, 3, true, {0, 2, 3}},
      {"a cheaper way to an open node", &relax, 0, 2, true, {0, 1, 2}},
      {"an edge stored from its far end", &stored, 0, 2, true, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Loaded afresh for each case, so no cursor or entry id written into the nodes by one search
    // reaches the next.
    loaded_graph g(*c.graph);
    ASSERT_NE(g.graph, nullptr);
    path p;
    EXPECT_EQ(path_search_run(g.graph, g.node(c.start), g.node(c.goal), &p, 0, mString("none")), c.found);
    EXPECT_EQ(route_of(g, p), c.route);
    EXPECT_EQ(p.search_context.in_use(), 0);  // a finished search hands its entries back
  }
}

TEST(PathSearch, NoRouteLeavesTheClosestNodeReached) {
  path_graph_writer w = graph_of({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
  // Node 2 gets no edge, so the search runs out of nodes to open. Node 1 is the closest it came:
  // its squared distance to the goal is 25, against 100 from the start.
  link(w, 0, 1);
  loaded_graph g(w);
  ASSERT_NE(g.graph, nullptr);
  path p;
  EXPECT_FALSE(path_search_run(g.graph, g.node(0), g.node(2), &p, 0, mString()));
  // done and found are separate: the search has ended, yet path_search_run returns false because
  // it reports found.
  EXPECT_EQ(p.done, 1);
  EXPECT_EQ(p.route_size(), 0u);
  ASSERT_NE(p.best, nullptr);
  EXPECT_EQ(p.best->node, g.node(1));
}

TEST(PathSearch, MissingEndsLeaveTheSearchAlone) {
  path_graph_writer w = graph_of({{0, 0, 0}, {1, 0, 0}});
  link(w, 0, 1);
  loaded_graph g(w);
  ASSERT_NE(g.graph, nullptr);
  path p;
  path_graph_node marker = {};
  // begin_search empties the route, so this entry surviving shows that the search was never begun.
  // Only the marker's address is used.
  p.result_route.push_back(&marker);
  EXPECT_FALSE(path_search_run(g.graph, nullptr, g.node(1), &p, 0, mString()));
  EXPECT_FALSE(path_search_run(g.graph, g.node(0), nullptr, &p, 0, mString()));
  EXPECT_FALSE(path_search_run(g.graph, g.node(0), g.node(1), nullptr, 0, mString()));
  // begin_search sets graph before anything else, so null here means that not even its first step
  // ran.
  EXPECT_EQ(p.graph, nullptr);
  EXPECT_EQ(p.result_route.size(), 1u);
  EXPECT_EQ(p.search_context.in_use(), 0);
}

TEST(PathSearch, ASecondSearchOnTheSameObjectHasARouteOfItsOwn) {
  path_graph_writer w = graph_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  link(w, 0, 1);
  link(w, 1, 2);
  loaded_graph g(w);
  ASSERT_NE(g.graph, nullptr);
  path p;
  ASSERT_TRUE(path_search_run(g.graph, g.node(0), g.node(2), &p, 0, mString()));
  // The route vector is the same one as before. Were the old {0, 1, 2} still in it, run would
  // reverse old and new nodes together.
  ASSERT_TRUE(path_search_run(g.graph, g.node(2), g.node(1), &p, 0, mString()));
  EXPECT_EQ(route_of(g, p), (std::vector<int>{2, 1}));
  // Begun again before it finished: the old entries do not carry over.
  p.begin_search(g.node(0), g.node(2), g.graph, 0);
  ASSERT_TRUE(p.run(0));
  EXPECT_EQ(route_of(g, p), (std::vector<int>{0, 1, 2}));
  // Never run, so its start entry is still in the pool when the next search begins. prepare has to
  // clear it, or the count below would be 2.
  p.begin_search(g.node(2), g.node(0), g.graph, 0);
  p.begin_search(g.node(1), g.node(0), g.graph, 0);
  EXPECT_EQ(p.search_context.in_use(), 1);
  ASSERT_TRUE(p.run(0));
  EXPECT_EQ(route_of(g, p), (std::vector<int>{1, 0}));
}

TEST(PathSearch, NeighboursCostsAndTheHeuristic) {
  // Node 0: an edge that ends nowhere, then one to 1 with factors 2 and 3.
  path_graph_writer w = graph_of({{0, 0, 0}, {3, 0, 4}});
  // Added first so that it takes position 0 in node 0's list and the real edge position 1.
  w.add_edge(0, -1, 0xFF);
  const int16_t e = w.add_edge(0, 1, 0xFF);
  w.edges[static_cast<size_t>(e)].cost_factors[0] = 2.0f;
  w.edges[static_cast<size_t>(e)].cost_factors[1] = 3.0f;
  loaded_graph g(w);
  ASSERT_NE(g.graph, nullptr);
  path p;
  // Needed before the direct calls below: it sets the graph, without which next_neighbor gives
  // null, and chooses where the cursors live.
  p.begin_search(g.node(0), g.node(1), g.graph, 0);
  EXPECT_EQ(p.heuristic(g.node(1), g.node(1)), 0.0f);
  // 3^2 + 0^2 + 4^2 = 25: the distance stays squared and no root is taken.
  EXPECT_EQ(p.heuristic(g.node(0), g.node(1)), 25.0f);
  uint32_t* cursor = p.first_neighbor(g.node(0));
  // No job section is open, so the cursor handed out is the node's own word and not one in the
  // search's table.
  ASSERT_EQ(cursor, &g.node(0)->neighbour_cursor);
  EXPECT_EQ(*cursor, 0u);
  // The edge to no node gives none but still takes its step.
  EXPECT_EQ(p.next_neighbor(g.node(0), cursor), nullptr);
  EXPECT_EQ(*cursor, 1u);
  EXPECT_EQ(p.next_neighbor(g.node(0), cursor), g.node(1));
  EXPECT_EQ(*cursor, 2u);
  // (2 * 3)^2 = 36, the cost of the edge remembered from the step just taken. Asked before the
  // next call to next_neighbor, which forgets that edge.
  EXPECT_EQ(p.edge_cost(g.node(0), g.node(1)), 36.0f);
  EXPECT_EQ(p.next_neighbor(g.node(0), cursor), nullptr);
  // At the end of the list the cursor stays put, so asking again keeps giving null.
  EXPECT_EQ(*cursor, 2u);
}

TEST(PathSearch, WhileJobsRunTheCursorsLiveInTheSearch) {
  path_graph_writer w = graph_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  link(w, 0, 1);
  link(w, 1, 2);
  link(w, 2, 3);
  loaded_graph g(w);
  ASSERT_NE(g.graph, nullptr);
  // No node here has more than two edges, so a search could not leave 77 in a cursor. Finding it
  // afterwards proves the word was not touched.
  for (int i = 0; i < 4; ++i) g.node(i)->neighbour_cursor = 77;
  path p;
  // The choice between the nodes and the search's table is made when the search begins, so the
  // section has to be open before path_search_run.
  jq_open_section();
  const bool found = path_search_run(g.graph, g.node(0), g.node(3), &p, 0, mString());
  jq_close_section();
  EXPECT_TRUE(found);
  EXPECT_EQ(route_of(g, p), (std::vector<int>{0, 1, 2, 3}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g.node(i)->neighbour_cursor, 77u) << "node " << i;
    EXPECT_EQ(g.node(i)->last_index, -1) << "node " << i;
  }
  // Without jobs the nodes' own words are used, and the entry ids are gone
  // from them once the search ends.
  ASSERT_TRUE(path_search_run(g.graph, g.node(0), g.node(3), &p, 0, mString()));
  EXPECT_EQ(route_of(g, p), (std::vector<int>{0, 1, 2, 3}));
  // Node 0 has one edge: its cursor was reset to 0 and moved on once.
  EXPECT_EQ(g.node(0)->neighbour_cursor, 1u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g.node(i)->last_index, -1) << "node " << i;
  // Begun and dropped unfinished: the nodes get their -1 back too.
  {
    path dropped;
    dropped.begin_search(g.node(0), g.node(3), g.graph, 0);
    // A budget of 1 is enough to expand node 0 and give node 1 an entry, but not to reach node 3.
    // Leaving the block then destroys a search that still has ids in the nodes.
    ASSERT_FALSE(dropped.run(1));
    EXPECT_NE(g.node(1)->last_index, -1);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g.node(i)->last_index, -1) << "node " << i;
  // A word another search left behind names no entry of this one.
  g.node(2)->last_index = static_cast<int32_t>(0x80000000u | 12u);
  ASSERT_TRUE(path_search_run(g.graph, g.node(0), g.node(3), &p, 0, mString()));
  EXPECT_EQ(route_of(g, p), (std::vector<int>{0, 1, 2, 3}));
}

// A multi-mode nugget as the path search sees one: its links.
class links_nugget : public nugget {
 public:
  // path follows a node's links only when its nugget reports this hash.
  uint32_t get_class_hash() const override { return multi_mode_nugget_class_hash; }
  uint32_t link_count() const override { return static_cast<uint32_t>(targets.size()); }
  // Has no range check of its own: next_neighbor compares the cursor with link_count first.
  path_graph_node* link_target(uint32_t i) const override { return targets[i]; }
  std::vector<path_graph_node*> targets;
};

TEST(PathSearch, LinkModeFollowsTheMultiModeNuggets) {
  // The graph's own edges lead from 0 straight to 2; the links go by 1.
  path_graph_writer w = graph_of({{0, 0, 0}, {3, 0, 4}, {6, 0, 8}, {0, 0, 1}});
  link(w, 0, 2);
  loaded_graph g(w);
  ASSERT_NE(g.graph, nullptr);
  auto* at0 = new links_nugget();
  // The links hop 0-1-2 at a squared distance of 25 each, while the graph's edge skips node 1, so
  // the route tells which source was used.
  at0->targets = {g.node(1)};
  auto* at1 = new links_nugget();
  at1->targets = {g.node(0), g.node(2)};
  g.node(0)->attached = at0;
  g.node(1)->attached = at1;
  g.node(3)->attached = new nugget();  // no links: nothing to follow

  path p;
  ASSERT_TRUE(path_search_run(g.graph, g.node(0), g.node(2), &p, path_search_link_mode, mString()));
  EXPECT_EQ(route_of(g, p), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(p.link_mode, 1);
  EXPECT_EQ(p.edge_cost(g.node(0), g.node(1)), 25.0f);  // the squared distance
  EXPECT_FALSE(path_search_run(g.graph, g.node(3), g.node(2), &p, path_search_link_mode, mString()));
  // The same path without the flag goes back to the edges, since begin_search sets link_mode anew
  // each time.
  ASSERT_TRUE(path_search_run(g.graph, g.node(0), g.node(2), &p, 0, mString()));
  EXPECT_EQ(route_of(g, p), (std::vector<int>{0, 2}));
  // The graph lets the nuggets go with its nodes.
}

TEST(PathSearch, CandidatesCompareByDistance) {
  const struct {
    float a, b;
    int expected;
  } cases[] = {{1.0f, 2.0f, -1}, {2.0f, 1.0f, 1}, {2.0f, 2.0f, 0}};
  // The nodes can be null because the comparison reads only the distances.
  for (const auto& c : cases)
    EXPECT_EQ(compare_by_distance({nullptr, c.a}, {nullptr, c.b}), c.expected) << c.a << " against " << c.b;
}

TEST(AstarNodePool, IdsCarryTheSlotAndAGeneration) {
  astar_node_pool pool(3);
  // Starts at a value other than the 0 and 1 expected below, so the check after the first alloc
  // shows that status was written.
  uint32_t status = 9;
  const astar_entry blank{};
  const uint32_t a = pool.alloc(blank, &status);
  EXPECT_EQ(status, 0u);
  const uint32_t b = pool.alloc(blank, &status);
  const uint32_t c = pool.alloc(blank, &status);
  for (uint32_t id : {a, b, c}) {
    EXPECT_NE(id, 0u);
    // With room for 3 entries the low two bits hold the slot, 0 to 2. No id is 0, which is kept
    // for a failed alloc.
    EXPECT_LT(id & 3u, 3u);
  }
  EXPECT_NE(a & 3u, b & 3u);
  EXPECT_NE(b & 3u, c & 3u);
  EXPECT_EQ(pool.in_use(), 3);
  EXPECT_EQ(pool.alloc(blank, &status), 0u);
  EXPECT_EQ(status, 1u);  // full
  // The pool was full, so this slot is the only one the next alloc can take.
  pool.free(b);
  const uint32_t d = pool.alloc(blank, &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(d & 3u, b & 3u);  // the same slot, a new id
  // The bits above the slot must change on reuse, or an old id left in a node could pass for the
  // new entry.
  EXPECT_NE(d, b);
  // Takes back the three entries still out without freeing them one by one.
  pool.reset();
  EXPECT_EQ(pool.in_use(), 0);
  EXPECT_NE(pool.alloc(blank, &status), 0u);
}

TEST(RouteFollowing, APointIsReachedWithinTheRadiusOrOnceOvertaken) {
  const struct {
    const char* what;
    vector3d p, a, b;
    float r;
    bool flag, reached;
  } cases[] = {
      {"0.5 above and 3 away, r 4", {3, 0.5f, 0}, {0, 0, 0}, {-5, 0, 0}, 4, false, true},
      {"0.5 above and 3 away, r 4, heights ignored", {3, 0.5f, 0}, {0, 0, 0}, {-5, 0, 0}, 4, true, true},
      {"still on the way", {10, 0, 0}, {0, 0, 0}, {-1, 0, 0}, 1, false, false},
      {"gone past it", {10, 0, 0}, {12, 0, 5}, {0, 0, 0}, 1, false, true},
      {"5 below: height counts", {0, 5, 0}, {0, 0, 0}, {0, 0, 0}, 1, false, false},
      {"5 below, heights ignored", {0, 5, 0}, {0, 0, 0}, {0, 0, 0}, 1, true, true},
      {"the previous point within r of it", {2, 0, 0}, {0, 0, -3}, {1, 0, 0}, 2, false, true},
  };
  // The flag decides the pair that is 5 below: with r 1 the height alone is too far, and without
  // it the distance is 0. The last row is reached although {0, 0, -3} is about 3.6 away, because
  // {1, 0, 0} is only 1 away.
  for (const auto& c : cases) EXPECT_EQ(route_point_reached(c.p, c.a, c.b, c.r, c.flag), c.reached) << c.what;
}

TEST(RouteFollowing, TheCurrentWaypointAndMovingOn) {
  path_graph_node nodes[2] = {};
  nodes[0].position = vector3d(1, 0, 0);
  nodes[0].spare = 11;
  nodes[1].position = vector3d(9, 0, 0);
  nodes[1].spare = 22;
  hybrid_layer_route route;
  vector3d at(-1, -1, -1);
  // Set to something other than 0 so that the check on the empty route shows the failed call
  // cleared it.
  uint32_t data = 5;
  EXPECT_FALSE(route.route_current_point(&at, &data));  // an empty route
  EXPECT_EQ(data, 0u);

  route.waypoints = {&nodes[0], &nodes[1]};
  ASSERT_TRUE(route.route_current_point(&at, &data));
  EXPECT_EQ(at.x, 1.0f);
  EXPECT_EQ(data, 11u);
  EXPECT_EQ(route.route_waypoint(1), &nodes[1]);
  EXPECT_EQ(route.route_waypoint(2), nullptr);
  // The largest index must be turned down as well, not wrap round to a valid one.
  EXPECT_EQ(route.route_waypoint(0xFFFFFFFFu), nullptr);

  path_graph_node* w = nullptr;
  // Far from the first point: it stays current.
  EXPECT_TRUE(route.route_advance_if_reached(vector3d(-5, 0, 0), vector3d(-6, 0, 0), 1, &w, &data, false));
  EXPECT_EQ(w, &nodes[0]);
  // Within the radius: on to the next.
  EXPECT_TRUE(route.route_advance_if_reached(vector3d(1.5f, 0, 0), vector3d(0, 0, 0), 1, &w, &data, false));
  // From 1.5 to the first point at 1 is 0.5, within the radius of 1. The call hands back the
  // waypoint it moved on to, with that node's spare word as data.
  EXPECT_EQ(w, &nodes[1]);
  EXPECT_EQ(data, 22u);
  // Steps past the last waypoint, after which nothing is current and the outputs are cleared to
  // null and 0.
  route.route_skip();
  EXPECT_FALSE(route.route_current_waypoint(&w, &data));
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(data, 0u);
  // Standing exactly on the last waypoint makes no difference once the route is used up.
  EXPECT_FALSE(route.route_advance_if_reached(vector3d(9, 0, 0), vector3d(0, 0, 0), 1, &w, &data, false));
}

}  // namespace
