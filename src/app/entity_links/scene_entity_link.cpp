/*
 * Fills two service tables, one for the resource handlers and one for the entity model, and
 * installs each once it is complete. Some answers are the small functions here; the rest are
 * written into the same tables by other links, by reference. The functions here look up the world,
 * its entity list and the mission manager when they are called, not when they are installed, and
 * cope with each being null.
 */
#include "app/entity_links/scene_entity_link.h"

#include "ai/slim/text/parse/slim_text_services.h"
#include "app/city_links/entity_search_link.h"
#include "app/entity_links/actor_answers_link.h"
#include "app/world_frame/world.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/handlers/resource_handlers.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "world/missions/mission_manager.h"
#include "world/streaming/pack_entity_list.h"
#include "world/streaming/regions/region.h"
#include "world/streaming/stream_suspension.h"
#include "world/objects/triggers/trigger_manager.h"
#include "ui/register_ui.h"

namespace {

void* region_of_pack(uint32_t pack_name_hash) {
  region_table* table = world_region_table();
  return table != nullptr ? region_table_find(table, pack_name_hash) : nullptr;
}

// The pack's entity list, which destroys them when the pack unloads.
void add_to_pack_group(worldly_pack_slot* slot, entity_base* e) {
  if (slot != nullptr) pack_entity_list_add(slot->get_entity_list(), e);
}

// The scale of an entity's time: its time interface's, else the world
// clock's.
float entity_time_factor_in_world(entity_base* e) {
  // Without a world the factor is 1, which leaves time unscaled.
  return g_world != nullptr ? entity_time_factor(e, g_world->clock) : 1.0f;
}

void destroy_entity(entity_base* e) {
  if (world_entity_list* list = g_game_state.world_entities) {
    // When there is a world list it does the whole destruction, and the return keeps the entity
    // from being destroyed a second time below.
    world_destroy_entity(list, e);
    return;
  }
  // Only an entity flagged as constructed may go through delete; any other has its members
  // released and its memory left alone.
  if (e->flags2 & entity_base::flags2_constructed)
    delete e;
  else
    e->release_members();
}

}  // namespace

void install_scene_entity_services() {
  resource_handler_services handlers = {};
  scene_entity_container_fill_services(handlers);
  slim_text_fill_resource_services(handlers);
  handlers.region_of_pack = region_of_pack;
  resource_handler.install(handlers);

  scene_entity_world_services world = {};
  world.add_to_pack_group = add_to_pack_group;
  world.destroy_entity = destroy_entity;
  world.set_physical_interface_flag = physical_interface_set_owner_flag;
  // The act the mission manager is in decides which actors load.
  world.current_act = []() -> uint32_t {
    // Without a mission manager the act is 0.
    return g_mission_manager != nullptr ? static_cast<uint32_t>(g_mission_manager->get_current_act()) : 0u;
  };
  mission_answers(world);
  conglomerate_actor_kind_answers(world);
  entity_search_region_answers(world);
  world.time_factor = entity_time_factor_in_world;
  stream_suspension_answers(world);
  ui_entity_answers(world);
  trigger_entity_answers(world);
  scene_entity_world.install(world);
}

void remove_scene_entity_services() {
  scene_entity_world.reset();
  resource_handler.reset();
}
