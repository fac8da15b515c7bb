#include "ai/register_ai.h"

#include <new>

#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/civilian/items/ai_item_holder_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/ai_statics.h"
#include "ai/framework/fight_director.h"
#include "ai/pathfinding/navmesh/navmesh_obstacle_manager.h"
#include "ai/pathfinding/graphs/path_graph.h"
#include "ai/pathfinding/pathfinder_obstacle_manager.h"
#include "ai/probes/ai_entity_filters.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/services/ai_script_services.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/build/slim_builder_driver.h"
#include "ai/slim/build/slim_real_builder.h"
#include "ai/slim/slim_system.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/traffic/depot/vehicle_model_depot.h"
#include "core/base/process_flags.h"

void register_ai() {
  install_path_graph_resource_handler();
  install_vehicle_model_depot_resource_handler();
  install_ai_resource_handlers();
  install_slim_predeclared_vocabulary();
  install_slim_builder_driver();
  slim::parser::install_real_builder();
  ai_flag_dictionary::instance();
  // A pack build places no actors, so it needs no pathfinder obstacles.
  if (!pack_mode) g_pathfinder_obstacle_manager = new (std::nothrow) pathfinder_obstacle_manager();
  g_navmesh_obstacle_manager = new (std::nothrow) navmesh_obstacle_manager();
  install_actor_ai_services();
  install_ai_probe_services();
  install_ai_framework_node_services();
  install_item_holder_services();
  install_carry_services();
}

void unregister_ai() {
  remove_ai_probe_services();
  slim_system_term();
  destroy_hero_target();
  ai_script_services_term();
  remove_carry_services();
  remove_item_holder_services();
  remove_ai_framework_node_services();
  remove_actor_ai_services();
  delete g_navmesh_obstacle_manager;
  g_navmesh_obstacle_manager = nullptr;
  if (!pack_mode) {
    delete g_pathfinder_obstacle_manager;
    g_pathfinder_obstacle_manager = nullptr;
  }
  ai_statics_term();
  delete g_fight_director;
  g_fight_director = nullptr;
}
