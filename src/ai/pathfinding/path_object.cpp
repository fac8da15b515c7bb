/*
 * Starts a path search and frees its buffer. path::begin hands the base class the path's own route
 * and pool, which are emptied before the callback is stored.
 */
#include "ai/pathfinding/path_object.h"

#include "core/memory/heap.h"

void astar_search_record::begin(const path_graph_node* start_node, const path_graph_node* goal_node,
                                std::vector<const path_graph_node*>* route_out, astar_node_pool* node_pool) {
  start = start_node;
  goal = goal_node;
  route = route_out;
  pool = node_pool;
  found = false;
  if (route != nullptr) route->clear();
  // clear() keeps the capacity, so the room reserved at construction serves the next search too.
  if (pool != nullptr) pool->records.clear();
}

path::path() : callback_target(nullptr), callback_flag(false), search_context(pool_room), work_buffer(nullptr) {}

path::~path() {
  if (work_buffer != nullptr) heap_free(work_buffer);
  work_buffer = nullptr;
}

void path::begin(const path_graph_node* start_node, const path_graph_node* goal_node, void* target, bool flag) {
  astar_search_record::begin(start_node, goal_node, &result_route, &search_context);
  callback_target = target;
  callback_flag = flag;
}
