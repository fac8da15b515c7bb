#include "app/entity_links/drawing/world_interface_link.h"

#include "physics/collision/queries/line_info.h"
#include "render/render_game_services.h"
#include "world/weapons/fx_cache.h"
#include "world/weapons/grenades/grenade.h"
#include "world/weapons/guns/gun_beam.h"
#include "world/weapons/weapon_fx_record.h"
#include "world/weapons/weapon_interface.h"

namespace {

// The looping props that weapon plays inside jobs asked for are made first,
// so they age and show with the rest from this frame on.
void weapon_effects_frame_update(float dt) {
  weapon_fx_records_create_pending();
  fx_caches_frame_update(dt);
}

}  // namespace

void world_interface_answers(render_game_services& s) {
  s.run_collision_requests = line_check_queue_work_off;
  s.grenades = grenades_frame_update;
  s.beam_pools = gun_beam_pools_frame_update;
  s.guns = gun_weapon_interfaces_frame_advance;
  s.weapons = weapon_interfaces_frame_update;
  s.fx_caches = weapon_effects_frame_update;
}
