/*
 * Fills a table with the frame updates for collision requests, guns, weapons and effect caches and
 * installs it in the shared world_interface_managers, where it stays until the reset.
 */
#include "app/entity_links/world_interface_link.h"

#include "physics/collision/queries/line_info.h"
#include "render/city/world_render_update.h"
#include "world/weapons/fx_cache.h"
#include "world/weapons/weapon_interface.h"

void install_world_interface_managers() {
  world_interface_services s = {};
  s.run_collision_requests = line_check_queue_work_off;
  s.guns = gun_weapon_interfaces_frame_advance;
  s.weapons = weapon_interfaces_frame_update;
  s.fx_caches = fx_caches_frame_update;
  world_interface_managers.install(s);
}

void remove_world_interface_managers() { world_interface_managers.reset(); }
