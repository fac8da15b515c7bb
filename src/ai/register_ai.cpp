#include "ai/register_ai.h"
#include "core/base/start_steps.h"
#include "resources/handlers/resource_handler_step.h"

#include <new>

#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/civilian/ai_item_holder_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/ai_statics.h"
#include "ai/framework/fight_director.h"
#include "ai/pathfinding/navmesh/navmesh_obstacle_manager.h"
#include "ai/pathfinding/graphs/path_graph.h"
#include "ai/pathfinding/pathfinder_obstacle_manager.h"
#include "ai/combat/targets/combat_own_targets.h"
#include "ai/ai_entity_filters.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/services/ai_script_services.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/build/slim_builder_driver.h"
#include "ai/slim/build/slim_real_builder.h"
#include "ai/slim/slim_system.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/traffic/vehicle_model_depot.h"
#include "core/base/process_flags.h"

namespace {
void create_pathfinder_obstacles() {
  // A pack build places no actors, so it needs no pathfinder obstacles.
  if (!pack_mode) g_pathfinder_obstacle_manager = new (std::nothrow) pathfinder_obstacle_manager();
}
void delete_pathfinder_obstacles() {
  delete g_pathfinder_obstacle_manager;
  g_pathfinder_obstacle_manager = nullptr;
}
void create_navmesh_obstacles() { g_navmesh_obstacle_manager = new (std::nothrow) navmesh_obstacle_manager(); }
void delete_navmesh_obstacles() {
  delete g_navmesh_obstacle_manager;
  g_navmesh_obstacle_manager = nullptr;
}
void delete_fight_director() {
  delete g_fight_director;
  g_fight_director = nullptr;
}
void make_flag_dictionary() { ai_flag_dictionary::instance(); }

const start_step ai_steps[] = {
    handler_step<install_path_graph_resource_handler>("path graph handler"),
    handler_step<install_vehicle_model_depot_resource_handler>("vehicle model depot handler"),
    handler_step<install_ai_resource_handlers>("ai resource handlers"),
    // Made by the game as it plays; gone after everything else of the AI.
    stop_only<delete_fight_director>("fight director"),
    stop_only<ai_statics_term>("ai statics"),
    // No undo: hooks set for the process; a start again sets the same (also
    // the builder driver and the parser builder).
    start_only<install_slim_predeclared_vocabulary>("slim vocabulary"),
    start_only<install_slim_builder_driver>("slim builder driver"),
    start_only<slim::parser::install_real_builder>("slim parser builder"),
    // No undo: the dictionary is made once and lives for the process.
    start_only<make_flag_dictionary>("ai flag dictionary"),
    step<create_pathfinder_obstacles, delete_pathfinder_obstacles>("pathfinder obstacles"),
    step<create_navmesh_obstacles, delete_navmesh_obstacles>("navmesh obstacles"),
    step<install_actor_ai_services, remove_actor_ai_services>("actor ai services"),
    // The thrown list's answer is one of the actor ai services; this empties the list.
    stop_only<remove_ai_framework_node_services>("framework node services"),
    // What the scripts, the hero's target and the slim system made in play.
    stop_only<ai_script_services_term>("ai script services"),
    stop_only<destroy_hero_target>("hero target"),
    stop_only<slim_system_term>("slim system"),
};
}  // namespace

const start_list ai_start = make_start_list("ai", ai_steps);
