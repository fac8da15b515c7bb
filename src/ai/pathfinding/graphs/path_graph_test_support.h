#pragma once
// Tests' path graphs: a graph fixed up in place from the writer's image, as
// its pack would hold it.

#include <cstdint>

#include "ai/pathfinding/graphs/path_graph.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/roads/path_graph_writer.h"
#include "resources/mash/mash_object.h"

class loaded_graph {
 public:
  explicit loaded_graph(const path_graph_writer& w) : bytes_(w.finish()) {
    graph = mash_fixup_resource<path_graph>(bytes_.data(), bytes_.size());
  }
  ~loaded_graph() {
    if (graph != nullptr) graph->release_members();
  }
  loaded_graph(const loaded_graph&) = delete;
  loaded_graph& operator=(const loaded_graph&) = delete;

  path_graph_node* node(int i) const { return graph->get_node(i); }
  path_graph_edge* edge(uint32_t i) const { return graph->get_edge(i); }
  int index_of(const path_graph_node* n) const {
    for (uint32_t i = 0; i < graph->nodes.count; ++i)
      if (graph->nodes.data[i] == n) return static_cast<int>(i);
    return -1;
  }
  path_graph* graph = nullptr;

 private:
  fixture_buffer bytes_;
};
