// What the entity model asks of the game world, the region table, world
// streaming and the resource packs, which sit in areas built on top of it:
// one table for each, as each is installed at its own moment (the region
// table as it is made, the game's once its world exists). Until then (and in tests) the defaults answer as a world with no
// regions, no streaming and no packs would.
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class entity;
class entity_base;
struct region;

// The game installs these once its world exists (and resets them when the
// world goes).
struct entity_world_services {
  // The game world object.
  bool (*world_exists)();
  bool (*pack_building_mode)();       // "pack"/"repack" on the command line
  // The world's far-clip queue.
  void (*queue_entity_handle)(uint32_t handle, bool flag);
  // The region's dynamic-collision structure: the entity's bounding sphere.
  void (*dynamic_collision_insert)(region* r, entity* e);
  void (*dynamic_collision_remove)(region* r, entity* e);

  // Resource packs: the template of a name (type 92 "entity") in the
  // current resource context's pack and its fall-backs, as its whole image,
  // its size and the slot that holds it; and the resource context stack.
  // The default finds nothing and pushes nothing.
  bool (*find_entity_template)(uint32_t name_hash, uint8_t** image, uint32_t* size, void** pack_slot);
  void (*resource_context_push)(void* pack_slot);
  void (*resource_context_pop)();

  // ---- a fakir's view tests. Without them no member is ever in view
  // (every sphere is culled), and a fakir wakes only by nearness. The
  // sphere lies at least partly inside the current view frustum (occluders
  // are not consulted).
  bool (*is_sphere_in_view)(const vector3d& centre, float radius);
  // The sphere is outside the view or hidden by occluders (the fakir asks
  // with flag 1).
  bool (*is_sphere_culled)(const vector3d& centre, float radius, uint32_t flag);
  // The renderer's fade of the member for that sphere as seen from the game
  // camera: 1 faded out, 0 or 2 otherwise.
  uint32_t (*entity_fade_query)(entity* member, const vector3d& centre, float radius);
  // The hero's player interface's focus test of the member at that position:
  // its near answer (a conglomerate in focus is seen through occluders).
  bool (*hero_focus_near)(uint32_t member, const vector3d& position);
};
extern service_table<entity_world_services> entity_world;

// The region table installs these when it is made (the game's removal of its
// world services takes them back).
struct entity_region_services {
  uint32_t (*render_frame_number)();  // the renderer's frame counter (culling)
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
};
extern service_table<entity_region_services> entity_regions;

// World streaming's limbo set and decision are asked of scene_entity_world
// (entity/scene_entity_container.h), which the app installs with
// its other answers at start-up.
