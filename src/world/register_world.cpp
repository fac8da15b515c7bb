#include "world/register_world.h"
#include "core/base/start_steps.h"

#include <new>

#include "core/memory/heap.h"
#include "world/effects/ise_library.h"
#include "world/missions/collectibles.h"
#include "world/missions/cutscenes/cut_scene.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_giver_status.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"
#include "world/peds/summon_manager.h"
#include "world/missions/quests/quest_statics.h"
#include "world/objects/advertising_client.h"
#include "world/objects/triggers/box_trigger_info.h"
#include "world/objects/city_shape/glass_house.h"
#include "world/objects/triggers/trigger_manager.h"
#include "resources/packs/streaming/pack_streaming.h"
#include "world/peds/crowd/ped_manager_statics.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/placement/ped_spawn_search.h"
#include "world/peds/small_images.h"
#include "world/peds/stored_entities.h"
#include "world/peds/spawn_tables/neighborhood_info.h"
#include "world/peds/spawn_tables/region_spawn_interface.h"
#include "world/peds/spawn_tables/region_spawn_manager.h"
#include "world/peds/spawn_tables/spawn_table_images.h"
#include "world/peds/upgrades/rpg_upgrades.h"
#include "world/peds/upgrades/upgrade_manager.h"
#include "world/weapons/door_play.h"
#include "world/weapons/fx_cache.h"
#include "world/weapons/guidance_system.h"
#include "world/weapons/vehicle_frame.h"
#include "world/zombies/zombie_manager.h"

namespace {
// Deletes the object behind a process-wide pointer and clears the pointer.
template <typename T>
void delete_and_clear(T*& pointer) {
  delete pointer;
  pointer = nullptr;
}
}  // namespace

void register_world() {
  install_world_object_resource_handlers();
  install_upgrade_resource_handler();
  install_region_spawn_interface_resource_handler();
  install_neighborhood_resource_handler();
  install_spawn_table_resource_handlers();
  install_quest_resource_handlers();
  install_summon_progression_handler();
  Ise::install_ise_library_handler();
  install_small_image_resource_handlers();
  install_cut_scene_resource_handler();
  install_fx_cache_resource_handler();
  g_glass_house = new (std::nothrow) glass_house();
  if (g_glass_house != nullptr) g_glass_house->level = 1;
  trigger_manager_create();
  g_cut_scene_player = new (std::nothrow) cut_scene_player();
  // It makes the spawn table, region pack and summon managers.
  g_region_spawn_manager = new (std::nothrow) region_spawn_manager();
  g_zombie_manager = new (std::nothrow) zombie_manager();
  // Left unconstructed on purpose: the session start gives it its level.
  g_spawn_data_persistence = static_cast<spawn_data_persistence*>(heap_alloc(sizeof(spawn_data_persistence)));
  g_quest_giver_status = new (std::nothrow) quest_giver_status();
  g_mission_manager = new (std::nothrow) mission_manager();
  g_quest_manager = new (std::nothrow) quest_manager();
  quest_manager_install_giver_offer_test();
  g_upgrade_manager = new (std::nothrow) upgrade_manager();
  // The streaming step advances the pack memory service every frame.
  g_mission_memory_manager = new (std::nothrow) mission_memory_manager();
  pack_streaming_services streaming = pack_streaming();
  streaming.mission_memory_advance = mission_memory_advance;
  pack_streaming.install(streaming);
  g_stored_entity_manager = new (std::nothrow) stored_entity_manager();
  quest_name_tables_init();
  combat_move_registry_init();
  guidance_system_install_physical_services();
  install_ped_navmesh_services();
  door_play_register();
  vehicle_frame_register();
}

void unregister_world() {
  vehicle_frame_unregister();
  door_play_unregister();
  combat_move_registry_shutdown();
  pack_streaming.reset(&pack_streaming_services::mission_memory_advance);
  delete_and_clear(g_mission_memory_manager);
  remove_ped_navmesh_services();
  guidance_system_remove_physical_services();
  quest_giver_locations_release();
  delete_and_clear(g_quest_giver_status);
  // In this order: later ones may still be reached while the earlier ones go.
  delete_and_clear(g_cut_scene_player);
  delete_and_clear(g_glass_house);
  trigger_manager_destroy();
  ped_manager_statics_term();
  advertising_client_shutdown();
  quest_giver_set_offer_test(nullptr);
  delete_and_clear(g_quest_manager);
  delete_and_clear(g_mission_manager);
  delete_and_clear(g_upgrade_manager);
  delete_and_clear(g_stored_entity_manager);
  heap_free(g_spawn_data_persistence);  // never constructed: its memory only
  g_spawn_data_persistence = nullptr;
  delete_and_clear(g_zombie_manager);
  delete_and_clear(g_region_spawn_manager);
}

// TODO(app): the world library's start-up as its own steps, one pair each.
const start_step world_steps[] = {
    step<register_world, unregister_world>("world"),
};
const start_list world_start = make_start_list("world", world_steps);
