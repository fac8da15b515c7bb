#include "ai/pathfinding/search/path_graph_ref.h"

#include <gtest/gtest.h>

#include "ai/pathfinding/graphs/path_graph.h"
#include "ai/pathfinding/graphs/path_graph_test_support.h"

namespace {

// A graph that only carries its key, as the registry reads it.
struct named_graph : path_graph {
  explicit named_graph(uint32_t name, uint32_t type = path_graph_resource_type) : path_graph{} {
    identity.key = resource_key(name, type);
  }
};

TEST(PathGraphRef, LookupsGoThroughTheCacheAndKeepItWhenNothingMatches) {
  named_graph a(10), b(20), twin(20), other_type(30, 78);
  path_graph_ref ref;
  ref.add(&a);
  ref.add(&b);
  ref.add(&twin);
  ref.add(&other_type);
  ref.add(&a);  // listed once
  EXPECT_EQ(ref.size(), 4u);
  EXPECT_EQ(ref.cached(), nullptr);

  EXPECT_EQ(ref.get(resource_key(20, path_graph_resource_type)), &b);  // the first in load order
  EXPECT_EQ(ref.cached(), &b);
  // Both words of the key count; a miss leaves the cache alone.
  EXPECT_FALSE(ref.resolve(resource_key(30, path_graph_resource_type)));
  EXPECT_EQ(ref.get(resource_key(99, path_graph_resource_type)), nullptr);
  EXPECT_EQ(ref.cached(), &b);
  EXPECT_TRUE(ref.resolve(resource_key(30, 78)));
  EXPECT_EQ(ref.cached(), &other_type);

  // The cached graph removed: the next look-up of its key searches the list
  // and, with the graph gone, fails; the later entries keep their order.
  ref.remove(&other_type);
  EXPECT_EQ(ref.cached(), nullptr);
  EXPECT_FALSE(ref.resolve(resource_key(30, 78)));
  ref.remove(&b);
  ASSERT_EQ(ref.size(), 2u);
  EXPECT_EQ(ref[0], &a);
  EXPECT_EQ(ref[1], &twin);
  EXPECT_EQ(ref.get(resource_key(20, path_graph_resource_type)), &twin);
  ref.remove(&b);  // not listed: nothing changes
  EXPECT_EQ(ref.size(), 2u);
  EXPECT_EQ(ref.cached(), &twin);
}

TEST(PathGraphRef, ReleasingTheEdgesResetsThoseInTheBlockAndFreesTheOthers) {
  path_graph_writer w;
  w.name = "edges";
  w.add_node(0, 0, 0);
  w.add_node(1, 0, 0);
  w.add_edge(0, 1, 0xFF);
  w.add_edge(1, 0, 0xFF);
  loaded_graph g(w);
  ASSERT_NE(g.graph, nullptr);
  path_graph_edge* in_block = g.edge(0);
  in_block->cost_factors[0] = 3.0f;
  // An edge made at run time (the list copied out of the block to take it).
  auto* made = new path_graph_edge{0x0F00, {0, 1}, 1, 0, {2.0f, 2.0f}};
  ASSERT_NE(g.graph->edges.push_back(made), nullptr);
  ASSERT_FALSE(g.graph->edges.lies_in_place(g.graph->edges.data));

  path_graph_release_edges(g.graph);
  EXPECT_EQ(in_block->flags, 0u);
  EXPECT_EQ(in_block->cost_factors[0], 0.0f);
  EXPECT_EQ(in_block->cost_factors[1], 1.0f);
  EXPECT_EQ(in_block->nodes[0], -1);
  EXPECT_EQ(in_block->nodes[1], -1);
  EXPECT_EQ(in_block->neighbour_end, -1);
  EXPECT_EQ(g.graph->edges.count, 0u);
  EXPECT_EQ(g.graph->edges.data, nullptr);  // the copied list freed (a leak check sees the run-time edge go)
}

}  // namespace
