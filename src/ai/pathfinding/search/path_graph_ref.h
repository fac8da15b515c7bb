#pragma once
// The game's registry of loaded path graphs: the graphs in the order their
// packs loaded them, and the graph last found, which the next look-up asks
// first (scripts and behaviour modules name the same graph again and again).

#include <cstdint>
#include <vector>

#include "resources/resource_key.h"

struct path_graph;

class path_graph_ref {
 public:
  // True when the cached graph has the key, or when a graph of the list
  // (the first in load order) has it, which then becomes the cached one.
  // False leaves the cache as it was.
  bool resolve(resource_key key);
  // The graph resolve finds, or null.
  path_graph* get(resource_key key);
  // Appends a graph that is not listed yet.
  void add(path_graph* graph);
  // Forgets the graph: the cache when it is the cached one, and its first
  // entry in the list (the later ones move up, in order).
  void remove(const path_graph* graph);

  path_graph* cached() const { return cached_; }
  uint32_t size() const { return static_cast<uint32_t>(graphs_.size()); }
  bool empty() const { return graphs_.empty(); }
  path_graph* operator[](uint32_t i) const { return graphs_[i]; }
  const std::vector<path_graph*>& graphs() const { return graphs_; }

 private:
  std::vector<path_graph*> graphs_;
  path_graph* cached_ = nullptr;
};

// The end of a graph's edges when it unloads (after it left the registry):
// each edge, from the last to the first, is reset (word 0, factors 0.0 and
// 1.0, the three node indices -1) and freed when it does not lie in the
// loaded block; then the edge list is forgotten (in the block) or freed.
void path_graph_release_edges(path_graph* graph);
