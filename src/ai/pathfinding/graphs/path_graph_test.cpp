/*
 * Builds small path graphs with a writer, loads them and checks queries, node equality, node reset
 * and pack loading against hand-computed answers. The query tests load a graph through
 * loaded_graph and name its nodes and edges by index, so the order of the add_node and add_edge
 * calls fixes what each expected number means. The pack tests instead run a slot's load and unload
 * steps and watch world_list, which a replaced service hands out as the world's list. Shared state
 * (the nugget's release count, world_list and the handler table) is reset in SetUp, and
 * scoped_install objects swap in fake world services for a limited scope.
 */
#include "ai/pathfinding/graphs/path_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cfloat>
#include <string>
#include <vector>

#include "ai/framework/ai_world_services.h"
#include "ai/pathfinding/graphs/nugget.h"
#include "ai/pathfinding/graphs/path_graph_test_support.h"
#include "ai/pathfinding/search/path_graph_ref.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "crt/crt.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/roads/path_graph_writer.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_object.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

// A nugget that carries a node name and records what the graph tells it.
class named_test_nugget : public nugget {
  MASH_CLASS_GLUE(named_test_nugget, "path_graph_test_named_nugget", nugget)
 public:
  // Sets up only the base and the name; told has no meaning until set_position has run.
  explicit named_test_nugget(mash_in_place_t t) : nugget(t), name(mString::in_place_tag{}) {}
  void unmash(mash_info& info, void* owner, uint32_t section) override { name.unmash(info, this, section); }
  void set_position(const vector3d* p) override { told = p; }
  // Counts the call and frees nothing, so a test can tell a release of members from a deletion.
  void release_members() override { ++released; }
  const char* node_name() const override { return name.c_str(); }

  // The address the graph passed in, kept uncopied so that a test can check it is the node's own
  // position.
  const vector3d* told;
  mString name;
  // One count for all instances; the fixture's SetUp zeroes it before each test.
  static inline int released = 0;
};

// Lets a loaded graph turn the class hash stored with a node into a live nugget. The object is
// constructed in the scratch buffer, so the class has to fit its 64 bytes and 16-byte alignment.
void register_test_nugget() {
  alignas(16) unsigned char scratch[64];
  named_test_nugget::mash_construct_in_place(scratch);
  mash_class_registry::register_class(&named_test_nugget::mash_class_hash,
                                      reinterpret_cast<mash_virtual_base*>(scratch));
}

// Gives a node of the writer a named_test_nugget whose one string is the name that unmash later
// reads. The node must have been added already: at() throws for an index past the list, and a
// negative one becomes a huge size_t and throws too.
void name_node(path_graph_writer& w, int16_t node, const std::string& name) {
  path_graph_writer::node& n = w.nodes.at(static_cast<size_t>(node));
  n.nugget_class = named_test_nugget::mash_class_hash;
  n.nugget_size = sizeof(named_test_nugget);
  n.nugget_strings = {name};
}

// The mask bit of a traveller type: type 3 gives 8. The type must lie in 0-31 for the shift to be
// defined.
constexpr uint32_t type_bit(int t) { return 1u << t; }

// The graph the queries run on:
//   0 (0,0,0): e0 -> 1 (type 1), e1 -> 2 (type 3), e2 -> 3 (no type)
//   1 (10,0,0): e3 -> 0 (type 1)
//   2 (0,0,10) "roof2": e4 -> 0 (type 1), e5 -> no node
//   3 (5,5,5): e6, stored as {1, 3} with the neighbour at end 0 -> 1 (type 1)
//   4 (20,0,0) "roof": no edges
path_graph_writer query_graph_writer() {
  path_graph_writer w;
  w.name = "query_graph";
  w.add_node(0, 0, 0);
  w.add_node(10, 0, 0);
  w.add_node(0, 0, 10);
  w.add_node(5, 5, 5);
  w.add_node(20, 0, 0);
  w.add_edge(0, 1, type_bit(1));
  w.add_edge(0, 2, type_bit(3));
  // An empty mask admits no numbered type, so only a query for any type (-1) returns this edge.
  w.add_edge(0, 3, 0);
  w.add_edge(1, 0, type_bit(1));
  w.add_edge(2, 0, type_bit(1));
  // The full mask makes the missing neighbour the only reason for a query to drop this edge.
  w.add_edge(2, -1, 0xFF);
  const int16_t e6 = w.add_edge(3, 1, type_bit(1));
  // Swapping the ends by hand puts the neighbour at end 0, which catches code that takes end 1 for
  // the neighbour without asking neighbour_end.
  w.edges[e6].ends[0] = 1;
  w.edges[e6].ends[1] = 3;
  w.edges[e6].neighbour_end = 0;
  // One name is the beginning of the other, and the longer one comes first in the list, so a
  // search for "roof" that compared only a prefix would stop at node 2 instead of node 4.
  name_node(w, 2, "roof2");
  name_node(w, 4, "roof");
  return w;
}

