/*
 * Carries a path search through from begin to result in one call, and orders candidate nodes by
 * squared distance.
 */
#include "ai/pathfinding/graphs/path_search.h"

#include "ai/pathfinding/graphs/path_object.h"

bool path_search_run(const path_graph* graph, path_graph_node* start, path_graph_node* goal, path* search,
                     uint32_t flags, mString filter_name) {
  if (start == nullptr || goal == nullptr || search == nullptr) return false;
  search->begin_search(start, goal, graph, flags);
  // A budget of 0 lets the search go on to its end, so found is final below.
  search->run(0);
  return search->found != 0;
}

int compare_by_distance(const path_graph_node_distance& a, const path_graph_node_distance& b) {
  if (a.distance_squared > b.distance_squared) return 1;
  if (a.distance_squared < b.distance_squared) return -1;
  return 0;
}
