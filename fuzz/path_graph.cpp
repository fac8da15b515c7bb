// Path graphs (".PATH"): the input is a graph's mashed bytes, fixed up by
// the real reader and then asked every query over every node; nothing may
// read outside the input, and a node or edge index the data names wrongly
// must keep the graph out. The nodes' nuggets are the AI's own kinds, each
// asked what it answers.
#include <cfloat>
#include <cstdint>
#include <vector>

#include "ai/pathfinding/graphs/path_graph.h"
#include "ai/pathfinding/graphs/path_object.h"
#include "ai/paths/path_nuggets.h"
#include "fuzz_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"
#include "resources/params/param_values.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  bind_param_mash_classes();
  bind_path_nugget_mash_classes();
  register_mash_classes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  path_graph* graph = mash_fixup_resource<path_graph>(buf.data(), buf.size());
  if (graph == nullptr) return 0;
  std::vector<path_graph_edge*> edges;
  std::vector<path_graph_node*> route;
  const int32_t count = static_cast<int32_t>(graph->nodes.count);
  for (int32_t i = -1; i <= count && i < 256; ++i) {
    path_graph_node* node = graph->get_node(i);
    for (int32_t type : {-1, 0, 3, 7, 8}) {
      edges.clear();
      graph->get_usable_edges(node, type, &edges);
      path_graph_node* next = nullptr;
      graph->random_neighbour(graph->get_node(0), node, &next, type);
    }
    if (node == nullptr) continue;
    if (node->attached != nullptr) {
      nugget* n = node->attached;
      n->node_name();
      for (uint32_t k = 0; k < n->link_count() && k < 64; ++k) n->link_target(k);
      if (n->is_a(multi_mode_nugget::mash_class_hash))
        static_cast<multi_mode_nugget*>(n)->find_connection_nugget(graph->get_node(0));
    }
    graph->nearest_node(node->position, 1, false, -FLT_MAX, "none");
    graph->nearest_node(node->position, -1, true, 0.0f, "none");
    graph->find_node_index(node);
  }
  const vector3d origin(0.0f, 0.0f, 0.0f);
  graph->nearest_position(origin);
  graph->find_route(origin, vector3d(100.0f, 0.0f, 100.0f), &route, "none", 0);
  graph->find_route(origin, vector3d(100.0f, 0.0f, 100.0f), &route, "none", path_search_link_mode);
  graph->release_members();
  return 0;
}
