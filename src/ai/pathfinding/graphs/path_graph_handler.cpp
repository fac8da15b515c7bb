/*
 * Ties resource type 77 to a handler that loads and unloads path graphs.
 */
#include "ai/pathfinding/graphs/path_graph.h"
#include "resources/handlers/mashable_resource_handler.h"

void install_path_graph_resource_handler() {
  resource_handler_table_set(path_graph_resource_type, &make_resource_handler<mashable_resource_handler<path_graph>>);
}
