#pragma once
// Searches over path graphs: the whole search between two nodes, and the
// order in which candidate nodes are tried nearest first.

#include <cstdint>

#include "core/strings/mstring.h"

class path;
struct path_graph;
struct path_graph_node;

// Begins the search from start to goal over the graph with the flag word
// (path_search_link_mode) and runs it to the end; the search's found byte.
// False, with the search untouched, when start, goal or search is missing.
// The filter name is only let go.
bool path_search_run(const path_graph* graph, path_graph_node* start, path_graph_node* goal, path* search,
                     uint32_t flags, mString filter_name);

// A candidate node and its squared distance.
struct path_graph_node_distance {
  path_graph_node* node;
  float distance_squared;
};
static_assert(sizeof(path_graph_node_distance) == 8);

// 1 when the first is farther, -1 when nearer, 0 when equal.
int compare_by_distance(const path_graph_node_distance& a, const path_graph_node_distance& b);
