// What the entity model asks of the game world, the region table, world
// streaming and the resource packs, which sit in areas built on top of it.
// Those areas install their functions here at start-up; until then (and in
// tests) the defaults answer as a world with no regions, no streaming and no
// packs would.
#pragma once

#include <cstdint>

#include "core/base/service_table.h"

class entity;
class entity_base;
struct region;

struct entity_world_services {
  // The game world object.
  bool (*world_exists)();
  uint32_t (*render_frame_number)();  // the renderer's frame counter (culling)
  bool (*pack_building_mode)();       // "pack"/"repack" on the command line
  // The world's far-clip queue.
  void (*queue_entity_handle)(uint32_t handle, bool flag);
  // The world's list of entities marked moved every frame; removing clears
  // bit 25 of the entity's flags.
  void (*every_frame_moved_remove)(uint32_t handle);

  // Regions. TODO(world): the region table's records implement these.
  void (*region_add_entity)(region* r, entity* e);
  void (*region_remove_entity)(region* r, entity* e);
  uint32_t (*region_flags)(const region* r);
  bool (*region_has_data)(const region* r);
  bool (*region_has_render_data)(const region* r);
  // Files the entity in the region's shown (true) or hidden (false) list.
  void (*region_file_render_entry)(region* r, entity* e, bool shown);
  // The region's dynamic-collision structure: the entity's bounding sphere.
  void (*dynamic_collision_insert)(region* r, entity* e);
  void (*dynamic_collision_remove)(region* r, entity* e);

  // World streaming's limbo set and decision. TODO(world): the defaults raise
  // the events only, and the default decision puts an entity in limbo
  // exactly while it is suspended (no region test without a region table).
  void (*limbo_add)(entity_base* e);     // raises "IN_LIMBO"
  void (*limbo_remove)(entity_base* e);  // raises "OUT_LIMBO"
  bool (*belongs_in_limbo)(entity* e);

  // Resource packs: the template of a name (type 92 "entity") in the
  // current resource context's pack and its fall-backs, as its whole image,
  // its size and the slot that holds it; and the resource context stack.
  // The default finds nothing and pushes nothing.
  bool (*find_entity_template)(uint32_t name_hash, uint8_t** image, uint32_t* size, void** pack_slot);
  void (*resource_context_push)(void* pack_slot);
  void (*resource_context_pop)();
};

extern service_table<entity_world_services> entity_world;
