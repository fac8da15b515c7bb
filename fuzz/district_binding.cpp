// A district binding its pack: the input is a district pack's part 0 in a
// 4096-aligned slot buffer, named as the one district of a small city
// ("district_0_0"). The directory is fixed up and the slot loads through the
// handlers the game installs for a district's types, its entity list making its entities into the slot's
// group; then the district binds the pack as a loaded district does (its
// entity list and meshes, collision tree and lego map, environment,
// cosmetic and audio boxes, lights, paths, prelight and building
// level-of-detail parameters), lets it go again, and the slot unloads.
#include <cstdint>

#include "ai/pathfinding/graphs/path_graph.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "audio/sound_resources.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/entity_image.h"
#include "entity/model/entity_base.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fuzz_pack_slot.h"
#include "fuzz_support.h"
#include "physics/collision/static_world/static_collision_world.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/handlers/resource_handlers.h"
#include "resources/packs/streaming/pack_streaming.h"
#include "render/world_data/world_data.h"
#include "world/objects/triggers/box_trigger_info.h"
#include "world/streaming/pack_entity_list.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"

namespace {

constexpr const char* district_name = "district_0_0";

district_graph* g_districts = nullptr;
region_table* g_regions = nullptr;

void shut_down() {
  set_world_region_table(nullptr);
  delete g_regions;
  delete g_districts;
  moved_entity_list_process();
  event_registry_shutdown();
  entity_handle_table_free();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  entity_handle_table_init();
  event_registry_setup();
  register_entity_event_handlers();
  bind_entity_mash_classes();
  register_mash_classes();
  // The handlers of what a district pack holds, as the areas install them
  // at start-up.
  resource_handler_table_reset();
  install_world_data_resource_handlers();
  install_sound_resource_handlers();
  install_path_graph_resource_handler();
  install_region_graph_resource_handler();
  install_world_object_resource_handlers();
  resource_handler_services handlers = resource_handler();
  scene_entity_container_fill_services(handlers);
  handlers.region_of_pack = [](uint32_t name_hash) -> void* { return region_table_find(g_regions, name_hash); };
  resource_handler.install(handlers);
  // As the game files a list's entities: in the pack's group, which
  // destroys them when the pack unloads (there is no world entity list).
  scene_entity_world_services world = scene_entity_world();
  world.add_to_pack_group = [](worldly_pack_slot* slot, entity_base* e) {
    if (slot != nullptr) pack_entity_list_add(slot->get_entity_list(), e);
  };
  world.destroy_entity = [](entity_base* e) {
    if (e->flags2 & entity_base::flags2_constructed)
      delete e;
    else
      e->release_members();
  };
  scene_entity_world.install(world);
  pack_streaming_services lists = pack_streaming();
  lists.entity_list_step = pack_entity_list_step;
  lists.take_entity_list = pack_entity_list_take;
  pack_streaming.install(lists);
  active_region_table_reset();
  const std::vector<uint8_t> graph = district_grid(1, 1, 100, 50, "district").build();
  g_districts = new district_graph();
  if (!district_graph_read(graph.data(), static_cast<uint32_t>(graph.size()), *g_districts, "fuzz")) __builtin_trap();
  g_regions = new region_table(*g_districts);
  set_world_region_table(g_regions);
  std::atexit(shut_down);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  region* district = region_table_find(g_regions, compute_string_hash(district_name));
  if (district == nullptr) __builtin_trap();
  fuzz_buffer part(data, size, 4096);
  worldly_pack_slot slot;
  if (!fuzz_pack_slot_load(slot, part.data(), part.size(), district_name)) return 0;
  district->set_pack_loaded(true, &slot);
  int steps = 0;
  while (district->unload_step(nullptr))
    if (++steps > fuzz_pack_step_limit) __builtin_trap();
  district->set_pack_loaded(false, &slot);
  fuzz_pack_slot_unload(slot);
  moved_entity_list_process();
  return 0;
}
