/*
 * Installs the AI's four resource handlers by calling each type's own install function, so
 * start-up code needs a single call.
 */
#include "ai/data/ai_resource_handlers.h"

#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/data/core_ai_resource.h"
#include "ai/data/default_values.h"
#include "ai/data/state_graph.h"

void install_ai_resource_handlers() {
  install_default_values_resource_handler();
  install_state_graph_resource_handler();
  install_core_ai_resource_handler();
  install_region_graph_resource_handler();
}
