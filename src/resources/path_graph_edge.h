#pragma once
// The edge record of a path graph resource (type 77, ".PATH"). The path
// graphs of the AI walk it and the script library answers questions about
// it, so it lives here, below both.

#include <cstddef>
#include <cstdint>

struct path_graph_edge {
  // Bits 8-15: the kinds of traveller allowed on the edge; kind t is allowed
  // when bit 8 + t is set.
  uint32_t flags;
  int16_t nodes[2];      // indices into the graph's node list
  int16_t neighbour_end; // 0 or 1: the end reached when the edge is walked from its owner node
  uint16_t pad;
  float cost_factors[2];  // the search's cost of the edge is their product, squared
};
static_assert(sizeof(path_graph_edge) == 20);
static_assert(offsetof(path_graph_edge, nodes) == 4);
static_assert(offsetof(path_graph_edge, neighbour_end) == 8);
static_assert(offsetof(path_graph_edge, cost_factors) == 12);

// The node across the edge from `node`: the second end when the first is
// `node`, otherwise the first.
inline int16_t path_graph_edge_other_node(const path_graph_edge& edge, int16_t node) {
  return edge.nodes[0] == node ? edge.nodes[1] : edge.nodes[0];
}