class PathGraph : public ::testing::Test {
 protected:
  // The class has to be registered before a test loads a graph with named nodes, as loading looks
  // the nugget's class up by its hash.
  void SetUp() override {
    register_test_nugget();
    named_test_nugget::released = 0;
  }
  debug_capture capture;
};

TEST_F(PathGraph, UsableEdgesFollowTypeMasksAndSkipWhatLeadsNowhere) {
  loaded_graph g(query_graph_writer());
  ASSERT_NE(g.graph, nullptr);
  const struct {
    int node;
    int32_t type;
    std::vector<uint32_t> edges;
  } cases[] = {
      {0, -1, {0, 1, 2}},  // any type: even the edge without a type mask
      {0, 1, {0}},
      {0, 3, {1}},         // bit 11 only
      {0, 2, {}},
      {0, 8, {}},          // beyond the eight types of the mask
      {0, -2, {}},
      {2, -1, {4}},        // the edge that leads nowhere is passed over
      {3, -1, {6}},        // the neighbour at end 0
      {4, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("node " + std::to_string(c.node) + " type " + std::to_string(c.type));
    // A fresh list for each case: the query appends, and its answer with a list is whether that
    // list is non-empty, so leftovers from an earlier case would turn an expected false into true.
    std::vector<path_graph_edge*> out;
    const bool any = g.graph->get_usable_edges(g.node(c.node), c.type, &out);
    std::vector<path_graph_edge*> expected;
    for (uint32_t e : c.edges) expected.push_back(g.edge(e));
    EXPECT_EQ(out, expected);
    EXPECT_EQ(any, !expected.empty());
    // Without a list the same question must get the same answer.
    EXPECT_EQ(g.graph->get_usable_edges(g.node(c.node), c.type, nullptr), !expected.empty());
  }
  EXPECT_FALSE(g.graph->get_usable_edges(nullptr, -1, nullptr));
}

TEST_F(PathGraph, ABlockedNeighbourIsNoWayOn) {
  loaded_graph g(query_graph_writer());
  // Static because the lambda below becomes a plain function pointer and so cannot capture a
  // local.
  static const path_graph_node* blocked;
  blocked = g.node(1);
  // Starts from a copy of the current services, so everything but the replaced function behaves as
  // before.
  ai_world_services fake = ai_world();
  fake.neighbour_blocked = [](const path_graph_node*, const path_graph_node* n) { return n == blocked; };
  scoped_install install(ai_world, fake);
  std::vector<path_graph_edge*> out;
  EXPECT_TRUE(g.graph->get_usable_edges(g.node(0), -1, &out));
  // Edge 0 is the only way from node 0 to the blocked node 1, so it drops out while edges 1 and 2
  // stay in order.
  EXPECT_EQ(out, (std::vector<path_graph_edge*>{g.edge(1), g.edge(2)}));
  // Of node 0's edges only edge 0 admits type 1, and its neighbour is blocked.
  EXPECT_FALSE(g.graph->get_usable_edges(g.node(0), 1, nullptr));
}

TEST_F(PathGraph, RandomNeighbourAvoidsThePreviousNodeAndDrawsEachEquallyOften) {
  path_graph_writer w;
  w.name = "hub";
  for (int i = 0; i < 5; ++i) w.add_node(static_cast<float>(i), 0, 0);
  for (int16_t to = 0; to < 4; ++to) w.add_edge(4, to, 0xFF);  // the hub, 4, reaches 0-3
  w.add_edge(0, 4, 0xFF);  // 0 leads only back to the hub
  loaded_graph g(w);
  ASSERT_NE(g.graph, nullptr);

  // Every way out of node 0 goes back where it came from.
  path_graph_node* out = nullptr;
  EXPECT_TRUE(g.graph->random_neighbour(g.node(4), g.node(0), &out, -1));
  EXPECT_EQ(out, g.node(4));
  // No usable edge: false, and the answer is left alone.
  out = g.node(2);
  // Type 9 lies beyond the eight types of a mask, so even an edge with mask 0xFF does not admit
  // it.
  EXPECT_FALSE(g.graph->random_neighbour(g.node(4), g.node(0), &out, 1 + 8));
  // The null here is the previous node, which is allowed; the answer is false because node 1 has
  // no edges.
  EXPECT_FALSE(g.graph->random_neighbour(nullptr, g.node(1), &out, -1));
  EXPECT_EQ(out, g.node(2));

  // A fixed seed makes the counts below the same on every run.
  srand(1);
  int picked[5] = {};
  constexpr int draws = 3000;
  for (int i = 0; i < draws; ++i) {
    ASSERT_TRUE(g.graph->random_neighbour(g.node(0), g.node(4), &out, 3));
    const int at = g.index_of(out);
    // Guards the array: a node that is not in the graph would give a negative index.
    ASSERT_GE(at, 0);
    ++picked[at];
  }
  EXPECT_EQ(picked[0], 0);  // the previous node never, while others are there
  // Each of the three nodes should come up about 1000 times in 3000 draws, give or take 200. The
  // standard deviation is about 26, so an even draw stays well inside while a clear bias falls
  // out.
  for (int n = 1; n <= 3; ++n) EXPECT_NEAR(picked[n], draws / 3, draws / 15) << "node " << n;
}

// The first seed whose first draws satisfy the test: rand() is the run
// time's fixed generator, so a seed pins the draws.
template <class Pred>
unsigned seed_where(Pred pred) {
  // Tries seeds from 1 upwards, which leaves 0 free to mean that none was found; callers check for
  // it. The search itself uses up draws, so a caller must call srand with the result again before
  // the code under test draws.
  for (unsigned seed = 1; seed < 10000000u; ++seed) {
    srand(seed);
    const int a = rand();
    const int b = rand();
    if (pred(a, b)) return seed;
  }
  return 0;
}

TEST_F(PathGraph, ThePatrolStepDrawsAmongTheWaysOutClampedAndNeverBackWhileAnotherIsThere) {
  path_graph_writer w;
  w.name = "walk";
  for (int i = 0; i < 5; ++i) w.add_node(static_cast<float>(i), 0, 0);
  for (int16_t to = 1; to <= 3; ++to) w.add_edge(0, to, 0xFF);  // 0 reaches 1, 2, 3 in that order
  w.add_edge(1, 0, 0xFF);                                          // 1 is a dead end back to 0
  loaded_graph g(w);
  ASSERT_NE(g.graph, nullptr);

  // A draw of exactly 1.0 would index one past the three ways out.
  const unsigned top = seed_where([](int a, int) { return a == RAND_MAX; });
  ASSERT_NE(top, 0u);
  path_graph_node* out = nullptr;
  srand(top);
  ASSERT_TRUE(g.graph->find_next_node(g.node(0), nullptr, &out));
  EXPECT_EQ(out, g.node(3)) << "clamped to the last way out";

  // Landing on the node it came from draws again.
  const unsigned again = seed_where([](int a, int b) { return a == RAND_MAX && b < RAND_MAX / 3; });
  ASSERT_NE(again, 0u);
  srand(again);
  ASSERT_TRUE(g.graph->find_next_node(g.node(0), g.node(3), &out));
  EXPECT_EQ(out, g.node(1)) << "the second draw's pick";

  // A dead end turns back; no way out is no step and leaves out alone.
  ASSERT_TRUE(g.graph->find_next_node(g.node(1), g.node(0), &out));
  EXPECT_EQ(out, g.node(0));
  out = g.node(2);
  EXPECT_FALSE(g.graph->find_next_node(g.node(4), g.node(0), &out));
  EXPECT_FALSE(g.graph->find_next_node(nullptr, nullptr, &out));
  EXPECT_EQ(out, g.node(2));

  // Over many steps from 0 coming from 2, node 2 never comes up.
  srand(7);
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(g.graph->find_next_node(g.node(0), g.node(2), &out));
    ASSERT_NE(out, g.node(2));
  }
}

