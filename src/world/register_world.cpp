#include "world/register_world.h"
#include "core/base/start_steps.h"
#include "resources/handlers/resource_handler_step.h"

#include <new>

#include "core/memory/heap.h"
#include "world/interfaces_world_link.h"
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
#include "world/peds/crowd/ped_manager_statics.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/placement/ped_spawn_search.h"
#include "world/peds/small_images.h"
#include "world/peds/stored_entities.h"
#include "world/peds/spawn_tables/regions/neighborhood_info.h"
#include "world/peds/spawn_tables/regions/region_spawn_interface.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_images.h"
#include "world/peds/upgrades/rpg_upgrades.h"
#include "world/peds/upgrades/upgrade_manager.h"
#include "world/weapons/fx_cache.h"
#include "world/weapons/frame/vehicle_frame.h"
#include "world/zombies/zombie_manager.h"

namespace {
// Deletes the object behind a process-wide pointer and clears the pointer.
template <typename T>
void delete_and_clear(T*& pointer) {
  delete pointer;
  pointer = nullptr;
}
}  // namespace

namespace {

void create_glass_house() {
  g_glass_house = new (std::nothrow) glass_house();
  if (g_glass_house != nullptr) g_glass_house->level = 1;
}
void delete_glass_house() { delete_and_clear(g_glass_house); }
void create_cut_scene_player() { g_cut_scene_player = new (std::nothrow) cut_scene_player(); }
void delete_cut_scene_player() { delete_and_clear(g_cut_scene_player); }
// It makes the spawn table, region pack and summon managers.
void create_region_spawn_manager() { g_region_spawn_manager = new (std::nothrow) region_spawn_manager(); }
void delete_region_spawn_manager() { delete_and_clear(g_region_spawn_manager); }
void create_zombie_manager() { g_zombie_manager = new (std::nothrow) zombie_manager(); }
void delete_zombie_manager() { delete_and_clear(g_zombie_manager); }
// Left unconstructed on purpose: the session start gives it its level.
void allocate_spawn_data_persistence() {
  g_spawn_data_persistence = static_cast<spawn_data_persistence*>(heap_alloc(sizeof(spawn_data_persistence)));
}
void free_spawn_data_persistence() {
  heap_free(g_spawn_data_persistence);  // never constructed: its memory only
  g_spawn_data_persistence = nullptr;
}
void create_quest_giver_status() { g_quest_giver_status = new (std::nothrow) quest_giver_status(); }
void delete_quest_giver_status() { delete_and_clear(g_quest_giver_status); }
void create_mission_manager() { g_mission_manager = new (std::nothrow) mission_manager(); }
void delete_mission_manager() { delete_and_clear(g_mission_manager); }
void create_quest_manager() { g_quest_manager = new (std::nothrow) quest_manager(); }
void delete_quest_manager() { delete_and_clear(g_quest_manager); }
void clear_giver_offer_test() { quest_giver_set_offer_test(nullptr); }
void create_upgrade_manager() { g_upgrade_manager = new (std::nothrow) upgrade_manager(); }
void delete_upgrade_manager() { delete_and_clear(g_upgrade_manager); }
void create_mission_memory() { g_mission_memory_manager = new (std::nothrow) mission_memory_manager(); }
void delete_mission_memory() { delete_and_clear(g_mission_memory_manager); }
void create_stored_entity_manager() { g_stored_entity_manager = new (std::nothrow) stored_entity_manager(); }
void delete_stored_entity_manager() { delete_and_clear(g_stored_entity_manager); }

// The world's start-up in order; shut-down stops the steps backwards. The
// managers go in an order of their own (later ones may still be reached
// while the earlier ones go), so their deletes stand as steps where the
// reverse order reaches them, apart from the steps that make them.
const start_step world_steps[] = {
    handler_step<install_world_object_resource_handlers>("world object handlers"),
    handler_step<install_upgrade_resource_handler>("upgrade handler"),
    handler_step<install_region_spawn_interface_resource_handler>("region spawn interface handler"),
    handler_step<install_neighborhood_resource_handler>("neighbourhood handler"),
    handler_step<install_spawn_table_resource_handlers>("spawn table handlers"),
    handler_step<install_quest_resource_handlers>("quest handlers"),
    handler_step<install_summon_progression_handler>("summon progression handler"),
    handler_step<Ise::install_ise_library_handler>("effect library handler"),
    handler_step<install_small_image_resource_handlers>("small image handlers"),
    handler_step<install_cut_scene_resource_handler>("cut scene handler"),
    handler_step<install_fx_cache_resource_handler>("effect cache handler"),
    // Halves: each delete from here to "quest giver offer test" pairs with its
    // making below, kept apart for shut-down's order of the managers.
    stop_only<delete_region_spawn_manager>("region spawn manager"),
    stop_only<delete_zombie_manager>("zombie manager"),
    stop_only<free_spawn_data_persistence>("spawn data persistence"),
    stop_only<delete_stored_entity_manager>("stored entity manager"),
    stop_only<delete_upgrade_manager>("upgrade manager"),
    stop_only<delete_mission_manager>("mission manager"),
    stop_only<delete_quest_manager>("quest manager"),
    stop_only<clear_giver_offer_test>("quest giver offer test"),
    // No start here: the game flow starts the client; its end is the world's.
    stop_only<advertising_client_shutdown>("advertising client"),
    // No start: the statics are the peds'; what their release frees is not known.
    stop_only<ped_manager_statics_term>("ped manager statics"),
    // Its delete stands after the trigger manager, which shut-down stops first.
    start_only<create_glass_house>("glass house"),
    step<trigger_manager_create, trigger_manager_destroy>("trigger manager"),
    stop_only<delete_glass_house>("glass house"),
    step<create_cut_scene_player, delete_cut_scene_player>("cut scene player"),
    // These makings pair with the deletes above (shut-down's order).
    start_only<create_region_spawn_manager>("region spawn manager"),
    start_only<create_zombie_manager>("zombie manager"),
    start_only<allocate_spawn_data_persistence>("spawn data persistence"),
    step<create_quest_giver_status, delete_quest_giver_status>("quest giver status"),
    // No start: the locations lie in the quest givers' pack data.
    stop_only<quest_giver_locations_release>("quest giver locations"),
    start_only<create_mission_manager>("mission manager"),
    start_only<create_quest_manager>("quest manager"),
    start_only<quest_manager_install_giver_offer_test>("quest giver offer test"),
    start_only<create_upgrade_manager>("upgrade manager"),
    // Half of the install below, undone after the mission memory goes.
    stop_only<interfaces_world_reset>("interfaces world"),
    step<create_mission_memory, delete_mission_memory>("mission memory"),
    start_only<create_stored_entity_manager>("stored entity manager"),
    // No undo: only the call is recorded (quest_statics.h: not known).
    start_only<quest_name_tables_init>("quest name tables"),
    step<combat_move_registry_init, combat_move_registry_shutdown>("combat move registry"),
    // Undone above, after the mission memory goes (shut-down's order).
    start_only<interfaces_world_install>("interfaces world"),
    // The world's vehicle frame is one of the interfaces world answers; this forgets its runtimes.
    stop_only<vehicle_frame_unregister>("vehicle frame"),
};

}  // namespace

const start_list world_start = make_start_list("world", world_steps);
