/*
 * Keeps a list of graph pointers it does not own, with a one-entry cache in front, and separately
 * tears down the edges of a graph that unloads.
 */
#include "ai/pathfinding/search/path_graph_ref.h"

#include <algorithm>

#include "ai/pathfinding/graphs/path_graph.h"

bool path_graph_ref::resolve(resource_key key) {
  if (cached_ != nullptr && cached_->identity.key == key) return true;
  for (path_graph* graph : graphs_) {
    if (graph->identity.key == key) {
      cached_ = graph;
      return true;
    }
  }
  return false;
}

path_graph* path_graph_ref::get(resource_key key) { return resolve(key) ? cached_ : nullptr; }

void path_graph_ref::add(path_graph* graph) {
  if (std::find(graphs_.begin(), graphs_.end(), graph) == graphs_.end()) graphs_.push_back(graph);
}

void path_graph_ref::remove(const path_graph* graph) {
  // resolve reads the key through cached_ before it looks at the list, so a pointer left here
  // could be followed after its graph is gone.
  if (cached_ == graph) cached_ = nullptr;
  const auto at = std::find(graphs_.begin(), graphs_.end(), graph);
  if (at != graphs_.end()) graphs_.erase(at);
}

void path_graph_release_edges(path_graph* graph) {
  mash_vector<path_graph_edge*>& edges = graph->edges;
  for (uint32_t i = edges.count; i-- > 0;) {
    path_graph_edge* edge = edges.data[i];
    if (edge == nullptr) continue;
    edge->flags = 0;
    edge->cost_factors[0] = 0.0f;
    edge->cost_factors[1] = 1.0f;
    edge->nodes[0] = -1;
    edge->nodes[1] = -1;
    edge->neighbour_end = -1;
    // An edge inside the block is not freed singly and keeps the values just reset.
    if (!edges.lies_in_place(edge)) delete edge;
    edges.data[i] = nullptr;
  }
  edges.release();
}