TEST_F(PathGraph, TheClosestNodePassesOverTheExcludedIndex) {
  path_graph_writer w;
  w.name = "few";
  w.add_node(0, 0, 0);
  w.add_node(5, 0, 0);
  w.add_node(9, 0, 0);
  loaded_graph g(w);
  ASSERT_NE(g.graph, nullptr);
  // From x = 4 node 1 is 1 away; with it excluded, node 0 at 4 beats node 2 at 5. From x = 8
  // without node 2, node 1 at 3 wins. Index 7 names no node, so it excludes nothing.
  const struct {
    float x;
    int32_t exclusion;
    int expected;
  } cases[] = {{4.0f, -1, 1}, {4.0f, 1, 0}, {8.0f, 2, 1}, {-3.0f, 7, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("x " + std::to_string(c.x) + " exclusion " + std::to_string(c.exclusion));
    EXPECT_EQ(g.graph->find_closest_node(vector3d(c.x, 0, 0), c.exclusion), g.node(c.expected));
  }
}

// A wall along x = 9.5: a line that crosses it is not clear.
bool wall_at_nine_and_a_half(const vector3d& from, const vector3d& to) { return (from.x < 9.5f) == (to.x < 9.5f); }

TEST_F(PathGraph, NearestNodeUnderItsFilters) {
  loaded_graph g(query_graph_writer());
  ASSERT_NE(g.graph, nullptr);
  ai_world_services wall = ai_world();
  wall.line_clear = wall_at_nine_and_a_half;
  // Installed for the rest of the test, but only the cases with line of sight depend on it. Seen
  // from (9, 0, 1), node 1 is nearest at a squared distance of 2 but hidden; node 3 at 57 then
  // beats node 0 at 82.
  scoped_install install(ai_world, wall);
  const struct {
    const char* what;
    vector3d point;
    int32_t type;
    bool line_of_sight;
    // -FLT_MAX switches the height filter off for nodes at ordinary heights. The comparison is
    // strict, so 5.0 already rules out node 3, which stands at exactly 5.
    float min_height;
    const char* name;
    int expected;  // node index, -1 for none
  } cases[] = {
      {"nearest of all", {9, 0, 0}, -1, false, -FLT_MAX, "none", 1},
      {"only node 0 has a type 3 edge", {9, 0, 0}, 3, false, -FLT_MAX, "none", 0},
      {"a node with no edge of the type never answers", {20, 0, 0}, 1, false, -FLT_MAX, "none", 1},
      {"above the minimum height", {5, 4, 5}, -1, false, 1.0f, "none", 3},
      {"at the minimum height is not above it", {5, 4, 5}, -1, false, 5.0f, "none", -1},
      {"equal distances keep the graph's order", {5, 0, 0}, -1, false, -FLT_MAX, "none", 0},
      {"nothing high enough", {5, 4, 5}, -1, false, 100.0f, "none", -1},
      {"a name picks its node however far", {0, 0, 0}, -1, false, -FLT_MAX, "roof", 4},
      {"names compare whole", {0, 0, 0}, -1, false, -FLT_MAX, "roo", -1},
      {"named, and with the type", {0, 0, 0}, 1, false, -FLT_MAX, "roof2", 2},
      {"the nearer node behind the wall loses to a visible one", {9, 0, 1}, -1, true, -FLT_MAX, "none", 3},
      {"seen, and above the minimum height", {9, 0, 1}, -1, true, 6.0f, "none", -1},
      {"seen and high enough", {9, 0, 1}, -1, true, 4.0f, "none", 3},
      {"the type is not asked with line of sight", {9, 0, 1}, 3, true, -FLT_MAX, "none", 3},
      {"seen from beyond the wall", {11, 0, 0}, -1, true, -FLT_MAX, "none", 1},
      {"a named node behind the wall: none, never another name", {9, 0, 1}, -1, true, -FLT_MAX, "roof", -1},
      {"a named node in sight", {1, 0, 9}, -1, true, -FLT_MAX, "roof2", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const path_graph_node* n = g.graph->nearest_node(c.point, c.type, c.line_of_sight, c.min_height, c.name);
    EXPECT_EQ(g.index_of(n), c.expected);
  }
  // Node 4 is 1 away from the point. It has no edges, so asking for type 1 in the next check moves
  // the answer to node 1, 9 away.
  EXPECT_EQ(g.index_of(g.graph->nearest_node_any(vector3d(19, 0, 0), -1)), 4);
  EXPECT_EQ(g.index_of(g.graph->nearest_node_any(vector3d(19, 0, 0), 1)), 1);
}

TEST_F(PathGraph, RoutesRunBetweenTheNodesNearestTheEnds) {
  loaded_graph g(query_graph_writer());
  ASSERT_NE(g.graph, nullptr);
  // The routes follow from the edges: nodes 1 and 2 have no edge to each other and meet only
  // through node 0, and no edge ends at node 4, so "roof" can be found by name yet not reached.
  const struct {
    const char* what;
    vector3d from, to;
    const char* name;
    bool found;
    std::vector<int> route;
  } cases[] = {
      {"one edge", {0, 0, 1}, {9, 0, 0}, "none", true, {0, 1}},
      {"through the middle", {0, 0, 9}, {10, 0, 1}, "none", true, {2, 0, 1}},
      {"to a named node", {10, 0, 0}, {0, 0, 0}, "roof2", true, {1, 0, 2}},
      {"a named node nothing leads to", {0, 0, 0}, {0, 0, 0}, "roof", false, {}},
      {"an unknown name", {0, 0, 0}, {0, 0, 0}, "cellar", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<path_graph_node*> route;
    EXPECT_EQ(g.graph->find_route(c.from, c.to, &route, c.name, 0), c.found);
    // The contents of the list are checked only for a route that was found.
    if (!c.found) continue;
    std::vector<int> indices;
    for (const path_graph_node* n : route) indices.push_back(g.index_of(n));
    EXPECT_EQ(indices, c.route);
  }
  // Nothing in sight of the start: no route.
  ai_world_services blind = ai_world();
  // The ends are those of the first case, which has a route, so the failure comes from the blocked
  // sight alone.
  blind.line_clear = [](const vector3d&, const vector3d&) { return false; };
  scoped_install install(ai_world, blind);
  std::vector<path_graph_node*> route;
  EXPECT_FALSE(g.graph->find_route(vector3d(0, 0, 1), vector3d(9, 0, 0), &route, "none", 0));
}

TEST_F(PathGraph, AnIndexOutsideItsListIsNoNodeAndNoEdge) {
  loaded_graph g(query_graph_writer());
  ASSERT_NE(g.graph, nullptr);
  // Index 4 is the last of the five nodes, so this and the next check sit on both sides of the
  // limit.
  EXPECT_NE(g.graph->get_node(4), nullptr);
  EXPECT_EQ(g.graph->get_node(5), nullptr);
  EXPECT_EQ(g.graph->get_node(-1), nullptr);
  EXPECT_EQ(g.graph->get_edge(6), g.graph->edges.data[6]);
  EXPECT_EQ(g.graph->get_edge(7), nullptr);
  EXPECT_EQ(g.graph->get_edge(0xFFFFFFFFu), nullptr);  // a negative index of a node's list
}

TEST_F(PathGraph, NodesAreEqualByPositionAndEdgeListInOrder) {
  path_graph_writer w;
  w.name = "twins";
  for (int i = 0; i < 5; ++i) w.add_node(1.0f, 2.0f, 3.0f);
  w.add_node(1.0f, 2.0f, 3.5f);
  w.add_node(NAN, 2.0f, 3.0f);
  // Gives the graph edges 0-2 so that the indices written into the node lists below name real
  // edges; a graph with an index beyond its edge list is refused on loading. The assignment to
  // node 0 replaces the list these calls filled.
  for (int i = 0; i < 3; ++i) w.add_edge(0, 1, 0xFF);
  w.nodes[0].edges = {1, 2};
  w.nodes[1].edges = {2, 1};
  w.nodes[2].edges = {1, 2};
  w.nodes[3].edges = {1};
  w.nodes[4].edges = {1, 2};
  w.nodes[5].edges = {1, 2};
  w.nodes[6].edges = {1, 2};
  // Nodes 0 and 4 now differ in their nugget alone and must still compare equal.
  name_node(w, 4, "other");  // the nugget does not count
  loaded_graph g(w);
  ASSERT_NE(g.graph, nullptr);
  const struct {
    int a, b;
    bool equal;
  } cases[] = {
      {0, 2, true}, {0, 4, true}, {0, 1, false},  // (1, 2) against (2, 1)
      {0, 3, false}, {0, 5, false}, {6, 6, false},  // a NaN never equals, not even itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " and " + std::to_string(c.b));
    EXPECT_EQ(path_graph_node_equals(g.node(c.a), g.node(c.b)), c.equal);
  }
  // The first equal node in list order; a node equal to none gives the count.
  EXPECT_EQ(g.graph->find_node_index(g.node(4)), 0u);
  // Node 1 shares its position with node 0 but lists its edges in the other order, so the scan
  // goes past node 0 and stops at node 1 itself.
  EXPECT_EQ(g.graph->find_node_index(g.node(1)), 1u);
  // The NaN keeps node 6 from matching even its own entry, so the answer is the count, 7, which is
  // no valid index.
  EXPECT_EQ(g.graph->find_node_index(g.node(6)), 7u);
}

TEST_F(PathGraph, NearestPositionOnTheEdges) {
  path_graph_writer w;
  w.name = "lines";
  w.add_node(-1, 0, 0);  // 0
  w.add_node(1, 0, 0);   // 1
  w.add_node(-1, 0, 2);  // 2
  w.add_node(1, 0, 2);   // 3
  w.add_node(-1, 0, 3e-5f);  // 4
  w.add_node(1, 0, 3e-5f);   // 5
  // Placed first so that the scan has to go on after an edge without a second end.
  w.add_edge(0, -1, 0xFF);  // e0 leads nowhere: passed over
  w.add_edge(2, 3, 0xFF);   // e1 along z = 2
  w.add_edge(0, 1, 0xFF);   // e2 along z = 0
  loaded_graph g(w);
  ASSERT_NE(g.graph, nullptr);
  // (0.5, 0, 1) is 1 away from both lines, and e1 comes first, so the answer lies at z = 2. (3, 1,
  // 2) projects beyond the end of e1 and is pulled back to its end at (1, 0, 2).
  const struct {
    const char* what;
    vector3d point, expected;
  } cases[] = {
      {"equally near two edges: the earlier one", {0.5f, 0, 1}, {0.5f, 0, 2}},
      {"clamped to an end", {3, 1, 2}, {1, 0, 2}},
      {"on an edge: the point itself, and the scan ends there", {0.25f, 0, 0}, {0.25f, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const vector3d r = g.graph->nearest_position(c.point);
    EXPECT_FLOAT_EQ(r.x, c.expected.x);
    EXPECT_FLOAT_EQ(r.y, c.expected.y);
    EXPECT_FLOAT_EQ(r.z, c.expected.z);
  }
  // Within 1e-4 of an edge (a squared distance below 1e-8) the scan ends
  // too: a later edge right through the point does not replace it.
  path_graph_writer near_first = w;
  near_first.edges[1].ends[0] = 4;  // e1 now along z = 0.00003, before e2 along z = 0
  near_first.edges[1].ends[1] = 5;
  loaded_graph h(near_first);
  ASSERT_NE(h.graph, nullptr);
  // The distance to e1 is 0.00003, squared 9e-10 and so below 1e-8. The scan stops there, although
  // e2 passes through the point at distance 0.
  EXPECT_FLOAT_EQ(h.graph->nearest_position(vector3d(0.25f, 0, 0)).z, 3e-5f);

  path_graph_writer bare;
  bare.name = "bare";
  // The only node stands exactly on the point asked for, which shows that nodes without edges do
  // not count.
  bare.add_node(4, 5, 6);
  loaded_graph b(bare);
  ASSERT_NE(b.graph, nullptr);
  const vector3d r = b.graph->nearest_position(vector3d(4, 5, 6));
  EXPECT_EQ(r.x, 0.0f);
  EXPECT_EQ(r.y, 0.0f);
  EXPECT_EQ(r.z, 0.0f);
}

TEST_F(PathGraph, ResetEmptiesANodeAndLetsItsNuggetGo) {
  loaded_graph g(query_graph_writer());
  ASSERT_NE(g.graph, nullptr);
  path_graph_node* bare = g.node(1);
  // These fields get values other than the reset ones, so the checks below cannot pass by chance.
  bare->neighbour_cursor = 3;
  bare->last_index = 7;
  bare->spare = 9;
  ASSERT_EQ(bare->attached, nullptr);
  path_graph_node_reset(bare);
  EXPECT_EQ(bare->position.x, 0.0f);
  EXPECT_EQ(bare->position.z, 0.0f);
  EXPECT_EQ(bare->spare, 0u);
  EXPECT_EQ(bare->graph, nullptr);
  EXPECT_EQ(bare->edges.count, 0u);
  EXPECT_EQ(bare->neighbour_cursor, 0u);
  EXPECT_EQ(bare->last_index, -1);
  EXPECT_EQ(bare->attached, nullptr);
  EXPECT_EQ(named_test_nugget::released, 0);  // nothing attached: nothing called

  // A nugget made at run time is deleted; one loaded in place releases its
  // members only.
  path_graph_node* named = g.node(4);
  auto* loaded = static_cast<named_test_nugget*>(named->attached);
  // The mark decides how the node lets the nugget go. This one lies inside the graph's loaded
  // memory and was not made with new, so deleting it would be undefined.
  loaded->in_place = 1;
  path_graph_node_destroy(named);
  EXPECT_EQ(named->attached, nullptr);
  EXPECT_EQ(named_test_nugget::released, 1);
  // Static so that the destructor of the local struct below can reach it; it is zeroed separately
  // because a static keeps its value if the test runs again in the same process.
  static int deleted;
  deleted = 0;
  struct made : nugget {
    made() = default;
    ~made() override { ++deleted; }
  };
  // Made with new and not marked as in place, so the reset owns it and has to delete it.
  named->attached = new made();
  path_graph_node_reset(named);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(named->attached, nullptr);
}

// ---- loading through the pack -------------------------------------------------

path_graph_ref world_list;

ai_world_services world_services() {
  ai_world_services s = ai_world();
  // The lambda needs no capture, as world_list has static storage, and so it can serve as a plain
  // function pointer.
  s.world_path_graphs = []() -> path_graph_ref* { return &world_list; };
  return s;
}

// A slot holding a pack's part 0 with its directory fixed up, ready to load.
struct loaded_pack {
  // Members are built in the order of their declaration, so build has to stay declared before
  // part, which is made from its bytes.
  explicit loaded_pack(const pack_writer& w) : build(w.build()), part(build.part0) {
    slot.part_buffer[0] = part.data;
    slot.part_capacity[0] = part.size;
    slot.name = "test";
    slot.key = resource_key(compute_string_hash("test"), packfile_type);
    // Works on the bytes in part, so the directory is usable only while that buffer lives.
    slot.directory = pack_directory_fix_up(part.data, part.size, &slot, "test");
    slot.state = pack_slot_read;
  }
  uint8_t* block(uint32_t i) { return part.data + build.resource_offsets[i]; }
  pack_build build;
  pack_test::part_buffer part;
  // Declared last and so destroyed first, while the buffer it points into still exists.
  worldly_pack_slot slot;
};

class PathGraphPack : public PathGraph {
 protected:
  void SetUp() override {
    PathGraph::SetUp();
    // The list outlives each test, so graphs left over from an earlier one are dropped here,
    // before anything is counted.
    world_list = path_graph_ref{};
    resource_handler_table_reset();
    install_path_graph_resource_handler();
  }
  void TearDown() override { resource_handler_table_reset(); }
  // As a member it is installed before SetUp runs and removed after TearDown, so the fake list is
  // in place for the whole test.
  scoped_install<ai_world_services> world{ai_world, world_services()};
};

TEST_F(PathGraphPack, AGraphLinksWhenItsPackLoadsAndLeavesWhenItUnloads) {
  pack_writer w;
  add_path_graph(w, query_graph_writer());
  add_path_graph_loop(w, "patrol", 0, 0, 0, 5, 4);
  loaded_pack pack(w);
  ASSERT_NE(pack.slot.directory, nullptr);
  EXPECT_FALSE(pack.slot.load_step(nullptr));
  // Two graphs were added to the pack, and both must have joined the list by the end of the single
  // load step.
  ASSERT_EQ(world_list.size(), 2u);
  for (path_graph* graph : world_list.graphs()) {
    EXPECT_EQ(graph->loaded_name_hash, graph->identity.key.name);  // the resource's name hash
    EXPECT_EQ(graph->identity.key.type, path_graph_resource_type);
    for (path_graph_node* node : graph->nodes) EXPECT_EQ(node->graph, graph);
  }
  // Picks the graph by its name hash, so the test does not depend on the order in which the graphs
  // linked. The writer's name is in lower case and the hash is taken from upper case, so the match
  // relies on a hash that ignores case.
  path_graph* query = world_list[0]->identity.key.name == compute_string_hash("QUERY_GRAPH") ? world_list[0]
                                                                                              : world_list[1];
  // Each nugget is live and knows its node.
  auto* named = static_cast<named_test_nugget*>(query->get_node(4)->attached);
  ASSERT_NE(named, nullptr);
  EXPECT_TRUE(named->is_in_place());
  // Compares addresses, not values: the nugget must have been given the position inside its own
  // node.
  EXPECT_EQ(named->told, &query->get_node(4)->position);
  EXPECT_STREQ(named->node_name(), "roof");
  // A second link does not list the graph twice.
  query->link(true);
  EXPECT_EQ(world_list.size(), 2u);
  // Found by name; both words of the key count.
  path_graph* patrol = loaded_path_graph_lookup("patrol");
  ASSERT_NE(patrol, nullptr);
  EXPECT_EQ(patrol->nodes.count, 4u);
  EXPECT_EQ(loaded_path_graph_lookup("Query_Graph"), query);
  EXPECT_EQ(loaded_path_graph_lookup("cellar"), nullptr);
  path_graph* const* first = world_list.graphs().data();
  path_graph* const* last = first + world_list.size();
  // The name is right but the type is 78 instead of 77, so no graph matches and the end of the
  // range comes back.
  EXPECT_EQ(loaded_path_graph_find(first, last, resource_key(patrol->identity.key.name, 78)), last);
  EXPECT_EQ(*loaded_path_graph_find(first, last, patrol->identity.key), patrol);

  // The text so far is kept so that the last check can show that unloading reported nothing.
  const std::string report_before = capture.text();
  EXPECT_FALSE(pack.slot.unload_step(nullptr));
  EXPECT_TRUE(world_list.empty());
  EXPECT_EQ(loaded_path_graph_lookup("patrol"), nullptr);
  // The nuggets lived in the pack: released, not freed.
  EXPECT_EQ(named_test_nugget::released, 2);
  EXPECT_EQ(capture.text(), report_before);
}

TEST_F(PathGraphPack, ABrokenGraphIsReportedAndLeftOut) {
  path_graph_writer base = query_graph_writer();
  const std::vector<uint8_t> good = base.finish();
  // The word at byte 8 serves as the offset of the prefix stream. The node count stands at that
  // offset and node 0's edge index count four bytes after it, which is where the damage below is
  // done.
  const uint32_t prefix_start = byte_writer{{good.begin(), good.end()}}.read_u32(8);
  path_graph_writer unknown_nugget = base;
  unknown_nugget.nodes[0].nugget_class = compute_string_hash("no_such_nugget");
  unknown_nugget.nodes[0].nugget_size = 8;
  path_graph_writer not_a_nugget = base;
  not_a_nugget.nodes[0].nugget_class = compute_string_hash("marker");
  not_a_nugget.nodes[0].nugget_size = 164;

  struct damage {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* report = nullptr;  // the graph's own words, where it gives them
  };
  std::vector<damage> cases;
  // Keeps the first bytes of the good graph and drops the rest; size must not exceed the length of
  // the good data.
  auto cut = [&](const char* what, size_t size) { cases.push_back({what, {good.begin(), good.begin() + size}}); };
  cut("no prefix stream", prefix_start);
  cut("the node count only", prefix_start + 4);
  cut("cut before the edge count", good.size() - 4);
  cut("cut inside the data", prefix_start - 20);
  std::vector<uint8_t> huge_nodes = good;
  // At four bytes a node slot this count comes to 2^32 bytes, which wraps to 0 in 32 bits; a size
  // check on the wrapped product would let it through.
  const uint32_t lots = 0x40000000u;
  std::memcpy(huge_nodes.data() + prefix_start, &lots, 4);
  cases.push_back({"more nodes than the block holds", huge_nodes});
  std::vector<uint8_t> huge_edges = good;
  std::memcpy(huge_edges.data() + prefix_start + 4, &lots, 4);  // node 0's edge index count
  cases.push_back({"more edge indices than the block holds", huge_edges});
  path_graph_writer edge_beyond = base;
  // The graph's seven edges end at index 6, so 7 is the first index out of range.
  edge_beyond.nodes[1].edges.push_back(7);  // the graph has edges 0-6
  path_graph_writer end_beyond = base;
  end_beyond.edges[2].ends[1] = 5;  // the graph has nodes 0-4
  path_graph_writer end_negative = base;
  // -1 is a valid end that means no node, so -2 is the first negative value that has to be
  // refused.
  end_negative.edges[0].ends[0] = -2;
  cases.push_back({"a node naming an edge beyond the edge list", edge_beyond.finish(),
                   "node 1 names edge 7, beyond its 7 edges"});
  cases.push_back({"an edge ending beyond the node list", end_beyond.finish(), "edge 2 ends at node 5, beyond its 5 nodes"});
  cases.push_back({"an edge ending below -1", end_negative.finish(), "edge 0 ends at node -2, beyond its 5 nodes"});
  cases.push_back({"a nugget of an unknown class", unknown_nugget.finish()});
  cases.push_back({"an attached object that is no nugget", not_a_nugget.finish()});

  for (const damage& d : cases) {
    SCOPED_TRACE(d.what);
    // Without this the report of an earlier case could satisfy the checks of this one.
    capture.text().clear();
    pack_writer w;
    w.add("query_graph.PATH", path_graph_resource_type, d.bytes);
    loaded_pack pack(w);
    ASSERT_NE(pack.slot.directory, nullptr);
    // The step answers as it does for a good pack: a broken graph is dropped without failing the
    // load.
    EXPECT_FALSE(pack.slot.load_step(nullptr));
    EXPECT_TRUE(world_list.empty());
    EXPECT_TRUE(capture.contains("it is left out")) << capture.text();
    if (d.report != nullptr) {
      EXPECT_TRUE(capture.contains(d.report)) << capture.text();
    }
    // Unloading has to cope with a resource whose graph never joined the list.
    EXPECT_FALSE(pack.slot.unload_step(nullptr));
  }
}

}  // namespace
